// quillon-cli --estimate: each task's forecast and the total, printed as
// lines or JSON events, nothing converted and nothing left behind; against
// the real ffmpeg the projected sizes are near what the conversion then
// writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "cli_fixture.h"
#include "engine/forecast.h"
#include "platform/command_line.h"
#include "support/run_program.h"
#include "support/standin_script.h"

namespace fs = std::filesystem;

namespace {

// Makes `name` in `dir` with ffmpeg's `args`; ffmpeg's complaint, or empty.
std::string MakeClip(const std::string& path, const std::string& args) {
    // With -v error and -y, ffmpeg overwrites without asking and prints only errors, so on exit
    // code 0 its output is dropped.
    int code = -1;
    const std::string said =
        RunToEnd(SystemFfmpegPath(), " -v error -y " + args + " " + QuoteArgument(path), &code);
    return code == 0 ? std::string() : said;
}

// The samples write into the temporary folder named by TMPDIR; the test
// gives the program one of its own to look into afterwards.
struct OwnTemporaryFolder {
    // setenv's third argument replaces any value already set.
    explicit OwnTemporaryFolder(const std::string& path) {
        fs::create_directories(path);
        const char* was = getenv("TMPDIR");
        if (was)
            old_ = was;
        had_ = was != nullptr;
        setenv("TMPDIR", path.c_str(), 1);
    }
    // Restores the earlier TMPDIR, or unsets it when there was none, so later tests in the same
    // process see the environment as it was.
    ~OwnTemporaryFolder() {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    std::string old_;
    // Tells a TMPDIR that was unset from one set to an empty text.
    bool had_ = false;
};

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    // A missing folder gives an empty list, so a removed folder and an empty one both count as
    // nothing left behind.
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(CliEstimate, SizesNearTheRealConversionsAndNothingConvertedOrLeftBehind) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "no ffmpeg";
    CliApp c(SystemFfmpegPath());
    const std::string clips = c.tmp.file("clips");
    fs::create_directories(clips);
    // Kinds a user converts: a still-ish test card, steady motion, noise, a
    // larger picture made smaller, and a short clip encoded whole.
    const struct {
        const char* name;
        const char* args;
    } kinds[] = {
        {"card.mov",
         "-f lavfi -i testsrc=size=160x120:rate=25:duration=20 -f lavfi -i sine=f=440:duration=20 "
         "-c:v libx264 -preset ultrafast -qp 0 -c:a pcm_s16le"},
        {"motion.mov",
         "-f lavfi -i mandelbrot=size=160x120:rate=25 -f lavfi -i sine=f=300:duration=20 -t 20 "
         "-c:v libx264 -preset ultrafast -qp 0 -c:a pcm_s16le"},
        {"noise.mov",
         "-f lavfi -i color=c=gray:size=160x120:rate=25:duration=20,noise=alls=40:allf=t "
         "-f lavfi -i anoisesrc=duration=20 -c:v libx264 -preset ultrafast -qp 0 -c:a pcm_s16le"},
        {"short.mov",
         "-f lavfi -i testsrc2=size=160x120:rate=25:duration=5 -f lavfi -i sine=duration=5 "
         "-c:v libx264 -preset ultrafast -qp 0 -c:a pcm_s16le"},
    };
    // A clip that cannot be made stops the test, with ffmpeg's complaint as the message.
    for (const auto& k : kinds)
        ASSERT_EQ(MakeClip(clips + "/" + k.name, k.args), "") << k.name;

    const std::vector<std::string> profile = {"--profile", "MP4 - H.264 AAC", "--set",
                                              "Encoder Preset=Ultra Fast"};
    const std::string out = c.tmp.file("converted");
    const std::string temporary = c.tmp.file("temporary");
    std::map<std::string, double> projected;
    {
        OwnTemporaryFolder own(temporary);
        std::vector<std::string> args = profile;
        args.insert(args.end(), {"--estimate", "--json", "--output", out, clips});
        int code = -1;
        std::string errors;
        // RunApart keeps standard error apart, so the checked text is the program's standard
        // output only.
        const std::string text = c.RunApart(args, &code, &errors);
        EXPECT_EQ(code, 0) << text << errors;
        EXPECT_TRUE(InvalidJsonLines(text).empty()) << text;
        const std::vector<std::string> lines = JsonObjects(text);
        // Five objects: the four inputs' estimate events, then the total.
        ASSERT_EQ(lines.size(), 5u) << text << errors;
        for (size_t i = 0; i < 4; ++i) {
            auto e = JsonFields(lines[i]);
            EXPECT_EQ(e["event"], "estimate");
            EXPECT_EQ(e["reason"], "") << lines[i];
            const std::string name = fs::path(e["input"]).filename().string();
            projected[name] = std::stod(e["bytes"]);
            EXPECT_GT(std::stod(e["seconds"]), 0) << lines[i];
            // The 5 s clip is encoded whole, and each 20 s one is sampled three times for 2 s.
            EXPECT_EQ(e["basis"],
                      name == "short.mov" ? "the whole 5 s encoded" : "3 samples of 2 s")
                << lines[i];
        }
        auto total = JsonFields(lines[4]);
        EXPECT_EQ(total["event"], "estimate_ended");
        EXPECT_EQ(total["tasks"], "4");
        EXPECT_EQ(total["estimated"], "4");
        EXPECT_EQ(total["exit_code"], "0");
        double sum = 0;
        for (const auto& [name, bytes] : projected)
            sum += bytes;
        // The total must be within 4 bytes of the sum of the four events' byte counts.
        EXPECT_NEAR(std::stod(total["bytes"]), sum, 4.0);
    }
    // Three checks: no output folder was made, TMPDIR's folder holds nothing, and the clips folder
    // still holds only the four inputs.
    EXPECT_FALSE(fs::exists(out)) << "an estimate converted";
    EXPECT_TRUE(Entries(temporary).empty()) << "the samples' folder stayed";
    EXPECT_EQ(Entries(clips).size(), 4u) << "a sample was written beside the inputs";

    // The same profile without --estimate now converts for real, writing into the folder the
    // estimate left untouched.
    std::vector<std::string> args = profile;
    args.insert(args.end(), {"--output", out, clips});
    int code = -1;
    const std::string text = c.Run(args, &code);
    ASSERT_EQ(code, 0) << text;
    ASSERT_EQ(projected.size(), 4u);
    for (const auto& [name, bytes] : projected) {
        // Each output is the input's stem with ".mp4", directly inside the output folder.
        const std::string output = out + "/" + fs::path(name).stem().string() + ".mp4";
        ASSERT_TRUE(fs::exists(output)) << output;
        const double real = static_cast<double>(fs::file_size(output));
        // Each projection must be within 20% of the real size: a real 1,000,000 bytes accepts
        // 800,000 to 1,200,000.
        EXPECT_NEAR(bytes, real, real * 0.20)
            << name << ": projected " << bytes << ", wrote " << real;
    }
}

// The stand-in takes every input for 10 s; an input whose name holds "bad"
// cannot be encoded with the profile.
static void WriteBadEncoderScript(const CliApp& c) {
    // Per the comment above, a conversion whose input name holds "bad" writes the encoder
    // complaint and "output 0", then exits with 1; that complaint is what the tests expect as the
    // reason.
    StandinScript()
        .Convert("bad")
        .Chunk(0, "Unknown encoder 'libx264'\n")
        .Line("output 0")
        .Exit(1)
        .WriteTo(c.app + kStandinScriptName);
}

TEST(CliEstimate, LinesForPeopleAndAReasonWhereThereIsNoEstimate) {
    CliApp c(StandinTranscoderPath());
    WriteBadEncoderScript(c);
    const std::string good = c.Input("in/good.avi"), bad = c.Input("in/bad.avi");
    const std::string out = c.tmp.file("out");
    int code = -1;
    // Without --json the program prints its lines for people; the bad input must not change the
    // exit code 0.
    const std::string text =
        c.Run({"--profile", "MP4 - H.264 AAC", "--estimate", "--output", out, good, bad}, &code);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find(good + ": "), std::string::npos) << text;
    EXPECT_NE(text.find(" to convert (1 sample of 2 s)"), std::string::npos) << text;
    EXPECT_NE(text.find(bad + ": no estimate, a sample failed: Unknown encoder 'libx264'"),
              std::string::npos)
        << text;
    // The closing line counts estimated tasks out of all tasks.
    EXPECT_NE(text.find("for 1 of 2 tasks; nothing was converted."), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(out));
}

// With --json every task has its "estimate" event, estimated or not, and the
// total its "estimate_ended"; the sizes are those the lines for people tell.
TEST(CliEstimate, JsonEventsPerTaskAndTheTotalTellWhatTheLinesTell) {
    CliApp c(StandinTranscoderPath());
    WriteBadEncoderScript(c);
    const std::vector<std::string> inputs = {c.Input("in/one.avi"), c.Input("in/bad.avi"),
                                             c.Input("in/two.avi")};
    std::vector<std::string> args = {"--profile", "MP4 - H.264 AAC", "--estimate", "--output",
                                     c.tmp.file("out")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    int code = -1;
    const std::string text = c.Run(args, &code);
    EXPECT_EQ(code, 0) << text;
    // The same run again with --json, whose events are compared with the text run above.
    args.push_back("--json");
    const std::string json = c.Run(args, &code);
    EXPECT_EQ(code, 0) << json;
    EXPECT_TRUE(InvalidJsonLines(json).empty()) << json;
    const std::vector<std::string> events = JsonObjects(json);
    ASSERT_EQ(events.size(), inputs.size() + 1) << json;
    double sum = 0;
    std::vector<std::string> told;
    for (size_t i = 0; i < inputs.size(); ++i) {
        auto e = JsonFields(events[i]);
        EXPECT_EQ(e["event"], "estimate") << events[i];
        told.push_back(e["input"]);
        // The input that has no estimate has empty bytes, and its reason must match the text line
        // exactly, up to its newline.
        if (e["input"] == inputs[1]) {
            EXPECT_EQ(e["bytes"], "") << events[i];
            EXPECT_NE(text.find(inputs[1] + ": no estimate, " + e["reason"] + "\n"),
                      std::string::npos)
                << text << events[i];
            continue;
        }
        ASSERT_NE(e["bytes"], "") << events[i];
        const double bytes = std::stod(e["bytes"]);
        sum += bytes;
        EXPECT_GT(bytes, 0);
        // The byte count, formatted by FormatByteSize, must appear in that input's text line, so
        // the two outputs agree.
        EXPECT_NE(text.find(e["input"] + ": " + FormatByteSize(bytes) + ", "), std::string::npos)
            << text << events[i];
        EXPECT_EQ(e["basis"], "1 sample of 2 s");
    }
    // Both lists are sorted, so event order is not checked; only that each input has exactly one
    // event.
    std::sort(told.begin(), told.end());
    std::vector<std::string> all = inputs;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(told, all) << "a task without its event";
    auto total = JsonFields(events.back());
    EXPECT_EQ(total["event"], "estimate_ended");
    EXPECT_EQ(total["tasks"], "3");
    EXPECT_EQ(total["estimated"], "2");
    EXPECT_NEAR(std::stod(total["bytes"]), sum, 2.0);
    EXPECT_NE(text.find("Estimated " + FormatByteSize(std::stod(total["bytes"])) + ", "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("for 2 of 3 tasks; nothing was converted."), std::string::npos) << text;
}

TEST(CliEstimate, GoesWithNoOtherModeAndIsInTheHelp) {
    CliApp c(StandinTranscoderPath());
    const std::string in = c.Input("a.avi");
    // Each other mode combined with --estimate must be refused with exit code 2 and this message.
    const std::vector<std::vector<std::string>> refused = {
        {"--estimate", "--dry-run", in},
        {"--estimate", "--make-plan", c.tmp.file("p.plan"), in},
        {"--estimate", "--plan", c.tmp.file("p.plan")},
        {"--estimate", "--report", c.tmp.file("p.plan")},
    };
    for (const auto& args : refused) {
        int code = -1;
        const std::string text = c.Run(args, &code);
        EXPECT_EQ(code, 2) << args[1];
        EXPECT_NE(text.find("--estimate converts nothing"), std::string::npos) << text;
    }
    int code = -1;
    EXPECT_NE(c.Run({"--help"}, &code).find("--estimate"), std::string::npos);
}

TEST(CliEstimate, CtrlCEndsTheWaitWithNoSampleLeftRunningOrOnDisk) {
    CliApp c(StandinTranscoderPath());
    const std::string record = c.tmp.file("calls.txt");
    StandinScript().Convert().Record(record).Sleep(60000).Exit(0).WriteTo(c.app +
                                                                          kStandinScriptName);
    const std::string a = c.Input("in/a.avi"), b = c.Input("in/b.avi");
    const std::string temporary = c.tmp.file("temporary");
    OwnTemporaryFolder own(temporary);
    // RunAndAct waits until the record file exists, then sends SIGINT to the program itself.
    const ActedRun stopped = RunAndAct(
        c, {"--profile", "MP4 - H.264 AAC", "--estimate", "--output", c.tmp.file("out"), a, b},
        [&] { return fs::exists(record); }, [](pid_t pid) { kill(pid, SIGINT); });
    ASSERT_TRUE(stopped.ended);
    // 130 is 128 plus SIGINT's number 2.
    EXPECT_EQ(stopped.exitCode, 130) << stopped.output << stopped.errors;
    EXPECT_NE(stopped.output.find("for 0 of 2 tasks; stopped before the rest."), std::string::npos)
        << stopped.output;
    // ProcessesHolding counts processes whose command line holds the input folder's path; zero
    // means no sample's transcoder is still running.
    EXPECT_EQ(ProcessesHolding(c.tmp.file("in/")), 0) << "a sample was left running";
    EXPECT_TRUE(Entries(temporary).empty()) << "the samples' folder stayed";
    EXPECT_FALSE(fs::exists(c.tmp.file("out")));
}
