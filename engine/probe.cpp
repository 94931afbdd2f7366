/*
 * Turns the report the transcoder prints for one input into its duration, its displayed frame size
 * and facts about each stream. ParseProbeReport cuts the report at the input's path, splits the
 * rest into lines, finds the input's duration line, then walks the lines indented by at most four
 * blanks that read as stream or chapter lines. For each stream it takes the deeper-indented lines
 * under it as that stream's title and rotation. The helpers split lines, comma fields and stream
 * headers, and ReadVideo and ReadAudio fill the facts from a stream's description. Every
 * string_view points into the report during the call, and the result holds only copies.
 */
#include "engine/probe.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/text_util.h"

namespace {

// The text from 0-based index `from`; empty beyond the end, whole below 0.
std::string_view From(std::string_view s, long from) {
    // A negative start gives the whole text: an empty path makes the caller pass -1.
    if (from <= 0)
        return s;
    if (static_cast<size_t>(from) >= s.size())
        return {};
    return s.substr(static_cast<size_t>(from));
}

// Breaks at each "\r" or "\n" alone, so "a\r\nb" gives "a", "" and "b". A trailing newline adds no
// empty line, and an empty text gives no lines.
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

// Counts blanks only, not tabs; a line of blanks counts as indented by its whole length.
size_t Indent(std::string_view line) {
    const size_t i = line.find_first_not_of(' ');
    return i == std::string_view::npos ? line.size() : i;
}

// substr stops at the end, so a text shorter than the prefix compares unequal.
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
    // Starting at 1 means a size at the very start of the line is never found, which is why
    // ReadVideo puts a blank before a field. For " 1280x720 [SAR" it returns "1280x720";
    // "0x31637661)" fails because ")" ends it, and "12x" fails because k == j + 1.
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
    // For "displaymatrix: rotation of -90.00 degrees", 27 is the length of the prefix and strtod
    // reads -90. A "rotate" line must have only blanks between the key and the colon; false when
    // no number could be read.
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

// "1280x720" gives "720x1280"; the caller always passes a text with an "x".
std::string SwapSides(const std::string& size) {
    const size_t x = size.find('x');
    return size.substr(x + 1) + "x" + size.substr(0, x);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The parts of a stream's description between the commas that stand outside
// parentheses and brackets: "h264 (High)", "yuv420p(tv, progressive)",
// "1280x720 [SAR 1:1 DAR 16:9]", "25 fps".
std::vector<std::string_view> Fields(std::string_view text) {
    // Commas inside parentheses or brackets do not split, and a stray closer is ignored. The
    // result always holds at least one field, even for an empty text, so callers may index [0].
    std::vector<std::string_view> fields;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[')
            ++depth;
        else if ((c == ')' || c == ']') && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            fields.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    fields.push_back(Trim(text.substr(start)));
    return fields;
}

// "h264 (High)" gives "h264" and "yuv420p(tv" gives "yuv420p": the word ends at a blank or "(".
std::string_view FirstWord(std::string_view s) {
    s = Trim(s);
    return s.substr(0, s.find_first_of(" ("));
}

// Unsigned decimal only. Nine digits at most keeps the value below 10^9, inside int. `value` is
// untouched on failure.
bool ReadInt(std::string_view s, int& value) {
    if (s.empty() || s.size() > 9)
        return false;
    int v = 0;
    for (const char c : s) {
        if (!IsDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// The last "SAR a:b" of a video stream's description: the stream's own
// pair comes after the codec's.
void ReadSar(std::string_view text, VideoFacts& video) {
    // Searches backwards from the end; reaching index 0 ends the loop so that at - 1 cannot wrap
    // around. A pair with a zero or unreadable side is skipped and the one before it tried.
    for (size_t at = text.rfind("SAR "); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : text.rfind("SAR ", at - 1)) {
        std::string_view pair = text.substr(at + 4);
        pair = pair.substr(0, pair.find_first_of(" ],"));
        const size_t colon = pair.find(':');
        int num = 0, den = 0;
        if (colon != std::string_view::npos && ReadInt(pair.substr(0, colon), num) &&
            ReadInt(pair.substr(colon + 1), den) && num > 0 && den > 0) {
            video.sarNum = num;
            video.sarDen = den;
            return;
        }
    }
}

// The "coded first" forms are checked before the plain ones, and "progressive" last; no known
// phrase gives Unknown.
FieldOrder FieldOrderOf(std::string_view details) {
    // "top coded first (swapped)" shows the bottom field first, and the
    // other way round.
    if (details.find("top coded first") != std::string_view::npos)
        return FieldOrder::BottomFirst;
    if (details.find("bottom coded first") != std::string_view::npos)
        return FieldOrder::TopFirst;
    if (details.find("top first") != std::string_view::npos)
        return FieldOrder::TopFirst;
    if (details.find("bottom first") != std::string_view::npos)
        return FieldOrder::BottomFirst;
    if (details.find("progressive") != std::string_view::npos)
        return FieldOrder::Progressive;
    return FieldOrder::Unknown;
}

// The second field is read as the pixel format only when it is not the size. For "h264 (High),
// yuv420p(tv, bt709, progressive), 1920x1080 [SAR 1:1 DAR 16:9], 25 fps" this gives h264, yuv420p,
// Progressive, 1920 by 1080 and SAR 1:1. A side that cannot be read leaves its width or height as
// it was.
void ReadVideo(std::string_view description, VideoFacts& video) {
    const std::vector<std::string_view> fields = Fields(description);
    video.codec = std::string(FirstWord(fields[0]));
    if (fields.size() > 1 && FrameSize(" " + std::string(fields[1])).empty()) {
        const std::string_view f = fields[1];
        const size_t paren = f.find('(');
        video.pixelFormat = std::string(Trim(f.substr(0, paren)));
        if (paren != std::string_view::npos)
            video.fieldOrder = FieldOrderOf(f.substr(paren));
    }
    const std::string size = FrameSize(description);
    const size_t x = size.find('x');
    if (x != std::string::npos) {
        ReadInt(size.substr(0, x), video.codedWidth);
        ReadInt(size.substr(x + 1), video.codedHeight);
    }
    ReadSar(description, video);
}

// The rate is the first field ending in " Hz" and the layout is the field after it. "aac (LC),
// 48000 Hz, 5.1, fltp" gives 48000, "5.1" and 6 channels. A rate in the last field leaves the
// layout empty.
void ReadAudio(std::string_view description, AudioTrackFacts& track) {
    const std::vector<std::string_view> fields = Fields(description);
    track.codec = std::string(FirstWord(fields[0]));
    for (size_t k = 1; k < fields.size(); ++k) {
        const std::string_view f = fields[k];
        if (f.size() > 3 && f.substr(f.size() - 3) == " Hz" &&
            ReadInt(f.substr(0, f.size() - 3), track.sampleRate)) {
            if (k + 1 < fields.size()) {
                track.layout = std::string(fields[k + 1]);
                track.channels = ChannelsOfLayout(track.layout);
            }
            break;
        }
    }
}

// The value of a metadata line "      title           : Commentary" when
// its key is `key`.
bool MetadataValue(std::string_view line, std::string_view key, std::string& value) {
    // The key must be followed by a blank, so "titles" does not match "title", and only blanks may
    // stand before ": ". The value runs to the line's end, with its trailing blanks already
    // trimmed.
    const std::string_view text = Trim(line);
    if (!StartsWith(text, key) || text.size() == key.size() || text[key.size()] != ' ')
        return false;
    const std::string_view rest = text.substr(key.size());
    const size_t colon = rest.find(": ");
    if (colon == std::string_view::npos || rest.find_first_not_of(' ') != colon)
        return false;
    value = std::string(rest.substr(colon + 2));
    return true;
}

// One stream line's parts: "Stream #0:1[0x2](eng): Audio: aac ..." gives
// 1, "eng", "Audio" and "aac ...".
struct StreamLine {
    int number = -1;
    std::string_view language;
    std::string_view kind;
    std::string_view description;
};

// 8 is the length of "Stream #". The input number is skipped, not kept. The stream number must
// have one to nine digits, and a bracketed id such as "[0x2]" is passed over. The kind ends at the
// first ": " after the header.
bool ReadStreamLine(std::string_view text, StreamLine& line) {
    if (!StartsWith(text, "Stream #"))
        return false;
    size_t i = 8;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i >= text.size() || text[i] != ':')
        return false;
    const size_t from = ++i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (!ReadInt(text.substr(from, i - from), line.number))
        return false;
    if (i < text.size() && text[i] == '[') {
        const size_t close = text.find(']', i);
        if (close == std::string_view::npos)
            return false;
        i = close + 1;
    }
    if (i < text.size() && text[i] == '(') {
        const size_t close = text.find(')', i);
        if (close == std::string_view::npos)
            return false;
        line.language = text.substr(i + 1, close - i - 1);
        i = close + 1;
    }
    if (text.substr(i, 2) != ": ")
        return false;
    const std::string_view rest = text.substr(i + 2);
    const size_t colon = rest.find(": ");
    if (colon == std::string_view::npos)
        return false;
    line.kind = rest.substr(0, colon);
    line.description = rest.substr(colon + 2);
    return true;
}

std::string Language(std::string_view tag) {
    return tag == "und" ? std::string() : std::string(tag);
}

}  // namespace

// "p010le" gives 10 from its third and fourth characters. Otherwise a trailing "le" or "be" is
// dropped and the trailing digits count when a "p" stands before them or the name begins with
// "gray". "yuv420p10le" gives 10, while "nv12" and "rgb24" give 8. A depth outside 8 to 16 also
// falls back to 8.
int PixelFormatDepth(std::string_view f) {
    // "p010le", "p016be": the depth follows the "p0".
    if (StartsWith(f, "p0") && f.size() >= 4 && IsDigit(f[2]) && IsDigit(f[3]))
        return (f[2] - '0') * 10 + (f[3] - '0');
    std::string_view core = f;
    if (core.size() > 2 &&
        (core.substr(core.size() - 2) == "le" || core.substr(core.size() - 2) == "be"))
        core.remove_suffix(2);
    size_t digits = core.size();
    while (digits > 0 && IsDigit(core[digits - 1]))
        --digits;
    int depth = 0;
    // "yuv420p10": digits after a "p" (or "gray10", "gbrp12") name the depth.
    if (digits < core.size() && digits > 0 && ReadInt(core.substr(digits), depth) &&
        (core[digits - 1] == 'p' || StartsWith(core, "gray")) && depth >= 8 && depth <= 16)
        return depth;
    return 8;
}

// An exact name from the table wins; otherwise "3 channels" or "3 channels (FL+FR+LFE)" gives the
// leading count.
int ChannelsOfLayout(std::string_view layout) {
    static const struct {
        const char* name;
        int channels;
    } kLayouts[] = {
        {"mono", 1},
        {"stereo", 2},
        {"2.1", 3},
        {"3.0", 3},
        {"3.0(back)", 3},
        {"4.0", 4},
        {"quad", 4},
        {"quad(side)", 4},
        {"3.1", 4},
        {"5.0", 5},
        {"5.0(side)", 5},
        {"4.1", 5},
        {"5.1", 6},
        {"5.1(side)", 6},
        {"6.0", 6},
        {"6.0(front)", 6},
        {"hexagonal", 6},
        {"6.1", 7},
        {"6.1(back)", 7},
        {"6.1(front)", 7},
        {"7.0", 7},
        {"7.0(front)", 7},
        {"7.1", 8},
        {"7.1(wide)", 8},
        {"7.1(wide-side)", 8},
        {"7.1(top)", 8},
        {"octagonal", 8},
        {"downmix", 2},
        {"22.2", 24},
    };
    for (const auto& l : kLayouts)
        if (layout == l.name)
            return l.channels;
    // "3 channels", "3 channels (FL+FR+LFE)"
    const size_t blank = layout.find(' ');
    int n = 0;
    if (blank != std::string_view::npos && StartsWith(layout.substr(blank), " channels") &&
        ReadInt(layout.substr(0, blank), n))
        return n;
    return 0;
}

// Exact, case-sensitive names; the caller counts every other codec as pictures.
bool IsTextSubtitleCodec(std::string_view codec) {
    for (const char* text : {"subrip", "srt", "ass", "ssa", "mov_text", "webvtt", "text",
                             "microdvd", "subviewer", "subviewer1", "sami", "realtext", "jacosub",
                             "mpl2", "pjs", "vplayer", "stl", "eia_608", "ttml"})
        if (codec == text)
            return true;
    return false;
}

ProbeResult ParseProbeReport(std::string_view report, std::string_view path) {
    ProbeResult result;
    // The text right after the path; without the path, from the path's length on.
    const size_t p = path.empty() ? std::string_view::npos : report.find(path);
    // Reading starts after the first place the path appears. When the path is not in the report,
    // it starts at the path's length minus one, and an empty path reads the whole report.
    const std::string_view r =
        From(report, p == std::string_view::npos ? static_cast<long>(path.size()) - 1
                                                 : static_cast<long>(p + path.size()));
    std::vector<std::string_view> lines = Lines(r);
    // A last line still being written is read once it has ended.
    if (!lines.empty() && !report.empty() && report.back() != '\n' && report.back() != '\r')
        lines.pop_back();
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
    // Without a duration, streams are looked for from the first line.
    if (result.lengthText.empty())
        i = 0;

    StreamFacts& streams = result.streams;
    for (; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const size_t indent = Indent(line);
        const std::string_view text = line.substr(indent);
        // Another input's or an output's report is not this input's.
        if (indent == 0 && (StartsWith(text, "Input #") || StartsWith(text, "Output #")))
            break;
        // Chapter lines are only counted; the lines under them are later passed over as non-stream
        // lines.
        if (indent <= 4 && StartsWith(text, "Chapter #")) {
            ++streams.chapters;
            continue;
        }
        StreamLine stream;
        // A "Stream #" text in a metadata value is indented deeper than four blanks and so is
        // never taken for a stream.
        if (indent > 4 || !ReadStreamLine(text, stream))
            continue;
        streams.known = true;
        // The lines under it, indented deeper: its metadata and side data.
        size_t end = i + 1;
        while (end < lines.size() && Indent(lines[end]) > indent)
            ++end;
        std::string title;
        for (size_t k = i + 1; k < end; ++k)
            if (MetadataValue(lines[k], "title", title))
                break;
        const bool isDefault = stream.description.find("(default)") != std::string_view::npos;
        if (stream.kind == "Video") {
            if (stream.description.find("(attached pic)") != std::string_view::npos) {
                ++streams.attachedPictures;
            } else if (streams.video.stream < 0 && !FrameSize(text).empty()) {
                VideoFacts& video = streams.video;
                video.stream = stream.number;
                ReadVideo(stream.description, video);
                for (size_t k = i + 1; k < end; ++k) {
                    double degrees = 0;
                    if (Rotation(lines[k], degrees)) {
                        // Rounds to a quarter turn and wraps into 0 to 270: -90 gives lround -1,
                        // then (-1 % 4 + 4) % 4 = 3, so 270; 450 gives 90.
                        video.rotation =
                            static_cast<int>(((std::lround(degrees / 90.0) % 4) + 4) % 4) * 90;
                        break;
                    }
                }
                if (video.codedWidth > 0 && video.codedHeight > 0) {
                    const std::string size =
                        IntToStr(video.codedWidth) + "x" + IntToStr(video.codedHeight);
                    // Rotations of 90 and 270 swap the sides, so a 1920x1080 stream turned by 90
                    // shows as 1080x1920.
                    result.sizeText = video.rotation % 180 == 90 ? SwapSides(size) : size;
                }
            }
        } else if (stream.kind == "Audio") {
            AudioTrackFacts track;
            track.stream = stream.number;
            track.language = Language(stream.language);
            track.isDefault = isDefault;
            track.title = title;
            ReadAudio(stream.description, track);
            streams.audio.push_back(std::move(track));
        } else if (stream.kind == "Subtitle") {
            SubtitleTrackFacts track;
            track.stream = stream.number;
            track.language = Language(stream.language);
            // Fields always returns at least one field, so [0] exists even for an empty
            // description.
            track.codec = std::string(FirstWord(Fields(stream.description)[0]));
            track.picture = !IsTextSubtitleCodec(track.codec);
            track.isDefault = isDefault;
            track.title = title;
            streams.subtitles.push_back(std::move(track));
        }
        // Jumps past the lines under the stream, so the loop's ++i lands on the next line at the
        // stream's indent or shallower.
        i = end - 1;
    }
    return result;
}
