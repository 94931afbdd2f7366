/*
 * Helpers for running the built quillon-cli binary in tests. CliApp makes an app folder under a
 * temporary folder, copies the binary and chosen profiles into it, and runs it either straight
 * through RunToEnd or through /bin/sh with standard error sent to a file. RunAndAct runs it under
 * a PollLoop so a test can act, such as sending a signal, once a condition holds. The rest splits
 * output into JSON object lines, reads their flat fields, checks JSON strictly, scans /proc for
 * processes by command line, and decodes base64.
 */
#include "cli/cli_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_text.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "support/app_dir.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

CliApp::CliApp(const std::string& transcoder, const std::vector<std::string>& profiles) {
    app = MakeAppDir(tmp, transcoder);
    cli = app + "quillon-cli";
    // QUILLON_CLI and QUILLON_SOURCE_DIR are preprocessor names the build supplies;
    // overwrite_existing lets a repeated copy replace the binary.
    fs::copy_file(QUILLON_CLI, cli, fs::copy_options::overwrite_existing);
    // The copy gets read, write and execute for its owner only.
    fs::permissions(cli, fs::perms::owner_all);
    for (const auto& p : profiles)
        fs::copy_file(std::string(QUILLON_SOURCE_DIR) + "/data/Profiles/" + p + ".apf",
                      app + "Profiles/" + p + ".apf");
}

std::string CliApp::Run(const std::vector<std::string>& args, int* exitCode) const {
    return RunToEnd(cli, CommandLineOf(args), exitCode);
}

std::string CliApp::RunApart(const std::vector<std::string>& args, int* exitCode,
                             std::string* errors) const {
    // The file name carries a rand() number, and the file is removed once read.
    const std::string errorFile = tmp.file("stderr-" + std::to_string(rand()) + ".txt");
    std::vector<std::string> words = {cli};
    words.insert(words.end(), args.begin(), args.end());
    // exec makes the shell become the program, so the exit code is the program's own; 2> sends its
    // standard error to the file.
    const std::string script = "exec " + ShellCommand(words) + " 2>" + ShellQuote(errorFile);
    const std::string out = RunToEnd("/bin/sh", " -c " + QuoteArgument(script), exitCode);
    // errors may be null; the file is removed either way.
    if (errors)
        *errors = ReadTextFile(errorFile);
    fs::remove(errorFile);
    return out;
}

std::string CliApp::Input(const std::string& name, const std::string& content) const {
    const std::string path = tmp.file(name);
    // Missing parent folders are made first, so a name such as "in/a.avi" works.
    fs::create_directories(fs::path(path).parent_path());
    WriteTextFile(path, content);
    return path;
}

std::string CommandLineOf(const std::vector<std::string>& words) {
    std::string line;
    // Each word is quoted and preceded by a space, so the result starts with a space: {"a", "b"}
    // gives " a b" with each word as QuoteArgument writes it.
    for (const auto& w : words)
        line += " " + QuoteArgument(w);
    return line;
}

std::vector<std::string> JsonObjects(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line.front() == '{')
            lines.push_back(line);
    return lines;
}

std::map<std::string, std::string> JsonFields(const std::string& line) {
    std::map<std::string, std::string> fields;
    // Starts after the opening "{". This reader expects no blanks between tokens and no nested
    // values.
    size_t i = 1;
    auto readString = [&](std::string& out) {
        ++i;  // the opening quote
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char e = line[++i];
                out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            } else {
                out += line[i];
            }
            ++i;
        }
        ++i;  // the closing quote
    };
    // Reading stops at the first position that does not start a key, normally the closing "}".
    while (i < line.size() && line[i] == '"') {
        std::string key, value;
        readString(key);
        ++i;  // ':'
        if (line[i] == '"') {
            readString(value);
        } else {
            // A value that is no string, such as a number, true or null, is kept as its raw text
            // up to the next "," or "}".
            while (i < line.size() && line[i] != ',' && line[i] != '}')
                value += line[i++];
        }
        // For a repeated key the last value wins. For {"event":"estimate","bytes":123} the map
        // holds event=estimate and bytes=123.
        fields[key] = value;
        if (i < line.size() && line[i] == ',')
            ++i;
    }
    return fields;
}

std::vector<std::string> ShellWords(const std::string& line) {
    // /bin/sh splits the line into words and prints each on its own line; a word holding a newline
    // therefore comes back as two.
    const std::string script = "for w in " + line + "; do printf '%s\\n' \"$w\"; done";
    const std::string out = RunToEnd("/bin/sh", " -c " + QuoteArgument(script));
    std::vector<std::string> words;
    std::istringstream in(out);
    std::string w;
    while (std::getline(in, w))
        words.push_back(w);
    return words;
}

ActedRun RunAndAct(const CliApp& app, const std::vector<std::string>& args,
                   const std::function<bool()>& ready, const std::function<void(pid_t)>& act,
                   int timeoutMs) {
    // When the child cannot be started, r comes back with ended false and no exit code set.
    ActedRun r;
    const std::string errorFile = app.tmp.file("stderr-" + std::to_string(rand()) + ".txt");
    std::vector<std::string> words = {app.cli};
    words.insert(words.end(), args.begin(), args.end());
    // exec: the process started is the program itself.
    const std::string script = "exec " + ShellCommand(words) + " 2>" + ShellQuote(errorFile);
    PollLoop loop;
    ChildProcess child(loop);
    ChildProcess::Events events;
    events.output = [&](std::string_view bytes) { r.output.append(bytes); };
    events.ended = [&](const ChildExit& e) {
        r.ended = true;
        if (e.kind == ChildExit::Kind::Exited)
            r.exitCode = e.code;
        else if (e.kind == ChildExit::Kind::Signaled)
            r.signal = e.code;
    };
    std::string error;
    if (!child.Start("/bin/sh", " -c " + QuoteArgument(script), std::move(events), error))
        return r;
    const pid_t pid = static_cast<pid_t>(child.Pid());
    LoopTimer check(loop);
    // The timer is re-armed every 20 ms only while ready is false; once it is true, act is called
    // once and polling stops.
    std::function<void()> poll = [&] {
        if (!ready()) {
            check.Start(20, poll);
            return;
        }
        act(pid);
    };
    check.Start(20, poll);
    // When timeoutMs passes first, r.ended stays false, and the test's own check on it fails.
    loop.RunUntil([&] { return r.ended; }, timeoutMs);
    // Standard error is read once the loop ends, whether the run ended or timed out.
    r.errors = ReadTextFile(errorFile);
    fs::remove(errorFile);
    return r;
}

std::vector<pid_t> ProcessIdsHolding(const std::string& text) {
    std::vector<pid_t> ids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        // Only numeric /proc entries are processes, and the test's own process is skipped.
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == std::to_string(getpid()))
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        // cmdline holds the arguments separated by NUL bytes; a process that ended during the scan
        // reads as empty and matches nothing.
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(text) != std::string::npos)
            ids.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return ids;
}

int ProcessesHolding(const std::string& text) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == std::to_string(getpid()))
            continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(text) != std::string::npos)
            ++n;
    }
    return n;
}

namespace {

// A recursive-descent reader of one JSON value; it only checks.
class JsonChecker {
public:
    explicit JsonChecker(const std::string& text) : s_(text) {}

    bool Check(std::string* why) {
        Blanks();
        // After the value, blanks are skipped and the text must end there, so "{} x" fails with
        // "text after the value".
        const bool ok = Value(0) && (Blanks(), at_ == s_.size() || Fail("text after the value"));
        if (!ok && why)
            *why = "at byte " + std::to_string(at_) + ": " + error_;
        return ok;
    }

private:
    bool Fail(const std::string& why) {
        if (error_.empty())
            error_ = why;
        return false;
    }
    void Blanks() {
        while (at_ < s_.size() &&
               (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }
    bool Eat(char c) {
        if (at_ < s_.size() && s_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Word(const char* w) {
        const std::string word(w);
        if (s_.compare(at_, word.size(), word) != 0)
            return Fail("expected " + word);
        at_ += word.size();
        return true;
    }
    bool Value(int depth) {
        // The depth limit bounds the recursion of nested objects and arrays.
        if (depth > 64)
            return Fail("nested too deep");
        if (at_ >= s_.size())
            return Fail("a value is missing");
        switch (s_[at_]) {
            case '{':
                return Object(depth);
            case '[':
                return Array(depth);
            case '"':
                return String();
            case 't':
                return Word("true");
            case 'f':
                return Word("false");
            case 'n':
                return Word("null");
            default:
                // Anything not starting another kind of value is read as a number, which fails
                // with "no value begins here" when it is none.
                return Number();
        }
    }
    bool Object(int depth) {
        ++at_;
        Blanks();
        if (Eat('}'))
            return true;
        for (;;) {
            Blanks();
            if (at_ >= s_.size() || s_[at_] != '"')
                return Fail("a key must be a string");
            if (!String())
                return false;
            Blanks();
            if (!Eat(':'))
                return Fail("\":\" expected after a key");
            Blanks();
            if (!Value(depth + 1))
                return false;
            Blanks();
            if (Eat('}'))
                return true;
            if (!Eat(','))
                return Fail("\",\" or \"}\" expected");
        }
    }
    bool Array(int depth) {
        ++at_;
        Blanks();
        if (Eat(']'))
            return true;
        for (;;) {
            Blanks();
            if (!Value(depth + 1))
                return false;
            Blanks();
            if (Eat(']'))
                return true;
            if (!Eat(','))
                return Fail("\",\" or \"]\" expected");
        }
    }
    static bool Hex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    bool String() {
        ++at_;
        while (at_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20)
                return Fail("a control character inside a string");
            if (c == '\\') {
                ++at_;
                if (at_ >= s_.size())
                    return Fail("a string ends in an escape");
                const char e = s_[at_];
                if (e == 'u') {
                    for (int k = 1; k <= 4; ++k)
                        if (at_ + k >= s_.size() || !Hex(s_[at_ + k]))
                            return Fail("\\u needs four hexadecimal digits");
                    // Steps over "u" and its four hex digits.
                    at_ += 5;
                    continue;
                }
                if (std::string("\"\\/bfnrt").find(e) == std::string::npos)
                    return Fail(std::string("an unknown escape \\") + e);
                ++at_;
                continue;
            }
            if (c < 0x80) {
                ++at_;
                continue;
            }
            // UTF-8: the length from the lead byte, continuation bytes, no
            // overlong form, no surrogate, nothing past U+10FFFF.
            size_t n = 0;
            unsigned value = 0, least = 0;
            // C0 and C1 could only begin overlong two-byte forms, so two-byte leads start at C2,
            // and F4 is the last lead that can stay at or below U+10FFFF.
            if (c >= 0xC2 && c <= 0xDF)
                n = 2, value = c & 0x1F, least = 0x80;
            else if (c >= 0xE0 && c <= 0xEF)
                n = 3, value = c & 0x0F, least = 0x800;
            else if (c >= 0xF0 && c <= 0xF4)
                n = 4, value = c & 0x07, least = 0x10000;
            else
                return Fail("a byte that begins no UTF-8 sequence");
            if (at_ + n > s_.size())
                return Fail("a UTF-8 sequence cut short");
            for (size_t k = 1; k < n; ++k) {
                const unsigned char b = static_cast<unsigned char>(s_[at_ + k]);
                if ((b & 0xC0) != 0x80)
                    return Fail("a UTF-8 sequence cut short");
                // For C3 A9: 0x03 shifted by 6 is 0xC0, and OR 0x29 gives 0xE9, at least 0x80, so
                // it is taken.
                value = (value << 6) | (b & 0x3F);
            }
            // E0 80 80 gives 0, under 0x800, so it is refused as overlong; ED A0 80 gives 0xD800,
            // a surrogate.
            if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return Fail("a UTF-8 sequence of no character");
            at_ += n;
        }
        return Fail("a string without its closing quote");
    }
    bool Digits() {
        const size_t from = at_;
        while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9')
            ++at_;
        return at_ > from;
    }
    bool Number() {
        Eat('-');
        // A leading 0 ends the integer part, so "01" stops after the 0 and the check then fails
        // with "text after the value".
        if (Eat('0')) {
            // no leading zeros
        } else if (at_ >= s_.size() || s_[at_] < '1' || s_[at_] > '9' || !Digits()) {
            return Fail("no value begins here");
        }
        if (Eat('.') && !Digits())
            return Fail("digits must follow \".\"");
        if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
            ++at_;
            // The exponent's sign is optional: "+" or else "-".
            if (!Eat('+'))
                Eat('-');
            if (!Digits())
                return Fail("an exponent needs digits");
        }
        return true;
    }

    const std::string& s_;
    size_t at_ = 0;
    std::string error_;
};

}  // namespace

bool ValidJson(const std::string& line, std::string* why) {
    return JsonChecker(line).Check(why);
}

std::vector<std::string> InvalidJsonLines(const std::string& text) {
    std::vector<std::string> bad;
    size_t start = 0;
    // A final "\n" ends the loop without an empty line, but an empty line inside the text fails
    // with "a value is missing".
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        std::string why;
        if (!ValidJson(line, &why))
            bad.push_back(why + " in: " + line);
        start = end + 1;
    }
    return bad;
}

std::string FromBase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        const size_t d = digits.find(c);
        // Reading stops at the first character outside the alphabet, whether padding or anything
        // else.
        if (d == std::string::npos)
            break;  // "=" or the end
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        // Each base64 digit adds 6 bits, and a byte is written whenever 8 are held; fewer than 8
        // left at the end are dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return bytes;
}
