// Construction and layout of the main window's controls.
#include "app/main_form.h"

#include <algorithm>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QKeySequence>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/guarded.h"
#include "preview/ds_track_bar.h"
#include "preview/filter_graph.h"
#include "preview/video_window.h"
#include "tasks/task_model_ui.h"
#include "widgets/adv_list_view.h"
#include "widgets/editor_group.h"
#include "widgets/panel.h"
#include "widgets/toolbar_icons.h"
#include "widgets/value_label.h"
#include "widgets/value_list_editor.h"

namespace {

// Places a caption at (x, y) in the parent's own coordinates. adjustSize fits the width to the
// text, and the bottom bar later reads that width through geometry().right() to push the caption's
// control to the right.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* l = Named(new QLabel(text, parent), name, text);
    l->move(x, y);
    l->adjustSize();
    return l;
}

// A label showing a value; screen readers read it with `caption`.
TValueLabel* MakeValueLabel(QWidget* parent, const char* name, const QString& caption,
                            const QString& text, int x, int y) {
    // Placed like MakeLabel's captions, but the object name is set here and the screen-reader
    // caption is handed to the TValueLabel itself.
    auto* l = new TValueLabel(caption, text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

}  // namespace

void TMainForm::BuildControls() {
    setObjectName(QStringLiteral("MainForm"));
    resize(798, 539);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    BuildToolbar();
    outer->addWidget(Toolbar1);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Stretch 1 gives the body all the height the fixed 75-pixel toolbar leaves.
    outer->addLayout(body, 1);

    BuildMainArea();
    // The task area takes every width that the 10-pixel splitter bar and the 200-pixel side panel
    // leave.
    body->addWidget(panMain, 1);
    // The window's least size follows from its parts: every toolbar button
    // shows, the bottom bar's controls fit side by side, the list keeps a
    // few rows and the side panel its editors' headers and the preview.
    panMain->setMinimumWidth(kMainAreaMinWidth);
    // The size hint counts the toolbar's buttons only after they exist, so BuildToolbar must run
    // before this line.
    Toolbar1->setMinimumWidth(Toolbar1->sizeHint().width());

    // A 10-pixel bar between the task area and the side panel. It takes focus by Tab so the
    // keyboard can reach it, and its cursor shows that it resizes sideways.
    panSplitter = Named(new TPanel(this, QStringLiteral("<>")), "panSplitter",
                        QStringLiteral("Resize the side panel"));
    panSplitter->setFixedWidth(10);
    panSplitter->setCursor(Qt::SizeHorCursor);
    panSplitter->setFocusPolicy(Qt::TabFocus);
    panSplitter->setAccessibleDescription(
        QStringLiteral("Left widens the side panel, Right narrows it"));
    body->addWidget(panSplitter);

    BuildSidePanel();
    body->addWidget(panProfile);

    // Created as a child of the window but added to no layout, and hidden, so it takes no room.
    Memo1 = Named(new QPlainTextEdit(this), "Memo1", QStringLiteral("Transcoder output"));
    Memo1->setReadOnly(true);
    Memo1->hide();

    BuildPopupMenu();

    // One-second ticks, matching the whole seconds of ElapsedSeconds and RemainingSeconds. The
    // handler is wrapped by Guarded, and the timer is not started here.
    timerTime = new QTimer(this);
    timerTime->setObjectName(QStringLiteral("timerTime"));
    timerTime->setInterval(1000);
    connect(timerTime, &QTimer::timeout, this, Guarded(this, &TMainForm::timerTimeTimer));
}

void TMainForm::BuildToolbar() {
    Toolbar1 = Named(new QToolBar(this), "Toolbar1", QStringLiteral("Toolbar"));
    // 75 pixels holds the 54-pixel buttons inside the 5-pixel margins above and below.
    Toolbar1->setFixedHeight(75);
    Toolbar1->setContentsMargins(5, 5, 5, 5);
    Toolbar1->setIconSize(QSize(48, 48));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    // Makes one 56x54 auto-raise button with a 48x48 glyph and the hint as its tooltip, then
    // appends it to the toolbar. The order of the calls below is therefore the order of the
    // buttons.
    auto button = [this](const char* name, const QString& hint, ToolbarGlyph glyph, bool enabled) {
        auto* b = Named(new QToolButton(Toolbar1), name, hint);
        b->setToolTip(hint);
        b->setIcon(ToolbarIcon(glyph));
        b->setIconSize(QSize(48, 48));
        b->setFixedSize(56, 54);
        b->setAutoRaise(true);
        b->setEnabled(enabled);
        Toolbar1->addWidget(b);
        return b;
    };
    tbtnAddFile =
        button("tbtnAddFile", QStringLiteral("Add Video Files"), ToolbarGlyph::AddFile, true);
    tbtnAddDir = button("tbtnAddDir", QStringLiteral("Add Directory"), ToolbarGlyph::AddDir, true);
    Toolbar1->addSeparator();
    // The list and run buttons start disabled because the task list starts empty; adding,
    // settings, About and Help are always usable.
    tbtnUp = button("tbtnUp", QStringLiteral("Move Up"), ToolbarGlyph::Up, false);
    tbtnDown = button("tbtnDown", QStringLiteral("Move Down"), ToolbarGlyph::Down, false);
    tbtnRemove = button("tbtnRemove", QStringLiteral("Remove"), ToolbarGlyph::Remove, false);
    tbtnClear = button("tbtnClear", QStringLiteral("Clear"), ToolbarGlyph::Clear, false);
    Toolbar1->addSeparator();
    tbtnStart = button("tbtnStart", QStringLiteral("Start"), ToolbarGlyph::Start, false);
    tbtnStop = button("tbtnStop", QStringLiteral("Stop"), ToolbarGlyph::Stop, false);
    // BuildStopMenu uses tbtnStop, so it must come after the button is made.
    BuildStopMenu();
    Toolbar1->addSeparator();
    tbtnSetting = button("tbtnSetting", QStringLiteral("Settings"), ToolbarGlyph::Settings, true);
    Toolbar1->addSeparator();
    tbtnAbout = button("tbtnAbout", QStringLiteral("About"), ToolbarGlyph::About, true);
    tbtnHelp = button("tbtnHelp", QStringLiteral("Help"), ToolbarGlyph::Help, true);
}

void TMainForm::BuildMainArea() {
    panMain = Named(new TPanel(this), "panMain", QStringLiteral("Task area"));
    // Events of panMain pass through this window's eventFilter before the panel sees them.
    panMain->installEventFilter(this);
    auto* v = new QVBoxLayout(panMain);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* h = new QHBoxLayout();
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    panLeft = Named(new TPanel(panMain), "panLeft", QStringLiteral("Left margin"));
    panLeft->setFixedWidth(10);
    h->addWidget(panLeft);
    taskModel_ = new TTaskModel(Tasks, this);
    ltvTask = Named(new TAdvListView(taskModel_, panMain), "ltvTask", QStringLiteral("Task List"));
    h->addWidget(ltvTask, 1);
    ltvTask->setMinimumHeight(100);  // the header and a few rows
    v->addLayout(h, 1);
    // The forecast's total for the list, just above the progress face.
    labEstimate = MakeValueLabel(panMain, "labEstimate", QStringLiteral("Estimate"), QString(), 0, 0);
    labEstimate->setContentsMargins(10, 2, 0, 2);
    labEstimate->setToolTip(QStringLiteral(
        "The size of the batch's outputs and the time its conversion takes, one task after "
        "another, from a few short samples of each input encoded as the run would"));
    labEstimate->hide();
    // From top to bottom: the list, the estimate, the adding bar and the bottom bar. Hidden
    // widgets take no room in the layout, so the bar sits right under the list until the estimate
    // shows.
    v->addWidget(labEstimate);
    BuildAddingBar();
    v->addWidget(panAdding);
    BuildBottomBar();
    v->addWidget(panBottom);
}

void TMainForm::BuildBottomBar() {
    panBottom = Named(new TPanel(panMain), "panBottom", QStringLiteral("Bottom bar"));
    panBottom->setFixedHeight(77);

    // Settings face: profile, output path.
    panBottomCenter =
        Named(new TPanel(panBottom), "panBottomCenter", QStringLiteral("Profile and output path"));
    // Both faces are children of panBottom on the same 607x77 rectangle, laid one over the other
    // with fixed geometry instead of a layout.
    panBottomCenter->setGeometry(0, 0, 607, 77);
    labProfile = MakeLabel(panBottomCenter, "labProfile", QStringLiteral("Profile:"), 5, 14);
    cmbProfile = Named(new QComboBox(panBottomCenter), "cmbProfile", QStringLiteral("Profile"));
    cmbProfile->setEditable(false);
    // The x of 74 is only a floor; the move below shifts the combo right when the caption is
    // wider.
    cmbProfile->setGeometry(74, 10, 443, 22);
    labProfile->setBuddy(cmbProfile);
    bbtnSetting = Named(new QPushButton(QStringLiteral("&Setting"), panBottomCenter), "bbtnSetting",
                        QStringLiteral("Setting"));
    bbtnSetting->setGeometry(517, 9, 75, 25);
    labOutputPath =
        MakeLabel(panBottomCenter, "labOutputPath", QStringLiteral("Output Path:"), 4, 46);
    edtOutputdir =
        Named(new QLineEdit(panBottomCenter), "edtOutputdir", QStringLiteral("Output Path"));
    edtOutputdir->setGeometry(75, 42, 359, 22);
    labOutputPath->setBuddy(edtOutputdir);
    bbtnBrowser = Named(new QPushButton(QStringLiteral("&Browse"), panBottomCenter), "bbtnBrowser",
                        QStringLiteral("Browse"));
    bbtnBrowser->setGeometry(432, 41, 75, 25);
    bbtnOpen = Named(new QPushButton(QStringLiteral("&Open"), panBottomCenter), "bbtnOpen",
                     QStringLiteral("Open"));
    bbtnOpen->setGeometry(517, 41, 75, 25);
    // A caption wider than its place (fonts differ) pushes its control right.
    cmbProfile->move(std::max(74, labProfile->geometry().right() + 5), cmbProfile->y());
    edtOutputdir->move(std::max(75, labOutputPath->geometry().right() + 5), edtOutputdir->y());
    // The output type list is kept for the record of types; it never shows.

    // Progress face, shown only during a run.
    panBottomLeft = Named(new TPanel(panBottom), "panBottomLeft", QStringLiteral("Progress"));
    panBottomLeft->setGeometry(0, 0, 607, 77);
    labConverting = MakeLabel(panBottomLeft, "labConverting", QStringLiteral("Converting:"), 8, 3);
    labConvertingFile = MakeValueLabel(panBottomLeft, "labConvertingFile",
                                       QStringLiteral("Converting"), QStringLiteral("No File"), 115, 3);
    // 460 pixels from x 115 reach 575. ElideMiddle keeps the start and the end of a long file name
    // and drops its middle.
    labConvertingFile->setFixedWidth(460);
    labConvertingFile->SetElideMode(Qt::ElideMiddle);
    labTimeElapsed =
        MakeLabel(panBottomLeft, "labTimeElapsed", QStringLiteral("Time Elapsed:"), 8, 21);
    labElapsed = MakeValueLabel(panBottomLeft, "labElapsed", QStringLiteral("Time Elapsed"),
                                QStringLiteral("00:00:00"), 115, 21);
    labElapsed->setFixedWidth(80);
    labTimeRemaining =
        MakeLabel(panBottomLeft, "labTimeRemaining", QStringLiteral("Time Remaining:"), 230, 21);
    labRemaining = MakeValueLabel(panBottomLeft, "labRemaining", QStringLiteral("Time Remaining"),
                                  QStringLiteral("00:00:00"), 337, 21);
    labRemaining->setFixedWidth(80);
    labCurrentProgress =
        MakeLabel(panBottomLeft, "labCurrentProgress", QStringLiteral("Current Progress:"), 8, 39);
    pgbCurrent =
        Named(new QProgressBar(panBottomLeft), "pgbCurrent", QStringLiteral("Current Progress"));
    // The bars count whole percents, 0 to 100. Their text is off because the labels beside them
    // show the number.
    pgbCurrent->setRange(0, 100);
    pgbCurrent->setValue(0);
    pgbCurrent->setTextVisible(false);
    pgbCurrent->setGeometry(115, 39, 457, 15);
    labCurProgress = MakeValueLabel(panBottomLeft, "labCurProgress",
                                    QStringLiteral("Current Progress percent"), QStringLiteral("0%"),
                                    580, 39);
    // 27 pixels from x 580 end at 607, the face's right edge.
    labCurProgress->setFixedWidth(27);
    labTotalProgressCaption = MakeLabel(panBottomLeft, "labTotalProgressCaption",
                                        QStringLiteral("Total Progress:"), 8, 57);
    pgbTotal = Named(new QProgressBar(panBottomLeft), "pgbTotal", QStringLiteral("Total Progress"));
    pgbTotal->setRange(0, 100);
    pgbTotal->setValue(0);
    pgbTotal->setTextVisible(false);
    pgbTotal->setGeometry(115, 57, 457, 15);
    labTotalProgress = MakeValueLabel(panBottomLeft, "labTotalProgress",
                                      QStringLiteral("Total Progress percent"), QStringLiteral("0%"),
                                      580, 57);
    labTotalProgress->setFixedWidth(27);
    // The percentages sit in the last 27 pixels of the bar: "100%" must fit.
    for (QLabel* l : {labCurProgress, labTotalProgress}) {
        QFont f = l->font();
        f.setPixelSize(10);
        // A 10-pixel font with letters half a pixel tighter is what fits "100%" into those 27
        // pixels.
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
        l->setFont(f);
    }
}

void TMainForm::BuildSidePanel() {
    panProfile = Named(new TPanel(this), "panProfile", QStringLiteral("Profile Detail panel"));
    // The side panel starts 200 pixels wide; kSidePanelMinWidth (160) is the least it may be
    // given.
    panProfile->setFixedWidth(200);
    auto* h = new QHBoxLayout(panProfile);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    Splitter1 = Named(new QSplitter(Qt::Vertical, panProfile), "Splitter1",
                      QStringLiteral("Preview height"));
    Splitter1->setHandleWidth(4);
    // No pane can be collapsed to zero, so the editors and the preview (at least 60 pixels high)
    // both stay visible.
    Splitter1->setChildrenCollapsible(false);
    h->addWidget(Splitter1, 1);
    panRight = Named(new TPanel(panProfile), "panRight", QStringLiteral("Right margin"));
    panRight->setFixedWidth(10);
    h->addWidget(panRight);

    gpbProfile = Named(new QGroupBox(QStringLiteral("Profile Detail"), Splitter1), "gpbProfile",
                       QStringLiteral("Profile Detail"));
    auto* g = new QVBoxLayout(gpbProfile);
    g->setContentsMargins(2, 2, 2, 2);
    ScrollBox1 = Named(new QScrollArea(gpbProfile), "ScrollBox1", QStringLiteral("Profile Detail"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->addWidget(ScrollBox1);
    // The stack has no parent until setWidget, and the scroll area owns it from then on.
    // widgetResizable fits it to the visible width, and with the horizontal bar off it never
    // scrolls sideways.
    auto* stack = new QWidget();
    auto* s = new QVBoxLayout(stack);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(0);
    ScrollBox1->setWidget(stack);

    AddEditorGroup(stack, s, QStringLiteral("Output"), 95, panOutput, btnOutput, vleOutput);
    AddEditorGroup(stack, s, QStringLiteral("Video"), 95, panVideo, btnVideo, vleVideo);
    AddEditorGroup(stack, s, QStringLiteral("Audio"), 95, panAudio, btnAudio, vleAudio);
    AddEditorGroup(stack, s, QStringLiteral("Advanced"), 95, panAdvanced, btnAdvanced, vleAdvanced);
    // The stretch keeps the four groups at the top when the scroll area is taller than they are.
    s->addStretch(1);

    // The rows shown before any task or profile is loaded.
    for (const char* key : {"New Filename", "Start Time", "End Time", "Audio Track", "Subtitles"})
        vleOutput->InsertRow(QString::fromLatin1(key), QString());
    // The tracks a task keeps are chosen from its own lists.
    for (const int row : {3, 4}) {
        // Rows 3 and 4, counted from 0 in the order inserted above, are "Audio Track" and
        // "Subtitles". Reordering those keys means changing these indices.
        TItemProp* props = vleOutput->ItemProps(row);
        props->EditStyle = TEditStyle::esPickList;
        props->ReadOnly = true;
    }
    for (const char* key :
         {"Video Codec", "Video Size", "Bit Rate", "Frame Rate", "Aspect", "Disable Video"})
        vleVideo->InsertRow(QString::fromLatin1(key), QString());
    for (const char* key :
         {"Audio Codec", "Audio Bitrate", "Sample Rate", "Channels", "Volumn", "Disable Audio"})
        vleAudio->InsertRow(QString::fromLatin1(key), QString());
    for (const char* key : {"Bit Exact Algorithms", "Deinterlace"})
        vleAdvanced->InsertRow(QString::fromLatin1(key), QString());
    for (TValueListEditor* vle : {vleOutput, vleVideo, vleAudio, vleAdvanced})
        vle->setFixedHeight(vle->RowCount() * (TValueListEditor::kRowHeight + 1) + 1);

    BuildPreview();
    Splitter1->addWidget(gpbProfile);
    Splitter1->addWidget(panPreview);
    // Only the editors' group grows with the splitter, and the preview keeps its height. They
    // start at 300 over 177.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({300, 177});
}

void TMainForm::BuildPreview() {
    panPreview = Named(new TPanel(Splitter1), "panPreview", QStringLiteral("Preview"));
    auto* v = new QVBoxLayout(panPreview);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    // One graph serves both the video window and the seek bar; it is parented to the main window,
    // not to the preview panel.
    FilterGraph = new TFilterGraph(this);
    VideoWindow1 =
        Named(new TVideoWindow(panPreview), "VideoWindow1", QStringLiteral("Preview video"));
    VideoWindow1->SetFilterGraph(FilterGraph);
    v->addWidget(VideoWindow1, 1);
    TrackBar = Named(new TDSTrackBar(panPreview), "TrackBar", QStringLiteral("Preview position"));
    TrackBar->SetFilterGraph(FilterGraph);
    // A tick every 1000 ms matches the whole seconds that TrackBarTimer shows.
    TrackBar->SetTimerInterval(1000);
    TrackBar->setTickPosition(QSlider::TicksAbove);
    // The seek bar starts with the empty range 0 to 0, so it offers no position yet.
    TrackBar->setRange(0, 0);
    v->addWidget(TrackBar);
    auto* strip = new QHBoxLayout();
    strip->setContentsMargins(2, 0, 2, 2);
    strip->setSpacing(2);
    // Unlike the toolbar's helper, this one does not place the button; the strip below lays the
    // three out next to the time label.
    auto preview = [this](const char* name, const QString& hint, QStyle::StandardPixmap icon) {
        auto* b = Named(new QToolButton(panPreview), name, hint);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setFixedSize(24, 22);
        return b;
    };
    sbtnPlay = preview("sbtnPlay", QStringLiteral("Play"), QStyle::SP_MediaPlay);
    sbtnPause = preview("sbtnPause", QStringLiteral("Pause / Resume"), QStyle::SP_MediaPause);
    sbtnStop = preview("sbtnStop", QStringLiteral("Stop"), QStyle::SP_MediaStop);
    labPreviewTime = new TValueLabel(QStringLiteral("Preview time"), QStringLiteral("00:00:00"),
                                     panPreview);
    labPreviewTime->setObjectName(QStringLiteral("labPreviewTime"));
    labPreviewTime->setFixedWidth(60);
    labPreviewTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    strip->addWidget(sbtnPlay);
    strip->addWidget(sbtnPause);
    strip->addWidget(sbtnStop);
    strip->addStretch(1);
    strip->addWidget(labPreviewTime);
    v->addLayout(strip);
    // 60 is the least height the splitter can leave the preview. 177 matches the preview's share
    // in the sizes set in BuildSidePanel.
    panPreview->setMinimumHeight(60);
    panPreview->resize(panPreview->width(), 177);
}

// Under the task list while inputs are being added: the count and Cancel.
void TMainForm::BuildAddingBar() {
    panAdding = Named(new TPanel(panMain), "panAdding", QStringLiteral("Adding inputs"));
    auto* h = new QHBoxLayout(panAdding);
    h->setContentsMargins(10, 2, 0, 2);
    labAdding = Named(new QLabel(panAdding), "labAdding", QStringLiteral("Adding"));
    // Stretch 1 lets the count take all the width the Cancel button leaves.
    h->addWidget(labAdding, 1);
    btnAddingCancel = Named(new QPushButton(QStringLiteral("Cancel"), panAdding),
                            "btnAddingCancel", QStringLiteral("Cancel adding"));
    h->addWidget(btnAddingCancel);
    // Hidden from the start; it takes room under the list only while shown.
    panAdding->hide();
}

void TMainForm::BuildPopupMenu() {
    ppmTask = Named(new QMenu(this), "ppmTask", QStringLiteral("Task List menu"));
    mnuOpen = ppmTask->addAction(QStringLiteral("Open"));
    ppmTask->addSeparator();
    mnuAddFiles = ppmTask->addAction(QStringLiteral("Add Files..."));
    mnuAddDirectory = ppmTask->addAction(QStringLiteral("Add Directorys..."));
    ppmTask->addSeparator();
    mnuRemove = ppmTask->addAction(QStringLiteral("Remove"));
    mnuClear = ppmTask->addAction(QStringLiteral("Clear"));
    ppmTask->addSeparator();
    mnuConvertAgain = ppmTask->addAction(QStringLiteral("Convert Again"));
    // Object names are set only on these entries and the Stop menu's entries; the others are
    // reached only through their members.
    mnuConvertAgain->setObjectName(QStringLiteral("mnuConvertAgain"));
    mnuRetryFailed = ppmTask->addAction(QStringLiteral("Retry Failed"));
    mnuRetryFailed->setObjectName(QStringLiteral("mnuRetryFailed"));
    ppmTask->addSeparator();
    mnuShowLog = ppmTask->addAction(QStringLiteral("Show log"));
    ppmTask->addSeparator();
    mnuOpenList = ppmTask->addAction(QStringLiteral("Open Task List..."));
    mnuOpenList->setObjectName(QStringLiteral("mnuOpenList"));
    mnuSaveList = ppmTask->addAction(QStringLiteral("Save Task List..."));
    mnuSaveList->setObjectName(QStringLiteral("mnuSaveList"));
}

void TMainForm::BuildStopMenu() {
    // Stop keeps its click; its arrow offers the gentler stop as well.
    ppmStop = Named(new QMenu(this), "ppmStop", QStringLiteral("Stop menu"));
    mnuStopNow = ppmStop->addAction(QStringLiteral("Stop Now"));
    mnuStopNow->setObjectName(QStringLiteral("mnuStopNow"));
    mnuStopAfterCurrent = ppmStop->addAction(QStringLiteral("Stop After Current Tasks"));
    mnuStopAfterCurrent->setObjectName(QStringLiteral("mnuStopAfterCurrent"));
    // Ctrl+Shift+F. WindowShortcut makes it fire from any widget in this window, but not from
    // other windows.
    mnuStopAfterCurrent->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    mnuStopAfterCurrent->setShortcutContext(Qt::WindowShortcut);
    mnuStopAfterCurrent->setToolTip(QStringLiteral(
        "The tasks converting now finish; no other starts (Shift+click on Stop does the same)"));
    addAction(mnuStopAfterCurrent);  // its key works wherever the focus is in the window
    tbtnStop->setMenu(ppmStop);
    // MenuButtonPopup leaves a plain click on the button to its own handler and opens the menu
    // only from the arrow.
    tbtnStop->setPopupMode(QToolButton::MenuButtonPopup);
    tbtnStop->setFixedSize(70, 54);  // room for the arrow
}
