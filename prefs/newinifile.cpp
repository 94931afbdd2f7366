/*
 * Reads and writes an INI file held as a list of lines, matching section headers and keys without
 * regard to case. Load splits the content into FLines, keeps a copy in FSavedLines, and notes NUL
 * bytes and why the content may not be text. Reads search the current section text, and writes
 * edit FLines through Change and log each write that changed something in FWritten. If the file on
 * disk differs from what was loaded, Save replays that log onto the disk's lines instead of
 * writing FLines over them.
 */
#include "prefs/newinifile.h"

#include <charconv>
#include <utility>

#include "engine/text_util.h"
#include "platform/file_system.h"

namespace {

// Used both when lines are joined for the section search and when the file is written.
const char kLineBreak[] = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The shortest text that reads back as exactly `value`, always with ".".
std::string DecimalText(double value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    if (res.ec != std::errc())
        return {};
    return std::string(buf, res.ptr);
}

}  // namespace

// Empty when the content is valid UTF-8 with no NUL byte; otherwise a short reason. NUL is checked
// first because UTF-16 and UTF-32 text hold NUL bytes.
std::string NotTextReason(std::string_view content) {
    if (content.find('\0') != std::string_view::npos) {
        // The byte-order marks of UTF-32 hold NUL bytes: they say more.
        if (content.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
            content.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
            return "it is UTF-32 text";
        // This is checked after the UTF-32 marks because UTF-32 little-endian begins with the same
        // FF FE as UTF-16 little-endian.
        if (content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF")
            return "it is UTF-16 text";
        return "it holds a NUL byte";
    }
    if (content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF")
        return "it is UTF-16 text";
    for (size_t i = 0; i < content.size();) {
        const auto c = static_cast<unsigned char>(content[i]);
        size_t length = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        }
        bool good = length != 0 && i + length <= content.size();
        for (size_t k = 1; good && k < length; ++k) {
            const auto next = static_cast<unsigned char>(content[i + k]);
            good = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and numbers beyond Unicode.
        good = good && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
               !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
        if (!good)
            return "it is not UTF-8 text: byte " + IntToStr(static_cast<int64_t>(i) + 1) +
                   " cannot stand there";
        i += length;
    }
    return {};
}

// A missing file leaves the object empty rather than failing, but an unreadable one throws.
TNewInifile::TNewInifile(const std::string& fileName) : FFileName(fileName) {
    if (!FileExists(FFileName))
        return;
    std::string content;
    std::string error;
    if (!ReadWholeFile(FFileName, content, error))
        throw IniFileError("Cannot open file \"" + FFileName + "\". " + error);
    Load(content);
}

TNewInifile::TNewInifile(const std::string& fileName, std::string_view content)
    : FFileName(fileName) {
    Load(content);
}

void TNewInifile::Load(std::string_view content) {
    // FSavedLines is the baseline that Save compares the disk against.
    FLines = SplitLines(content);
    FSavedLines = FLines;
    FCutAtNul = content.find('\0') != std::string_view::npos;
    FNotText = NotTextReason(content);
}

// Takes the first occurrence of the header and returns the text from just after it up to the next
// line that starts a section. With lines "[A]", "x=1", " [B]" this is "\r\nx=1\r\n". Split into
// lines, index 0 is the rest of the header line, so index k lines up with FLines[s + k] in Change.
std::string TNewInifile::GetSectionText(const std::string& section) const {
    std::string joined;
    for (const std::string& line : FLines) {
        joined += line;
        joined += kLineBreak;
    }
    const std::string header = "[" + section + "]";
    const size_t pos = FindNoCase(joined, header);
    if (pos == std::string::npos)
        return {};
    const size_t start = pos + header.size();

    // The section ends where a following line begins with "[" (after blanks);
    // a "[" elsewhere in a line belongs to that line's value.
    size_t end = joined.size();
    size_t i = joined.find_first_of("\r\n", start);
    while (i != std::string::npos) {
        // CRLF counts as one break, and a lone CR or LF counts as one too.
        i += (joined[i] == '\r' && i + 1 < joined.size() && joined[i + 1] == '\n') ? 2 : 1;
        const size_t lineStart = i;
        while (i < joined.size() && IsBlank(joined[i]))
            ++i;
        if (i < joined.size() && joined[i] == '[') {
            end = lineStart;
            break;
        }
        i = joined.find_first_of("\r\n", i);
    }
    return joined.substr(start, end - start);
}

// Takes the first line containing "key=" in any case and returns everything after it, blanks
// included. "x = 1" does not match key "x".
std::string TNewInifile::FindValueInLines(const std::string& key,
                                          const std::vector<std::string>& lines,
                                          const std::string& def) {
    const std::string needle = key + "=";
    for (const std::string& line : lines) {
        const size_t pos = FindNoCase(line, needle);
        if (pos != std::string::npos)
            return line.substr(pos + needle.size());
    }
    return def;
}

int TNewInifile::IndexOfSection(const std::string& section) const {
    const std::string header = "[" + section + "]";
    for (size_t i = 0; i < FLines.size(); ++i)
        if (FindNoCase(FLines[i], header) != std::string::npos)
            return static_cast<int>(i);
    return -1;
}

int TNewInifile::IndexOfKey(const std::string& section, const std::string& key) const {
    const std::vector<std::string> lines = SplitLines(GetSectionText(section));
    const std::string needle = key + "=";
    for (size_t k = 0; k < lines.size(); ++k)
        if (FindNoCase(lines[k], needle) != std::string::npos)
            return static_cast<int>(k);
    return -1;
}

std::string TNewInifile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& def) const {
    return FindValueInLines(key, SplitLines(GetSectionText(section)), def);
}

void TNewInifile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
    // Rewriting a value the file already holds leaves FLines equal, so nothing is logged.
    const std::vector<std::string> before = FLines;
    Change(section, key, value);
    // Only what changed is written over another writer's file.
    if (FLines != before)
        FWritten.push_back({section, key, value});
}

void TNewInifile::Change(const std::string& section, const std::string& key,
                         const std::string& value) {
    std::string line = key + "=" + value;
    // There are three cases. A missing section is appended at the end with its key. A missing key
    // goes right after the header line, first in its section. An existing key is replaced in
    // place: with s = 2 and k = 1, FLines[3] is replaced.
    const int s = IndexOfSection(section);
    if (s < 0) {
        FLines.push_back("[" + section + "]");
        FLines.push_back(std::move(line));
        return;
    }
    const int k = IndexOfKey(section, key);
    if (k < 0) {
        FLines.insert(FLines.begin() + s + 1, std::move(line));
        return;
    }
    FLines[static_cast<size_t>(s + k)] = std::move(line);
}

int32_t TNewInifile::ReadInteger(const std::string& section, const std::string& key,
                                 int32_t def) const {
    // The default goes through its text, so a missing key gives `def`, and so does text that is
    // not an integer.
    return TryStrToInt(ReadString(section, key, IntToStr(def))).value_or(def);
}

void TNewInifile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    WriteString(section, key, IntToStr(value));
}

bool TNewInifile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    // Integers and decimals are true when nonzero, and "true" and "false" are matched in any case.
    // Anything else gives `def`.
    const std::string text = ReadString(section, key, def ? "-1" : "0");
    if (const auto n = TryStrToInt(text))
        return *n != 0;
    if (const auto d = TryParseDecimal(text))
        return *d != 0;
    if (EqualsNoCase(text, "true"))
        return true;
    if (EqualsNoCase(text, "false"))
        return false;
    return def;
}

void TNewInifile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

double TNewInifile::ReadFloat(const std::string& section, const std::string& key,
                              double def) const {
    // The default's text is its shortest exact form, so a missing key gives
    // back `def` itself; infinities and NaN do not convert and give `def` too.
    return TryParseDecimal(ReadString(section, key, DecimalText(def))).value_or(def);
}

void TNewInifile::Save() {
    if (!Modified())
        return;
    const std::string failed = "Cannot create file \"" + FFileName + "\". ";
    const std::string damaged = "The file is damaged (it holds a NUL byte) and is left as it is.";
    // A file loaded with a NUL byte is never written back, nor one that has gained a NUL byte
    // since.
    if (FCutAtNul)
        throw IniFileError(failed + damaged);
    // Another writer may have saved the file since it was loaded: this
    // object's changes then go into the file's present lines.
    std::vector<std::string> lines = FLines;
    std::string present, error;
    // If the file cannot be read, this object's own lines are written as they are.
    if (FileExists(FFileName) && ReadWholeFile(FFileName, present, error)) {
        if (present.find('\0') != std::string::npos)
            throw IniFileError(failed + damaged);
        std::vector<std::string> now = SplitLines(present);
        // Change edits FLines, so the disk's lines are swapped in, the logged writes are replayed,
        // and the lines are swapped back; `now` then holds the merge. If this object wrote x=2 in
        // [A] and another writer added [B], both end up in the file.
        if (now != FSavedLines) {
            std::swap(FLines, now);
            for (const Written& w : FWritten)
                Change(w.section, w.key, w.value);
            std::swap(FLines, now);
            lines = std::move(now);
        }
    }
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += kLineBreak;
    }
    if (!ReplaceFileContent(FFileName, content, error))
        throw IniFileError(failed + error);
    // The lines written become both the current lines and the new baseline. A throw before this
    // point leaves the object as it was.
    FLines = lines;
    FSavedLines = std::move(lines);
    FWritten.clear();
}

// A null pointer is a no-op. Afterwards `ini` is null even when Save throws, and the exception
// still propagates.
void SaveAndFree(std::unique_ptr<TNewInifile>& ini) {
    if (!ini)
        return;
    // Take ownership first, so the object goes even when the save throws.
    const std::unique_ptr<TNewInifile> owned = std::move(ini);
    owned->Save();
}
