// The plan file: what the window's journal and saved lists, and
// quillon-cli's plans, are written in.
#include "engine/plan_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

// Six tasks vary by index: task 1 has a cut of 1.25 to 4.5 s, even tasks have a fixed output, task
// 0 is complete with its output left, task 3 failed with a reason, and the rest are ready. Later
// lines give task 2 an unknown length, task 4 a temporary file and task 1 segments.
Plan Sample() {
    Plan p;
    p.settings.profileName = "MP4 - H.264 AAC";
    p.settings.values = {{"Video Size", "1280x720"}, {"Audio Bitrate", "192 kbps"}};
    p.settings.arguments = " -c:v libx264 -crf 23 -c:a aac -b:a 128k";
    p.settings.outputDir = "/home/u/Vidéos/out";
    p.settings.outputExtension = ".mp4";
    p.settings.rename = true;
    // Names a person and a file system may give: blanks, quotes, "%", a
    // name that is not UTF-8, line breaks, a 250-byte name.
    const std::vector<std::string> inputs = {
        "/in/a clip.avi",
        "/in/\"quoted\" 100%.avi",
        "/in/latin1 \xE9t\xE9.avi",
        "/in/line\nbreak\rand\ttab.avi",
        "/in/" + std::string(246, 'x') + ".avi",
        "/in/émoji 🎬.avi",
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        // NewTask takes the input, probe facts built from a length text and a size, and the output
        // extension.
        Task t = NewTask(inputs[i], FactsOf("00:01:05.32", "1280x720"), ".mp4");
        t.cutStart = i == 1 ? 1.25 : 0;
        t.cutEnd = i == 1 ? 4.5 : t.probe.length;
        t.output = "/home/u/Vidéos/out/" + t.outputName + ".mp4";
        t.outputFixed = i % 2 == 0;
        t.status = i == 0 ? TaskStatus::Complete : i == 3 ? TaskStatus::Failed : TaskStatus::Ready;
        t.reason = i == 3 ? "output shorter than expected: 1.2 of 6.0 s" : "";
        t.left = i == 0 ? t.output : "";
        p.tasks.push_back(std::move(t));
    }
    p.tasks[2].probe = FactsOf("N/A", "");  // a length and size not known
    // An unknown length goes with a cut end of -1, which the round trip must bring back as it is.
    p.tasks[2].cutEnd = -1;
    // A journal: a task converting into its temporary file, a normal close.
    p.tasks[4].status = TaskStatus::Converting;
    // The temporary path holds a Latin-1 byte, so its escaped form is tested too.
    p.tasks[4].temporary = "/home/u/Vid\xE9os/out/" + std::string(230, 'x') + ".converting.mp4";
    // A task converted by segments, stopped with two pieces of three done.
    p.tasks[1].segmentKey = "00ff";
    // The last segment's empty path must survive as empty rather than be dropped.
    p.tasks[1].segments = {{1.25, 2, "/home/u/Vid\xE9os/out/- a.part1.mp4"},
                           {2, 3.5, "/home/u/Vidéos/out/%20 x.part2.mp4"},
                           {3.5, 4.5, ""}};
    p.closed = true;
    return p;
}

// Compares every plain field; ASSERT on the count stops the test before indexing past the shorter
// list. Stream facts and track choices are compared in their own test.
void ExpectSame(const Plan& a, const Plan& b) {
    EXPECT_EQ(a.settings.profileName, b.settings.profileName);
    EXPECT_EQ(a.settings.values, b.settings.values);
    EXPECT_EQ(a.settings.arguments, b.settings.arguments);
    EXPECT_EQ(a.settings.outputDir, b.settings.outputDir);
    EXPECT_EQ(a.settings.outputExtension, b.settings.outputExtension);
    EXPECT_EQ(a.settings.rename, b.settings.rename);
    EXPECT_EQ(a.closed, b.closed);
    ASSERT_EQ(a.tasks.size(), b.tasks.size());
    for (size_t i = 0; i < a.tasks.size(); ++i) {
        const Task &x = a.tasks[i], &y = b.tasks[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(x.input, y.input);
        EXPECT_EQ(x.probe.length, y.probe.length);
        EXPECT_EQ(x.probe.lengthText, y.probe.lengthText);
        EXPECT_EQ(x.probe.width, y.probe.width);
        EXPECT_EQ(x.probe.height, y.probe.height);
        EXPECT_EQ(x.cutStart, y.cutStart);
        EXPECT_EQ(x.cutEnd, y.cutEnd);
        EXPECT_EQ(x.outputName, y.outputName);
        EXPECT_EQ(x.outputExt, y.outputExt);
        EXPECT_EQ(x.output, y.output);
        EXPECT_EQ(x.outputFixed, y.outputFixed);
        EXPECT_EQ(x.status, y.status);
        EXPECT_EQ(x.reason, y.reason);
        EXPECT_EQ(x.left, y.left);
        EXPECT_EQ(x.temporary, y.temporary);
        EXPECT_EQ(x.segments, y.segments);
        EXPECT_EQ(x.segmentKey, y.segmentKey);
    }
}

}  // namespace

TEST(PlanFile, EveryTaskComesBackAsItWasWritten) {
    const Plan written = Sample();
    const std::string text = WritePlan(written);
    // One line a field: no value breaks a line, and what is UTF-8 stays legible.
    EXPECT_EQ(text.rfind("quillon-plan 1\n", 0), 0u);
    // Control bytes become %XX and a % becomes %25, while quotes, blanks and valid UTF-8 such as
    // the emoji stay as written.
    EXPECT_NE(text.find("input /in/line%0Abreak%0Dand%09tab.avi\n"), std::string::npos);
    EXPECT_NE(text.find("input /in/latin1 %E9t%E9.avi\n"), std::string::npos);
    EXPECT_NE(text.find("input /in/\"quoted\" 100%25.avi\n"), std::string::npos);
    EXPECT_NE(text.find("input /in/émoji 🎬.avi\n"), std::string::npos);
    // The journal's keys are written only when they say something.
    EXPECT_NE(text.find("temporary "), std::string::npos);
    // find and rfind agreeing means exactly one temporary line, since only task 4 has a temporary
    // path.
    EXPECT_EQ(text.find("temporary "), text.rfind("temporary "));
    EXPECT_NE(text.find("\nclosed 1\n"), std::string::npos);
    Plan plain = written;
    plain.closed = false;
    // With both cleared neither key appears at all.
    plain.tasks[4].temporary.clear();
    EXPECT_EQ(WritePlan(plain).find("temporary"), std::string::npos);
    EXPECT_EQ(WritePlan(plain).find("closed"), std::string::npos);
    Plan read;
    std::string error;
    ASSERT_TRUE(ReadPlan(text, read, error)) << error;
    ExpectSame(written, read);

    // A file written with CR LF line ends (edited on Windows) reads the same.
    std::string crlf;
    // Every LF becomes CR LF, including the one after the header.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Plan again;
    ASSERT_TRUE(ReadPlan(crlf, again, error)) << error;
    ExpectSame(written, again);

    // Through a file, replaced atomically.
    TempDir tmp;
    ASSERT_TRUE(SavePlanFile(tmp.file("batch.qplan"), written, error)) << error;
    Plan loaded;
    ASSERT_TRUE(LoadPlanFile(tmp.file("batch.qplan"), loaded, error)) << error;
    ExpectSame(written, loaded);
}

// Escaping writes % and two uppercase hex digits for %, control bytes, DEL, NUL and any byte
// outside well-formed UTF-8, whose rules reject overlong forms, surrogates, values past U+10FFFF
// and cut sequences. Each case must also unescape back to its bytes.
TEST(PlanFile, ValuesEscapeWhatALineCannotHold) {
    const struct {
        std::string bytes;
        const char* written;
    } cases[] = {
        {"plain text", "plain text"},
        {"100%", "100%25"},
        {"a\nb\r\tc\x7F", "a%0Ab%0D%09c%7F"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},        // UTF-8 as it is
        {"caf\xE9", "caf%E9"},                 // Latin-1: its byte
        {"\xC0\xAF", "%C0%AF"},                // an overlong form is no UTF-8
        {"\xED\xA0\x80", "%ED%A0%80"},         // nor is a surrogate
        {"\xF4\x90\x80\x80", "%F4%90%80%80"},  // nor past U+10FFFF
        {"\xE2\x82", "%E2%82"},                // nor a sequence cut short
        {" leading and trailing ", " leading and trailing "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapePlanValue(c.bytes), c.written);
        std::string back;
        ASSERT_TRUE(UnescapePlanValue(c.written, back));
        EXPECT_EQ(back, c.bytes);
    }
    std::string out = "kept";
    // A lone %, one hex digit, non-hex digits and a % mid-text all fail, and the failed calls
    // leave the output string untouched.
    for (const char* bad : {"%", "%4", "%zz", "50%-off"})
        EXPECT_FALSE(UnescapePlanValue(bad, out)) << bad;
    EXPECT_EQ(out, "kept");
}

// A file that is not a plan, or not all of one, is refused with the line and
// the reason; the plan given is left as it was.
TEST(PlanFile, ADamagedOrForeignFileIsRefusedNamingTheLine) {
    // Removing the last four bytes cuts the final end line, so the last task is left open.
    const std::string good = WritePlan(Sample());
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: the file is empty"},
        {"/in/a.avi\n/in/b.avi\n", "line 1: this is not a Quillon plan"},
        {"quillon-plan 2\n",
         "line 1: the plan was written by a later Quillon (version 2; "
         "this one reads 1)"},
        {"quillon-plan x\n", "line 1: the plan's version cannot be read"},
        {good.substr(0, good.size() - 4), "the last task has no \"end\": the file was cut short"},
        {"quillon-plan 1\ntask 0\ninput /a.avi\nstatus Done\nend\n",
         "line 4: the status \"Done\" is none of OK"},
        {"quillon-plan 1\ntask 0\ninput /a%G0.avi\nend\n", "line 3: a \"%\" in the value"},
        {"quillon-plan 1\ntask 0\ncut 0 abc\nend\n", "line 3: \"cut\" is"},
        {"quillon-plan 1\ntask 0\nend\n", "task 0 names no input"},
        {"quillon-plan 1\nend\n", "line 2: \"end\" without \"task\""},
    };
    for (const auto& c : cases) {
        // Each read starts from a full sample, so the task count afterwards shows a refused file
        // changed nothing.
        Plan plan = Sample();
        std::string error;
        // The error only has to contain the expected phrase, so both the failure and that phrase
        // are checked.
        EXPECT_FALSE(ReadPlan(c.text, plan, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(plan.tasks.size(), Sample().tasks.size());
    }
    // A later minor addition (an unknown key) and comments are passed over.
    Plan plan;
    std::string error;
    // A 1.3 header reads as version 1, and the comment line and the unknown keys checksum and
    // colour are skipped.
    ASSERT_TRUE(
        ReadPlan("quillon-plan 1.3\n# note\nchecksum abc\ntask 0\ninput /a.avi\n"
                 "colour blue\nend\n",
                 plan, error))
        << error;
    ASSERT_EQ(plan.tasks.size(), 1u);
    EXPECT_EQ(plan.tasks[0].input, "/a.avi");
}

// The streams a probe listed and the tracks a task keeps survive a plan, so
// that a plan converts each task as the run that wrote it would.
TEST(PlanFile, StreamsAndTrackChoicesComeBack) {
    // Task 1 gets full stream facts whose text carries commas, quotes, %, a line break and a lone
    // -, so each field's escaping is exercised.
    Plan written = Sample();
    StreamFacts& s = written.tasks[1].probe.streams;
    s.known = true;
    s.chapters = 3;
    s.attachedPictures = 1;
    s.video.stream = 0;
    s.video.codec = "mpeg2video";
    s.video.pixelFormat = "yuv420p";
    s.video.codedWidth = 720;
    s.video.codedHeight = 576;
    s.video.sarNum = 64;
    s.video.sarDen = 45;
    s.video.fieldOrder = FieldOrder::TopFirst;
    s.video.rotation = 270;
    AudioTrackFacts a;
    a.stream = 1, a.codec = "ac3", a.language = "fre", a.layout = "3 channels (FL+FR+LFE)";
    a.channels = 3, a.sampleRate = 48000, a.isDefault = true, a.title = "Le film, 100% en \"VF\"";
    s.audio.push_back(a);
    a = AudioTrackFacts{};
    // A - as layout and title must come back as - and not as an absent value.
    a.stream = 2, a.codec = "aac", a.layout = "-", a.title = "-";
    s.audio.push_back(a);
    SubtitleTrackFacts t;
    t.stream = 3, t.codec = "hdmv_pgs_subtitle", t.language = "eng", t.picture = true;
    s.subtitles.push_back(t);
    t = SubtitleTrackFacts{};
    t.stream = 4, t.codec = "subrip", t.isDefault = true, t.title = "line\nbreak";
    s.subtitles.push_back(t);
    written.tasks[1].audioChoice = {TrackChoice::Kind::Number, 2, {}};
    written.tasks[1].subtitleChoice = {TrackChoice::Kind::Language, 0, "eng"};
    written.tasks[3].subtitleChoice = {TrackChoice::Kind::None, 0, {}};
    // Known with no streams must stay distinct from never probed.
    written.tasks[4].probe.streams.known = true;  // probed: no stream at all

    Plan read;
    std::string error;
    ASSERT_TRUE(ReadPlan(WritePlan(written), read, error)) << error;
    ExpectSame(written, read);
    // Choices and stream facts are compared for every task, including those left at defaults.
    for (size_t i = 0; i < written.tasks.size(); ++i) {
        SCOPED_TRACE(i);
        const Task &x = written.tasks[i], &y = read.tasks[i];
        EXPECT_EQ(x.audioChoice, y.audioChoice);
        EXPECT_EQ(x.subtitleChoice, y.subtitleChoice);
        const StreamFacts &p = x.probe.streams, &q = y.probe.streams;
        EXPECT_EQ(p.known, q.known);
        EXPECT_EQ(p.chapters, q.chapters);
        EXPECT_EQ(p.attachedPictures, q.attachedPictures);
        EXPECT_EQ(p.video.stream, q.video.stream);
        EXPECT_EQ(p.video.codec, q.video.codec);
        EXPECT_EQ(p.video.pixelFormat, q.video.pixelFormat);
        EXPECT_EQ(p.video.codedWidth, q.video.codedWidth);
        EXPECT_EQ(p.video.codedHeight, q.video.codedHeight);
        EXPECT_EQ(p.video.sarNum, q.video.sarNum);
        EXPECT_EQ(p.video.sarDen, q.video.sarDen);
        EXPECT_EQ(p.video.fieldOrder, q.video.fieldOrder);
        EXPECT_EQ(p.video.rotation, q.video.rotation);
        ASSERT_EQ(p.audio.size(), q.audio.size());
        for (size_t k = 0; k < p.audio.size(); ++k) {
            EXPECT_EQ(p.audio[k].stream, q.audio[k].stream);
            EXPECT_EQ(p.audio[k].codec, q.audio[k].codec);
            EXPECT_EQ(p.audio[k].language, q.audio[k].language);
            EXPECT_EQ(p.audio[k].layout, q.audio[k].layout);
            EXPECT_EQ(p.audio[k].channels, q.audio[k].channels);
            EXPECT_EQ(p.audio[k].sampleRate, q.audio[k].sampleRate);
            EXPECT_EQ(p.audio[k].isDefault, q.audio[k].isDefault);
            EXPECT_EQ(p.audio[k].title, q.audio[k].title);
        }
        ASSERT_EQ(p.subtitles.size(), q.subtitles.size());
        for (size_t k = 0; k < p.subtitles.size(); ++k) {
            EXPECT_EQ(p.subtitles[k].stream, q.subtitles[k].stream);
            EXPECT_EQ(p.subtitles[k].codec, q.subtitles[k].codec);
            EXPECT_EQ(p.subtitles[k].language, q.subtitles[k].language);
            EXPECT_EQ(p.subtitles[k].picture, q.subtitles[k].picture);
            EXPECT_EQ(p.subtitles[k].isDefault, q.subtitles[k].isDefault);
            EXPECT_EQ(p.subtitles[k].title, q.subtitles[k].title);
        }
    }
}

TEST(PlanFile, RefusesStreamLinesThatCannotBeRead) {
    const std::string head = "quillon-plan 1\ntask 0\ninput /in/a.mkv\n";
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"audio 1 48000 2 1 aac eng", "\"audio\" is: the stream, sample rate"},
        {"audio 1 48000 2 yes aac eng stereo -", "\"audio\" is"},
        {"video 0 720 576 64/45 tff 0 mpeg2video yuv420p", "\"video\" is"},
        {"video 0 720 576 64:45 interlaced 0 mpeg2video yuv420p", "\"video\" is"},
        {"subtitle 3 1 0 dvd_subtitle", "\"subtitle\" is"},
        {"streams two 0", "\"streams\" is"},
        {"audio-choice first", "no track choice"},
    };
    // Each line breaks the expected form by a missing field, a word where a number or flag
    // belongs, or a spelling the reader does not take, and the error names the key.
    for (const auto& c : cases) {
        Plan plan;
        std::string error;
        EXPECT_FALSE(ReadPlan(head + c.line + "\nend\n", plan, error)) << c.line;
        EXPECT_NE(error.find("line 4: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}
