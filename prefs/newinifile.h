// The program's own INI-file class. Every INI file the program reads or
// writes goes through it: the preferences and the profile files.
//
// The whole file is held in memory as an ordered list of lines (without line
// breaks). Reads and writes work on that list with case-insensitive substring
// matching (ASCII letters A to Z only); nothing reaches the disk until Save()
// or SaveAndFree(). Bytes are kept as they are: no byte-order mark is
// recognised or written, non-ASCII bytes pass through unchanged.
//
// Reading never writes: a save writes the file only when its lines differ
// from those it was loaded with, so a mere read leaves a file (and its line
// breaks, its date, a missing file) exactly as it was.
//
// Saving merges: the object remembers the values it changed since it was
// loaded, and when another writer has changed the file meanwhile, a save
// writes those changes over the file as it is now, so that the other
// writer's changes to any other key stay. Between two writers of one key,
// the last save wins.
//
// Matching rules:
// - A section header is a line that contains "[" + section + "]" anywhere in
//   it; the first such line wins.
// - A section's body runs from the rest of its header line to the line before
//   the next line whose first non-blank character is "[". A "[" inside a value
//   (a folder such as "Videos [2020]") therefore neither cuts the value short
//   nor hides the keys below it.
// - A key is found in the first line of the section that contains key + "="
//   anywhere in it, case ignored; the value is everything after that "=",
//   untrimmed. Key names are not trimmed either: a line "Key =x" is not found
//   for the key "Key". Because the match is a substring match, "Exit" is
//   satisfied by a line "Auto Exit=1" standing first in its section.
// - A new key goes in as the first line after its section header; a new
//   section is appended at the end of the file.
//
// Loading accepts CR LF, lone LF and lone CR line breaks and stops at a NUL
// byte; saving writes every line followed by CR LF. Values must not hold a
// line break or a NUL (they would be split into several lines).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// An INI file that cannot be read or written. The text names the file and
// the system's reason:
//   Cannot open file "<path>". <reason>     (an existing file that cannot be read)
//   Cannot create file "<path>". <reason>   (any failure while saving)
class IniFileError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class TNewInifile {
public:
    // Loads the file when it exists; a missing file starts empty and creates
    // nothing yet. Throws IniFileError when an existing file cannot be read.
    explicit TNewInifile(const std::string& fileName);
    // The file's content as given instead of as read (the fuzzer reads
    // texts this way); a save writes to `fileName` as for a loaded file.
    TNewInifile(const std::string& fileName, std::string_view content);

    // The value of the key, or `def` when the section or the key is missing.
    // A key present with nothing after "=" gives empty text, not `def`.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Replaces the key's line in place (the key spelled as given here), or
    // inserts it as the first line of the section, or appends the section.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Leading blanks, one sign, decimal digits, or hexadecimal digits after
    // "$", "x" or "0x"; anything else (a trailing blank included) or a value
    // outside the 32-bit range gives `def`.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);

    // A value that reads as a number is true unless it is zero; otherwise
    // "true" and "false" (case ignored); anything else gives `def`.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // Writes "1" or "0".
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // The decimal separator is always "." whatever the user's locale, so a
    // file reads the same on every machine: optional sign, digits with an
    // optional fraction, optional exponent, no blanks. Anything else gives
    // `def` (returned exactly as passed).
    double ReadFloat(const std::string& section, const std::string& key, double def) const;

    // True when the lines differ from those loaded (or last saved).
    bool Modified() const { return FLines != FSavedLines; }

    // When Modified(), writes every line followed by CR LF; otherwise does
    // nothing. When the file on disk is no longer what was loaded (another
    // writer saved it), the values this object changed are written into the
    // file's present lines instead, and those are saved (and held from then
    // on). The new content goes to a temporary file in the same folder which
    // is then renamed over the old one, so a failed save leaves the old file
    // intact. Throws IniFileError ("Cannot create file ...") on any failure:
    // among them a file without write permission, which is never replaced,
    // and a file whose text was cut at a NUL byte (when it was loaded, or as
    // it is now): saving it would lose everything after that byte.
    void Save();

    // The file holds a NUL byte: what follows it was not read.
    bool Damaged() const { return FCutAtNul; }
    // Why the file is no text, as a message's end ("it holds a NUL byte",
    // "it is UTF-16 text", "it is not UTF-8 text: byte 12 cannot stand
    // there"); empty for a text file (UTF-8, with or without its byte-order
    // mark, or plain ASCII) and for a missing one. See NotTextReason.
    const std::string& NotText() const { return FNotText; }

    const std::string& FileName() const { return FFileName; }
    const std::vector<std::string>& Lines() const { return FLines; }

private:
    void Load(std::string_view content);

    // The text of a section: the rest of its header line, then its lines up
    // to (not including) the next line that begins with "[" after optional
    // blanks; each line is followed by CR LF. Empty when the section is missing.
    std::string GetSectionText(const std::string& section) const;
    // The value after key + "=" in the first line that holds it, or `def`.
    static std::string FindValueInLines(const std::string& key,
                                        const std::vector<std::string>& lines,
                                        const std::string& def);
    // Index into FLines of the section's header line; -1 when missing.
    int IndexOfSection(const std::string& section) const;
    // Index, within the section's lines (0 = the rest of the header line), of
    // the first line that holds key + "="; -1 when missing. Index k is the
    // entry IndexOfSection(section) + k of FLines.
    int IndexOfKey(const std::string& section, const std::string& key) const;

    void Change(const std::string& section, const std::string& key, const std::string& value);

    struct Written {
        std::string section, key, value;
    };

    std::string FFileName;
    std::vector<std::string> FLines;
    std::vector<std::string> FSavedLines;  // the lines as the file holds them
    std::vector<Written> FWritten;         // the changes since the load, in order
    bool FCutAtNul = false;                // the file holds a NUL byte
    std::string FNotText;                  // why the file is no text; empty: it is
};

// Why `content` is not text, as a message's end, or empty when it is: a NUL
// byte; a UTF-16 or UTF-32 byte-order mark; or a byte sequence UTF-8 does
// not allow (a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate, beyond U+10FFFF). A UTF-8 byte-order mark is text.
std::string NotTextReason(std::string_view content);

// Saves the file when it was modified and releases the object; a null
// pointer does nothing. The object is released even when the save throws
// (the error propagates).
void SaveAndFree(std::unique_ptr<TNewInifile>& ini);
