// The main window with the real ffmpeg: inputs probed at start-up, a batch
// converted into files that ffprobe reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

#include "engine/task_record.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "support/app_dir.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "tasks/task_model_ui.h"
#include "widgets/adv_list_view.h"
#include "widgets/value_list_editor.h"

namespace {

// A short alias, used to build whole ffmpeg and ffprobe command lines as one string.
std::string Quote(const std::string& s) {
    return QuoteArgument(s);
}

// MakeTestClip returns an empty string on success, otherwise its message. A failed ASSERT here
// returns only from this helper, so the calling test goes on.
void MakeClip(const std::string& path, int seconds, bool audio,
              const std::string& size = "320x240") {
    ASSERT_EQ(MakeTestClip(path, seconds, audio, size), "");
}

// With nw=1 ffprobe prints bare key=value lines such as "codec_type=audio", which the tests search
// with find.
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
    // Non-ASCII letters and double quotes in the name must survive the quoting on the way to
    // ffmpeg.
    const std::string odd = dir + "/Ünïcode \"quoted\" clip.avi";
    const std::string silent = dir + "/silent.avi";
    MakeClip(plain, 2, true);
    MakeClip(odd, 3, true, "640x360");
    MakeClip(silent, 1, false);
    WriteTextFile(dir + "/notes.txt", "not a video");

    Program p(app, {QString::fromStdString(plain), QString::fromStdString(odd),
                    QString::fromStdString(silent), QString::fromStdString(dir + "/notes.txt")});
    TMainForm& f = *p.main;
    // Four paths are passed but only three rows are expected: the text file is not taken as a
    // task.
    ASSERT_EQ(f.ltvTask->RowCount(), 3);
    const struct {
        std::string path;
        double length;
        const char* sizePrefix;
    } expected[] = {
        {plain, 2, "320x240"},
        {odd, 3, "640x360"},
        {silent, 1, "320x240"},
    };
    // Each length must be within 0.1 s of the seconds the clip was made with. The cut end equal to
    // the whole length and a start of zero mean no cut is set by default.
    for (int i = 0; i < 3; ++i) {
        ltvItemData r;
        f.ReadItemData(i, kFieldAll, r);
        EXPECT_EQ(r.InputFile, expected[i].path);
        EXPECT_NEAR(r.LengthSec, expected[i].length, 0.1) << r.LengthText;
        EXPECT_EQ(r.SizeText, expected[i].sizePrefix);
        EXPECT_EQ(r.StatusText, "OK");
        EXPECT_EQ(r.CutEndText, r.LengthText);
        EXPECT_EQ(r.FullStartText, "00:00:00.0");
    }
    EXPECT_TRUE(f.tbtnStart->isEnabled());
    // Probing at start-up must show no message box.
    EXPECT_TRUE(desktop.boxes.empty());
}

// csv=p=0 prints only the duration, such as "4.500000". Output that is not a number, as for a
// missing file, makes stod throw, and -1 is returned instead. That value lies outside every
// tolerance used below.
double FfprobeLength(const std::string& path) {
    const std::string text = RunToEnd(
        "/usr/bin/ffprobe", " -v error -show_entries format=duration -of csv=p=0 " + Quote(path));
    try {
        return std::stod(text);
    } catch (const std::exception&) {
        return -1;
    }
}

// What a user trusts the results for, through the window and the real
// ffmpeg: a rename keeps the whole input (3.04 s stays 3.04 s), a cut keeps
// its fraction (1.25 to 5.75 gives 4.5 s) and seeks before the input, a song
// with a cover picture converts as sound, and a name that is not UTF-8
// reaches ffmpeg and the output as its bytes.
TEST(FfmpegRun, RenamesKeepTheLengthCutsTheirFractionNamesTheirBytes) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    const std::string in = tmp.file("in");
    const std::string out = tmp.file("out");
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out);
    // Runs ffmpeg with -y so files are overwritten, and with only errors shown. A failing ASSERT
    // leaves the lambda, not the test.
    auto make = [&](const std::string& args) {
        int code = -1;
        const std::string text =
            RunToEnd(SystemFfmpegPath(), " -hide_banner -loglevel error -y" + args, &code);
        ASSERT_EQ(code, 0) << text;
    };
    const std::string bravo = in + "/Bravo.avi", cut = in + "/cut.avi", song = in + "/song.mp4";
    // The name holds a lone byte that is not valid UTF-8 on its own.
    const std::string cafe = in + "/caf\xe9.avi";
    // 3.04 s at 25 frames a second is exactly 76 frames, so a correct rename keeps the length to
    // the frame.
    make(" -f lavfi -i testsrc=duration=3.04:size=160x120:rate=25 -c:v mpeg4 " + Quote(bravo));
    make(" -f lavfi -i testsrc=duration=8:size=160x120:rate=25 -c:v mpeg4 " + Quote(cut));
    make(" -f lavfi -i testsrc=duration=1:size=160x120:rate=25 -c:v mpeg4 " + Quote(cafe));
    // A 2 s sine tone plus a single mjpeg frame marked attached_pic makes a song with a cover
    // picture.
    make(" -f lavfi -i sine=duration=2 -f lavfi -i color=size=64x64:d=0.1 -frames:v 1 -map 0 -map 1 "
         "-c:a aac -c:v mjpeg -disposition:v attached_pic " +
         Quote(song));

    // The paths are passed as byte strings, not QStrings, so the name that is not UTF-8 reaches
    // the program unchanged.
    Program p(app, std::vector<std::string>{bravo, cut, song, cafe});
    TMainForm& f = *p.main;
    ASSERT_EQ(f.ltvTask->RowCount(), 4);
    ltvItemData r;
    f.ReadItemData(2, kFieldAll, r);
    EXPECT_EQ(r.SizeText, "");  // the cover is no video
    f.ReadItemData(3, kFieldAll, r);
    EXPECT_EQ(r.InputFile, cafe);
    EXPECT_EQ(r.OutputName, "caf\xe9");
    f.edtOutputdir->setText(QString::fromStdString(out));
    f.OutputExtension = ".avi";
    // Acts as the user would: select the row, click it, set the value in vleOutput, then validate
    // it.
    auto edit = [&](int row, const char* key, const char* value) {
        f.ltvTask->SetCurrentRow(row);
        f.ltvTaskClick();
        f.vleOutput->SetValues(key, value);
        f.vleOutputValidate();
    };
    edit(0, "New Filename", "renamed.avi");
    // Cutting 1.25 to 5.75 should give 5.75 − 1.25 = 4.5 s, which is checked below.
    edit(1, "Start Time", "0:0:1.25");
    edit(1, "End Time", "0:0:5.75");
    // A start of 0.5 s on a 1 s clip leaves 0.5 s, which is checked below.
    edit(3, "Start Time", "0:0:0.5");  // the editor shows the name as text; its bytes stay
    f.tbtnStartClick();
    // Four conversions, including a cut, get up to 120 s.
    WaitUntilIdle(f, 120000);

    for (int i = 0; i < 4; ++i) {
        f.ReadItemData(i, kFieldAll, r);
        EXPECT_EQ(r.StatusText, "Complete") << r.InputFile << ": " << f.Tasks.At(i).reason;
    }
    const std::string ext = f.OutputExtension;
    // The 0.03 s tolerance is under one frame at 25 fps (0.04 s), so a rename that gains or loses
    // a frame fails.
    EXPECT_NEAR(FfprobeLength(out + "/renamed" + ext), 3.04, 0.03);
    EXPECT_NEAR(FfprobeLength(out + "/cut" + ext), 4.5, 0.1);
    EXPECT_NEAR(FfprobeLength(out + "/caf\xe9" + ext), 0.5, 0.1);
    const std::string songReport = Ffprobe(out + "/song" + ext);
    // The song must come out holding an audio stream.
    EXPECT_NE(songReport.find("codec_type=audio"), std::string::npos) << songReport;
    EXPECT_EQ(f.pgbTotal->value(), 100);
}

// A single directory argument: its two clips become the two rows.
TEST(FfmpegRun, ConvertsABatchIntoFilesFfprobeReads) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    const std::string in = tmp.file("in");
    // An output directory with a space in its name checks the quoting of the output path.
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
    WaitUntilIdle(f);

    for (int i = 0; i < 2; ++i) {
        ltvItemData r;
        f.ReadItemData(i, kFieldAll, r);
        EXPECT_EQ(r.StatusText, "Complete") << r.InputFile;
    }
    EXPECT_EQ(f.pgbCurrent->value(), 100);
    EXPECT_EQ(f.pgbTotal->value(), 100);
    // The text label must agree with the total progress bar at 100%.
    EXPECT_EQ(f.labTotalProgress->text(), "100%");
    EXPECT_EQ(f.RunState(), TRunState::Idle);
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

// ffmpeg 5.1 exits with 0 when the disk fills while it writes the trailer:
// the task is still Failed, with ffmpeg's words, and no half file is left.
TEST(FfmpegRun, AFullDiskFailsTheTaskWithItsReason) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    const std::string full = tmp.file("full");
    std::filesystem::create_directories(full);
    // Mounting needs root. A 64 KiB tmpfs cannot hold the converted 3 s clip, so the write runs
    // out of space.
    if (getuid() != 0 || mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    // Reached only after a successful mount. It detaches the tmpfs when the test leaves, whether
    // it passes or fails; MNT_DETACH works even while the mount is busy.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{full};
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    MakeClip(tmp.file("a.avi"), 3, true);

    Program p(app, {QString::fromStdString(tmp.file("a.avi"))});
    TMainForm& f = *p.main;
    ASSERT_EQ(f.ltvTask->RowCount(), 1);
    f.edtOutputdir->setText(QString::fromStdString(full));
    f.OutputExtension = ".avi";
    f.tbtnStartClick();
    WaitUntilIdle(f);
    ltvItemData r;
    f.ReadItemData(0, kFieldStatus, r);
    EXPECT_EQ(r.StatusText, "Failed");
    const Task& task = f.Tasks.At(0);
    // The reason must carry ffmpeg's own words about the full disk.
    EXPECT_NE(task.reason.find("No space left on device"), std::string::npos) << task.reason;
    ASSERT_FALSE(desktop.boxes.empty());
    // The end message counts the failures: 1 of 1 here.
    EXPECT_EQ(desktop.boxes.back().text, "The conversion is completed, but 1 of 1 tasks failed.");
    // Nothing may remain on the full mount after the failure.
    EXPECT_TRUE(std::filesystem::is_empty(full));
}

// ffmpeg echoes the input's name, its title and its streams' titles: words
// in them are not ffmpeg's. A clip named and tagged with every phrase the
// program reads as a failure or a position converts, is Complete and keeps
// its output.
TEST(FfmpegRun, PhrasesInNamesAndTagsAreNoVerdict) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    const std::string in = tmp.file("in");
    const std::string out = tmp.file("out");
    std::filesystem::create_directories(in);
    std::filesystem::create_directories(out);
    // ffmpeg echoes this name in its output, and it contains a position ("time=5000") and an error
    // phrase.
    const std::string clip = in + "/time=5000 Error closing file - part 1.avi";
    const std::string words =
        "Error writing trailer: No space left on device; Disk quota exceeded; Conversion failed!; "
        "Invalid data; Permission denied; Unknown encoder; Could not open; not found; "
        "does not contain any stream; frame=  1 time=00:59:59.00";
    int code = -1;
    // -shortest ends the output at the shorter of the two 2 s inputs. The same phrases go into the
    // container's title and the first audio stream's title.
    RunToEnd(SystemFfmpegPath(),
             " -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=2:size=320x240:rate=25"
             " -f lavfi -i sine=duration=2 -shortest -c:v mpeg4 -c:a mp2 -metadata title=" +
                 Quote(words) + " -metadata:s:a:0 title=" + Quote(words) + " " + Quote(clip),
             &code);
    ASSERT_EQ(code, 0);

    Program p(app, {QString::fromStdString(clip)});
    TMainForm& f = *p.main;
    ASSERT_EQ(f.ltvTask->RowCount(), 1);
    f.edtOutputdir->setText(QString::fromStdString(out));
    // An .mp4 output from an .avi input forces a real conversion rather than a copy.
    f.OutputExtension = ".mp4";
    f.tbtnStartClick();
    WaitUntilIdle(f);
    ltvItemData r;
    f.ReadItemData(0, kFieldStatus, r);
    EXPECT_EQ(r.StatusText, "Complete") << f.Tasks.At(0).reason;
    // The output keeps the input's name, phrases included.
    const std::string report = Ffprobe(out + "/time=5000 Error closing file - part 1.mp4");
    EXPECT_NE(report.find("codec_type=video"), std::string::npos) << report;
    EXPECT_NE(report.find("codec_type=audio"), std::string::npos) << report;
}

// With the real ffmpeg on a machine without such hardware, the profiles of
// hardware encoders are marked in the profile list with why, and Start
// refuses them; a profile that works is not marked.
TEST(FfmpegRun, ProfilesThatCannotWorkHereAreMarkedAndRefused) {
    if (SystemFfmpegPath().empty())
        GTEST_SKIP() << "no ffmpeg";
    TempDir tmp;
    // State is pointed into the temporary directory for this test, and the saved value is restored
    // at its end.
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", tmp.file("state").c_str());
    RecordingDesktop desktop;
    const std::string app = MakeAppDir(tmp, SystemFfmpegPath());
    // Copies one profile that uses a software encoder and one that needs hardware.
    for (const char* p : {"MP4 - H.264 AAC", "MP4 - H.264 NVENC AAC"})
        std::filesystem::copy_file(std::string(QUILLON_SOURCE_DIR) + "/data/Profiles/" + p + ".apf",
                      app + "Profiles/" + p + ".apf");
    const std::string clip = tmp.file("clip.avi");
    ASSERT_EQ(MakeTestClip(clip, 1, true), "");
    StartupInfo info;
    info.appDir = QString::fromStdString(app);
    info.argBytes = {clip};
    Program p(info);
    TMainForm& f = *p.main;
    f.show();
    // The profile check runs after the window is shown and may take up to 60 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ProfilesChecking(); }, 60000));
    WaitUntilIdle(f);
    const int works = f.cmbProfile->findText("MP4 - H.264 AAC");
    const int nvenc = f.cmbProfile->findText("MP4 - H.264 NVENC AAC");
    ASSERT_GE(works, 0);
    ASSERT_GE(nvenc, 0);
    // A profile that works carries no tooltip data at all.
    EXPECT_FALSE(f.cmbProfile->itemData(works, Qt::ToolTipRole).isValid());
    const QString tip = f.cmbProfile->itemData(nvenc, Qt::ToolTipRole).toString();
    // A machine that has the hardware gives no mark, and then there is nothing to refuse.
    if (tip.isEmpty())
        GTEST_SKIP() << "this machine can encode with NVENC";
    EXPECT_TRUE(tip.startsWith("Cannot be used on this machine: it needs the encoder h264_nvenc"))
        << tip.toStdString();
    f.cmbProfile->setCurrentIndex(nvenc);
    f.edtOutputdir->setText(QString::fromStdString(tmp.path()));
    // Cleared so that the single box expected comes from Start.
    desktop.boxes.clear();
    f.tbtnStartClick();
    WaitUntilIdle(f);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_TRUE(desktop.boxes[0].text.contains("needs the encoder h264_nvenc"))
        << desktop.boxes[0].text.toStdString();
    // Start is refused before the run begins, so the task stays Ready.
    EXPECT_FALSE(f.RunActive());
    EXPECT_EQ(f.Tasks.At(0).status, TaskStatus::Ready);
    qputenv("XDG_STATE_HOME", oldState);
}
