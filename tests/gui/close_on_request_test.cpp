// A request to end from outside (the desktop's logout sends SIGTERM; SIGINT,
// SIGHUP) is Stop followed by closing the window: the transcoder ends, its
// partial file is kept, the preferences are written, and the program's loop
// is ended once the window has closed. A second request ends it at once.
#include "app/close_on_request.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStringList>
#include <cstring>
#include <filesystem>

#include "engine/task_record.h"
#include "support/app_dir.h"
#include "support/processes.h"
#include "support/standin_script.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"

namespace fs = std::filesystem;

namespace {

bool ProcessEventsUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

TEST(CloseOnRequest, ASignalStopsTheRunKeepsThePartialAndEndsTheProgram) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir tmp;
        RecordingDesktop desktop;
        const std::string app = MakeAppDir(tmp, StandinTranscoderPath());
        StandinScript s;
        s.Probe()
            .Chunk(0, "Input #0, avi, from '%INPUT%':\n  Duration: 00:00:10.00, start: 0.0\n")
            .Chunk(0, "  Stream #0:0: Video: mpeg4, yuv420p, 320x240, 25 fps\n")
            .Exit(1);
        s.Convert().Chunk(0, "frame=1 time=00:00:01.00 bitrate=1\r").Sleep(60000).Exit(0);
        s.WriteTo(app + kStandinScriptName);
        const std::string in = tmp.file("in/clip.avi");
        fs::create_directories(tmp.file("in"));
        fs::create_directories(tmp.file("out"));
        WriteTextFile(in, "video");
        Program program(app, QStringList{QString::fromStdString(in)});
        TMainForm& f = *program.main;
        f.edtOutputdir->setText(QString::fromStdString(tmp.file("out")));
        f.OutputExtension = ".mp4";
        f.show();
        f.tbtnStartClick();
        // The transcoder runs and has written the start of its output.
        const std::string converting = tmp.file("out/clip.converting.mp4");
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                std::error_code ec;
                return ProcessesHolding(in) == 1 && fs::file_size(converting, ec) > 0 && !ec;
            },
            10000));

        int quits = 0;
        {
            CloseOnRequest closeOnRequest(f, [&] { ++quits; });
            raise(signal);
            EXPECT_TRUE(ProcessEventsUntil([&] { return quits > 0; }, 10000));
            EXPECT_EQ(quits, 1);
            EXPECT_FALSE(f.isVisible());
            EXPECT_FALSE(f.RunActive());
            ltvItemData r;
            f.ReadItemData(0, kFieldStatus, r);
            EXPECT_EQ(r.StatusText, "Stop");
            EXPECT_TRUE(fs::exists(tmp.file("out/clip.partial.mp4")));
            EXPECT_EQ(ProcessesHolding(in), 0) << "the transcoder outlived the window";
            EXPECT_NE(ReadTextFile(app + "Preferences.ini").find("[Main]"), std::string::npos);
            EXPECT_TRUE(desktop.boxes.empty());  // nothing asked on the way out

            // A second request ends the program at once.
            raise(signal);
            EXPECT_TRUE(ProcessEventsUntil([&] { return quits > 1; }, 5000));
        }
    }
}
