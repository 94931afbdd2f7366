#include "engine/probe.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// The text from 0-based index `from`; empty beyond the end, whole below 0.
std::string_view From(std::string_view s, long from) {
    if (from <= 0)
        return s;
    if (static_cast<size_t>(from) >= s.size())
        return {};
    return s.substr(static_cast<size_t>(from));
}

std::vector<std::string_view> Lines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < s.size()) {
        const size_t end = s.find_first_of("\r\n", start);
        const size_t stop = end == std::string_view::npos ? s.size() : end;
        lines.push_back(s.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

size_t Indent(std::string_view line) {
    const size_t i = line.find_first_not_of(' ');
    return i == std::string_view::npos ? line.size() : i;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first "<digits>x<digits>" of a stream line that stands as a word of
// its own (after a blank, ended by a blank, a comma or the line's end), so
// that codec tags such as "0x31637661" do not count.
std::string FrameSize(std::string_view line) {
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i - 1] != ' ' || !IsDigit(line[i]))
            continue;
        size_t j = i;
        while (j < line.size() && IsDigit(line[j]))
            ++j;
        if (j >= line.size() || line[j] != 'x')
            continue;
        size_t k = j + 1;
        while (k < line.size() && IsDigit(line[k]))
            ++k;
        if (k == j + 1 || (k < line.size() && line[k] != ' ' && line[k] != ','))
            continue;
        return std::string(line.substr(i, k - i));
    }
    return {};
}

// The rotation a line of a stream's side data or metadata tells, in
// degrees; false when it tells none.
bool Rotation(std::string_view line, double& degrees) {
    const size_t start = Indent(line);
    std::string_view text = line.substr(start);
    std::string_view number;
    if (StartsWith(text, "displaymatrix: rotation of ")) {
        number = text.substr(27);
    } else if (StartsWith(text, "rotate ")) {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos || text.find_first_not_of(' ', 6) != colon)
            return false;
        number = text.substr(colon + 1);
    } else {
        return false;
    }
    const std::string n(number);
    char* end = nullptr;
    degrees = std::strtod(n.c_str(), &end);
    return end != n.c_str();
}

std::string SwapSides(const std::string& size) {
    const size_t x = size.find('x');
    return size.substr(x + 1) + "x" + size.substr(0, x);
}

}  // namespace

ProbeResult ParseProbeReport(std::string_view report, std::string_view path) {
    ProbeResult result;
    // The text right after the path; without the path, from the path's length on.
    const size_t p = path.empty() ? std::string_view::npos : report.find(path);
    const std::string_view r =
        From(report, p == std::string_view::npos ? static_cast<long>(path.size()) - 1
                                                 : static_cast<long>(p + path.size()));
    const std::vector<std::string_view> lines = Lines(r);
    size_t i = 0;
    // The input's own duration line; metadata values are indented deeper.
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t indent = Indent(line);
        if (indent <= 2 && StartsWith(line.substr(indent), "Duration: ")) {
            const std::string_view value = line.substr(indent + 10);
            const size_t comma = value.find(',');
            if (comma != std::string_view::npos)
                result.lengthText = std::string(value.substr(0, comma));
            ++i;
            break;
        }
    }
    if (i > lines.size())
        i = lines.size();
    if (result.lengthText.empty())
        i = 0;

    // The first video stream that is not a cover picture; the lines under
    // it, indented deeper, are its metadata and side data.
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t indent = Indent(line);
        const std::string_view text = line.substr(indent);
        if (!StartsWith(text, "Stream #") || text.find(": Video: ") == std::string_view::npos ||
            text.find("(attached pic)") != std::string_view::npos)
            continue;
        std::string size = FrameSize(text);
        if (size.empty())
            continue;
        // A stream line still being written is not read yet.
        if (i + 1 == lines.size() && !report.empty() && report.back() != '\n' &&
            report.back() != '\r')
            return result;
        for (size_t k = i + 1; k < lines.size() && Indent(lines[k]) > indent; ++k) {
            double degrees = 0;
            if (Rotation(lines[k], degrees)) {
                const long quarter = std::lround(std::fabs(degrees) / 90.0);
                if (quarter % 2 == 1)
                    size = SwapSides(size);
                break;
            }
        }
        result.sizeText = size;
        break;
    }
    return result;
}
