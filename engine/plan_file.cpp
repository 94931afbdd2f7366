/*
 * Turns a Plan into this line format and back, and saves or loads it as a file. WritePlan writes
 * the header line, then the settings keys, then one block from "task" to "end" for each task.
 * ReadPlan walks the text with PlanLines, splits each line with SplitPlanLine into a key and a raw
 * value, and fills a local Plan that replaces the caller's only when the whole text reads. Plain
 * values go through EscapePlanValue and UnescapePlanValue. Lines of several fields escape each
 * text with Field, blanks included, so that Words can split them at blanks. The segment line
 * helpers are also used by the plan state code.
 */
#include "engine/plan_file.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "engine/text_util.h"
#include "engine/track_choice.h"
#include "platform/file_system.h"

namespace {

// Indexed by a nibble (0 to 15) in EscapePlanValue, so escapes are written with upper-case digits.
const char kHex[] = "0123456789ABCDEF";

// Value of one hexadecimal digit in either case. Any other character gives -1, which
// UnescapePlanValue takes as a malformed escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool ReadSeconds(std::string_view text, double& seconds) {
    // The "not known" mark is matched as text first, so it reads back as exactly -1. PlanSeconds
    // writes no other non-finite value, so infinities and NaN are refused below.
    if (text == "-1") {
        seconds = -1;
        return true;
    }
    const auto value = TryParseDecimal(text);
    if (!value || !std::isfinite(*value))
        return false;
    seconds = *value;
    return true;
}

// On failure `n` is left as it was.
bool ReadInt(std::string_view text, int& n) {
    const auto value = TryStrToInt(text);
    if (!value)
        return false;
    n = *value;
    return true;
}


// A text among other fields of one line: escaped, its blanks too, "-" for
// an empty one (and "%2D" for a text that is "-").
std::string Field(std::string_view text) {
    if (text.empty())
        return "-";
    // A bare "-" would read back as an empty text, so a text that is "-" is written escaped.
    // ReadField compares the raw field with "-" before unescaping, so "%2D" comes back as "-".
    if (text == "-")
        return "%2D";
    std::string out;
    // EscapePlanValue keeps blanks, so this pass also turns each blank into "%20". For example
    // "Director's commentary" becomes "Director's%20commentary", which is one word for Words.
    for (const char c : EscapePlanValue(text))
        out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
}

// The inverse of Field: "-" gives an empty text, and "%20" and "%2D" come back through
// UnescapePlanValue.
bool ReadField(std::string_view field, std::string& text) {
    if (field == "-") {
        text.clear();
        return true;
    }
    return UnescapePlanValue(field, text);
}

}  // namespace

std::string SegmentLineValue(const SegmentRecord& r) {
    // For example start 12, end 24.5 and file "/out/a b.mp4" give "12 24.5 /out/a%20b.mp4". An
    // empty file, for a piece not yet done, gives "-".
    return PlanSeconds(r.start) + " " + PlanSeconds(r.end) + " " + Field(r.file);
}

bool ReadSegmentLineValue(std::string_view raw, SegmentRecord& r) {
    // Two words are split off, and the rest of the value is the file field.
    const auto [start, rest] = SplitPlanLine(raw);
    const auto [end, file] = SplitPlanLine(rest);
    // The chain stops at the first part that fails to read, so `r` may be partly written. A piece
    // must end strictly after it starts, so "-1 -1 -" is refused.
    return ReadSeconds(start, r.start) && ReadSeconds(end, r.end) && ReadField(file, r.file) &&
           r.end > r.start;
}

namespace {

// The words of a line's value, split at single blanks.
std::vector<std::string_view> Words(std::string_view text) {
    // Words are split at each single blank. "a b" gives 2 words, "a  b" gives 3 (the middle one
    // empty), and an empty text gives one empty word, so the exact word counts checked by ReadPlan
    // also catch doubled blanks.
    std::vector<std::string_view> words;
    size_t start = 0;
    while (true) {
        const size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) {
            words.push_back(text.substr(start));
            return words;
        }
        words.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
}

// Any value other than the three named ones, Unknown included, is written as "unknown".
const char* FieldOrderText(FieldOrder f) {
    switch (f) {
        case FieldOrder::Progressive:
            return "progressive";
        case FieldOrder::TopFirst:
            return "tff";
        case FieldOrder::BottomFirst:
            return "bff";
        default:
            return "unknown";
    }
}

bool ReadFieldOrder(std::string_view text, FieldOrder& f) {
    // Each of the four values is tried against its own text, so exactly what FieldOrderText writes
    // is accepted.
    for (const FieldOrder o : {FieldOrder::Unknown, FieldOrder::Progressive, FieldOrder::TopFirst,
                               FieldOrder::BottomFirst})
        if (text == FieldOrderText(o)) {
            f = o;
            return true;
        }
    return false;
}

bool ReadFlag(std::string_view text, bool& flag) {
    // Only "0" and "1" are accepted. Other text is refused rather than read as false.
    if (text != "0" && text != "1")
        return false;
    flag = text == "1";
    return true;
}

// A key, one blank, the value and LF: the shape that PlanLines and SplitPlanLine take apart. The
// value must hold no line break, and escaped values never do.
void Put(std::string& out, const char* key, std::string_view value) {
    out += key;
    out += ' ';
    out += value;
    out += '\n';
}

}  // namespace

std::string EscapePlanValue(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // A byte is copied as it is only if it starts a UTF-8 sequence that Utf8SequenceLength accepts
    // (the whole sequence is copied) or is printable ASCII other than "%". Control bytes, DEL, "%"
    // and stray high bytes fall through to the escape. For example tab gives "%09", "%" gives
    // "%25" and a lone 0xFF gives "%FF". Blanks are kept.
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            const size_t n = Utf8SequenceLength(bytes, i);
            if (n > 0) {
                out.append(bytes.substr(i, n));
                i += n;
                continue;
            }
        } else if (c >= 0x20 && c != 0x7F && c != '%') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Reached by every byte that neither branch copied.
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
        ++i;
    }
    return out;
}

bool UnescapePlanValue(std::string_view text, std::string& bytes) {
    // The result is built in a local and stored in `bytes` only on success, so on failure `bytes`
    // is left as it was.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the "%", so a value ending in "%4" fails.
        if (i + 2 >= text.size())
            return false;
        const int hi = HexDigit(text[i + 1]);
        const int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        // For example "%2D" gives 2*16+13 = 45, the byte "-".
        out += static_cast<char>(hi * 16 + lo);
        // Together with the loop's ++i, this skips both digits.
        i += 2;
    }
    bytes = std::move(out);
    return true;
}

std::string PlanSeconds(double seconds) {
    // -1 and every non-finite value are written as "-1", the mark that ReadSeconds reads back.
    if (seconds == -1 || !std::isfinite(seconds))
        return "-1";
    char buffer[64];
    // std::to_chars without a format writes the shortest text that reads back as the same double,
    // always with ".". For example 65.32 gives "65.32" and 12.0 gives "12". 64 bytes is more than
    // any double needs.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    return std::string(buffer, result.ptr);
}

std::string WritePlan(const Plan& plan) {
    const PlanSettings& s = plan.settings;
    std::string out;
    // The header is the magic word, a blank and the major version. ReadPlan reads only the major
    // part.
    out += std::string(kPlanMagic) + " " + IntToStr(kPlanVersion) + "\n";
    out += "# A Quillon batch: the settings, then one block from \"task\" to \"end\" a task.\n";
    Put(out, "profile", EscapePlanValue(s.profileName));
    for (const auto& [name, value] : s.values)
        Put(out, "value", EscapePlanValue(name) + "=" + EscapePlanValue(value));
    Put(out, "arguments", EscapePlanValue(s.arguments));
    Put(out, "output-dir", EscapePlanValue(s.outputDir));
    Put(out, "extension", EscapePlanValue(s.outputExtension));
    Put(out, "rename", s.rename ? "1" : "0");
    // "closed" is written only when set. A reader that meets no "closed" line leaves the flag
    // false.
    if (plan.closed)
        Put(out, "closed", "1");
    for (size_t i = 0; i < plan.tasks.size(); ++i) {
        const Task& t = plan.tasks[i];
        // The number is for a person reading. ReadPlan ignores it and appends tasks in the order
        // of their blocks.
        Put(out, "task", IntToStr(static_cast<int64_t>(i)));
        Put(out, "input", EscapePlanValue(t.input));
        // lengthText comes last because it may hold blanks: it is escaped as a plain value, not
        // with Field, and ReadPlan takes the rest of the line for it.
        Put(out, "probe",
            PlanSeconds(t.probe.length) + " " + IntToStr(t.probe.width) + " " +
                IntToStr(t.probe.height) + " " + EscapePlanValue(t.probe.lengthText));
        const StreamFacts& st = t.probe.streams;
        // Stream lines are written only when the facts are known. ReadPlan sets `known` again on
        // reading any one of these lines.
        if (st.known) {
            Put(out, "streams", IntToStr(st.chapters) + " " + IntToStr(st.attachedPictures));
            const VideoFacts& v = st.video;
            // A negative stream number means there is no video line.
            if (v.stream >= 0)
                Put(out, "video",
                    IntToStr(v.stream) + " " + IntToStr(v.codedWidth) + " " +
                        IntToStr(v.codedHeight) + " " + IntToStr(v.sarNum) + ":" +
                        IntToStr(v.sarDen) + " " + FieldOrderText(v.fieldOrder) + " " +
                        IntToStr(v.rotation) + " " + Field(v.codec) + " " + Field(v.pixelFormat));
            for (const AudioTrackFacts& a : st.audio)
                Put(out, "audio",
                    IntToStr(a.stream) + " " + IntToStr(a.sampleRate) + " " + IntToStr(a.channels) +
                        " " + (a.isDefault ? "1" : "0") + " " + Field(a.codec) + " " +
                        Field(a.language) + " " + Field(a.layout) + " " + Field(a.title));
            for (const SubtitleTrackFacts& a : st.subtitles)
                Put(out, "subtitle",
                    IntToStr(a.stream) + " " + (a.picture ? "1" : "0") + " " +
                        (a.isDefault ? "1" : "0") + " " + Field(a.codec) + " " + Field(a.language) +
                        " " + Field(a.title));
        }
        // A track choice equal to a default TrackChoice is left out. ReadPlan then leaves the
        // task's default in place.
        if (t.audioChoice != TrackChoice{})
            Put(out, "audio-choice", TrackChoiceText(t.audioChoice));
        if (t.subtitleChoice != TrackChoice{})
            Put(out, "subtitle-choice", TrackChoiceText(t.subtitleChoice));
        Put(out, "cut", PlanSeconds(t.cutStart) + " " + PlanSeconds(t.cutEnd));
        Put(out, "name", EscapePlanValue(t.outputName));
        Put(out, "ext", EscapePlanValue(t.outputExt));
        Put(out, "output", EscapePlanValue(t.output));
        Put(out, "fixed", t.outputFixed ? "1" : "0");
        Put(out, "status", StatusText(t.status));
        Put(out, "reason", EscapePlanValue(t.reason));
        Put(out, "left", EscapePlanValue(t.left));
        // "temporary" is written only when non-empty, and the segment lines only when there are
        // segments.
        if (!t.temporary.empty())
            Put(out, "temporary", EscapePlanValue(t.temporary));
        if (!t.segments.empty()) {
            // "segment-key" goes before its pieces. ReadPlan does not require it, and a missing
            // one leaves the key as the Task default.
            Put(out, "segment-key", EscapePlanValue(t.segmentKey));
            for (const SegmentRecord& r : t.segments)
                Put(out, "segment", SegmentLineValue(r));
        }
        out += "end\n";
    }
    return out;
}

bool ReadPlan(std::string_view text, Plan& plan, std::string& error) {
    // The plan is built in `read`, and the caller's `plan` is assigned only at the end. `task`
    // points into read.tasks, which grows only at a "task" line, and the pointer is refreshed
    // right after each growth.
    Plan read;
    Task* task = nullptr;
    PlanLines lines(text);
    bool sawHeader = false;
    auto fail = [&](const std::string& why) {
        // The line number is the one PlanLines counted last, counting from 1 and including the
        // header and comment lines.
        error = "line " + IntToStr(static_cast<int64_t>(lines.Number())) + ": " + why;
        return false;
    };
    std::string_view line;
    while (lines.Next(line)) {
        if (!sawHeader) {
            const auto [magic, version] = SplitPlanLine(line);
            if (magic != kPlanMagic)
                return fail("this is not a Quillon plan (it does not begin with \"" +
                            std::string(kPlanMagic) + "\")");
            // "1" or "1.3": a later minor version only adds keys.
            const std::string_view number = SplitPlanLine(version).first;
            int major = 0;
            if (!ReadInt(number.substr(0, number.find('.')), major) || major < 1)
                return fail("the plan's version cannot be read");
            if (major > kPlanVersion)
                return fail("the plan was written by a later Quillon (version " + IntToStr(major) +
                            "; this one reads " + IntToStr(kPlanVersion) + ")");
            sawHeader = true;
            continue;
        }
        // Blank and "#" lines are passed over only after the header, so a file that opens with a
        // comment fails the magic check.
        if (line.empty() || line.front() == '#')
            continue;
        const auto [key, raw] = SplitPlanLine(line);
        std::string value;
        // These keys hold several fields, and each field is escaped on its own. Unescaping the
        // whole value would turn "%20" back into blanks and break the word split, so their raw
        // value is parsed further down.
        const bool fields = key == "probe" || key == "cut" || key == "value" || key == "streams" ||
                            key == "video" || key == "audio" || key == "subtitle" ||
                            key == "segment";
        // Every other key is unescaped here, unknown keys too, so a bad escape anywhere fails the
        // read.
        if (!fields && !UnescapePlanValue(raw, value))
            return fail("a \"%\" in the value of \"" + std::string(key) +
                        "\" is not followed by two hexadecimal digits");
        if (key == "task") {
            // A "task" line starts a new block even if the previous one had no "end".
            read.tasks.emplace_back();
            task = &read.tasks.back();
            continue;
        }
        if (key == "end") {
            if (!task)
                return fail("\"end\" without \"task\"");
            task = nullptr;
            continue;
        }
        // Outside a block, whether before the first "task" or after an "end", a key belongs to the
        // settings. Unknown keys are passed over.
        if (!task) {
            PlanSettings& s = read.settings;
            if (key == "profile") {
                s.profileName = value;
            } else if (key == "value") {
                // The split is at the first "=", and each side is unescaped on its own.
                const size_t eq = raw.find('=');
                std::string name, shown;
                if (eq == std::string_view::npos || !UnescapePlanValue(raw.substr(0, eq), name) ||
                    !UnescapePlanValue(raw.substr(eq + 1), shown))
                    return fail("a value is written as NAME=VALUE");
                s.values.emplace_back(std::move(name), std::move(shown));
            } else if (key == "arguments") {
                s.arguments = value;
            } else if (key == "output-dir") {
                s.outputDir = value;
            } else if (key == "extension") {
                s.outputExtension = value;
            } else if (key == "rename") {
                if (value != "0" && value != "1")
                    return fail("\"rename\" is 0 or 1");
                s.rename = value == "1";
            } else if (key == "closed") {
                // Any value other than "1" reads as false.
                read.closed = value == "1";
            }
            continue;
        }
        Task& t = *task;
        if (key == "input") {
            t.input = value;
        } else if (key == "probe") {
            // seconds, width, height, then the printed length (may hold blanks)
            const auto [seconds, rest1] = SplitPlanLine(raw);
            const auto [width, rest2] = SplitPlanLine(rest1);
            const auto [height, printed] = SplitPlanLine(rest2);
            if (!ReadSeconds(seconds, t.probe.length) || !ReadInt(width, t.probe.width) ||
                !ReadInt(height, t.probe.height) || !UnescapePlanValue(printed, t.probe.lengthText))
                return fail("\"probe\" is: seconds, width, height, the length as printed");
        } else if (key == "streams") {
            StreamFacts& st = t.probe.streams;
            const auto [chapters, pictures] = SplitPlanLine(raw);
            if (!ReadInt(chapters, st.chapters) || !ReadInt(pictures, st.attachedPictures))
                return fail("\"streams\" is: the chapters, the attached pictures");
            st.known = true;
        } else if (key == "video") {
            VideoFacts v;
            const std::vector<std::string_view> w = Words(raw);
            // The colon is searched only when a fourth word exists. For example "1:1" gives sarNum
            // 1 and sarDen 1.
            const size_t colon = w.size() > 3 ? w[3].find(':') : std::string_view::npos;
            if (w.size() != 8 || !ReadInt(w[0], v.stream) || !ReadInt(w[1], v.codedWidth) ||
                !ReadInt(w[2], v.codedHeight) || colon == std::string_view::npos ||
                !ReadInt(w[3].substr(0, colon), v.sarNum) ||
                !ReadInt(w[3].substr(colon + 1), v.sarDen) || !ReadFieldOrder(w[4], v.fieldOrder) ||
                !ReadInt(w[5], v.rotation) || !ReadField(w[6], v.codec) ||
                !ReadField(w[7], v.pixelFormat))
                return fail(
                    "\"video\" is: the stream, width, height, pixel shape, field order, "
                    "rotation, codec, pixel format");
            // A whole VideoFacts replaces the previous one, so a second "video" line overrides the
            // first.
            t.probe.streams.video = v;
            t.probe.streams.known = true;
        } else if (key == "audio") {
            AudioTrackFacts a;
            const std::vector<std::string_view> w = Words(raw);
            if (w.size() != 8 || !ReadInt(w[0], a.stream) || !ReadInt(w[1], a.sampleRate) ||
                !ReadInt(w[2], a.channels) || !ReadFlag(w[3], a.isDefault) ||
                !ReadField(w[4], a.codec) || !ReadField(w[5], a.language) ||
                !ReadField(w[6], a.layout) || !ReadField(w[7], a.title))
                return fail(
                    "\"audio\" is: the stream, sample rate, channels, default (0 or 1), codec, "
                    "language, layout, title");
            // Audio and subtitle tracks are appended in the order of their lines.
            t.probe.streams.audio.push_back(std::move(a));
            t.probe.streams.known = true;
        } else if (key == "subtitle") {
            SubtitleTrackFacts a;
            const std::vector<std::string_view> w = Words(raw);
            if (w.size() != 6 || !ReadInt(w[0], a.stream) || !ReadFlag(w[1], a.picture) ||
                !ReadFlag(w[2], a.isDefault) || !ReadField(w[3], a.codec) ||
                !ReadField(w[4], a.language) || !ReadField(w[5], a.title))
                return fail(
                    "\"subtitle\" is: the stream, pictures (0 or 1), default (0 or 1), codec, "
                    "language, title");
            t.probe.streams.subtitles.push_back(std::move(a));
            t.probe.streams.known = true;
        } else if (key == "audio-choice" || key == "subtitle-choice") {
            std::string why;
            // The key picks which choice is filled, and ParseTrackChoice's own message becomes the
            // error.
            if (!ParseTrackChoice(value, key == "audio-choice" ? t.audioChoice : t.subtitleChoice,
                                  why))
                return fail(why);
        } else if (key == "cut") {
            const auto [from, to] = SplitPlanLine(raw);
            if (!ReadSeconds(from, t.cutStart) || !ReadSeconds(to, t.cutEnd))
                return fail("\"cut\" is: the start and the end in seconds");
        } else if (key == "name") {
            t.outputName = value;
        } else if (key == "ext") {
            t.outputExt = value;
        } else if (key == "output") {
            t.output = value;
        } else if (key == "fixed") {
            // Any value other than "1" reads as not fixed.
            t.outputFixed = value == "1";
        } else if (key == "status") {
            if (!StatusFromText(value, t.status))
                return fail("the status \"" + value +
                            "\" is none of OK, Converting, Complete, "
                            "Failed, Stop");
        } else if (key == "reason") {
            t.reason = value;
        } else if (key == "left") {
            t.left = value;
        } else if (key == "temporary") {
            t.temporary = value;
        } else if (key == "segment-key") {
            t.segmentKey = value;
        } else if (key == "segment") {
            SegmentRecord r;
            if (!ReadSegmentLineValue(raw, r))
                return fail("\"segment\" is: the start and the end in seconds, and the file");
            // Pieces are appended in file order, with no check for overlap or order.
            t.segments.push_back(r);
        }
    }
    if (!sawHeader)
        return fail("the file is empty");
    // The text ended inside a block.
    if (task)
        return fail("the last task has no \"end\": the file was cut short");
    for (size_t i = 0; i < read.tasks.size(); ++i)
        if (read.tasks[i].input.empty()) {
            error = "task " + IntToStr(static_cast<int64_t>(i)) + " names no input";
            return false;
        }
    plan = std::move(read);
    return true;
}

bool SavePlanFile(const std::string& path, const Plan& plan, std::string& error) {
    // The whole text is built before ReplaceFileContent is called, so a WritePlan result is never
    // written in part by this code.
    return ReplaceFileContent(path, WritePlan(plan), error);
}

bool LoadPlanFile(const std::string& path, Plan& plan, std::string& error) {
    std::string text, reason;
    // A file that cannot be read and a text that does not read give different messages. In both
    // cases `plan` is left as it was.
    if (!ReadWholeFile(path, text, reason)) {
        error = "The plan \"" + path + "\" cannot be read. " + reason;
        return false;
    }
    if (!ReadPlan(text, plan, reason)) {
        error = "The plan \"" + path + "\" cannot be used: " + reason + ".";
        return false;
    }
    return true;
}

bool PlanLines::Next(std::string_view& line) {
    // start_ passes the end only after the last line has been given.
    if (start_ > text_.size())
        return false;
    size_t end = text_.find('\n', start_);
    const bool last = end == std::string_view::npos;
    if (last)
        end = text_.size();
    line = text_.substr(start_, end - start_);
    // After the last line, start_ is size + 1, which ends the walk at the next call.
    start_ = end + 1;
    ++number_;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // After a final LF, the empty rest is not a line. So "a\n" gives one line, while "a\n\n" gives
    // "a" and an empty line.
    return !(last && line.empty());
}

std::pair<std::string_view, std::string_view> SplitPlanLine(std::string_view line) {
    // The split is at the first blank. A key alone, or a key followed by one blank, gets an empty
    // value.
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}
