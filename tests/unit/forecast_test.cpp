// The forecast's math: where the samples lie in the part to convert, what
// they project to, the key a forecast is kept under, and the texts a user
// reads.
#include "engine/forecast.h"
#include "engine/forecast_board.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/time_text.h"

namespace {

Task Clip(double length) {
    Task t = NewTask("/in/a.avi", FactsOf(FormatSeconds(length), "320x240"), ".mp4");
    t.hasIdentity = true;
    t.identity = {7, 42};
    // A picture and two sound tracks, as the probe read them.
    StreamFacts& s = t.probe.streams;
    s.known = true;
    s.video.stream = 0;
    s.video.codec = "h264";
    s.video.codedWidth = 320;
    s.video.codedHeight = 240;
    s.audio = {{1, "aac", "eng", "stereo", 2, 48000, true, ""},
               {2, "aac", "fre", "stereo", 2, 48000, false, ""}};
    return t;
}

RunSettings Settings() {
    RunSettings s;
    s.transcoderPath = "/app/wmaspi.dll";
    s.outputDir = "/out";
    s.outputExtension = ".mp4";
    s.arguments = " -c:v libx264 -preset ultrafast -c:a aac";
    return s;
}

}  // namespace

TEST(PlanSamples, ShortPartsWholeLongerOnesUpToThreePiecesInsideTheCut) {
    const struct {
        double start, length;
        std::vector<SamplePiece> pieces;
    } cases[] = {
        {0, -1, {}},  // length not known: no forecast
        {0, 0, {}},
        {0, 0.5, {{0, 0.5}}},  // shorter than a sample
        {0, 5, {{0, 5}}},      // short: the whole part
        {10, 5, {{10, 5}}},    // a short cut, from its start
        {0, 7.9, {{0, 7.9}}},
        {0, 8, {{3, 2}}},                            // one piece in the middle
        {0, 12, {{2, 2}, {8, 2}}},                   // two, each in its half
        {0, 20, {{2.333, 2}, {9, 2}, {15.667, 2}}},  // three, to the millisecond
        {0, 60, {{9, 2}, {29, 2}, {49, 2}}},
        {0, 7200, {{1199, 2}, {3599, 2}, {5999, 2}}},  // a long film: still three
        {100, 30, {{104, 2}, {114, 2}, {124, 2}}},     // within a cut
    };
    for (const auto& c : cases) {
        const std::vector<SamplePiece> got = PlanSamples(c.start, c.length);
        ASSERT_EQ(got.size(), c.pieces.size()) << c.start << " + " << c.length;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].start, c.pieces[i].start, 1e-9) << c.length << " #" << i;
            EXPECT_NEAR(got[i].length, c.pieces[i].length, 1e-9) << c.length << " #" << i;
            EXPECT_GE(got[i].start, c.start);
            EXPECT_LE(got[i].start + got[i].length, c.start + c.length + 1e-9);
        }
    }
}

TEST(ProjectFromSamples, BytesPerSecondTimesTheLengthAndTheOverheadOnce) {
    const struct {
        std::vector<SampleMeasure> samples;
        double length;
        long long overhead;
        double bytes, seconds;
    } cases[] = {
        // The whole part was the sample: its size and time are the answer.
        {{{5, 50000, 1.0}}, 5, 1000, 50000, 1.0},
        {{{5, 50000, 1.0}}, 5, 0, 50000, 1.0},
        // Three samples of 2 s: 10000 bytes a second after the overhead.
        {{{2, 21000, 0.5}, {2, 21000, 0.5}, {2, 21000, 0.5}}, 60, 1000, 601000, 15},
        // Samples of different weight are averaged by their length.
        {{{2, 10000, 1}, {2, 30000, 3}}, 40, 0, 400000, 40},
        // A sample smaller than the overhead guess counts as nothing.
        {{{2, 500, 0.2}}, 100, 1000, 1000, 10},
        // The transcoder told its own time: that scales with the length,
        // what a run costs besides (starting, reading the input) comes once.
        {{{2, 20000, 0.5, 0.2}, {2, 20000, 0.5, 0.2}, {2, 20000, 0.5, 0.2}}, 60, 0, 600000, 6.3},
        {{{5, 50000, 1.0, 0.6}}, 5, 0, 50000, 1.0},
        // One sample that did not tell: the wall time for all.
        {{{2, 20000, 1, 0.4}, {2, 20000, 1, -1}}, 10, 0, 100000, 5},
        // A time told beyond the wall time is no time.
        {{{2, 20000, 1, 3}}, 10, 0, 100000, 5},
        {{}, 60, 1000, 0, 0},               // no samples
        {{{2, 20000, 1}}, -1, 1000, 0, 0},  // no length
    };
    for (const auto& c : cases) {
        const Projection p = ProjectFromSamples(c.samples, c.length, c.overhead);
        EXPECT_NEAR(p.bytes, c.bytes, 1e-6) << c.length;
        EXPECT_NEAR(p.seconds, c.seconds, 1e-9) << c.length;
    }
}

TEST(ProjectFromSamples, ALeadTellsWhatEveryRunPaysWhateverItsLength) {
    const std::vector<SampleMeasure> samples(3, SampleMeasure{2, 20000, 0.5, 0.2});
    const struct {
        const char* what;
        SampleMeasure lead;
        double seconds;
    } cases[] = {
        // 0.06 s per second and 0.08 s every run; 0.3 s besides.
        {"a lead of 0.2 s", {0.2, 2000, 0.2, 0.092}, 0.08 + 0.06 * 60 + 0.3},
        // The lead took as long as the samples: all of it is what a run pays.
        {"a lead as slow as the samples", {0.2, 2000, 0.3, 0.2}, 0.2 + 0.3},
        // A lead slower than the samples: the same, never less than nothing.
        {"a lead slower than the samples", {0.2, 2000, 0.5, 0.4}, 0.2 + 0.3},
        // A lead that did not tell its time is no lead.
        {"a lead that told nothing", {0.2, 2000, 0.2, -1}, 0.2 / 2 * 60 + 0.3},
    };
    for (const auto& c : cases) {
        const Projection p = ProjectFromSamples(samples, 60, 0, &c.lead);
        EXPECT_NEAR(p.seconds, c.seconds, 1e-9) << c.what;
        EXPECT_NEAR(p.bytes, 600000, 1e-6) << c.what;
    }
}

TEST(ProjectFromSamples, AKeyframeEverySampleStartsWithIsPaidOncePerGroupOfPictures) {
    // 2 s samples of 20000 bytes; a lead of 0.2 s wrote 5000: 8333 a second
    // and 3333 for the picture every run starts with.
    const std::vector<SampleMeasure> samples(3, SampleMeasure{2, 20000, 0.5, 0.2});
    const SampleMeasure lead{0.2, 5000, 0.2, 0.092};
    const struct {
        double length, bytes;
    } cases[] = {
        {60, 15000.0 / 1.8 * 60 + (5000 - 15000.0 / 1.8 * 0.2) * 6},  // six groups of 10 s
        {5, 15000.0 / 1.8 * 5 + (5000 - 15000.0 / 1.8 * 0.2)},         // one
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ProjectFromSamples(samples, c.length, 0, &lead).bytes, c.bytes, 1e-6) << c.length;
    // A lead that wrote more than the samples: no part per second below 0,
    // and never more every run than a sample.
    const SampleMeasure big{0.2, 30000, 0.2, 0.092};
    EXPECT_NEAR(ProjectFromSamples(samples, 60, 0, &big).bytes, 20000 * 6, 1e-6);
}

TEST(ProjectFromSamples, ARunInCountsForTheTimeAndNotForTheBytes) {
    // Pieces of 2 s encoded with 2 s before each: 4 s of encoding each.
    SampleMeasure s{2, 20000, 1.0, 0.8};
    s.encodedSeconds = 4;
    const Projection p = ProjectFromSamples({s, s}, 60, 0);
    EXPECT_NEAR(p.bytes, 600000, 1e-6);
    EXPECT_NEAR(p.seconds, 1.6 / 8 * 60 + 0.2, 1e-9);
}

TEST(VideoBitRateAsked, ABitRateWithoutAQualityAndWithTheVideoKept) {
    const struct {
        const char* arguments;
        long rate;
    } cases[] = {
        {" -c:v mpeg4 -b:v 1500k -c:a libmp3lame -b:a 128k", 1500000},
        {" -c:v libx264 -b:v 2M -preset medium", 2000000},
        {" -vcodec flv -b 800k", 800000},
        {" -c:v libx264 -c:a aac -b:a 128k", 0},     // the audio's rate only
        {" -c:v libvpx-vp9 -b:v 0 -crf 31", 0},      // constant quality
        {" -c:v libvpx-vp9 -b:v 1000k -crf 31", 0},  // a quality with a ceiling
        {" -c:v mpeg4 -q:v 3 -b:v 1000k", 0},
        {" -c:v mpeg4 -b:v 1000k -vn", 0},  // no video
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoBitRateAsked(c.arguments), c.rate) << c.arguments;
}

// 2 s pieces after 2 s of run-in, 1000 kb/s asked (125000 bytes a second),
// a header of 1000 bytes and 40000 bytes of sound and packets in 4 s.
TEST(PieceBytes, TheRateWhereTheEncoderReachedItElseThePiecesOwnPackets) {
    const struct {
        const char* what;
        long long allVideo, pieceVideo;
        long bitRate;
        long long bytes;
    } cases[] = {
        // Overspent in the run-in and paying it back in the piece: the rate.
        {"noise in MPEG-4", 1100000, 70000, 1000000, 1000 + 250000 + 20000},
        // Settling from below, within a fifth of the rate: the rate.
        {"x264 settling", 380000, 205000, 1000000, 1000 + 250000 + 20000},
        // A still picture never reaches it: its own packets.
        {"a still picture", 100000, 50000, 1000000, 1000 + 50000 + 20000},
        {"no rate asked", 1100000, 70000, 0, 1000 + 70000 + 20000},
    };
    for (const auto& c : cases) {
        RunInSample s;
        s.fileBytes = 1000 + 40000 + c.allVideo;
        s.header = 1000;
        s.allVideo = c.allVideo;
        s.pieceVideo = c.pieceVideo;
        s.pieceSeconds = 2;
        s.runInSeconds = 2;
        EXPECT_EQ(PieceBytes(s, c.bitRate), c.bytes) << c.what;
    }
}

TEST(ReadVideoStats, TheBytesOfTheLastPacketsAVstatsFileLists) {
    const std::string text =
        "out=  0 st=  0 frame=     0 q= 2.8 f_size=  16000 s_size=        0kB time= 0.010 "
        "br=  3334.8kbits/s avg_br=     0.0kbits/s type= I\n"
        "out=  0 st=  0 frame=     1 q= 4.0 f_size=   3000 s_size=       16kB time= 0.040 "
        "br=  600.0kbits/s avg_br=  3334.8kbits/s type= P\n"
        "out=  0 st=  0 frame=     2 q= 4.0 f_size=   2000 s_size=       19kB time= 0.080\n"
        "out=  0 st=  0 frame=     3 q= 4.0 f_size=   1000 s_size=       21kB time= 0.120\n";
    long long last = -1, all = -1;
    ASSERT_TRUE(ReadVideoStats(text, 0.5, last, all));
    EXPECT_EQ(all, 22000);
    EXPECT_EQ(last, 3000);
    ASSERT_TRUE(ReadVideoStats(text, 1, last, all));
    EXPECT_EQ(last, 22000);
    EXPECT_FALSE(ReadVideoStats("", 0.5, last, all));
    EXPECT_FALSE(ReadVideoStats("frame= 1 f_size= big\n", 0.5, last, all));
}

TEST(ReadTranscodeSeconds, TheRealTimeOfFfmpegsBenchmarkLine) {
    const struct {
        const char* text;
        bool found;
        double seconds;
    } cases[] = {
        {"frame=   50 fps=0.0 q=-1.0 Lsize=  30kB\nbench: utime=0.116s stime=0.044s "
         "rtime=0.160s\nbench: maxrss=67292kB\n",
         true, 0.16},
        {"bench: utime=1.5s stime=0.2s rtime=12.250s\r\n", true, 12.25},
        {"bench: maxrss=67292kB\n", false, 0},
        {"[out] title: bench: utime=1s stime=1s rtime=9s\n", false, 0},  // not at a line's start
        {"bench: utime=0.1s stime=0.0s rtime=fast\n", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        double seconds = -1;
        EXPECT_EQ(ReadTranscodeSeconds(c.text, seconds), c.found) << c.text;
        if (c.found) {
            EXPECT_NEAR(seconds, c.seconds, 1e-9) << c.text;
        }
    }
}

TEST(ForecastKey, ChangesWithWhatTheConversionCostsAndNothingElse) {
    const RunSettings s = Settings();
    const Task base = Clip(60);
    const std::string key = ForecastKey(s, base);
    EXPECT_EQ(ForecastKey(s, base), key);

    struct Change {
        const char* what;
        bool changes;
        std::function<void(RunSettings&, Task&)> apply;
    };
    const Change changes[] = {
        {"another value of the profile", true,
         [](RunSettings& rs, Task&) { rs.arguments += " -crf 30"; }},
        {"another output type", true, [](RunSettings& rs, Task&) { rs.outputExtension = ".mkv"; }},
        {"another transcoder", true,
         [](RunSettings& rs, Task&) { rs.transcoderPath = "/x/ffmpeg"; }},
        {"the cut's start", true, [](RunSettings&, Task& t) { t.cutStart = 10; }},
        {"the cut's end", true, [](RunSettings&, Task& t) { t.cutEnd = 30; }},
        {"the audio tracks kept", true,
         [](RunSettings&, Task& t) { t.audioChoice.kind = TrackChoice::Kind::None; }},
        {"one audio track of two", true,
         [](RunSettings&, Task& t) {
             t.audioChoice.kind = TrackChoice::Kind::Number;
             t.audioChoice.number = 2;
         }},
        {"another file", true, [](RunSettings&, Task& t) { t.identity.file = 43; }},
        {"a size chosen", true, [](RunSettings& rs, Task&) { rs.arguments += " -s 640x360"; }},
        {"the output's name", false, [](RunSettings&, Task& t) { t.outputName = "other"; }},
        {"the output folder", false, [](RunSettings& rs, Task&) { rs.outputDir = "/elsewhere"; }},
        {"several at once", false, [](RunSettings& rs, Task&) { rs.simultaneous = 4; }},
        {"the status", false, [](RunSettings&, Task& t) { t.status = TaskStatus::Complete; }},
    };
    for (const Change& c : changes) {
        RunSettings rs = s;
        Task t = base;
        c.apply(rs, t);
        EXPECT_EQ(ForecastKey(rs, t) != key, c.changes) << c.what;
    }
}

TEST(ForecastKey, OneFileByItsIdentityHoweverItIsNamed) {
    Task a = Clip(60), b = Clip(60);
    b.input = "/in/../in/a.avi";
    // The command line names the input, so the spelling counts there; the
    // identity is what is asked of the cache, and both spellings agree on it.
    const std::string ka = ForecastKey(Settings(), a), kb = ForecastKey(Settings(), b);
    EXPECT_EQ(ka.substr(0, ka.find('|')), kb.substr(0, kb.find('|')));
    Task c = Clip(60);
    c.hasIdentity = false;
    Task d = c;
    d.input = "/in/b.avi";
    EXPECT_NE(ForecastKey(Settings(), c), ForecastKey(Settings(), d));
}

TEST(ForecastTexts, SizesAndTheBasisAsAUserReadsThem) {
    const struct {
        double bytes;
        const char* text;
    } sizes[] = {
        {0, "0 KB"},
        {100, "1 KB"},
        {1024 * 820, "820 KB"},
        {1024.0 * 999, "999 KB"},
        {1024.0 * 1024 * 12.44, "12.4 MB"},
        {1024.0 * 1024 * 250, "250 MB"},
        {1024.0 * 1024 * 1024 * 1.2, "1.20 GB"},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(FormatByteSize(s.bytes), s.text) << s.bytes;

    Forecast sampled;
    sampled.known = true;
    sampled.samples = 3;
    sampled.sampleSeconds = 2;
    EXPECT_EQ(ForecastBasis(sampled), "3 samples of 2 s");
    sampled.samples = 1;
    EXPECT_EQ(ForecastBasis(sampled), "1 sample of 2 s");
    Forecast whole;
    whole.known = true;
    whole.samples = 1;
    whole.whole = true;
    whole.sampleSeconds = 5.2;
    EXPECT_EQ(ForecastBasis(whole), "the whole 5.2 s encoded");
    Forecast none;
    none.reason = "a sample failed: Unknown encoder 'libfoo'";
    EXPECT_EQ(ForecastBasis(none), "no estimate: a sample failed: Unknown encoder 'libfoo'");
}

TEST(ForecastBoardMath, ARunTakesOverFromTheForecastAsItGoes) {
    Forecast f;
    f.known = true;
    f.bytes = 1000;
    f.seconds = 100;
    const struct {
        const char* what;
        double fraction, elapsed;
        long long written;
        bool withForecast;
        double bytes, left;
    } cases[] = {
        {"too early: the forecast, less the time gone", 0.02, 10, 500, true, 1000, 90},
        {"too early and no forecast: nothing yet", 0.02, 10, 500, false, 0, 0},
        {"half done, weighed half and half", 0.5, 40, 600, true, 0.5 * 1200 + 0.5 * 1000,
         0.5 * 40 + 0.5 * 60},
        {"no forecast: the run alone", 0.25, 30, 300, false, 1200, 90},
        {"done: the run's own numbers", 1.0, 80, 900, true, 900, 0},
        {"past its length (a wrong duration): held at done", 1.3, 80, 900, true, 900, 0},
        {"run past the forecast: no time below 0", 0.02, 150, 10, true, 1000, 0},
        {"nothing in the file yet (pieces joined at the end): the forecast's size", 0.5, 40, 0,
         true, 1000, 0.5 * 40 + 0.5 * 60},
    };
    for (const auto& c : cases) {
        const RunProgressProjection p =
            ProjectFromRun(c.fraction, c.elapsed, c.written, c.withForecast ? &f : nullptr);
        EXPECT_DOUBLE_EQ(p.bytes, c.bytes) << c.what;
        EXPECT_DOUBLE_EQ(p.secondsLeft, c.left) << c.what;
    }
}

// A task converted by pieces writes nothing until the join: without a
// forecast its size is unknown in the total, not 0 KB.
TEST(ForecastBoardMath, AConvertingTaskWithNothingWrittenIsUnknownInTheTotal) {
    using S = TaskEstimate::State;
    BatchEstimate t;
    AddToTotal(t, TaskEstimate{S::Converting, 0, 6});
    AddToTotal(t, TaskEstimate{S::Converting, 3000000, 10});
    EXPECT_EQ(BatchEstimateText(t), "Estimate for 2 tasks: 2.9 MB, 00:00:16 (1 unknown)");
}

TEST(ForecastBoardMath, TheTotalLineSaysWhatIsMissing) {
    BatchEstimate t;
    EXPECT_EQ(BatchEstimateText(t), "");
    t.tasks = 1;
    t.bytes = 3 * 1024 * 1024;
    t.seconds = 65.4;
    EXPECT_EQ(BatchEstimateText(t), "Estimate for 1 task: 3.0 MB, 00:01:05");
    // A converting task with nothing written and no forecast shows no size.
    EXPECT_EQ(EstimateSizeText({TaskEstimate::State::Converting, 0, 30, ""}), "\u2026");
    t.tasks = 10;
    t.waiting = 3;
    t.unknown = 1;
    EXPECT_EQ(BatchEstimateText(t), "Estimate for 10 tasks: 3.0 MB, 00:01:05 (3 being sampled, 1 unknown)");
}
