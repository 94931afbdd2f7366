#include "support/standin_script.h"

#include <algorithm>
#include <sstream>

#include "support/test_support.h"

namespace {

// Undoes the record's escapes: \n and \r become line feed and carriage return, any other escaped
// character stands for itself (so a doubled backslash gives one), and a lone backslash at the end
// is kept as it is.
std::string UnescapeRecord(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char e = s[++i];
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Matches a line "KEY value" whose key is followed by exactly one blank, so "ARGS x" does not
// match "ARG"; the rest is unescaped into `value`, which stays untouched on a mismatch.
bool TakeField(const std::string& line, std::string_view key, std::string& value) {
    if (line.size() < key.size() + 1 || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != ' ')
        return false;
    value = UnescapeRecord(std::string_view(line).substr(key.size() + 1));
    return true;
}

}  // namespace

std::vector<StandinInvocation> ReadStandinRecord(const std::string& path) {
    std::vector<StandinInvocation> calls;
    std::istringstream in(ReadTextFile(path));
    std::string line;
    std::string value;
    while (std::getline(in, line)) {
        // Each PROGRAM line opens a new call; the CWD and ARG lines after it fill in that call,
        // the ARG words in order.
        if (TakeField(line, "PROGRAM", value)) {
            calls.emplace_back();
            calls.back().program = value;
        } else if (calls.empty()) {
            continue;
        } else if (TakeField(line, "CWD", value)) {
            calls.back().cwd = value;
        } else if (TakeField(line, "ARG", value)) {
            calls.back().args.push_back(value);
        }
    }
    return calls;
}

// Turns each special byte into a backslash and a letter and copies all others; for example a, tab,
// b, line feed becomes a, backslash, t, b, backslash, n, so the whole text stays on one script
// line.
std::string EscapeStandinText(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// An empty filter gives the plain "[probe]" header, any other text goes inside the brackets, as in
// "[probe part3]"; Convert and Check below follow the same pattern.
StandinScript& StandinScript::Probe(std::string_view inputContains) {
    return Line(inputContains.empty() ? std::string("[probe]")
                                      : "[probe " + std::string(inputContains) + "]");
}

StandinScript& StandinScript::Convert(std::string_view inputContains) {
    return Line(inputContains.empty() ? std::string("[convert]")
                                      : "[convert " + std::string(inputContains) + "]");
}

StandinScript& StandinScript::Check(std::string_view outputContains) {
    return Line(outputContains.empty() ? std::string("[check]")
                                       : "[check " + std::string(outputContains) + "]");
}

// The delay comes before the text on the line, so Chunk(30, "x") gives the line "chunk 30 x".
StandinScript& StandinScript::Chunk(int delayMs, std::string_view text) {
    return Line("chunk " + std::to_string(delayMs) + " " + EscapeStandinText(text));
}

StandinScript& StandinScript::Stdout(int delayMs, std::string_view text) {
    return Line("stdout " + std::to_string(delayMs) + " " + EscapeStandinText(text));
}

StandinScript& StandinScript::Sleep(int ms) {
    return Line("sleep " + std::to_string(ms));
}

// Lengths and stream kinds are written unescaped, so they must hold no line feed.
StandinScript& StandinScript::OutLength(std::string_view length) {
    return Line("outlength " + std::string(length));
}

StandinScript& StandinScript::OutStreams(std::string_view kinds) {
    return Line("outstreams " + std::string(kinds));
}

StandinScript& StandinScript::OutError(std::string_view error) {
    return Line("outerror " + EscapeStandinText(error));
}

StandinScript& StandinScript::Exit(int code) {
    return Line("exit " + std::to_string(code));
}

StandinScript& StandinScript::Signal(int signalNumber) {
    return Line("signal " + std::to_string(signalNumber));
}

StandinScript& StandinScript::Ignore(int signalNumber) {
    return Line("ignore " + std::to_string(signalNumber));
}

StandinScript& StandinScript::Record(const std::string& recordPath) {
    return Line("record " + recordPath);
}

StandinScript& StandinScript::ReadStdin() {
    return Line("readstdin");
}

// Every builder ends here; the appended line feed ends the line, so `line` itself must hold none.
StandinScript& StandinScript::Line(std::string_view line) {
    text_.append(line);
    text_ += '\n';
    return *this;
}

void StandinScript::WriteTo(const std::string& path) const {
    WriteTextFile(path, text_);
}

StandinScript LongFilmScript(const std::string& record, const std::string& slowPiece,
                             int pieceMs) {
    // 250 packet lines at time base 1/25, that is 10 s, each with the frame number as both times;
    // every 25th frame (0, 25, 50, ...) lacks the F=0x0 field all the others carry, one such frame
    // per second.
    std::string packets = "#tb 0: 1/25\n";
    for (int f = 0; f < 250; ++f)
        packets += "0, " + std::to_string(f) + ", " + std::to_string(f) + ", 1, 100, 0x0" +
                   (f % 25 == 0 ? "" : ", F=0x0") + "\n";
    StandinScript s;
    // Written before any section, so every call, probe or conversion, is appended to the record.
    s.Record(record);
    s.Probe()
        .Chunk(0,
               "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '%INPUT%':\n"
               "  Duration: 00:00:10.00, start: 0.000000, bitrate: 1000 kb/s\n"
               "  Stream #0:0: Video: h264, yuv420p, 320x240, 25 fps, 25 tbr, 12800 tbn\n"
               "  Stream #0:1: Audio: aac, 48000 Hz, stereo, fltp\n")
        .Stdout(0, packets)
        .Exit(1);
    // A section only for the call whose path holds slowPiece: it prints one progress line and then
    // sleeps a minute.
    if (!slowPiece.empty())
        s.Convert(slowPiece)
            .Chunk(0, "frame=    1 fps=0.0 q=0.0 size=0kB time=00:00:00.04\n")
            .Sleep(60000);
    // Other pieces (paths holding ".part") take pieceMs and claim 2 s each; the plain section, the
    // join, claims the full 10 s with video and audio.
    s.Convert(".part").Sleep(pieceMs).OutLength("00:00:02.00");
    s.Convert().OutLength("00:00:10.00").OutStreams("video,audio");
    return s;
}

// Takes each call's last argument as its output and keeps the five characters after the dot of
// ".part", so "/t/film.part3.mp4" gives "part3" and "part12" would give "part1"; calls without
// arguments or without ".part" add nothing.
std::vector<std::string> PiecesEncoded(const std::string& record) {
    std::vector<std::string> encoded;
    for (const StandinInvocation& call : ReadStandinRecord(record)) {
        const std::string output = call.args.empty() ? std::string() : call.args.back();
        const size_t at = output.find(".part");
        if (at != std::string::npos)
            encoded.push_back(output.substr(at + 1, 5));
    }
    std::sort(encoded.begin(), encoded.end());
    return encoded;
}
