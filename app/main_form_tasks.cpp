// The main window's task list: ordering commands, keys, the popup menu, the
// proportional column widths, drops, and the per-task output settings editor
// that follows the selected task.
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include "widgets/guarded.h"
#include "app/main_form.h"
#include "engine/segments.h"
#include "engine/track_choice.h"
#include "tasks/column_resize.h"
#include "tasks/output_settings.h"
#include "tasks/task_model_ui.h"
#include "tasks/task_order.h"
#include "app/log_form.h"
#include "engine/paths.h"
#include <QPushButton>
#include "widgets/adv_list_view.h"
#include "widgets/balloon_tip.h"
#include "widgets/parameter_cell.h"
#include "widgets/value_list_editor.h"

namespace {

// QString::fromStdString reads the bytes as UTF-8, so a stored name that is not UTF-8 does not
// come back unchanged; vleOutputValidate works around this by comparing each cell with the
// converted text.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// These keys must match the vleOutput row captions exactly, because FindRow, SetValues and Values
// look rows up by their caption text.
const char* const kNewFilename = "New Filename";
const char* const kStartTime = "Start Time";
const char* const kEndTime = "End Time";
const char* const kAudioTrack = "Audio Track";
const char* const kSubtitles = "Subtitles";

// The result has one flag per list row, true where the row is selected; its length is RowCount, so
// every row that SelectedRows reports must be below that count.
std::vector<bool> SelectionMarks(const TAdvListView& list) {
    std::vector<bool> marks(static_cast<size_t>(list.RowCount()));
    for (int r : list.SelectedRows())
        marks[static_cast<size_t>(r)] = true;
    return marks;
}

// The local files among dropped URLs, whole paths as the system gives them.
std::vector<std::string> DroppedFiles(const QMimeData* mime) {
    // An empty result means refusal: the drag handlers and dropEvent ignore the event when no
    // local file is found.
    std::vector<std::string> names;
    // A null mime object, or data without URLs, yields no names.
    if (!mime || !mime->hasUrls())
        return names;
    for (const QUrl& url : mime->urls()) {
        // Non-file URLs, and file URLs whose local path is empty, are skipped, while the rest of
        // the drop is still taken.
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            continue;
        // A name that is not UTF-8 arrives percent-encoded: its own bytes.
        const QByteArray bytes =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // The decoded path bytes are kept raw only when they are not valid UTF-8. For example, a
        // byte E9 arrives as %E9; fromUtf8 makes it U+FFFD, which re-encodes as EF BF BD, so the
        // bytes differ and E9 is kept. A URL with a host keeps the toLocalFile form, because
        // path() alone would lose the host.
        if (url.host().isEmpty() && QString::fromUtf8(bytes).toUtf8() != bytes)
            names.push_back(bytes.toStdString());
        else
            names.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    return names;
}

}  // namespace

// ---- wiring -------------------------------------------------------------------

void TMainForm::ConnectTaskHandlers() {
    // The resizer is made here, before the sectionResized connection that feeds it. FormCreate
    // later calls StartAt on it, so the handlers must be connected before FormCreate runs.
    ltvTaskColumns = std::make_shared<ColumnResizer>();
    connect(tbtnUp, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnUpClick));
    connect(tbtnDown, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnDownClick));
    connect(tbtnRemove, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnRemoveClick));
    connect(tbtnClear, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnClearClick));
    connect(tbtnAddFile, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnAddFileClick));
    connect(tbtnAddDir, &QToolButton::clicked, this, Guarded(this, &TMainForm::tbtnAddDirClick));

    connect(ltvTask, &TAdvListView::KeyDown, this, Guarded(this, &TMainForm::ltvTaskKeyDown));
    connect(ltvTask, &TAdvListView::ItemClicked, this, Guarded(this, &TMainForm::ltvTaskClick));
    connect(ltvTask, &TAdvListView::ItemDoubleClicked, this,
            Guarded(this, &TMainForm::ltvTaskDblClick));
    connect(ltvTask, &TAdvListView::Resized, this, Guarded(this, &TMainForm::ltvTaskResize));
    connect(ltvTask, &TAdvListView::SelectionChanged, this,
            Guarded(this, &TMainForm::ltvTaskSelectionChanged));
    // The popup opens only when no run is active and the list is enabled; ppmTask's aboutToShow
    // then sets each item's state.
    connect(ltvTask, &TAdvListView::ContextMenuAt, this, [this](QPoint globalPos) {
        if (!RunActive() && ltvTask->isEnabled())
            ppmTask->popup(globalPos);
    });

    // Widths given from outside (start-up, the user dragging the header) are
    // where later changes of the list's width start from.
    connect(ltvTask->header(), &QHeaderView::sectionResized, this,
            [this](int col, int, int width) { ltvTaskColumns->ColumnSetTo(col, width); });

    // Item states are worked out each time the menu is about to show, so they match the selection
    // and run state at that moment.
    connect(ppmTask, &QMenu::aboutToShow, this, Guarded(this, &TMainForm::ppmTaskPopup));
    // Open shares the double-click handler, which plays the first selected task.
    connect(mnuOpen, &QAction::triggered, this, Guarded(this, &TMainForm::ltvTaskDblClick));
    connect(mnuAddFiles, &QAction::triggered, this, Guarded(this, &TMainForm::tbtnAddFileClick));
    connect(mnuAddDirectory, &QAction::triggered, this, Guarded(this, &TMainForm::tbtnAddDirClick));
    connect(mnuRemove, &QAction::triggered, this, Guarded(this, &TMainForm::tbtnRemoveClick));
    connect(mnuClear, &QAction::triggered, this, Guarded(this, &TMainForm::tbtnClearClick));
    connect(mnuShowLog, &QAction::triggered, this, Guarded(this, &TMainForm::mnuShowLogClick));
    connect(btnAddingCancel, &QPushButton::clicked, this, Guarded(this, &TMainForm::CancelAdding));

    // The cell painter is set as a plain callback rather than through a signal connection.
    vleOutput->OnDrawCell = DrawOutputCell;
    connect(vleOutput, &TValueListEditor::Validate, this,
            Guarded(this, &TMainForm::vleOutputValidate));
    connect(vleOutput, &TValueListEditor::MouseDown, this,
            Guarded(this, &TMainForm::vleOutputMouseDown));
    connect(vleOutput, &TValueListEditor::Clicked, this, Guarded(this, &TMainForm::vleOutputClick));
}

// ---- keeping vleOutput on the selected task ------------------------------------

void TMainForm::BeginTaskListChange() {
    // This is a nesting counter: only the outermost Begin closes an open in-place editor, so the
    // editor is not left over a row that may soon hold another task.
    if (TaskListChanging++ == 0 && vleOutput->InPlaceEditor())
        vleOutput->CloseEditor();
}

// The editor shows the first selected task again. A task that only moved keeps
// its values in the editor as they are.
static void FollowSelection(TMainForm& f) {
    // The editor follows the first selected row, not every selected row.
    const int first = f.ltvTask->FirstSelected();
    if (first < 0) {
        // With nothing selected, the editor is cleared once through ltvTaskClick, which sets
        // OutputTaskId to 0; when it is already 0, nothing is done.
        if (f.OutputTaskId != 0)
            f.ltvTaskClick();
        return;
    }
    // The comparison uses task ids rather than rows, so a task that Up or Down only moved keeps
    // the values on screen, including ones not yet validated.
    if (f.OutputTaskId != 0 && f.Tasks.At(first).id == f.OutputTaskId)
        return;
    f.ltvTaskClick();
}

void TMainForm::EndTaskListChange() {
    // Only the outermost End goes on to follow the selection; inner calls just count down.
    if (--TaskListChanging > 0)
        return;
    // Resetting to zero keeps the counter from going negative if End is called more often than
    // Begin.
    TaskListChanging = 0;
    FollowSelection(*this);
}

void TMainForm::ltvTaskSelectionChanged() {
    // Selection changes raised while a command rewrites rows are skipped; the command's
    // EndTaskListChange follows the selection once, at its end.
    if (TaskListChanging > 0)
        return;  // the command that changes the rows follows at its end
    // The rows are as they were: a pending edit belongs to the task shown.
    if (vleOutput->InPlaceEditor())
        vleOutput->CloseEditor();
    FollowSelection(*this);
}

// ---- ordering ------------------------------------------------------------------

void TMainForm::tbtnUpClick() {
    // Moving is refused during a run or when nothing is selected, before the counter is raised, so
    // Begin and End stay paired.
    if (RunActive() || ltvTask->SelectedCount() == 0)
        return;
    BeginTaskListChange();
    // The marks are passed to MoveSelectedUp, its swaps are applied to Tasks, and the selection is
    // then set from those same marks.
    std::vector<bool> marks = SelectionMarks(*ltvTask);
    Tasks.SwapAll(MoveSelectedUp(marks));
    ltvTask->SetSelectedRows(marks);
    EndTaskListChange();
}

void TMainForm::tbtnDownClick() {
    if (RunActive() || ltvTask->SelectedCount() == 0)
        return;
    BeginTaskListChange();
    // This mirrors tbtnUpClick in the other direction.
    std::vector<bool> marks = SelectionMarks(*ltvTask);
    Tasks.SwapAll(MoveSelectedDown(marks));
    ltvTask->SetSelectedRows(marks);
    EndTaskListChange();
}

void TMainForm::tbtnRemoveClick() {
    if (RunActive())
        return;
    // Segment files are deleted while each selected row still holds its task, before
    // RemoveSelectedRows takes the rows away.
    BeginTaskListChange();
    // Pieces a stopped task kept for the next run go with the task.
    for (const int row : ltvTask->SelectedRows())
        if (Tasks.Valid(row) && !Tasks.At(row).segments.empty()) {
            Task gone = Tasks.At(row);
            RemoveSegmentFiles(gone);
        }
    ltvTask->RemoveSelectedRows();
    for (const char* key : {kNewFilename, kStartTime, kEndTime, kAudioTrack, kSubtitles})
        SetEditorValue(0, key, "");
    // With OutputTaskId at 0, EndTaskListChange loads the task that is now first selected; with no
    // selection left, nothing more happens, because the editor keys were already cleared.
    OutputTaskId = 0;
    // Buttons are disabled only once the list is empty; a partial removal leaves them enabled.
    if (ltvTask->RowCount() == 0)
        SetListButtonsEnabled(false);
    EndTaskListChange();
}

void TMainForm::tbtnClearClick() {
    if (RunActive())
        return;
    BeginTaskListChange();
    // Inputs still waiting to be added go too.
    CancelAdding();
    for (int row = 0; row < Tasks.Count(); ++row)
        if (!Tasks.At(row).segments.empty()) {
            Task gone = Tasks.At(row);
            RemoveSegmentFiles(gone);
        }
    Tasks.Clear();
    for (const char* key : {kNewFilename, kStartTime, kEndTime, kAudioTrack, kSubtitles})
        SetEditorValue(0, key, "");
    OutputTaskId = 0;
    // After a clear the list is always empty, so the buttons are disabled without a check.
    SetListButtonsEnabled(false);
    EndTaskListChange();
}

// ---- keys, popup, double click ---------------------------------------------------

void TMainForm::ltvTaskKeyDown(int key) {
    // Only the key counts; Shift, Ctrl and Alt are not looked at.
    if (key == Qt::Key_Backspace)
        tbtnClearClick();
    else if (key == Qt::Key_Delete)
        tbtnRemoveClick();
}

void TMainForm::ppmTaskPopup() {
    const bool selected = ltvTask->SelectedCount() > 0;
    const bool busy = RunActive();
    mnuOpen->setEnabled(selected && !busy);
    mnuAddFiles->setEnabled(!busy);
    mnuAddDirectory->setEnabled(!busy);
    mnuRemove->setEnabled(selected && !busy);
    mnuClear->setEnabled(ltvTask->RowCount() > 0 && !busy);
    const int first = ltvTask->FirstSelected();
    // Tasks.Valid also covers FirstSelected returning -1. The log item needs the first selected
    // task to have either a log or a reason.
    mnuShowLog->setEnabled(Tasks.Valid(first) &&
                           (!Tasks.At(first).log.empty() || !Tasks.At(first).reason.empty()));
    // Convert Again is enabled if any selected task is neither Ready nor pending.
    bool again = false;
    for (int row : ltvTask->SelectedRows())
        again = again || (Tasks.Valid(row) && Tasks.At(row).status != TaskStatus::Ready &&
                          !Tasks.At(row).pending);
    mnuConvertAgain->setEnabled(again && !busy);
    bool failed = false;
    // Retry looks at the whole list, not the selection: a single failed or stopped task anywhere
    // enables it.
    for (const Task& t : Tasks.All())
        failed = failed || t.status == TaskStatus::Failed || t.status == TaskStatus::Stopped;
    mnuRetryFailed->setEnabled(failed && !busy);
    mnuSaveList->setEnabled(!Tasks.Empty() && !busy);
    // Opening a list is refused while inputs are still being added, even when the list is empty.
    mnuOpenList->setEnabled(!busy && !AddingActive());
}

void TMainForm::mnuShowLogClick() {
    const int first = ltvTask->FirstSelected();
    if (!Tasks.Valid(first))
        return;
    const Task& task = Tasks.At(first);
    // The log form is made on first use, parented to the window, and reused for later tasks.
    if (!logForm_)
        logForm_ = new TLogForm(this);
    logForm_->ShowTask(Q(ExtractFileName(task.input)), Q(task.reason), Q(task.log));
}

void TMainForm::ltvTaskDblClick() {
    // The preview plays the first selected task; with no row selected nothing
    // happens.
    if (ltvTask->SelectedCount() > 0)
        PlaySelectedTask();
}

// ---- column widths -----------------------------------------------------------------

int TMainForm::EstimateColumnsWidth() const {
    // Only visible forecast columns count. For example, widths 70 and 60 give 130; with one of
    // them hidden, the other's width alone is returned.
    int width = 0;
    for (int c : {TTaskModel::kEstSizeColumn, TTaskModel::kEstTimeColumn})
        if (!ltvTask->isColumnHidden(c))
            width += ltvTask->ColumnWidthAt(c);
    return width;
}

void TMainForm::ltvTaskResize(int newWidth) {
    // The resizer gets the width left for the leading columns; a false result means nothing
    // changed, so no widths are set.
    if (!ltvTaskColumns->ListResized(newWidth - EstimateColumnsWidth()))
        return;
    // Each of the first kColumns columns is set to the width the resizer computed for it.
    for (int c = 0; c < ColumnResizer::kColumns; ++c)
        ltvTask->SetColumnWidthAt(c, ltvTaskColumns->Shown(c));
}

// ---- drops ---------------------------------------------------------------------------

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted only when no run is active, the list is enabled and the data holds at
    // least one local file.
    if (!RunActive() && ltvTask->isEnabled() && !DroppedFiles(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
    if (!RunActive() && ltvTask->isEnabled() && !DroppedFiles(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dropEvent(QDropEvent* event) {
    // The conditions are checked again at the drop, since the run state may have changed during
    // the drag.
    if (RunActive() || !ltvTask->isEnabled()) {
        event->ignore();
        return;
    }
    const std::vector<std::string> names = DroppedFiles(event->mimeData());
    if (names.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    AddDroppedNames(names);
}

// ---- the per-task output settings ----------------------------------------------------

void TMainForm::SetEditorValue(int group, const std::string& key, const std::string& value) {
    // Group indexes the four editors in this order: 0 is output, 1 video, 2 audio, 3 advanced. Any
    // other index is ignored.
    TValueListEditor* editors[] = {vleOutput, vleVideo, vleAudio, vleAdvanced};
    if (group < 0 || group >= 4)
        return;
    editors[group]->SetValues(Q(key), Q(value));
}

// The "Audio Track" and "Subtitles" rows offer the tracks of the task shown
// ("All", each track, "None") and show its choice; empty without a task.
static void ShowTrackChoices(TValueListEditor& vle, const Task* task) {
    // With a null task both rows get empty pick lists and empty text; otherwise each row offers
    // the task's captions and shows the caption of its current choice.
    const struct {
        const char* key;
        std::vector<std::string> captions;
        std::string shown;
    } rows[] = {
        {kAudioTrack, task ? AudioChoiceCaptions(task->probe.streams) : std::vector<std::string>{},
         task ? ChoiceCaption(task->audioChoice, AudioChoiceCaptions(task->probe.streams)) : ""},
        {kSubtitles,
         task ? SubtitleChoiceCaptions(task->probe.streams) : std::vector<std::string>{},
         task ? ChoiceCaption(task->subtitleChoice, SubtitleChoiceCaptions(task->probe.streams))
              : ""},
    };
    for (const auto& r : rows) {
        const int at = vle.FindRow(QString::fromLatin1(r.key));
        // ItemProps may return null when the row is not found; then only the value is set. An
        // existing pick list is replaced as a whole.
        if (TItemProp* props = vle.ItemProps(at)) {
            props->PickList.clear();
            for (const std::string& c : r.captions)
                props->PickList.push_back(Q(c));
        }
        vle.SetValues(QString::fromLatin1(r.key), Q(r.shown));
    }
}

void TMainForm::ltvTaskClick() {
    const int row = ltvTask->FirstSelected();
    if (row < 0) {
        OutputTaskId = 0;
        SetEditorValue(0, "New FileName", "");
        SetEditorValue(0, kStartTime, "");
        SetEditorValue(0, kEndTime, "");
        ShowTrackChoices(*vleOutput, nullptr);
        return;
    }
    ltvItemData task;
    ReadItemData(row, kFieldAll, task);
    // The id is stored rather than the row, so vleOutputValidate can find the task with RowOf
    // after the list has been reordered.
    OutputTaskId = Tasks.At(row).id;
    const OutputSettingsView shown = ShowOutputSettings(task, OutputExtension);
    SetEditorValue(0, "New FileName", shown.newFileName);
    SetEditorValue(0, kStartTime, shown.startTime);
    SetEditorValue(0, kEndTime, shown.endTime);
    ShowTrackChoices(*vleOutput, &Tasks.At(row));
}

void TMainForm::vleOutputValidate() {
    if (RunActive())
        return;
    // The values belong to the task they were shown for; with none shown the
    // typed values stay in the editor and are stored nowhere.
    const int row = Tasks.RowOf(OutputTaskId);
    // A row of -1 means the task shown has been removed since it was shown; the typed values are
    // then dropped.
    if (OutputTaskId == 0 || row < 0)
        return;
    ltvItemData task;
    ReadItemData(row, kFieldAll, task);
    // A cell left as it was shown stands for the stored text itself: a name
    // that is not UTF-8 keeps its bytes.
    const OutputSettingsView shown = ShowOutputSettings(task, OutputExtension);
    // An unchanged cell returns the stored std::string itself, keeping bytes that are not UTF-8; a
    // changed cell is taken from the QString as UTF-8.
    auto typed = [this](const char* key, const std::string& stored) {
        const QString text = vleOutput->Values(key);
        return text == Q(stored) ? stored : text.toStdString();
    };
    const OutputSettings s =
        CheckOutputSettings(task, typed(kNewFilename, shown.newFileName),
                            typed(kStartTime, shown.startTime), typed(kEndTime, shown.endTime));
    // A track chosen from the task's own lists; any other text keeps its choice.
    const StreamFacts& streams = Tasks.At(row).probe.streams;
    TrackChoice audio = Tasks.At(row).audioChoice, subtitles = Tasks.At(row).subtitleChoice;
    // The current choices are the defaults, so text that matches none of the task's captions
    // leaves the choice as it was.
    ChoiceOfCaption(vleOutput->Values(kAudioTrack).toStdString(), AudioChoiceCaptions(streams),
                    audio);
    ChoiceOfCaption(vleOutput->Values(kSubtitles).toStdString(), SubtitleChoiceCaptions(streams),
                    subtitles);
    // All six fields are written in one Edit, including ones whose value was refused, so the task
    // keeps whatever CheckOutputSettings returned for them.
    Tasks.Edit(row, [&](Task& t) {
        t.outputName = s.OutputName;
        t.outputExt = s.OutputExt;
        t.cutStart = s.cutStart;
        t.cutEnd = s.cutEnd;
        t.audioChoice = audio;
        t.subtitleChoice = subtitles;
    });
    // The task is read again after the edit, so a refused cell can show the value the task now
    // holds.
    ReadItemData(row, kFieldAll, task);
    // A refused value does not stay on screen as if it had been taken: its
    // cell shows what the task keeps, and a tip says why.
    const OutputSettingsView kept = ShowOutputSettings(task, OutputExtension);
    if (s.nameRefused)
        SetEditorValue(0, kNewFilename, kept.newFileName);
    if (s.startRefused)
        SetEditorValue(0, kStartTime, kept.startTime);
    if (s.endRefused)
        SetEditorValue(0, kEndTime, kept.endTime);
    // Only one tip is shown, in this priority order: name, then zero-length cut or end, then
    // start. If start and end are both refused, the end tip is shown.
    const char* tip = s.nameRefused ? "The file name must not be empty or name a folder."
                      : s.zeroCutRefused || s.endRefused
                          ? "The end time must come after the start time."
                      : s.startRefused ? "The start time must come before the end time."
                                       : nullptr;
    if (tip != nullptr) {
        // The tip row follows the same order: 0 for the name, 2 for the end, 1 for the start. This
        // assumes vleOutput lists its rows in that order.
        const int tipRow = s.nameRefused ? 0 : s.zeroCutRefused || s.endRefused ? 2 : 1;
        ShowBalloonTip(vleOutput->viewport(), kBalloonInfo, QStringLiteral("Tip:"),
                       QString::fromUtf8(tip),
                       vleOutput->visualRect(vleOutput->model()->index(tipRow, 1)).center());
    }
}

void TMainForm::vleOutputMouseDown(Qt::MouseButton, QPoint pos) {
    // A non-empty New Filename cell stands for a task being shown; an empty one gets the tip at
    // the click point, and the editor is closed.
    if (!vleOutput->Values(kNewFilename).isEmpty()) {
        RefreshAllEditors();
        return;
    }
    ShowBalloonTip(vleOutput->viewport(), kBalloonInfo, QStringLiteral("Tip:"),
                   QStringLiteral("Please select a file in Task List."), pos);
    vleOutput->CloseEditor();
}

void TMainForm::vleOutputClick() {
    // Any click refreshes all four editors.
    RefreshAllEditors();
}
