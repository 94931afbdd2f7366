// Conversion by segments through BatchRun: with the real ffmpeg, a clip cut
// into pieces and joined gives the same frames, in sync, as a whole
// conversion, for each family of encoders; with the stand-in, a piece that
// fails fails its task with the piece's reason and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/shipped_profile.h"
#include "engine/batch_run.h"
#include "engine/paths.h"
#include "engine/probe.h"
#include "engine/transcoder.h"
#include "platform/command_line.h"
#include "platform/poll_loop.h"
#include "support/app_dir.h"
#include "support/run_program.h"
#include "support/standin_script.h"
#include "support/test_support.h"

namespace {

class EndListener : public RunListener {
public:
    void BatchEnded(const BatchSummary& s) override {
        summary = s;
        ended = true;
    }
    BatchSummary summary;
    bool ended = false;
};

Task ProbedTask(const std::string& input, const std::string& ext) {
    const ProbeResult r =
        ParseProbeReport(RunToEnd(SystemFfmpegPath(), ProbeCommandLine(input)), input);
    ProbedFacts facts = FactsOf(r.lengthText, r.sizeText);
    facts.streams = r.streams;
    return NewTask(input, facts, ext);
}

// Runs one task to its end; the task as the run left it.
Task Convert(const std::string& transcoder, const Task& task, const ProfileArguments& profile,
             const std::string& outDir, int segmentLength) {
    std::filesystem::create_directories(outDir);
    TaskList tasks;
    tasks.Add(task);
    RunSettings s;
    s.transcoderPath = transcoder;
    s.outputDir = outDir;
    s.outputExtension = profile.extension;
    s.arguments = profile.arguments;
    s.simultaneous = 2;
    s.segmentLength = segmentLength;
    PollLoop loop;
    EndListener end;
    BatchRun run(loop, tasks, s);
    run.AddListener(&end);
    run.Start();
    EXPECT_TRUE(loop.RunUntil([&] { return end.ended; }, 120000));
    return tasks.At(0);
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Per stream kind: the frames (video) or packets, the first and the end time.
struct StreamSpan {
    int packets = 0;
    double first = 1e9;
    double end = -1;
};
std::map<std::string, StreamSpan> Spans(const std::string& file) {
    std::map<std::string, StreamSpan> spans;
    const std::string kinds = RunToEnd(
        "/usr/bin/ffprobe",
        " -v error -show_entries stream=index,codec_type -of csv=p=0 " + QuoteArgument(file));
    std::map<int, std::string> kindOf;
    std::istringstream k(kinds);
    for (std::string line; std::getline(k, line);) {
        const size_t comma = line.find(',');
        if (comma != std::string::npos)
            kindOf[std::stoi(line.substr(0, comma))] = line.substr(comma + 1);
    }
    const std::string packets =
        RunToEnd("/usr/bin/ffprobe",
                 " -v error -show_entries packet=stream_index,pts_time,duration_time -of csv=p=0 " +
                     QuoteArgument(file));
    std::istringstream in(packets);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream ls(line);
        for (std::string part; std::getline(ls, part, ',');)
            f.push_back(part);
        if (f.size() < 3 || f[1] == "N/A")
            continue;
        StreamSpan& s = spans[kindOf[std::stoi(f[0])]];
        const double pts = std::stod(f[1]);
        const double duration = f[2] == "N/A" ? 0 : std::stod(f[2]);
        ++s.packets;
        s.first = std::min(s.first, pts);
        s.end = std::max(s.end, pts + duration);
    }
    return spans;
}

}  // namespace

// A 6 s clip with a keyframe every second, in pieces of 2 s, two at once:
// the joined output decodes without an error, holds every frame a whole
// conversion holds, and its sound starts and ends where the whole one's does;
// so does a cut, whose pieces cover only the cut.
TEST(Segments, JoinedOutputEqualsAWholeConversion) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    // The name reaches the concat list through the pieces' names.
    const std::string input = tmp.file("it's \xc3\xa9t\xc3\xa9 clip.mp4");
    int code = -1;
    RunToEnd(SystemFfmpegPath(),
             " -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=6"
             " -f lavfi -i sine=frequency=440:duration=6 -c:v libx264 -preset ultrafast -g 25"
             " -keyint_min 25 -sc_threshold 0 -c:a aac " +
                 QuoteArgument(input),
             &code);
    ASSERT_EQ(code, 0);
    const struct {
        const char* profile;
        double cutStart, cutEnd;  // cutEnd -1: the input's end
        int frames;
    } cases[] = {
        {"MP4 - H.264 AAC", 0, -1, 150},
        {"AVI - MPEG-4 MP3", 0, -1, 150},
        {"WebM - VP9 Opus", 0, -1, 150},
        // A cut on frame times: the pieces cover 0.52 to 5.32 s, cut at 2 and 4.
        {"MP4 - H.264 AAC", 0.52, 5.32, 120},
    };
    for (const auto& c : cases) {
        const std::string profileName = c.profile;
        SCOPED_TRACE(profileName + " from " + std::to_string(c.cutStart));
        const ProfileArguments profile = ShippedProfile(profileName);
        Task task = ProbedTask(input, profile.extension);
        ASSERT_TRUE(task.probe.streams.known);
        task.cutStart = c.cutStart;
        if (c.cutEnd > 0)
            task.cutEnd = c.cutEnd;
        const std::string where = profileName + " " + std::to_string(c.cutStart);
        const std::string wholeDir = tmp.file(where + " whole");
        const std::string piecesDir = tmp.file(where + " pieces");
        const Task whole = Convert(SystemFfmpegPath(), task, profile, wholeDir, 0);
        const Task pieces = Convert(SystemFfmpegPath(), task, profile, piecesDir, 2);
        ASSERT_EQ(whole.status, TaskStatus::Complete) << whole.reason;
        ASSERT_EQ(pieces.status, TaskStatus::Complete) << pieces.reason << "\n" << pieces.log;
        EXPECT_NE(pieces.notes.find("converted by segments: 3 pieces"), std::string::npos)
            << pieces.notes;
        EXPECT_NE(pieces.notes.find("segments converted: 3 of 3"), std::string::npos);
        // The output alone is left: no piece, no list, no claim.
        EXPECT_EQ(FilesIn(piecesDir), std::vector<std::string>{ExtractFileName(pieces.left)});

        EXPECT_EQ(RunToEnd(SystemFfmpegPath(),
                           " -v error -i " + QuoteArgument(pieces.left) + " -f null -"),
                  "");
        const auto a = Spans(whole.left);
        const auto b = Spans(pieces.left);
        ASSERT_TRUE(a.count("video") && a.count("audio"));
        ASSERT_TRUE(b.count("video") && b.count("audio"));
        EXPECT_EQ(b.at("video").packets, a.at("video").packets);
        EXPECT_EQ(b.at("video").packets, c.frames);
        for (const char* kind : {"video", "audio"}) {
            EXPECT_NEAR(b.at(kind).first, a.at(kind).first, 0.03) << kind;
            EXPECT_NEAR(b.at(kind).end, a.at(kind).end, 0.05) << kind;
        }
    }
}

// The times of a file's video packets, ascending.
std::vector<double> PictureTimes(const std::string& file) {
    std::vector<double> times;
    std::istringstream in(RunToEnd("/usr/bin/ffprobe",
                                   " -v error -select_streams v:0 -show_entries packet=pts_time"
                                   " -of csv=p=0 " +
                                       QuoteArgument(file)));
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line != "N/A")
            times.push_back(std::stod(line));
    std::sort(times.begin(), times.end());
    return times;
}

// Inputs whose timing a join could get wrong, 6 s in pieces of 2 s: every
// picture of the joined output is shown when a whole conversion shows it
// (within one frame), and the sound starts where the whole one's does.
TEST(Segments, PicturesAndSoundKeepTheirTimesAcrossTheJoins) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    const std::string f = " -hide_banner -loglevel error -y ";
    const std::string tone = " -f lavfi -i sine=frequency=440:duration=6 ";
    const std::string picture = " -f lavfi -i testsrc=size=320x240:rate=25:duration=6 ";
    const std::string video = tmp.file("v.mp4"), sound = tmp.file("a.m4a");
    const struct {
        const char* what;
        std::vector<std::string> commands;  // the last one writes %OUT%
    } cases[] = {
        {"B-frames",
         {f + picture + tone + "-c:v libx264 -preset medium -bf 3 -g 25 -c:a aac %OUT%"}},
        {"variable frame rate",
         {f + picture + tone +
          "-vf setpts='if(lt(N,50),N/25,2+(N-50)/10)/TB' -fps_mode vfr -c:v libx264 "
          "-preset ultrafast -g 20 -c:a aac -t 6 %OUT%"}},
        {"sound half a second late",
         {f + picture + "-itsoffset 0.5 -f lavfi -i sine=duration=5.5 -c:v libx264 "
                        "-preset ultrafast -g 25 -c:a aac %OUT%"}},
        {"picture half a second late",
         {f + "-f lavfi -i testsrc=size=320x240:rate=25:duration=5.5 -c:v libx264 "
              "-preset ultrafast -g 25 " + QuoteArgument(video),
          f + tone + "-c:a aac " + QuoteArgument(sound),
          f + "-itsoffset 0.5 -i " + QuoteArgument(video) + " -i " + QuoteArgument(sound) +
              " -map 0 -map 1 -c copy %OUT%"}},
    };
    const ProfileArguments profile = ShippedProfile("MP4 - H.264 AAC");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string input = tmp.file("in " + std::to_string(++n) + ".mp4");
        for (std::string command : c.commands) {
            const size_t out = command.find("%OUT%");
            if (out != std::string::npos)
                command.replace(out, 5, QuoteArgument(input));
            int code = -1;
            RunToEnd(SystemFfmpegPath(), command, &code);
            ASSERT_EQ(code, 0) << command;
        }
        const Task task = ProbedTask(input, profile.extension);
        const std::string at = tmp.file(std::to_string(n));
        const Task whole = Convert(SystemFfmpegPath(), task, profile, at + " whole", 0);
        const Task pieces = Convert(SystemFfmpegPath(), task, profile, at + " pieces", 2);
        ASSERT_EQ(whole.status, TaskStatus::Complete) << whole.reason;
        ASSERT_EQ(pieces.status, TaskStatus::Complete) << pieces.reason << "\n" << pieces.log;
        ASSERT_NE(pieces.notes.find("converted by segments"), std::string::npos) << pieces.notes;
        const std::vector<double> a = PictureTimes(whole.left), b = PictureTimes(pieces.left);
        ASSERT_EQ(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(b[i], a[i], 0.04) << "picture " << i;
        EXPECT_NEAR(Spans(pieces.left).at("audio").first, Spans(whole.left).at("audio").first,
                    0.005);
    }
}

// The second of three pieces fails: the task fails with that piece's
// reason, the other pieces stop or are removed, and the folder keeps
// nothing of it (no piece, no sound, no list, no claim record).
TEST(Segments, AFailingPieceFailsItsTask) {
    TempDir tmp;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    const std::string out = tmp.file("out");
    std::filesystem::create_directories(out);
    const std::string input = tmp.file("long clip.mov");
    WriteTextFile(input, "not read by the stand-in");
    std::string packets = "#tb 0: 1/25\n";
    for (int f = 0; f < 150; ++f)
        packets += "0, " + std::to_string(f) + ", " + std::to_string(f) + ", 1, 100, 0x0" +
                   (f % 25 == 0 ? "" : ", F=0x0") + "\n";
    StandinScript script;
    script.Probe().Stdout(0, packets);
    script.Convert("part2")
        .Chunk(0, "frame=   10 fps=0.0 q=0.0 size=0kB time=00:00:00.40\n")
        .Chunk(50, "[libx264 @ 0x1] the encoder gave up\n")
        .Chunk(0, "Error while encoding a frame\n")
        .Exit(1);
    script.Convert(".part").OutLength("00:00:02.00");
    script.Convert().OutLength("00:00:06.00").OutStreams("video,audio");
    script.WriteTo(app + kStandinScriptName);

    Task task = NewTask(input, FactsOf("00:00:06.00", "320x240"), ".mp4");
    task.probe.streams.known = true;
    task.probe.streams.video.stream = 0;
    AudioTrackFacts track;
    track.stream = 1;
    track.codec = "aac";
    task.probe.streams.audio.push_back(track);
    const ProfileArguments profile{" -c:v libx264 -c:a aac", ".mp4"};
    const Task ended = Convert(app + "wmaspi.dll", task, profile, out, 2);
    EXPECT_EQ(ended.status, TaskStatus::Failed);
    EXPECT_EQ(ended.reason, "segment 2 of 3: Error while encoding a frame");
    EXPECT_EQ(ended.left, "");
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{});
}

// Stopped while the third of five pieces is encoded, the task keeps the two
// pieces done (recorded in the task, so a journal or a plan's state keeps
// them); the next run encodes only pieces 3 to 5, joins, and removes them.
// Where nothing would remember them, a stop removes them.
TEST(Segments, ARunAfterAStopEncodesOnlyTheMissingPieces) {
    TempDir tmp;
    const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    const std::string out = tmp.file("out");
    std::filesystem::create_directories(out);
    const std::string input = tmp.file("long clip.mov");
    WriteTextFile(input, "not read by the stand-in");
    const std::string record = tmp.file("calls");
    auto script = [&](bool slowThird) {
        LongFilmScript(record, slowThird ? "part3" : "").WriteTo(app + kStandinScriptName);
    };
    script(true);

    TaskList tasks;
    Task task = NewTask(input, FactsOf("00:00:10.00", "320x240"), ".mp4");
    task.probe.streams.known = true;
    task.probe.streams.video.stream = 0;
    AudioTrackFacts track;
    track.stream = 1;
    track.codec = "aac";
    task.probe.streams.audio.push_back(track);
    tasks.Add(task);
    RunSettings s;
    s.transcoderPath = app + "wmaspi.dll";
    s.outputDir = out;
    s.outputExtension = ".mp4";
    s.arguments = " -c:v libx264 -c:a aac";
    s.simultaneous = 1;
    s.segmentLength = 2;
    auto stopDuringThird = [&](TaskList& list, const RunSettings& settings) {
        PollLoop loop;
        EndListener end;
        BatchRun run(loop, list, settings);
        run.AddListener(&end);
        run.Start();
        ASSERT_TRUE(loop.RunUntil(
            [&] {
                const auto p = PiecesEncoded(record);
                return std::find(p.begin(), p.end(), "part3") != p.end();
            },
            20000));
        run.RequestStop();
        ASSERT_TRUE(loop.RunUntil([&] { return end.ended; }, 20000));
    };
    // Where nothing remembers the pieces (a plain quillon-cli run), a stop
    // leaves nothing of them.
    {
        TaskList plain;
        plain.Add(task);
        RunSettings once = s;
        once.outputDir = tmp.file("plain");
        std::filesystem::create_directories(once.outputDir);
        stopDuringThird(plain, once);
        EXPECT_EQ(plain.At(0).status, TaskStatus::Stopped);
        EXPECT_EQ(FilesIn(once.outputDir), std::vector<std::string>{});
        RemoveFile(record);
    }
    s.keepSegments = true;
    stopDuringThird(tasks, s);
    const Task stopped = tasks.At(0);
    EXPECT_EQ(stopped.status, TaskStatus::Stopped);
    ASSERT_EQ(stopped.segments.size(), 5u);
    EXPECT_EQ(PiecesEncoded(record), (std::vector<std::string>{"part1", "part2", "part3"}));
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(stopped.segments[i].start, 2.0 * i);
        EXPECT_EQ(stopped.segments[i].file.empty(), i >= 2);
    }
    // The two pieces done are all the folder keeps (no claim records).
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{ExtractFileName(stopped.segments[0].file),
                                                      ExtractFileName(stopped.segments[1].file)}));

    script(false);
    RemoveFile(record);
    tasks.Edit(0, [](Task& t) { t.status = TaskStatus::Ready; });
    const Task done = [&] {
        PollLoop loop;
        EndListener end;
        BatchRun run(loop, tasks, s);
        run.AddListener(&end);
        run.Start();
        EXPECT_TRUE(loop.RunUntil([&] { return end.ended; }, 20000));
        return tasks.At(0);
    }();
    EXPECT_EQ(done.status, TaskStatus::Complete) << done.reason;
    EXPECT_EQ(PiecesEncoded(record), (std::vector<std::string>{"part3", "part4", "part5"}));
    EXPECT_NE(done.notes.find("resumed: 2 of 5"), std::string::npos) << done.notes;
    EXPECT_TRUE(done.segments.empty());
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{ExtractFileName(done.left)});
}
