// The main window's task list on disk: the journal that keeps it while the
// program runs (engine/task_journal.h), the offer to restore it after a
// session that did not close normally, the list kept between sessions, the
// saved and opened task lists, and the commands that make tasks ready again.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "app/main_form.h"
#include "engine/paths.h"
#include "engine/plan_state.h"
#include "engine/segments.h"
#include "engine/task_journal.h"
#include "engine/text_util.h"
#include "platform/desktop.h"
#include "platform/event_loop_qt.h"
#include "platform/file_system.h"
#include "profiles/profile_editors.h"
#include "tasks/named_inputs.h"
#include "widgets/adv_list_view.h"
#include "widgets/guarded.h"
#include "widgets/value_list_editor.h"

namespace {

// Converts with fromStdString, which reads the bytes as UTF-8; every message text, name and path
// shown in boxes and widgets in this file passes through it.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A path as the system's bytes, from a dialog's answer.
std::string PathOf(const QString& name) {
    // encodeName gives the name in the file system's local 8-bit encoding rather than UTF-8, so a
    // path chosen in a dialog reaches the engine's file calls as the system names it.
    return QFile::encodeName(name).toStdString();
}

// Caption and pattern pairs separated by '|'; the open dialog appends one more pair, for path
// lists, with the same separator.
const char* const kListFilter = "Quillon Task Lists (*.qplan)|*.qplan|All Files (*.*)|*.*";

// The singular word is used only for exactly one: Plural(1, "task", "tasks") gives "1 task",
// Plural(0, "task", "tasks") gives "0 tasks".
QString Plural(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

}  // namespace

void TMainForm::ConnectJournalHandlers() {
    connect(mnuConvertAgain, &QAction::triggered, this,
            Guarded(this, &TMainForm::mnuConvertAgainClick));
    connect(mnuRetryFailed, &QAction::triggered, this,
            Guarded(this, &TMainForm::mnuRetryFailedClick));
    connect(mnuSaveList, &QAction::triggered, this, Guarded(this, &TMainForm::mnuSaveListClick));
    connect(mnuOpenList, &QAction::triggered, this, Guarded(this, &TMainForm::mnuOpenListClick));
    // Stop Now only asks an existing run to stop; with no run the command does nothing.
    connect(mnuStopNow, &QAction::triggered, this, GuardedCall([this] {
                if (run_)
                    run_->RequestStop();
            }));
    connect(mnuStopAfterCurrent, &QAction::triggered, this,
            Guarded(this, &TMainForm::StopAfterCurrentTasks));
    // The settings a journal records.
    connect(edtOutputdir, &QLineEdit::textChanged, this, [this] {
        // Touch is called only while a journal exists, so changes made before StartJournal or
        // after CloseJournal record nothing.
        if (journal_)
            journal_->Touch();
    });
    connect(cmbProfile, &QComboBox::currentIndexChanged, this, [this] {
        if (journal_)
            journal_->Touch();
    });
}

// ---- the journal -----------------------------------------------------------------

std::string TMainForm::JournalPath() const {
    // An empty string means no journal is open, either not started yet or already closed.
    return journal_ ? journal_->Path() : std::string();
}

void TMainForm::FlushJournal() {
    if (journal_)
        journal_->Flush();
}

void TMainForm::StartJournal() {
    // Returns at once when journals are not wanted, one is already open or CloseJournal has run,
    // so a call after closing never opens a new one.
    if (!journalWanted_ || journal_ || journalClosed_)
        return;
    const std::string folder = JournalFolder();
    // Only the first restored list's settings are applied; lists of further earlier sessions add
    // their tasks under those settings.
    bool settingsTaken = false;
    for (EarlierJournal& earlier : ClaimEarlierJournals(folder)) {
        EarlierList list = ReadEarlierJournal(earlier);
        // A journal whose list is gone is only unlocked and skipped; it is neither set aside nor
        // discarded.
        if (list.gone) {
            earlier.lock->Unlock();
            continue;
        }
        if (list.damaged) {
            // SetJournalAside returns the name it gave the journal, or an empty string, in which
            // case the message leaves out the sentence naming it.
            const std::string aside = SetJournalAside(earlier);
            Desktop().MessageBox(
                this,
                QStringLiteral("The task list of an earlier session cannot be read (%1), so it "
                               "cannot be restored.%2")
                    .arg(Q(list.error),
                         aside.empty() ? QString()
                                       : QStringLiteral("\n\nIt was set aside as \"%1\".").arg(
                                             Q(aside))),
                Q(AppTitle), MsgIcon::Warning, MsgButtons::OK);
            // A damaged journal skips DiscardJournal below and so stays where it was set aside.
            continue;
        }
        // What the run that never ended was writing goes whatever the answer.
        const RestoreCounts counts = PrepareRestore(list.plan);
        bool restore = list.plan.closed;  // kept at a normal close: it simply comes back
        // Only a list that was not closed normally and has tasks is asked about; an unfinished
        // empty list is dropped without a question.
        if (!restore && counts.tasks > 0) {
            QString text = QStringLiteral(
                               "Quillon did not close normally last time (it may have crashed, "
                               "or the computer was turned off).\n\nIts task list had %1, %2 "
                               "of them Complete.")
                               .arg(Plural(counts.tasks, "task", "tasks"))
                               .arg(counts.complete);
            // The sentence about removed files appears only when PrepareRestore counted at least
            // one.
            if (counts.temporariesRemoved > 0)
                text += QStringLiteral(" The unfinished files of its conversions were removed.");
            text += QStringLiteral("\n\nRestore the list? Start then converts what is not done.");
            restore = Desktop().MessageBox(this, text, QStringLiteral("Restore Task List"),
                                           MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes;
        }
        // Restored tasks are added rather than replacing the list, so the tasks of several earlier
        // journals accumulate, with inputs already listed skipped by ListPlanTasks.
        if (restore && counts.tasks > 0) {
            if (!settingsTaken)
                ApplyPlanSettings(list.plan.settings);
            settingsTaken = true;
            ListPlanTasks(std::move(list.plan.tasks), /*replace=*/false);
        }
        // Reached whether the list was restored or declined, so each readable earlier journal is
        // used up once.
        DiscardJournal(earlier);
    }

    auto own = std::make_unique<OwnJournal>();
    std::string error;
    // On failure journal_ stays null; each journal call in this file checks for null, so the
    // window works without one.
    if (!own->Open(folder, error)) {
        Desktop().MessageBox(
            this,
            QStringLiteral("The task list cannot be kept for the case of a crash: %1. Quillon "
                           "works as usual without it.")
                .arg(Q(error)),
            Q(AppTitle), MsgIcon::Warning, MsgButtons::OK);
        return;
    }
    // Settings come through a callback, so each write records CurrentPlanSettings as they are at
    // that moment rather than at start.
    journal_ = std::make_unique<TaskJournal>(GuiLoop(), Tasks, own->PlanPath(),
                                             [this] { return CurrentPlanSettings(); });
    ownJournal_ = std::move(own);
    journal_->failed = [this](const std::string& why) {
        // Told from the loop: a write may fail inside a change of the list.
        QTimer::singleShot(0, this, [this, why] {
            Desktop().MessageBox(this, Q(why), Q(AppTitle), MsgIcon::Warning, MsgButtons::OK);
        });
    };
    // Touch marks the restored tasks as changed, so they are written into this session's journal.
    if (!Tasks.Empty())
        journal_->Touch();  // a restored list is this session's from now on
}

void TMainForm::CloseJournal() {
    // Set before the journal closes, so a later StartJournal returns at once.
    journalClosed_ = true;  // a journal asked for meanwhile is not started
    if (journal_)
        journal_->Close(Preferences.keepTaskList);
    journal_.reset();
    ownJournal_.reset();
}

// ---- settings a plan records ------------------------------------------------------

PlanSettings TMainForm::CurrentPlanSettings() const {
    PlanSettings s;
    // Index -1 means no profile is chosen: profileName stays empty and no arguments are assembled
    // below.
    if (cmbProfile->currentIndex() >= 0)
        s.profileName = cmbProfile->currentText().toStdString();
    for (const TValueListEditor* e : {vleVideo, vleAudio, vleAdvanced})
        for (int row = 0; row < e->RowCount(); ++row)
            if (!e->Key(row).isEmpty())
                s.values.emplace_back(e->Key(row).toStdString(), e->Value(row).toStdString());
    // Arguments are composed only when a profile is named, from the parameters last loaded and the
    // values the editors show; the null pointer means composing problems are not collected.
    if (!s.profileName.empty())
        s.arguments = AssembleArguments(loadedParameters_,
                                        ShownValues({vleVideo, vleAudio, vleAdvanced}), nullptr);
    s.outputDir = Preferences.outputPath;
    s.outputExtension = OutputExtension;
    // rename records the opposite of the overwrite preference.
    s.rename = !Preferences.overwrite;
    return s;
}

void TMainForm::ApplyPlanSettings(const PlanSettings& s) {
    if (!s.profileName.empty()) {
        // An unknown profile name gives -1, and the current profile stays.
        const int index = cmbProfile->findText(Q(s.profileName));
        // The index change fires currentIndexChanged, whose handler loads the profile, so the
        // saved values below are laid over the loaded ones.
        if (index >= 0 && index != cmbProfile->currentIndex())
            cmbProfile->setCurrentIndex(index);  // loads it into the editors
    }
    // Each saved value goes to the first of the three editors that has a row of that name; a name
    // no editor has is dropped.
    for (const auto& [name, value] : s.values)
        for (TValueListEditor* e : {vleVideo, vleAudio, vleAdvanced})
            if (e->FindRow(Q(name)) >= 0) {
                e->SetValues(Q(name), Q(value));
                break;
            }
    RefreshAllEditors();
    // An empty saved folder leaves the current output path unchanged.
    if (!s.outputDir.empty()) {
        Preferences.outputPath = s.outputDir;
        ShowPreferences();
    }
}

// ---- lists read back -----------------------------------------------------------------

void TMainForm::ListPlanTasks(std::vector<Task> tasks, bool replace) {
    BeginTaskListChange();
    PrepareForList(tasks);
    if (replace) {
        // Replacing cancels adding still in progress, so its files do not join the new list.
        CancelAdding();
        Tasks.Replace(std::move(tasks));
    } else {
        // One file is one task: an input listed already is not listed twice.
        std::vector<Task> fresh;
        for (Task& t : tasks)
            if (Tasks.RowOfInput(t.input, t.hasIdentity ? &t.identity : nullptr) < 0)
                fresh.push_back(std::move(t));
        Tasks.AddAll(std::move(fresh));
    }
    OutputTaskId = 0;
    // The list buttons follow whether the list holds tasks after the change.
    SetListButtonsEnabled(!Tasks.Empty());
    UpdateStartEnabled();
    EndTaskListChange();
}

void TMainForm::mnuSaveListClick() {
    // Saving needs tasks and no active run, so statuses do not change while they are written.
    if (RunActive() || Tasks.Empty())
        return;
    const QString name = Desktop().GetSaveFileName(this, Q(kListFilter), QStringLiteral("qplan"),
                                                   Q(Preferences.outputPath));
    if (name.isEmpty())
        return;
    std::string path = PathOf(name);
    // A name without an extension gets ".qplan": "list" becomes "list.qplan", while "list.txt" is
    // kept as it is.
    if (ExtractFileExt(path).empty())
        path += ".qplan";
    std::string error;
    if (!SavePlanFile(path, PlanToSave(Tasks, CurrentPlanSettings()), error))
        Desktop().MessageBox(
            this,
            QStringLiteral("The task list cannot be saved as \"%1\": %2").arg(Q(path), Q(error)),
            Q(AppTitle), MsgIcon::Error, MsgButtons::OK);
}

void TMainForm::mnuOpenListClick() {
    // Refused while a run or adding is active, since opening may replace the list.
    if (RunActive() || AddingActive())
        return;
    const QStringList names = Desktop().GetOpenFileNames(
        this, Q(std::string(kListFilter) + "|Lists of Paths (*.tmp)|*.tmp"));
    if (names.isEmpty())
        return;
    // Only the first chosen file is opened.
    const std::string path = PathOf(names.front());
    // A list of paths, one a line, is added as the command line adds it.
    if (EqualsNoCase(ExtractFileExt(path), ".tmp")) {
        std::vector<std::string> inputs;
        std::string error;
        if (!ReadInputNames({path}, inputs, error))
            Desktop().MessageBox(this, Q(error), Q(AppTitle), MsgIcon::Information,
                                 MsgButtons::OK);
        else
            AddInputs(inputs, /*checkExtension=*/true);
        return;
    }
    Plan plan;
    std::string error;
    // Nothing has changed yet when loading fails, so the message can say the list is left as it
    // is.
    if (!LoadPlanFile(path, plan, error)) {
        Desktop().MessageBox(this, Q(error + " The list is left as it is."), Q(AppTitle),
                             MsgIcon::Error, MsgButtons::OK);
        return;
    }
    // A non-empty list is replaced only after Yes; any other answer returns with nothing changed.
    if (!Tasks.Empty() &&
        Desktop().MessageBox(
            this,
            QStringLiteral("Replace the %1 of the list with the %2 of \"%3\"?")
                .arg(Plural(Tasks.Count(), "task", "tasks"),
                     Plural(static_cast<int>(plan.tasks.size()), "task", "tasks"),
                     Q(ExtractFileName(path))),
            QStringLiteral("Open Task List"), MsgIcon::Question,
            MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // What runs of the plan (quillon-cli --plan, shards on a cluster) did is
    // in its state files: the list shows it.
    std::string text;
    std::vector<std::string> problems;
    // State files are looked up by the plan's path and matched against a fingerprint of its text;
    // if the file cannot be read again, the tasks keep the statuses the plan saved.
    if (ReadWholeFile(path, text, error))
        ApplyLatestRecords(plan.tasks,
                           LatestRecords(LoadPlanStates(path, PlanFingerprint(text), problems)));
    // Settings come first, so the profile is loaded before the tasks are listed.
    ApplyPlanSettings(plan.settings);
    ListPlanTasks(std::move(plan.tasks), /*replace=*/true);
    std::string said;
    // All problems are joined, one per line, into a single box shown after the list is in place.
    for (const std::string& problem : problems)
        said += (said.empty() ? "" : "\n") + problem;
    if (!said.empty())
        Desktop().MessageBox(this, Q(said), Q(AppTitle), MsgIcon::Warning, MsgButtons::OK);
}

// ---- ready again -------------------------------------------------------------------------

namespace {

void MakeReady(TaskList& tasks, int row) {
    // Status, reason and percent change in one Edit, so the list sees a single change per row.
    tasks.Edit(row, [](Task& t) {
        t.status = TaskStatus::Ready;
        t.reason.clear();
        t.percent = -1;
    });
}

}  // namespace

void TMainForm::mnuConvertAgainClick() {
    if (RunActive())
        return;
    BeginTaskListChange();
    // Only selected rows that are valid and not pending are touched; a run must not be active.
    for (int row : ltvTask->SelectedRows())
        if (Tasks.Valid(row) && !Tasks.At(row).pending) {
            // Converted again from its start: pieces of an earlier run go.
            if (!Tasks.At(row).segments.empty())
                Tasks.Edit(row, [](Task& t) { RemoveSegmentFiles(t); });
            MakeReady(Tasks, row);
        }
    EndTaskListChange();
}

void TMainForm::mnuRetryFailedClick() {
    if (RunActive())
        return;
    BeginTaskListChange();
    // Every row is checked, selected or not; Failed and Stopped become Ready, and all other
    // statuses are left.
    for (int row = 0; row < Tasks.Count(); ++row)
        if (Tasks.At(row).status == TaskStatus::Failed ||
            Tasks.At(row).status == TaskStatus::Stopped)
            MakeReady(Tasks, row);
    EndTaskListChange();
}
