// Scripts for the stand-in transcoder and the record of its calls.
//
// The stand-in reads its script from the file named by the environment
// variable QUILLON_STANDIN_SCRIPT, or else from "standin.script" beside the
// name it was started under (an application folder's wmaspi.dll link). The
// builder below writes that format; ReadStandinRecord reads what its "record"
// line appends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The script's file name beside the transcoder in an application folder.
inline constexpr const char* kStandinScriptName = "standin.script";

// One call of the stand-in as it arrived.
struct StandinInvocation {
    std::string program;            // argv[0]
    std::string cwd;                // its working folder
    std::vector<std::string> args;  // the words after the program, each intact
};

// Every call recorded in `path`, oldest first; empty when there is no file.
std::vector<StandinInvocation> ReadStandinRecord(const std::string& path);

// A text written so that the stand-in prints exactly these bytes: backslash,
// line feed, carriage return, tab and NUL are escaped. %INPUT% and %OUTPUT%
// stay words that the stand-in replaces by the call's input and output paths.
std::string EscapeStandinText(std::string_view text);

class StandinScript {
public:
    // Lines added before the first section run on every call.
    // Starts the section for probes (no -y); with `inputContains`, the
    // section serves only inputs whose path contains that text and wins over
    // the plain one.
    StandinScript& Probe(std::string_view inputContains = {});
    // Starts the section for conversions (-y), likewise. A conversion writes
    // its output file (the last word) at its start.
    StandinScript& Convert(std::string_view inputContains = {});
    // Starts the section for the check of an output ("-f null"), likewise.
    // Without one, the check of an output the stand-in wrote reports what
    // the output claims (OutLength, OutStreams, OutError) and exits with 0.
    StandinScript& Check(std::string_view outputContains = {});

    // Sleeps delayMs, then writes `text` (as given, bytes exact) to standard
    // error in one write. Chunks meant to be read apart need 30 ms or more.
    StandinScript& Chunk(int delayMs, std::string_view text);
    // The same on standard output.
    StandinScript& Stdout(int delayMs, std::string_view text);
    StandinScript& Sleep(int ms);
    // The output file claims this length (a time text) when it is probed;
    // without it a probe of the output tells no length.
    StandinScript& OutLength(std::string_view length);
    // The streams the output claims: a comma list of "video", "audio",
    // "cover" (an attached picture), or "none" (without it: one video stream).
    StandinScript& OutStreams(std::string_view kinds);
    // The error line the check of the output prints (its ends do not decode).
    StandinScript& OutError(std::string_view error);
    StandinScript& Exit(int code);
    StandinScript& Signal(int signalNumber);
    // Ignores the signal from here on (to see a stubborn child killed).
    StandinScript& Ignore(int signalNumber);
    // Appends the call's arguments to `recordPath` (see ReadStandinRecord).
    StandinScript& Record(const std::string& recordPath);
    // Writes "stdin: <devnull|other|closed> <eof|data N|timeout|error ...>\n"
    // to standard error.
    StandinScript& ReadStdin();
    // A line as it is, for anything the methods above do not say.
    StandinScript& Line(std::string_view line);

    const std::string& Text() const { return text_; }
    void WriteTo(const std::string& path) const;

private:
    std::string text_;
};

// The stand-in for a 10 s 320x240 film with sound and a keyframe every
// second, converted by segments: its probe, its keyframes, a piece's
// conversion taking `pieceMs`, the one whose output names `slowPiece`
// ("part3") hanging for a minute, the join; every call recorded in `record`.
StandinScript LongFilmScript(const std::string& record, const std::string& slowPiece = {},
                             int pieceMs = 0);

// The pieces the stand-in encoded by the record ("part1", ...), sorted.
std::vector<std::string> PiecesEncoded(const std::string& record);
