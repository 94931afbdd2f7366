// The preview's video area: a widget bound to a media graph that supplies the
// graph's video sink. On a desktop with an X display the sink is an X video
// sink drawing into this widget's own window (GstVideoOverlay with the
// widget's window id); with no display to draw on (offscreen, or another
// windowing system) the sink takes the picture and shows nothing, so playing
// never opens a window of its own. The area is black while nothing is shown.
#pragma once

#include <QWidget>
#include <string>

#include "preview/filter_graph.h"

class TVideoWindow : public QWidget, public IGraphListener, public IGraphFilter {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget* parent = nullptr);
    ~TVideoWindow() override;

    // Binds the area to `graph` (null unbinds): it becomes a listener and an
    // owned filter of the graph.
    void SetFilterGraph(TFilterGraph* graph);
    TFilterGraph* FilterGraph() const { return graph_; }

    // The sink while the graph holds it, and whether it draws into this widget.
    GstElement* Sink() const { return sink_; }
    bool DrawsIntoWindow() const { return overlay_; }
    // Whether the last play placed the picture here (the file has video).
    bool PictureShown() const { return shown_; }
    // What the black pane says instead of a picture: that the file's picture
    // cannot be decoded, and what is missing for it, or that no video output
    // can draw here; empty otherwise.
    QString Notice() const { return notice_; }

    // IGraphListener
    void HandleServiceEvent(int code, intptr_t param1, intptr_t param2) override;
    void HandleControlEvent(TControlEvent event, int param) override;
    void GraphGone() override;
    // IGraphFilter
    std::string FilterName() const override;
    GstElement* FilterElement() const override { return sink_; }
    void FilterStageChanged(TFilterStage stage) override;

    QPaintEngine* paintEngine() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void GiveWindowHandle();
    void PlaceWindow();
    void SetPictureShown(bool shown);
    void SetNotice(const QString& notice);
    // A paused picture is drawn again at the area's new size: the frame is
    // decoded once more (a seek to where it stands) so that it is scaled anew.
    void RedrawPausedFrame();

    TFilterGraph* graph_ = nullptr;
    GstElement* sink_ = nullptr;         // what the graph takes as its video sink
    GstElement* overlaySink_ = nullptr;  // the same when it draws into our window
    bool overlay_ = false;               // the sink draws into a window we give it
    bool handleGiven_ = false;
    bool shown_ = false;
    bool redrawPending_ = false;
    QString notice_;
    QString noPictureReason_;  // why no sink can draw here, when none can
};
