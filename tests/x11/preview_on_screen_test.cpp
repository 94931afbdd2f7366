// The preview on a real X display (run under Xvfb): what the pane shows is
// read back from the X server, where the video sink draws. The clips are half
// white (left) and half red (right), so a picture that fills the pane has
// white at its left edge and red at its right edge and bottom.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "preview/filter_graph.h"
#include "preview/video_window.h"
#include "support/accepted_formats.h"
#include "support/app_dir.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"
#include "widgets/panel.h"

namespace {

constexpr int kWaitMs = 20000;

std::string MakeHalvesClip(const std::string& path, const std::string& encoding) {
    int code = -1;
    const std::string out = RunToEnd(
        SystemFfmpegPath(),
        " -hide_banner -loglevel error -y -f lavfi"
        " -i color=c=red:size=320x240:rate=25:duration=4,"
        "drawbox=x=0:y=0:w=160:h=240:color=white:t=fill"
        " -f lavfi -i sine=duration=4 -shortest -q:v 2 " +
            encoding + " " + QuoteArgument(path),
        &code);
    return code == 0 ? std::string() : "ffmpeg failed: " + out;
}

enum class Tone { Black, White, Red, Other };

Tone ToneOf(QRgb c) {
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (r < 40 && g < 40 && b < 40)
        return Tone::Black;
    if (r > 200 && g > 200 && b > 200)
        return Tone::White;
    if (r > 170 && g < 80 && b < 80)
        return Tone::Red;
    return Tone::Other;
}

const char* Name(Tone t) {
    switch (t) {
        case Tone::Black: return "black";
        case Tone::White: return "white";
        case Tone::Red: return "red";
        default: return "other";
    }
}

class PreviewOnScreen : public ::testing::Test {
public:
    TempDir tmp;
    RecordingDesktop desktop;
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::unique_ptr<Program> program;

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
        program = std::make_unique<Program>(app);
        main().resize(900, 640);
        main().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main()));
    }
    TMainForm& main() { return *program->main; }
    TFilterGraph& graph() { return *main().FilterGraph; }
    TVideoWindow& pane() { return *main().VideoWindow1; }

    // What the X server holds in the pane now.
    QImage Shot() {
        QCoreApplication::processEvents();
        QScreen* screen = main().windowHandle()->screen();
        return screen->grabWindow(pane().winId()).toImage();
    }
    // The tone at a fraction of the pane's width and height.
    static Tone At(const QImage& shot, double fx, double fy) {
        const int x = std::min(shot.width() - 1, int(shot.width() * fx));
        const int y = std::min(shot.height() - 1, int(shot.height() * fy));
        return ToneOf(shot.pixel(x, y));
    }
    // The picture fills the pane: white at the left, red at the right, down
    // to the bottom corners.
    static std::string Fills(const QImage& shot) {
        const struct {
            double fx, fy;
            Tone tone;
        } kPoints[] = {{0.05, 0.05, Tone::White}, {0.05, 0.95, Tone::White},
                       {0.25, 0.50, Tone::White}, {0.75, 0.50, Tone::Red},
                       {0.95, 0.05, Tone::Red},   {0.95, 0.95, Tone::Red}};
        std::string wrong;
        for (const auto& p : kPoints) {
            const Tone t = At(shot, p.fx, p.fy);
            if (t != p.tone)
                wrong += std::string(" (") + std::to_string(p.fx) + "," + std::to_string(p.fy) +
                         ") is " + Name(t) + " not " + Name(p.tone) + ";";
        }
        return wrong;
    }
    bool Black(const QImage& shot) {
        for (double fx : {0.05, 0.3, 0.5, 0.7, 0.95})
            for (double fy : {0.05, 0.5, 0.95})
                if (At(shot, fx, fy) != Tone::Black)
                    return false;
        return true;
    }
    void PlayFile(const std::string& file) {
        main().Tasks.Add(NewTask(file, {}, ""));
        main().ltvTask->SetCurrentRow(main().ltvTask->RowCount() - 1);
        main().sbtnPlay->click();
    }
    bool PositionPast(double seconds) {
        return QTest::qWaitFor(
            [&] {
                int64_t pos = -1;
                return graph().GetCurrentPosition(pos) && pos / 1e7 >= seconds;
            },
            kWaitMs);
    }
    bool ShowsFilling() {
        return QTest::qWaitFor([&] { return Fills(Shot()).empty(); }, kWaitMs);
    }
};

TEST_F(PreviewOnScreen, EveryAcceptedTypeShowsItsPictureInThePane) {
    for (const auto& type : kAcceptedFormatClips) {
        SCOPED_TRACE(type.extension);
        const std::string clip = tmp.file(std::string("halves") + type.extension);
        ASSERT_EQ(MakeHalvesClip(clip, type.encoding), "");
        PlayFile(clip);
        ASSERT_TRUE(PositionPast(0.5));
        EXPECT_TRUE(pane().DrawsIntoWindow());
        EXPECT_TRUE(ShowsFilling()) << Fills(Shot());
        main().sbtnStop->click();
    }
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(PreviewOnScreen, APausedPictureFollowsThePaneWhenItIsResized) {
    const std::string clip = tmp.file("halves.avi");
    ASSERT_EQ(MakeHalvesClip(clip, "-c:v mpeg4 -c:a mp2"), "");
    PlayFile(clip);
    ASSERT_TRUE(PositionPast(0.5));
    main().sbtnPause->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return graph().GraphState() == TGraphState::Paused; }, kWaitMs));
    ASSERT_TRUE(ShowsFilling()) << Fills(Shot());

    // Taller (the splitter above the preview) and wider (the side panel's
    // splitter), in steps as a drag makes them, while paused.
    const QSize before = pane().size();
    for (int i = 0; i < 6; ++i) {
        QList<int> sizes = main().Splitter1->sizes();
        main().Splitter1->setSizes({sizes[0] - 25, sizes[1] + 25});
        main().SetSidePanelWidth(main().panProfile->width() + 20);
        QTest::qWait(20);
    }
    ASSERT_GT(pane().height(), before.height() + 60);
    ASSERT_GT(pane().width(), before.width() + 60);
    EXPECT_TRUE(ShowsFilling()) << Fills(Shot());
    EXPECT_EQ(graph().GraphState(), TGraphState::Paused);

    // And smaller again.
    QList<int> sizes = main().Splitter1->sizes();
    main().Splitter1->setSizes({sizes[0] + 120, sizes[1] - 120});
    main().SetSidePanelWidth(main().panProfile->width() - 100);
    EXPECT_TRUE(ShowsFilling()) << Fills(Shot());
    EXPECT_EQ(graph().GraphState(), TGraphState::Paused);
}

TEST_F(PreviewOnScreen, AStoppedPaneIsBlackAndStaysBlackWhenUncovered) {
    const std::string clip = tmp.file("halves.avi");
    ASSERT_EQ(MakeHalvesClip(clip, "-c:v mpeg4 -c:a mp2"), "");
    PlayFile(clip);
    ASSERT_TRUE(PositionPast(0.5));
    ASSERT_TRUE(ShowsFilling()) << Fills(Shot());
    main().sbtnStop->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Black(Shot()); }, kWaitMs));

    // A window over the pane, then gone: the pane is painted again.
    QWidget cover;
    cover.setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    cover.setAutoFillBackground(true);
    QPalette pal = cover.palette();
    pal.setColor(QPalette::Window, Qt::white);
    cover.setPalette(pal);
    cover.setGeometry(QRect(pane().mapToGlobal(QPoint(0, 0)), pane().size()));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    QTest::qWait(200);
    cover.hide();
    QTest::qWait(200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Black(Shot()); }, kWaitMs));

    // Taller while stopped: no smears, still black.
    QList<int> sizes = main().Splitter1->sizes();
    main().Splitter1->setSizes({sizes[0] - 100, sizes[1] + 100});
    QTest::qWait(200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Black(Shot()); }, kWaitMs));
}

// Without GStreamer's X video output the pane says what is missing instead
// of staying black and silent.
TEST_F(PreviewOnScreen, WithoutTheXVideoOutputThePaneSaysWhatIsMissing) {
    const std::string clip = tmp.file("halves.avi");
    ASSERT_EQ(MakeHalvesClip(clip, "-c:v mpeg4 -c:a mp2"), "");
    GstRegistry* registry = gst_registry_get();
    std::vector<GstPluginFeature*> hidden;
    for (const char* name : {"xvimagesink", "ximagesink"})
        if (GstPluginFeature* f = gst_registry_lookup_feature(registry, name)) {
            gst_registry_remove_feature(registry, f);
            hidden.push_back(f);
        }
    PlayFile(clip);
    const bool played = PositionPast(0.5);
    const QString notice = pane().Notice();
    main().sbtnStop->click();
    for (GstPluginFeature* f : hidden)
        gst_registry_add_feature(registry, f);  // takes the reference back
    ASSERT_TRUE(played);
    EXPECT_FALSE(pane().DrawsIntoWindow());
    EXPECT_TRUE(notice.contains(QLatin1String("gstreamer1.0-x"))) << notice.toStdString();
    EXPECT_TRUE(desktop.boxes.empty());

    // The other tests find the output again.
    GstElement* sink = gst_element_factory_make("ximagesink", nullptr);
    EXPECT_NE(sink, nullptr);
    if (sink)
        gst_object_unref(gst_object_ref_sink(sink));
}

}  // namespace
