// The preview on every accepted input type, and what it says when the media
// service lacks a part for a file: clips of one second made by ffmpeg, played
// by the media graph with the preview's own video area.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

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

namespace {

constexpr int kWaitMs = 20000;

std::string MakeClip(const std::string& path, const std::string& encoding) {
    int code = -1;
    const std::string out = RunToEnd(
        SystemFfmpegPath(),
        " -hide_banner -loglevel error -y -f lavfi -i testsrc=duration=1:size=160x120:rate=25"
        " -f lavfi -i sine=duration=1 -shortest " +
            encoding + " " + QuoteArgument(path),
        &code);
    return code == 0 ? std::string() : "ffmpeg failed: " + out;
}

bool SinkHasPicture(GstElement* sink) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    const bool linked = pad && gst_pad_is_linked(pad);
    if (pad)
        gst_object_unref(pad);
    GstSample* sample = nullptr;
    g_object_get(sink, "last-sample", &sample, nullptr);
    const bool frame = sample != nullptr;
    if (sample)
        gst_sample_unref(sample);
    return linked && frame;
}

double Seconds(TFilterGraph& g) {
    int64_t pos = -1;
    return g.GetCurrentPosition(pos) ? pos / 1e7 : -1.0;
}

// Takes a part out of the media service's choice for as long as it lives (a
// graph made meanwhile does without it), as if it were not installed.
class WithoutPart {
public:
    explicit WithoutPart(const char* factory)
        : feature_(gst_registry_lookup_feature(gst_registry_get(), factory)) {
        if (feature_) {
            rank_ = gst_plugin_feature_get_rank(feature_);
            gst_plugin_feature_set_rank(feature_, GST_RANK_NONE);
        }
    }
    ~WithoutPart() {
        if (feature_) {
            gst_plugin_feature_set_rank(feature_, rank_);
            gst_object_unref(feature_);
        }
    }
    bool Found() const { return feature_ != nullptr; }

private:
    GstPluginFeature* feature_;
    guint rank_ = 0;
};

void EnsureService() {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

TEST(PreviewFormats, EveryAcceptedExtensionPlaysWithAPicture) {
    TempDir tmp;
    TFilterGraph g;
    TVideoWindow video;
    video.SetFilterGraph(&g);
    g.SetActive(true);
    for (const FormatClip& f : kAcceptedFormatClips) {
        SCOPED_TRACE(f.extension);
        const std::string clip = tmp.file(std::string("clip") + f.extension);
        ASSERT_EQ(MakeClip(clip, f.encoding), "");
        g.ClearGraph();
        try {
            ASSERT_EQ(g.RenderFile(clip), 0);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        EXPECT_TRUE(g.MissingParts().empty());
        // The first frame was decoded and reached the video area's sink.
        EXPECT_TRUE(SinkHasPicture(video.Sink()));
        ASSERT_TRUE(g.Play());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Seconds(g) >= 0.2; }, kWaitMs));
        EXPECT_TRUE(video.Notice().isEmpty());
    }
    video.SetFilterGraph(nullptr);
}

TEST(PreviewFormats, AMissingDemuxerIsNamedInTheMessage) {
    EnsureService();
    TempDir tmp;
    const std::string clip = tmp.file("clip.mpg");
    ASSERT_EQ(MakeClip(clip, "-c:v mpeg1video -c:a mp2 -f mpeg"), "");
    WithoutPart noDemuxer("mpegpsdemux");
    ASSERT_TRUE(noDemuxer.Found());
    TFilterGraph g;
    g.SetActive(true);
    try {
        g.RenderFile(clip);
        FAIL() << "the file played without its demuxer";
    } catch (const EDirectShowException& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("System Stream demuxer"), std::string::npos) << what;
        EXPECT_NE(what.find(" ($8"), std::string::npos) << what;
    }
    ASSERT_FALSE(g.MissingParts().empty());
}

TEST(PreviewFormats, APictureThatCannotBeDecodedIsSaidAndTheSoundStillPlays) {
    EnsureService();
    TempDir tmp;
    const std::string clip = tmp.file("clip.avi");
    ASSERT_EQ(MakeClip(clip, "-c:v mpeg4 -c:a mp2"), "");
    WithoutPart noDecoder("avdec_mpeg4");
    ASSERT_TRUE(noDecoder.Found());
    TFilterGraph g;
    TVideoWindow video;
    video.SetFilterGraph(&g);
    g.SetActive(true);
    ASSERT_EQ(g.RenderFile(clip), 0);
    EXPECT_FALSE(g.MissingPictureDecoder().empty());
    ASSERT_TRUE(g.Play());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Seconds(g) >= 0.2; }, kWaitMs));
    // The black pane says why it stays black, and names what is missing.
    EXPECT_FALSE(video.PictureShown());
    EXPECT_TRUE(video.Notice().contains(QString::fromStdString(g.MissingPictureDecoder())))
        << video.Notice().toStdString();
    EXPECT_EQ(video.toolTip(), video.Notice());

    // The next file that has its decoders says nothing.
    const std::string other = tmp.file("other.mpg");
    ASSERT_EQ(MakeClip(other, "-c:v mpeg1video -c:a mp2 -f mpeg"), "");
    g.ClearGraph();
    ASSERT_EQ(g.RenderFile(other), 0);
    EXPECT_TRUE(video.Notice().isEmpty());
    video.SetFilterGraph(nullptr);
}

// A machine without a sound device is told so once, beside the time, never
// with a box.
TEST(PreviewFormats, AMissingSoundDeviceIsToldBesideTheTime) {
    TempDir tmp;
    RecordingDesktop desktop;
    const std::string clip = tmp.file("clip.avi");
    ASSERT_EQ(MakeClip(clip, "-c:v mpeg4 -c:a mp2"), "");
    Program program(MakeAppDir(tmp, StandinTranscoderPath()));
    TMainForm& f = *program.main;
    f.show();
    f.Tasks.Add(NewTask(clip, {}, ""));
    EXPECT_TRUE(f.labPreviewTime->toolTip().isEmpty());
    f.sbtnPlay->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Seconds(*f.FilterGraph) >= 0.2; }, kWaitMs));
    EXPECT_EQ(f.labPreviewTime->toolTip().isEmpty(), f.FilterGraph->HasSoundDevice());
    f.sbtnPlay->click();  // again: still the one note, no box
    EXPECT_EQ(f.labPreviewTime->toolTip().isEmpty(), f.FilterGraph->HasSoundDevice());
    EXPECT_TRUE(desktop.boxes.empty());
}

}  // namespace
