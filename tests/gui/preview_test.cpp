// The preview pane of the main window, offscreen and without a sound device:
// Play, Pause / Resume, Stop, the seek bar and the time label on clips made by
// ffmpeg, and a file the media service cannot play.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "preview/ds_track_bar.h"
#include "preview/filter_graph.h"
#include "preview/preview_math.h"
#include "preview/video_window.h"
#include "support/app_dir.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "support_ui/program.h"
#include "support_ui/recording_desktop.h"
#include "widgets/adv_list_view.h"

namespace {

constexpr int kWaitMs = 20000;  // generous: the machine may be busy

// The clips are made once for all the tests here.
struct Clips {
    // Built once through TheClips, so every test shares these files; failure keeps ffmpeg's output
    // for the first clip that could not be made, and SetUp fails each test on it.
    TempDir dir;
    std::string video = dir.file("three seconds.avi");  // 3 s, picture and sound
    std::string other = dir.file("other.avi");          // 3 s, picture only
    std::string tone = dir.file("tone.avi");            // 3 s, sound only
    std::string text = dir.file("not a video.avi");     // text under a video name
    std::string failure;

    // Each later clip is attempted only while failure is still empty, so the first error is the
    // one kept; the text file is written in every case.
    Clips() {
        failure = MakeTestClip(video, 3, true, "160x120");
        if (failure.empty())
            failure = MakeTestClip(other, 3, false, "160x120");
        if (failure.empty()) {
            int code = -1;
            // Made directly with ffmpeg from a sine source encoded as mp2 into an .avi name,
            // giving sound without a picture.
            const std::string out =
                RunToEnd(SystemFfmpegPath(),
                         " -hide_banner -loglevel error -y -f lavfi -i sine=duration=3 -c:a mp2 " +
                             QuoteArgument(tone),
                         &code);
            if (code != 0)
                failure = "ffmpeg failed: " + out;
        }
        WriteTextFile(text, "This is a letter, not a film.\n");
    }
};

// Function-local static: the clips are made on first use and live until the program ends, shared
// by the Preview fixture and the FilterGraph tests.
Clips& TheClips() {
    static Clips clips;
    return clips;
}

class Preview : public ::testing::Test {
public:
    TempDir tmp;
    RecordingDesktop desktop;
    std::string app = MakeAppDir(tmp, StandinTranscoderPath());
    std::unique_ptr<Program> program;
    // This initialiser calls TheClips, so the clips may be made while the first fixture is being
    // constructed.
    Clips& clips = TheClips();

    void SetUp() override {
        // Stops the test before any Program is built when the clips could not be made.
        ASSERT_EQ(clips.failure, "");
        program = std::make_unique<Program>(app);
        main().show();
    }

    TMainForm& main() { return *program->main; }
    TFilterGraph& graph() { return *program->main->FilterGraph; }
    void AddRows(std::initializer_list<std::string> files) {
        for (const auto& f : files)
            main().Tasks.Add(NewTask(f, {}, ""));
    }
    // Positions are in 100 ns units (the 3 s clip reports a duration near 30,000,000), so dividing
    // by 1e7 gives seconds; -1 means the graph gave no position.
    double Seconds() {
        int64_t pos = -1;
        return graph().GetCurrentPosition(pos) ? pos / 1e7 : -1.0;
    }
    // The caller owns the string the current-uri property returns and frees it with g_free; a null
    // uri gives an empty string.
    std::string PlayingUri() {
        gchar* uri = nullptr;
        g_object_get(graph().Pipeline(), "current-uri", &uri, nullptr);
        std::string s = uri ? uri : "";
        g_free(uri);
        return s;
    }
    // Playing for real: the position moves past `seconds`.
    bool ReachesSecond(double seconds) {
        return QTest::qWaitFor([&] { return Seconds() >= seconds; }, kWaitMs);
    }
};

// ---- Play -------------------------------------------------------------------------------

TEST_F(Preview, PlayWithAnEmptyListDoesNothing) {
    // With no rows, Play must not even activate the graph, which stays Uninitialised.
    main().sbtnPlay->click();
    EXPECT_FALSE(graph().Active());
    EXPECT_EQ(graph().GraphState(), TGraphState::Uninitialised);
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(Preview, PlayWithNoRowSelectedSelectsTheFirstAndPlaysIt) {
    AddRows({clips.video, clips.other});
    ASSERT_EQ(main().ltvTask->SelectedCount(), 0);
    main().sbtnPlay->click();
    // Play selects row 0 and makes it current before playing it.
    EXPECT_EQ(main().ltvTask->FirstSelected(), 0);
    EXPECT_EQ(main().ltvTask->currentIndex().row(), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return graph().GraphState() == TGraphState::Playing; }, kWaitMs));
    EXPECT_TRUE(ReachesSecond(0.5));
    // The URI is percent-encoded, so the space in the file name appears as %20.
    EXPECT_NE(PlayingUri().find("three%20seconds.avi"), std::string::npos) << PlayingUri();
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(Preview, PlayTakesTheFirstSelectedRow) {
    AddRows({clips.video, clips.other});
    main().ltvTask->SetCurrentRow(1);
    main().sbtnPlay->click();
    EXPECT_NE(PlayingUri().find("other.avi"), std::string::npos) << PlayingUri();
    EXPECT_EQ(main().ltvTask->FirstSelected(), 1);
}

TEST_F(Preview, DoubleClickPlaysTheSelectedRowAndWithoutOneDoesNothing) {
    AddRows({clips.video});
    // No row is selected yet, so the double click has nothing to play.
    main().ltvTaskDblClick();
    EXPECT_FALSE(graph().Active());
    main().ltvTask->SetCurrentRow(0);
    main().mnuOpen->trigger();  // the popup's "Open" is the double click
    EXPECT_TRUE(graph().Active());
    EXPECT_TRUE(ReachesSecond(0.3));
}

TEST_F(Preview, PlayWhilePlayingOrPausedStartsTheFileAgain) {
    AddRows({clips.video});
    main().sbtnPlay->click();
    ASSERT_TRUE(ReachesSecond(1.0));
    main().sbtnPlay->click();
    // Under 0.9 s just after the second click, though the first play passed 1 s: the file
    // restarted rather than going on.
    EXPECT_LT(Seconds(), 0.9);
    ASSERT_TRUE(ReachesSecond(1.0));
    main().sbtnPause->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return graph().GraphState() == TGraphState::Paused; }, kWaitMs));
    main().sbtnPlay->click();
    EXPECT_LT(Seconds(), 0.9);
    // Play from Paused goes straight to Playing, with no wait needed.
    EXPECT_EQ(graph().GraphState(), TGraphState::Playing);
}

// ---- Pause / Resume and Stop ----------------------------------------------------------------

TEST_F(Preview, PauseAndResumeToggle) {
    AddRows({clips.video});
    main().sbtnPlay->click();
    ASSERT_TRUE(ReachesSecond(0.5));
    main().sbtnPause->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return graph().GraphState() == TGraphState::Paused; }, kWaitMs));
    // Pausing also stops the seek bar's timer.
    EXPECT_FALSE(main().TrackBar->TimerRunning());
    const double at = Seconds();
    QTest::qWait(400);
    EXPECT_NEAR(Seconds(), at, 0.05);  // stands still
    main().sbtnPause->click();
    EXPECT_EQ(graph().GraphState(), TGraphState::Playing);
    EXPECT_TRUE(main().TrackBar->TimerRunning());
    EXPECT_TRUE(ReachesSecond(at + 0.3));  // goes on from where it stood
    QTest::qWait(300);
    EXPECT_GE(Seconds(), at + 0.3);  // and not again from the beginning
}

TEST_F(Preview, PauseBeforeAnyPlayAndAfterStopDoesNothing) {
    AddRows({clips.video});
    main().sbtnPause->click();
    EXPECT_FALSE(graph().Active());
    main().sbtnStop->click();  // Stop on a graph never activated
    EXPECT_FALSE(graph().Active());

    main().sbtnPlay->click();
    ASSERT_TRUE(ReachesSecond(0.3));
    main().sbtnStop->click();
    // Stop takes effect at once: the state is Stopped right after the click.
    EXPECT_EQ(graph().GraphState(), TGraphState::Stopped);
    main().sbtnPause->click();
    // Pause after Stop leaves the graph stopped, and it is still stopped 200 ms later, so no
    // delayed change follows.
    EXPECT_EQ(graph().GraphState(), TGraphState::Stopped);
    QTest::qWait(200);
    EXPECT_EQ(graph().GraphState(), TGraphState::Stopped);
    EXPECT_TRUE(desktop.boxes.empty());
}

TEST_F(Preview, StopThenPlayStartsFromTheBeginning) {
    AddRows({clips.video});
    main().sbtnPlay->click();
    ASSERT_TRUE(ReachesSecond(1.2));
    main().sbtnStop->click();
    EXPECT_EQ(graph().GraphState(), TGraphState::Stopped);
    EXPECT_FALSE(main().TrackBar->TimerRunning());
    main().sbtnPlay->click();
    // Below 1 s right after Play, though Stop came after 1.2 s: Stop rewinds to the start.
    EXPECT_LT(Seconds(), 1.0);
    EXPECT_TRUE(ReachesSecond(0.3));
}

// ---- a file that cannot be played ---------------------------------------------------------

TEST_F(Preview, AFileThatCannotBePlayedIsReportedAndLaterClicksWork) {
    AddRows({clips.text, clips.video});
    main().sbtnPlay->click();  // row 0: the text file
    ASSERT_EQ(desktop.boxes.size(), 1u);
    const QString text = desktop.boxes[0].text;
    // The message ends with the service error code as eight upper-case hex digits starting with 8,
    // in the form " ($8XXXXXXX).", as ServiceErrorMessage builds it.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^.+ \\(\\$8[0-9A-F]{7}\\)\\.$")).match(text).hasMatch())
        << text.toStdString();
    EXPECT_EQ(desktop.boxes[0].icon, MsgIcon::Error);
    // A failed render leaves the graph active and Stopped, not Uninitialised.
    EXPECT_TRUE(graph().Active());
    EXPECT_EQ(graph().GraphState(), TGraphState::Stopped);
    QTest::qWait(300);  // no second report of the same failure
    EXPECT_EQ(desktop.boxes.size(), 1u);

    main().sbtnPause->click();
    main().sbtnStop->click();
    // Pause and Stop on the failed file raise no further box.
    EXPECT_EQ(desktop.boxes.size(), 1u);

    main().ltvTask->SetCurrentRow(1);
    main().sbtnPlay->click();
    EXPECT_TRUE(ReachesSecond(0.3));
    main().sbtnPause->click();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return graph().GraphState() == TGraphState::Paused; }, kWaitMs));
    main().sbtnStop->click();
    EXPECT_EQ(graph().GraphState(), TGraphState::Stopped);

    main().ltvTask->SetCurrentRow(0);
    main().sbtnPlay->click();  // reported again, once per attempt
    EXPECT_EQ(desktop.boxes.size(), 2u);
}

// ---- the time label and the seek bar -----------------------------------------------------

TEST_F(Preview, TimeLabelWaitsForTheFirstTickThenShowsWholeSeconds) {
    AddRows({clips.video});
    // The label starts at zero, and neither the row nor the click updates it; only the timer's
    // ticks do.
    EXPECT_EQ(main().labPreviewTime->text(), "00:00:00");
    main().sbtnPlay->click();
    EXPECT_EQ(main().labPreviewTime->text(), "00:00:00");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return main().labPreviewTime->text() != QLatin1String("00:00:00"); }, kWaitMs));
    // Whole seconds only; the 3 s clip can show at most 00:00:03.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^00:00:0[1-3]$"))
                    .match(main().labPreviewTime->text())
                    .hasMatch())
        << main().labPreviewTime->text().toStdString();

    // A new play keeps the old text until its first tick.
    const QString before = main().labPreviewTime->text();
    main().sbtnPlay->click();
    EXPECT_EQ(main().labPreviewTime->text(), before);
}

TEST_F(Preview, SeekBarRangeOfAThreeSecondClipIsZeroToThree) {
    AddRows({clips.video});
    main().sbtnPlay->click();
    // The range is set by a tick once the duration is known; a 3 s clip gives one step per second,
    // 0 to 3, as BarPlaceOf computes below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().TrackBar->maximum() > 0; }, kWaitMs));
    EXPECT_EQ(main().TrackBar->minimum(), 0);
    EXPECT_EQ(main().TrackBar->maximum(), 3);
    EXPECT_GE(main().TrackBar->value(), 0);
    EXPECT_LE(main().TrackBar->value(), 3);
}

TEST_F(Preview, ReleasingTheSeekBarSeeksToItsPlace) {
    AddRows({clips.video});
    main().sbtnPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().TrackBar->maximum() == 3; }, kWaitMs));
    main().sbtnPause->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return graph().GraphState() == TGraphState::Paused; }, kWaitMs));
    TDSTrackBar& bar = *main().TrackBar;
    // Pressing starts tracking; the value is then set directly so the target does not depend on
    // where the press landed.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(2, bar.height() / 2));
    EXPECT_TRUE(bar.Tracking());
    bar.setValue(2);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(2, bar.height() / 2));
    EXPECT_FALSE(bar.Tracking());
    int64_t stop = 0;
    ASSERT_TRUE(graph().GetStopPosition(stop));
    // Target = stop position x value / maximum in integer 100 ns units, e.g. a stop near
    // 30,000,000 with value 2 of 3 gives about 2 s.
    const double expected = (stop * bar.value() / 3) / 1e7;
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(Seconds() - expected) < 0.1; }, kWaitMs))
        << Seconds() << " instead of " << expected;
}

TEST_F(Preview, HoldingTheSeekBarStopsItsUpdates) {
    AddRows({clips.video});
    main().sbtnPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return main().TrackBar->maximum() == 3; }, kWaitMs));
    TDSTrackBar& bar = *main().TrackBar;
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(2, bar.height() / 2));
    // While the bar is held, a tick must leave this 0 to 50 range alone; after release the next
    // tick sets the clip's maximum of 3 again.
    bar.setRange(0, 50);
    bar.setValue(0);
    bar.Tick();
    EXPECT_EQ(bar.maximum(), 50);  // untouched while held
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(2, bar.height() / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.maximum() == 3; }, kWaitMs));  // the ticks again
}

// ---- sound only, and the batch start ------------------------------------------------------

TEST_F(Preview, AFileWithSoundOnlyPlays) {
    AddRows({clips.tone});
    main().sbtnPlay->click();
    EXPECT_TRUE(desktop.boxes.empty());
    EXPECT_TRUE(ReachesSecond(0.5));
    EXPECT_EQ(graph().GraphState(), TGraphState::Playing);
    // A sound-only file plays without a box and shows no picture.
    EXPECT_FALSE(main().VideoWindow1->PictureShown());
}

TEST_F(Preview, TheBatchStartStopsThePreviewAndLeavesItsButtonsOn) {
    AddRows({clips.video});
    main().sbtnPlay->click();
    ASSERT_TRUE(ReachesSecond(0.3));
    // SetBusyControls stops the preview and the bar's timer, yet the preview buttons and the bar
    // are expected to stay enabled.
    main().SetBusyControls();
    EXPECT_EQ(graph().GraphState(), TGraphState::Stopped);
    EXPECT_FALSE(main().TrackBar->TimerRunning());
    for (QWidget* w : std::initializer_list<QWidget*>{main().sbtnPlay, main().sbtnPause,
                                                      main().sbtnStop, main().TrackBar})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Returns the window to its idle controls before teardown.
    main().SetIdleControls();
}

// ---- the graph on its own -------------------------------------------------------------------

struct RecordingListener : IGraphListener {
    // Control events are kept in arrival order, service events by code only; gone records a
    // GraphGone call.
    std::vector<TControlEvent> events;
    std::vector<int> serviceCodes;
    bool gone = false;
    void HandleServiceEvent(int code, intptr_t, intptr_t) override { serviceCodes.push_back(code); }
    void HandleControlEvent(TControlEvent e, int) override { events.push_back(e); }
    void GraphGone() override { gone = true; }
};

TEST(FilterGraph, AnInactiveGraphDoesNothingAndSendsNothing) {
    TFilterGraph g;
    RecordingListener l;
    g.AddListener(&l);
    EXPECT_FALSE(g.Play());
    EXPECT_FALSE(g.Pause());
    EXPECT_FALSE(g.Stop());
    // RenderFile on an inactive graph returns 1 without rendering; none of these calls may send a
    // control event.
    EXPECT_EQ(g.RenderFile(TheClips().video), 1);
    EXPECT_EQ(g.GraphState(), TGraphState::Uninitialised);
    g.ClearGraph();
    EXPECT_TRUE(l.events.empty());
    int64_t t = 0;
    EXPECT_FALSE(g.GetDuration(t));
    g.RemoveListener(&l);
}

TEST(FilterGraph, RenderPlayAndTheEventsListenersSee) {
    ASSERT_EQ(TheClips().failure, "");
    TFilterGraph g;
    RecordingListener l;
    g.AddListener(&l);
    g.SetActive(true);
    // Activating moves the graph from Uninitialised to Stopped; a successful render leaves it
    // Paused.
    EXPECT_EQ(g.GraphState(), TGraphState::Stopped);
    EXPECT_EQ(g.RenderFile(TheClips().video), 0);
    EXPECT_EQ(g.GraphState(), TGraphState::Paused);
    int64_t duration = 0;
    ASSERT_TRUE(g.GetDuration(duration));
    // About 30,000,000 in 100 ns units for the 3 s clip.
    EXPECT_NEAR(duration / 1e7, 3.0, 0.1);
    double volume = 0;
    g_object_get(g.Pipeline(), "volume", &volume, nullptr);
    EXPECT_DOUBLE_EQ(volume, 1.0);  // full volume, no attenuation
    EXPECT_TRUE(g.Play());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Waits, while events are processed, until a service event with code kClockChanged has
            // arrived after Play.
            return std::find(l.serviceCodes.begin(), l.serviceCodes.end(),
                             service_events::kClockChanged) != l.serviceCodes.end();
        },
        kWaitMs));
    using E = TControlEvent;
    // Exactly four control events in this order: activation, render start, render end, then Play.
    EXPECT_EQ(l.events,
              (std::vector<E>{E::Activation, E::FileRendering, E::FileRendered, E::Play}));
    g.ClearGraph();
    EXPECT_EQ(g.GraphState(), TGraphState::Stopped);
    g.SetActive(false);
    // Deactivating sends Activation again as the last event.
    EXPECT_EQ(l.events.back(), E::Activation);
    g.RemoveListener(&l);
}

TEST(FilterGraph, RenderOfAnUnplayableFileRaisesTheServiceError) {
    TFilterGraph g;
    RecordingListener l;
    g.AddListener(&l);
    g.SetActive(true);
    try {
        g.RenderFile(TheClips().text);
        FAIL() << "no error";
    } catch (const EDirectShowException& e) {
        const std::string what = e.what();
        char tail[32];
        // The suffix is built from ErrorCode cast to unsigned, so a negative code prints as eight
        // hex digits; the message must end with exactly it.
        std::snprintf(tail, sizeof tail, " ($%X).", static_cast<uint32_t>(e.ErrorCode));
        ASSERT_GT(what.size(), std::string(tail).size());
        EXPECT_EQ(what.substr(what.size() - std::strlen(tail)), tail);
        // Service error codes are negative as signed ints, so their hex form has the top bit set.
        EXPECT_LT(e.ErrorCode, 0);
    }
    // No file rendered: the volume is not applied, no event tells of it.
    EXPECT_EQ(l.events.back(), TControlEvent::FileRendering);
    EXPECT_TRUE(g.Active());
    EXPECT_EQ(g.GraphState(), TGraphState::Stopped);
    g.RemoveListener(&l);
}

// True only when the sink has a static "sink" pad that is linked; the pad reference that
// gst_element_get_static_pad returns is released.
bool SinkLinked(GstElement* sink) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    const bool linked = pad && gst_pad_is_linked(pad);
    if (pad)
        gst_object_unref(pad);
    return linked;
}

TEST(FilterGraph, ClearingLeavesOnlyTheOwnedSinkUnlinked) {
    ASSERT_EQ(TheClips().failure, "");
    TFilterGraph g;
    TVideoWindow video;
    video.SetFilterGraph(&g);
    g.SetActive(true);
    ASSERT_EQ(g.RenderFile(TheClips().video), 0);
    EXPECT_TRUE(SinkLinked(video.Sink()));
    // ClearGraph unlinks the video area's sink but keeps it as the graph's video sink, so the next
    // render can reuse it.
    g.ClearGraph();
    EXPECT_EQ(g.VideoSink(), video.Sink());
    EXPECT_FALSE(SinkLinked(video.Sink()));
    EXPECT_EQ(g.GraphState(), TGraphState::Stopped);
    video.SetFilterGraph(nullptr);
}

TEST(FilterGraph, ControlsDropTheGraphThatGoesFirst) {
    auto g = std::make_unique<TFilterGraph>();
    TDSTrackBar bar;
    TVideoWindow video;
    bar.SetFilterGraph(g.get());
    video.SetFilterGraph(g.get());
    g->SetActive(true);
    EXPECT_NE(video.Sink(), nullptr);
    EXPECT_EQ(g->VideoSink(), video.Sink());
    // Destroying the graph first must clear the pointer in both controls and drop the video area's
    // sink, so neither reaches into the freed graph afterwards.
    g.reset();
    EXPECT_EQ(bar.FilterGraph(), nullptr);
    EXPECT_EQ(video.FilterGraph(), nullptr);
    EXPECT_EQ(video.Sink(), nullptr);
}

TEST(FilterGraph, OnlyAnXDisplayGetsThePictureDrawnIntoTheArea) {
    TFilterGraph g;
    TVideoWindow video;
    video.SetFilterGraph(&g);
    g.SetActive(true);
    ASSERT_NE(video.Sink(), nullptr);
    // Offscreen there is no window to draw into: the picture goes nowhere.
    EXPECT_EQ(video.DrawsIntoWindow(), QGuiApplication::platformName() == QLatin1String("xcb"));
    video.SetFilterGraph(nullptr);
    // Detaching the graph also releases the sink.
    EXPECT_EQ(video.Sink(), nullptr);
}

// ---- the arithmetic ----------------------------------------------------------------------

TEST(PreviewMath, SeekBarPlaces) {
    // Each case: position and duration in 100 ns units, tick interval in ms, then the expected bar
    // maximum and position. The first is 65.9 s of 90 s with 1000 ms ticks, giving maximum 90 and
    // position 65, truncated; 500 ms ticks double a 120 s clip's maximum to 240; a clip of 0.999 s
    // gives maximum 0.
    const struct {
        int64_t current, duration;
        uint32_t interval;
        uint32_t maximum, position;
    } cases[] = {
        {659'000'000, 900'000'000, 1000, 90, 65},  // 65.9 s of 90 s: whole seconds
        {0, 1'200'000'000, 1000, 120, 0},
        {0, 1'200'000'000, 500, 240, 0},     // half-second ticks
        {5'000'000, 9'990'000, 1000, 0, 0},  // shorter than one second
    };
    for (const auto& c : cases) {
        const BarPlace p = BarPlaceOf(c.current, c.duration, c.interval);
        EXPECT_EQ(p.maximum, c.maximum);
        EXPECT_EQ(p.position, c.position);
    }
    int64_t target = -1;
    // Bar value 45 of maximum 90 on a 90 s clip maps to 45 s, which is 450,000,000 in 100 ns
    // units.
    ASSERT_TRUE(SeekTarget(900'000'000, 45, 90, target));
    EXPECT_EQ(target, 450'000'000);
    EXPECT_FALSE(SeekTarget(9'990'000, 0, 0, target));  // a bar of maximum 0 does not seek
}

TEST(PreviewMath, LinearVolumeAndErrorTexts) {
    // Linear volume 10000 means no attenuation and 0 the full -10000; attenuation is in hundredths
    // of a decibel, and -10000 maps to exactly 0 amplitude rather than the 0.00001 that -100 dB
    // would give.
    EXPECT_EQ(LinearVolumeToAttenuation(10000), 0);
    EXPECT_EQ(LinearVolumeToAttenuation(0), -10000);
    EXPECT_DOUBLE_EQ(AttenuationToAmplitude(0), 1.0);
    EXPECT_DOUBLE_EQ(AttenuationToAmplitude(-10000), 0.0);
    EXPECT_NEAR(AttenuationToAmplitude(-2000), 0.1, 1e-12);  // -20 dB
    // ServiceErrorCode(3, 5) gives the code printed as 80030005: the top bit set, 3 in the upper
    // digits and 5 in the lower ones, appended in the " ($...)." form.
    EXPECT_EQ(ServiceErrorMessage("Could not open file.", ServiceErrorCode(3, 5)),
              "Could not open file. ($80030005).");
    // The exception builds its message in the same form from a code constant.
    EXPECT_EQ(EDirectShowException("x", graph_codes::kTimeout).what(),
              std::string("x ($80100003)."));
}

}  // namespace
