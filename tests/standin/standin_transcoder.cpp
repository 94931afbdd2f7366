// The stand-in transcoder of the tests. It takes the three command lines the
// program gives the transcoder (probe: -i "<input>"; conversion: -y -i
// "<input>" <options> "<output>", the output last; check of an output: -i
// "<output>" ... -f null -) and does what a script tells it: prints console
// text in chunks with delays, writes the output file, records its arguments,
// exits with a code or dies of a signal.
//
// The script is the file named by the environment variable
// QUILLON_STANDIN_SCRIPT, or else "standin.script" in the folder of argv[0]
// as given (links are not followed, so an application folder holding a link
// named wmaspi.dll can hold its own script beside it). Without a script, or
// without a section for the call, it behaves like a tiny ffmpeg (see
// kDefaultScript).
//
// Script lines ('#' first on a line: comment; empty lines ignored):
//   [probe] / [probe <text>]      lines for a call without -y; the variant
//   [convert] / [convert <text>]  with <text> wins when the input path
//   [check] / [check <text>]      contains <text> (first such section;
//                                 then, for a conversion, its output path);
//                                 a check is a call with "-f null"
//   lines before the first section run first, for every call
//   chunk <delayMs> <text>   sleep, then write <text> to stderr in one write
//   stdout <delayMs> <text>  the same to stdout
//   sleep <ms>
//   exit <code>              end now with this code (end of script: 0)
//   signal <n>               raise signal n on itself (default action)
//   ignore <n>               ignore signal n from now on (SIGTERM: 15)
//   output 1                 write the output file now (conversion only)
//   output 0                 write no output file
//   outlength <text>         the output claims this length when probed
//                            (a probe of an output the stand-in wrote
//                            prints its claimed length, or N/A, unless a
//                            [probe <text>] section names that file)
//   outstreams <kinds>       the streams the output claims: a comma list of
//                            video, audio, cover (an attached picture), or
//                            "none" (default: video)
//   outerror <text>          the check of the output prints this error line
//                            (its ends do not decode)
//   The check of an output the stand-in wrote prints, unless a [check]
//   section serves it, ffmpeg's report of it with level tags: its claimed
//   length and streams and its error line, and exits with 0.
//   record <file>            append this call's arguments to <file>
//   readstdin                report on standard input to stderr
//   spawn <command line>     (Windows) start another stand-in with these
//                            arguments, sharing our standard output and
//                            error, and write "spawned <pid>\n" to stderr
// Without any "output" line a conversion writes its output file right after
// the lines before the first section.
// Texts take the escapes \n \r \t \\ \0 \xHH and the words %INPUT% and
// %OUTPUT%.
//
// The same source is the Windows stand-in (built by the cross-build): there
// the arguments come from the wide command line as the C runtime splits it,
// paths are UTF-8 turned into the wide calls, the output is binary, and
// "signal" raises the C runtime's signal (which ends the program with
// code 3).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>

#include "platform/win32_api.h"
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kDefaultScript =
    "[probe]\n"
    "chunk 0 standin_transcoder: stands in for ffmpeg in tests\\n\n"
    "chunk 0 Input #0, avi, from '%INPUT%':\\n"
    "  Duration: 00:00:10.00, start: 0.000000, bitrate: 1000 kb/s\\n"
    "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps, 25 tbr, 25 tbn\\n\n"
    "chunk 0 At least one output file must be specified\\n\n"
    "exit 1\n"
    "[convert]\n"
    "chunk 0 Input #0, avi, from '%INPUT%':\\n"
    "  Duration: 00:00:10.00, start: 0.000000, bitrate: 1000 kb/s\\n"
    "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps, 25 tbr, 25 tbn\\n\n"
    "chunk 30 Output #0, avi, to '%OUTPUT%':\\nPress [q] to stop, [?] for help\\n\n"
    "chunk 30 frame=   62 fps=0.0 q=2.0 size=      64kB time=2.50 bitrate= 209.7kbits/s    \\r\n"
    "chunk 30 frame=  125 fps=0.0 q=2.0 size=     128kB time=5.00 bitrate= 209.7kbits/s    \\r\n"
    "chunk 30 frame=  187 fps=0.0 q=2.0 size=     192kB time=7.50 bitrate= 209.7kbits/s    \\r\n"
    "chunk 30 frame=  250 fps=0.0 q=2.0 size=     256kB time=10.00 bitrate= 209.7kbits/s    \\n\n"
    "chunk 30 video:256kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB\\n\n"
    "exit 0\n"
    "[check]\n"
    "chunk 0 [info] Input #0, avi, from '%INPUT%':\\n"
    "[info]   Duration: N/A, start: 0.000000, bitrate: N/A\\n"
    "[info]   Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps\\n\n"
    "exit 0\n";

#ifdef _WIN32
std::wstring Widen(const std::string& s) {
    std::wstring w(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, s.data(),
                                                           static_cast<int>(s.size()), nullptr, 0)),
                   L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                        static_cast<int>(w.size()));
    return w;
}

std::string Narrow(const std::wstring& w) {
    std::string s(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()),
                                                nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(),
                        static_cast<int>(s.size()), nullptr, nullptr);
    return s;
}

int OpenPath(const std::string& path, int flags, int mode = 0) {
    return _wopen(Widen(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

std::string CurrentDir() {
    wchar_t buf[4096];
    return _wgetcwd(buf, 4096) ? Narrow(buf) : std::string();
}
#else
int OpenPath(const std::string& path, int flags, int mode = 0) {
    return open(path.c_str(), flags | O_CLOEXEC, mode);
}

std::string CurrentDir() {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
}
#endif

struct Line {
    int number = 0;  // in its file, for messages
    std::string command;
    std::string rest;
};

struct Section {
    bool any = false;  // the lines before the first header
    bool convert = false;
    bool check = false;
    bool hasFilter = false;
    std::string filter;
    std::vector<Line> lines;
};

struct Call {
    std::vector<std::string> argv;
    bool convert = false;
    bool check = false;
    std::string input;
    std::string output;
};

[[noreturn]] void Fail(const std::string& message, int code) {
    std::string text = "standin: " + message + "\n";
    ssize_t ignored = write(2, text.data(), text.size());
    (void)ignored;
    _exit(code);
}

void WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

void SleepMs(long ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool ReadFile(const std::string& path, std::string& content) {
    int fd = OpenPath(path, O_RDONLY);
    if (fd < 0)
        return false;
    char buf[4096];
    while (true) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool ParseLong(const std::string& s, long& v) {
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    v = strtol(s.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The escapes and the two words of a script text.
std::string Expand(const std::string& raw, const Call& call) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            char e = raw[i + 1];
            int h1 = i + 2 < raw.size() ? HexDigit(raw[i + 2]) : -1;
            int h2 = i + 3 < raw.size() ? HexDigit(raw[i + 3]) : -1;
            if (e == 'n') {
                out += '\n';
            } else if (e == 'r') {
                out += '\r';
            } else if (e == 't') {
                out += '\t';
            } else if (e == '\\') {
                out += '\\';
            } else if (e == '0') {
                out += '\0';
            } else if (e == 'x' && h1 >= 0 && h2 >= 0) {
                out += static_cast<char>(h1 * 16 + h2);
                i += 2;
            } else {
                out += c;  // not an escape: the backslash stays
                continue;
            }
            ++i;
            continue;
        }
        if (raw.compare(i, 7, "%INPUT%") == 0) {
            out += call.input;
            i += 6;
            continue;
        }
        if (raw.compare(i, 8, "%OUTPUT%") == 0) {
            out += call.output;
            i += 7;
            continue;
        }
        out += c;
    }
    return out;
}

// One argument on one line of the record: backslash, line feed and carriage
// return escaped.
std::string EscapeForRecord(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<Section> ParseScript(const std::string& text, const std::string& name) {
    std::vector<Section> sections(1);
    sections[0].any = true;
    size_t pos = 0;
    int number = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        line.erase(0, first);

        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close == std::string::npos)
                Fail(name + " line " + std::to_string(number) + ": no ] in header", 2);
            std::string inner = line.substr(1, close - 1);
            size_t blank = inner.find(' ');
            Section s;
            std::string kind = inner.substr(0, blank);
            if (kind == "convert") {
                s.convert = true;
            } else if (kind == "check") {
                s.check = true;
            } else if (kind != "probe") {
                Fail(name + " line " + std::to_string(number) + ": unknown section " + kind, 2);
            }
            if (blank != std::string::npos) {
                s.hasFilter = true;
                s.filter = inner.substr(blank + 1);
            }
            sections.push_back(s);
            continue;
        }

        Line l;
        l.number = number;
        size_t blank = line.find(' ');
        l.command = line.substr(0, blank);
        if (blank != std::string::npos)
            l.rest = line.substr(blank + 1);
        static const char* const known[] = {
            "chunk",  "stdout",    "sleep",     "exit",       "signal",   "ignore", "output",
            "record", "readstdin", "outlength", "outstreams", "outerror", "spawn"};
        bool ok = false;
        for (const char* k : known)
            ok = ok || l.command == k;
        if (!ok)
            Fail(name + " line " + std::to_string(number) + ": unknown command " + line, 2);
        sections.back().lines.push_back(l);
    }
    return sections;
}

// The section for this call: the first whose text the input path contains,
// else the first whose text a conversion's output path contains, else the
// first without a text; null when there is none.
const Section* ChooseSection(const std::vector<Section>& sections, const Call& call) {
    auto serves = [&](const Section& s) {
        return !s.any && s.convert == call.convert && s.check == call.check;
    };
    for (const Section& s : sections)
        if (serves(s) && s.hasFilter && call.input.find(s.filter) != std::string::npos)
            return &s;
    // Then a conversion's output path (the pieces of one input differ there).
    for (const Section& s : sections)
        if (serves(s) && s.hasFilter && !call.output.empty() &&
            call.output.find(s.filter) != std::string::npos)
            return &s;
    for (const Section& s : sections)
        if (serves(s) && !s.hasFilter)
            return &s;
    return nullptr;
}

// What the output claims when it is probed or checked (empty: the default).
std::string g_outLength;
std::string g_outStreams;
std::string g_outError;
bool g_outputWritten = false;
const char* const kOutputMark = "standin output of ";

void WriteOutput(const Call& call) {
    int fd = OpenPath(call.output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        Fail("cannot write '" + call.output + "': " + strerror(errno), 1);
    std::string text = kOutputMark + call.input + "\n";
    if (!g_outLength.empty())
        text += "length " + g_outLength + "\n";
    if (!g_outStreams.empty())
        text += "streams " + g_outStreams + "\n";
    if (!g_outError.empty())
        text += "error " + g_outError + "\n";
    WriteAll(fd, text);
    close(fd);
    g_outputWritten = true;
}

// The value of "<key> ..." on a line of an output the stand-in wrote; `def`
// when it has no such line.
std::string OutputClaim(const std::string& content, const std::string& key,
                        const std::string& def) {
    const size_t at = content.find("\n" + key + " ");
    if (at == std::string::npos)
        return def;
    const size_t start = at + key.size() + 2;
    return content.substr(start, content.find('\n', start) - start);
}

// The stream lines of ffmpeg's report for the claimed kinds.
std::string StreamLines(const std::string& kinds, const std::string& prefix) {
    std::string lines;
    int n = 0;
    size_t start = 0;
    while (start <= kinds.size()) {
        size_t comma = kinds.find(',', start);
        if (comma == std::string::npos)
            comma = kinds.size();
        const std::string kind = kinds.substr(start, comma - start);
        const std::string head = prefix + "  Stream #0:" + std::to_string(n++) + ": ";
        if (kind == "video")
            lines += head + "Video: mpeg4, yuv420p, 320x240, 25 fps\n";
        else if (kind == "audio")
            lines += head + "Audio: mp2, 44100 Hz, mono, s16, 64 kb/s\n";
        else if (kind == "cover")
            lines += head + "Video: mjpeg, yuvj420p, 300x300, 90k tbn (attached pic)\n";
        else
            --n;  // "none" or empty
        start = comma + 1;
    }
    return lines;
}

// A probe of a file the stand-in wrote: its length is the one it was told
// to claim, else none ("N/A", as for a container that keeps no length).
[[noreturn]] void ProbeOwnOutput(const Call& call, const std::string& content) {
    const std::string length = OutputClaim(content, "length", "N/A");
    WriteAll(2, "Input #0, standin, from '" + call.input + "':\n  Duration: " + length +
                    ", start: 0.000000, bitrate: 1 kb/s\n" +
                    StreamLines(OutputClaim(content, "streams", "video"), "") +
                    "At least one output file must be specified\n");
    _exit(1);
}

// The check of a file the stand-in wrote, as ffmpeg prints it with
// "-loglevel level+info": the report of the output (twice, as it is the
// check's first two inputs) and the error the script made it claim.
[[noreturn]] void CheckOwnOutput(const Call& call, const std::string& content) {
    const std::string length = OutputClaim(content, "length", "N/A");
    const std::string streams = OutputClaim(content, "streams", "video");
    std::string text;
    for (int i = 0; i < 2; ++i)
        text += "[info] Input #" + std::to_string(i) + ", standin, from '" + call.input +
                "':\n[info]   Duration: " + length + ", start: 0.000000, bitrate: 1 kb/s\n" +
                StreamLines(streams, "[info] ");
    const std::string error = OutputClaim(content, "error", "");
    if (!error.empty())
        text += "[standin @ 0x1] [error] " + error + "\n";
    WriteAll(2, text);
    _exit(0);
}

void Record(const std::string& path, const Call& call) {
    std::string block = "PROGRAM " + EscapeForRecord(call.argv[0]) + "\n";
    block += "CWD " + EscapeForRecord(CurrentDir()) + "\n";
    block += "ARGC " + std::to_string(call.argv.size() - 1) + "\n";
    for (size_t i = 1; i < call.argv.size(); ++i)
        block += "ARG " + EscapeForRecord(call.argv[i]) + "\n";
    int fd = OpenPath(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        Fail("cannot record to '" + path + "': " + strerror(errno), 2);
    WriteAll(fd, block);  // one write, so calls running side by side do not mix
    close(fd);
}

// Reports what standard input is and what a read of it gives, in one line:
// "stdin: <devnull|other|closed> <eof|data N|timeout|error REASON>".
#ifdef _WIN32
// The NUL device is a character device that is not a console; a pipe is
// looked at without blocking.
void ReadStdin() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string kind = "other";
    std::string result;
    DWORD mode = 0;
    if (in == nullptr || in == INVALID_HANDLE_VALUE) {
        kind = "closed";
    } else if (GetFileType(in) == FILE_TYPE_CHAR && !GetConsoleMode(in, &mode)) {
        kind = "devnull";
    }
    if (kind == "closed") {
        result = "error invalid handle";
    } else if (GetFileType(in) == FILE_TYPE_PIPE) {
        DWORD avail = 0;
        for (int i = 0;
             i < 50 && PeekNamedPipe(in, nullptr, 0, nullptr, &avail, nullptr) && avail == 0; ++i)
            Sleep(10);
        result = avail == 0 ? "timeout" : "";
    }
    if (result.empty()) {
        char buf[256];
        DWORD n = 0;
        if (!::ReadFile(in, buf, sizeof buf, &n, nullptr))
            result = GetLastError() == ERROR_BROKEN_PIPE
                         ? "eof"
                         : "error " + std::to_string(GetLastError());
        else
            result = n == 0 ? "eof" : "data " + std::to_string(n);
    }
    WriteAll(2, "stdin: " + kind + " " + result + "\n");
}

// Another stand-in with `commandLine` as its arguments, holding our standard
// output and error.
void Spawn(const std::string& self, const std::string& commandLine) {
    std::wstring app = Widen(self);
    std::wstring cmd = Widen("\"" + self + "\" " + commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &pi))
        Fail("cannot spawn: error " + std::to_string(GetLastError()), 2);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    WriteAll(2, "spawned " + std::to_string(pi.dwProcessId) + "\n");
}
#else
void Spawn(const std::string&, const std::string&) {
    Fail("spawn is for the Windows stand-in", 2);
}

void ReadStdin() {
    std::string kind = "other";
    struct stat in {
    }, null{};
    if (fstat(0, &in) != 0) {
        kind = "closed";
    } else if (stat("/dev/null", &null) == 0 && S_ISCHR(in.st_mode) && in.st_rdev == null.st_rdev) {
        kind = "devnull";
    }
    std::string result;
    pollfd p{0, POLLIN, 0};
    int r = poll(&p, 1, 500);
    if (r == 0) {
        result = "timeout";
    } else if (r < 0 || (p.revents & POLLNVAL)) {
        result = std::string("error ") + (r < 0 ? strerror(errno) : "invalid descriptor");
    } else {
        char buf[256];
        ssize_t n = read(0, buf, sizeof buf);
        if (n == 0) {
            result = "eof";
        } else if (n > 0) {
            result = "data " + std::to_string(n);
        } else {
            result = std::string("error ") + strerror(errno);
        }
    }
    WriteAll(2, "stdin: " + kind + " " + result + "\n");
}
#endif

void Run(const std::vector<Line>& lines, const Call& call, const std::string& name) {
    for (const Line& l : lines) {
        auto bad = [&]() {
            Fail(name + " line " + std::to_string(l.number) + ": bad " + l.command, 2);
        };
        if (l.command == "chunk" || l.command == "stdout") {
            size_t blank = l.rest.find(' ');
            long delay = 0;
            if (!ParseLong(l.rest.substr(0, blank), delay))
                bad();
            std::string text = blank == std::string::npos ? "" : l.rest.substr(blank + 1);
            SleepMs(delay);
            text = Expand(text, call);
            if (!text.empty())
                WriteAll(l.command == "chunk" ? 2 : 1, text);
        } else if (l.command == "sleep") {
            long ms = 0;
            if (!ParseLong(l.rest, ms))
                bad();
            SleepMs(ms);
        } else if (l.command == "exit") {
            long code = 0;
            if (!ParseLong(l.rest, code))
                bad();
            _exit(static_cast<int>(code));
        } else if (l.command == "signal") {
            long sig = 0;
            if (!ParseLong(l.rest, sig))
                bad();
            signal(static_cast<int>(sig), SIG_DFL);
            raise(static_cast<int>(sig));
        } else if (l.command == "ignore") {
            long sig = 0;
            if (!ParseLong(l.rest, sig))
                bad();
            signal(static_cast<int>(sig), SIG_IGN);
        } else if (l.command == "output") {
            if (l.rest != "0" && l.rest != "1")
                bad();
            if (l.rest == "1" && call.convert)
                WriteOutput(call);
        } else if (l.command == "outlength" || l.command == "outstreams" ||
                   l.command == "outerror") {
            (l.command == "outlength"    ? g_outLength
             : l.command == "outstreams" ? g_outStreams
                                         : g_outError) = l.rest;
            if (g_outputWritten && call.convert)
                WriteOutput(call);
        } else if (l.command == "record") {
            if (l.rest.empty())
                bad();
            Record(l.rest, call);
        } else if (l.command == "readstdin") {
            ReadStdin();
        } else if (l.command == "spawn") {
            Spawn(call.argv[0], l.rest);
        }
    }
}

bool HasOutputLine(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (l.command == "output")
            return true;
    return false;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    _setmode(1, _O_BINARY);  // bytes as scripted: no \r before each \n
    _setmode(2, _O_BINARY);
    Call call;
    for (int i = 0; i < argc; ++i)
        call.argv.push_back(Narrow(argv[i]));
    const wchar_t* wideEnv = _wgetenv(L"QUILLON_STANDIN_SCRIPT");
    const std::string envText = wideEnv ? Narrow(wideEnv) : std::string();
    const char* env = wideEnv ? envText.c_str() : nullptr;
    const char* const dirChars = "/\\";
#else
int main(int argc, char** argv) {
    Call call;
    for (int i = 0; i < argc; ++i)
        call.argv.emplace_back(argv[i]);
    const char* env = getenv("QUILLON_STANDIN_SCRIPT");
    const char* const dirChars = "/";
#endif
    if (call.argv.empty())
        call.argv.emplace_back("standin_transcoder");
    for (size_t i = 1; i < call.argv.size(); ++i) {
        if (call.argv[i] == "-y")
            call.convert = true;
        if (call.argv[i] == "-f" && i + 1 < call.argv.size() && call.argv[i + 1] == "null")
            call.check = true;
        if (call.argv[i] == "-i" && call.input.empty() && i + 1 < call.argv.size())
            call.input = call.argv[i + 1];
    }
    call.check = call.check && !call.convert;
    if (call.convert && call.argv.size() > 1)
        call.output = call.argv.back();

    std::string scriptName;
    std::string text;
    if (env != nullptr && *env != '\0') {
        scriptName = env;
        if (!ReadFile(scriptName, text))
            Fail("cannot read script '" + scriptName + "'", 2);
    } else {
        const std::string& self = call.argv[0];
        size_t slash = self.find_last_of(dirChars);
        scriptName = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
                     "/standin.script";
        if (!ReadFile(scriptName, text))
            text.clear();
    }

    std::vector<Section> sections = ParseScript(text, scriptName);
    std::vector<Section> fallback = ParseScript(kDefaultScript, "default script");
    const Section* chosen = ChooseSection(sections, call);
    // The program measures what it converted: a file of the stand-in's own
    // is answered here unless a section names it.
    std::string content;
    if (!call.convert && !call.input.empty() && (chosen == nullptr || !chosen->hasFilter) &&
        ReadFile(call.input, content) && content.rfind(kOutputMark, 0) == 0) {
        if (!call.check)
            ProbeOwnOutput(call, content);
        if (chosen == nullptr)
            CheckOwnOutput(call, content);
    }
    if (chosen == nullptr)
        chosen = ChooseSection(fallback, call);

    const std::vector<Line>& prelude = sections[0].lines;
    Run(prelude, call, scriptName);
    if (call.convert && !HasOutputLine(prelude) && !HasOutputLine(chosen->lines))
        WriteOutput(call);
    Run(chosen->lines, call, scriptName);
    return 0;
}
