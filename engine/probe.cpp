#include "engine/probe.h"

#include <algorithm>

namespace {

// The text from 0-based index `from`; empty beyond the end, whole below 0.
std::string_view From(std::string_view s, long from) {
    if (from <= 0)
        return s;
    if (static_cast<size_t>(from) >= s.size())
        return {};
    return s.substr(static_cast<size_t>(from));
}

// Index of the first "," that stands outside parentheses and brackets.
size_t FindTopLevelComma(std::string_view s) {
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        } else if (c == '\n' || c == '\r') {
            depth = 0;  // a bracket never spans lines
        }
    }
    return std::string_view::npos;
}

}  // namespace

ProbeResult ParseProbeReport(std::string_view report, std::string_view path) {
    ProbeResult result;
    // The text right after the path; without the path, from the path's length on.
    const size_t p = path.empty() ? std::string_view::npos : report.find(path);
    std::string_view r =
        From(report, p == std::string_view::npos ? static_cast<long>(path.size()) - 1
                                                 : static_cast<long>(p + path.size()));
    // After "Duration", its colon and one blank, up to the next comma.
    const size_t d = r.find("Duration");
    if (d != std::string_view::npos)
        r = From(r, static_cast<long>(d) + 1);
    const size_t colon = r.find(':');
    r = From(r, colon == std::string_view::npos ? 1 : static_cast<long>(colon) + 2);
    const size_t c = r.find(',');
    if (c != std::string_view::npos)
        result.lengthText = std::string(r.substr(0, c));
    r = From(r, c == std::string_view::npos ? 0 : static_cast<long>(c) + 1);

    // The first video stream: look from the first stream line on, so that a
    // title or chapter name holding the word does not count.
    const size_t stream = r.find("Stream #");
    const size_t v = r.find("Video", stream == std::string_view::npos ? 0 : stream);
    if (v == std::string_view::npos)
        return result;
    r = r.substr(v);
    for (int i = 0; i < 2; ++i) {
        const size_t comma = FindTopLevelComma(r);
        if (comma == std::string_view::npos)
            return result;
        r = r.substr(comma + 1);
    }
    // The size ends at the next comma, or at the end of the stream line.
    const size_t comma = FindTopLevelComma(r);
    const size_t lineEnd = r.find_first_of("\r\n");
    if (comma == std::string_view::npos && lineEnd == std::string_view::npos)
        return result;
    result.sizeText = std::string(r.substr(0, std::min(comma, lineEnd)));
    return result;
}
