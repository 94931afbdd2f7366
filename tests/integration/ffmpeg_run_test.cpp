// The main window with the real ffmpeg: inputs probed at start-up, a batch
// converted into files that ffprobe reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <filesystem>

#include "engine/task_record.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "support/app_dir.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"

namespace {

// Runs a program to its end and returns what it printed.
std::string RunToEnd(const std::string& program, const std::string& commandLine,
                     int* exitCode = nullptr) {
    ChildProcess child;
    std::string error;
    if (!child.Start(program, commandLine, error))
        return "start failed: " + error;
    std::string text;
    char buf[4096];
    size_t got = 0;
    while (child.Read(buf, sizeof buf, got, -1) == ChildProcess::ReadResult::Data)
        text.append(buf, got);
    const ChildExit e = child.Wait(-1);
    if (exitCode)
        *exitCode = e.kind == ChildExit::Kind::Exited ? e.code : -1;
    return text;
}

std::string Quote(const std::string& s) {
    return QuoteArgument(s);
}

// A clip of `seconds` made by ffmpeg's test sources.
void MakeClip(const std::string& path, int seconds, bool audio,
              const std::string& size = "320x240") {
    std::string cmd =
        " -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=" + std::to_string(seconds) +
        ":size=" + size + ":rate=25";
    if (audio)
        cmd += " -f lavfi -i sine=duration=" + std::to_string(seconds) + " -shortest";
    cmd += " -c:v mpeg4 -q:v 5" + std::string(audio ? " -c:a mp2" : "") + " " + Quote(path);
    int code = -1;
    const std::string out = RunToEnd(SystemFfmpegPath(), cmd, &code);
    ASSERT_EQ(code, 0) << out;
}

std::string Ffprobe(const std::string& path) {
    return RunToEnd("/usr/bin/ffprobe",
                    " -v error -show_entries format=format_name,duration:stream=codec_type -of "
                    "default=nw=1 " +
                        Quote(path));
}

}  // namespace

TEST(FfmpegRun, ProbesInputsNamedOnTheCommandLine) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    const std::string dir = tmp.file("in put");
    std::filesystem::create_directories(dir);
    const std::string plain = dir + "/clip.avi";
    const std::string odd = dir + "/Ünïcode \"quoted\" clip.avi";
    const std::string silent = dir + "/silent.avi";
    MakeClip(plain, 2, true);
    MakeClip(odd, 3, true, "640x360");
    MakeClip(silent, 1, false);
    WriteTextFile(dir + "/notes.txt", "not a video");

    Program p(app, {QString::fromStdString(plain), QString::fromStdString(odd),
                    QString::fromStdString(silent), QString::fromStdString(dir + "/notes.txt")});
    TMainForm& f = *p.main;
    ASSERT_EQ(f.ltvTask->RowCount(), 3);
    const struct {
        std::string path;
        double length;
        const char* sizePrefix;
    } expected[] = {
        {plain, 2, " 320x240"},
        {odd, 3, " 640x360"},
        {silent, 1, " 320x240"},
    };
    for (int i = 0; i < 3; ++i) {
        ltvItemData r;
        f.ReadItemData(i, kSelectAll, r);
        EXPECT_EQ(r.InputFile, expected[i].path);
        EXPECT_NEAR(r.LengthSec, expected[i].length, 0.1) << r.LengthText;
        EXPECT_EQ(r.SizeText.rfind(expected[i].sizePrefix, 0), 0u) << r.SizeText;
        EXPECT_EQ(r.StatusText, "OK");
        EXPECT_EQ(r.CutEndText, r.LengthText);
        EXPECT_EQ(r.FullStartText, "00:00:00.0");
    }
    EXPECT_TRUE(f.tbtnStart->isEnabled());
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST(FfmpegRun, ConvertsABatchIntoFilesFfprobeReads) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    const std::string in = tmp.file("in");
    const std::string out = tmp.file("out put");
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out);
    MakeClip(in + "/one.avi", 2, true);
    MakeClip(in + "/two \"2\".avi", 1, true);

    Program p(app, {QString::fromStdString(in)});
    TMainForm& f = *p.main;
    ASSERT_EQ(f.ltvTask->RowCount(), 2);
    f.edtOutputdir->setText(QString::fromStdString(out));
    f.OutputExtension = ".avi";
    f.tbtnStartClick();

    for (int i = 0; i < 2; ++i) {
        ltvItemData r;
        f.ReadItemData(i, kSelectAll, r);
        EXPECT_EQ(r.StatusText, "Complete") << r.InputFile;
    }
    EXPECT_EQ(f.pgbCurrent->value(), 100);
    EXPECT_EQ(f.pgbTotal->value(), 100);
    EXPECT_EQ(f.labTotalProgress->text(), "100%");
    EXPECT_EQ(f.RunState, 0);
    for (const char* name : {"/one.avi", "/two \"2\".avi"}) {
        const std::string report = Ffprobe(out + name);
        EXPECT_NE(report.find("format_name=avi"), std::string::npos) << report;
        EXPECT_NE(report.find("codec_type=video"), std::string::npos) << report;
        EXPECT_NE(report.find("codec_type=audio"), std::string::npos) << report;
    }
    ASSERT_FALSE(desktop.boxes.empty());
    EXPECT_EQ(desktop.boxes.back().caption, "Complete");
    EXPECT_EQ(desktop.boxes.back().text, "The coversion is completed successfully.");
    // The inputs are untouched and the window is idle again.
    EXPECT_TRUE(std::filesystem::exists(in + "/one.avi"));
    EXPECT_TRUE(f.tbtnStart->isEnabled());
    EXPECT_FALSE(f.tbtnStop->isEnabled());
}
