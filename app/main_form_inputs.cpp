// Inputs becoming tasks: folder scans and the commands that add inputs (open
// dialog, folder chooser, drops). Adding runs on the event loop through the
// input queue (engine/input_queue.h), which keeps the duplicate rule: each
// input waits its turn, its task appears when its probe starts and is filled
// when the probe ends.
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <thread>
#include <unordered_map>

#include "app/main_form.h"
#include "engine/input_queue.h"
#include "engine/paths.h"
#include "engine/probe.h"
#include "platform/desktop.h"
#include "platform/event_loop_qt.h"
#include "platform/file_system.h"
#include "tasks/input_listing.h"
#include "tasks/named_inputs.h"
#include "tasks/task_model_ui.h"
#include "widgets/adv_list_view.h"
#include "widgets/panel.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// The window's side of adding: the "Adding n of m" bar, the per-task editor
// that may show a task whose probe has just ended, and the messages when a
// round ends.
class MainInputSink : public InputSink {
public:
    explicit MainInputSink(TMainForm& f) : f_(f) {}

    void Probed(uint64_t id, const ProbeOutcome& outcome) override {
        if (!outcome.report.empty())
            lastReport_ = outcome.report;
        // The per-task editor may show this task already.
        if (id == f_.OutputTaskId && f_.Tasks.RowOf(id) >= 0)
            f_.ltvTaskClick();
    }
    void AddingProgress(int done, int total) override {
        // The count is shown a few times a second, not for every file: a
        // long list adds hundreds of files a second.
        const int shown = done + 1 > total ? total : done + 1;
        if (f_.panAdding->isVisible() && shown < total && sinceShown_.isValid() &&
            sinceShown_.elapsed() < kShowEveryMs)
            return;
        sinceShown_.start();
        f_.labAdding->setText(QStringLiteral("Adding %1 of %2").arg(shown).arg(total));
        f_.labAdding->setAccessibleName(f_.labAdding->text());
        f_.panAdding->show();
        f_.UpdateStartEnabled();
    }
    void AddingEnded(const std::string& transcoderFailure,
                     const std::vector<std::string>& unreadable,
                     const std::vector<PassedOver>& passedOver, int added) override {
        // The hidden text box holds the last report read.
        if (!lastReport_.empty())
            f_.Memo1->setPlainText(Q(lastReport_));
        lastReport_.clear();
        sinceShown_.invalidate();
        f_.panAdding->hide();
        // Tasks whose probe was given up have gone: the editor follows.
        f_.BeginTaskListChange();
        f_.EndTaskListChange();
        if (f_.ltvTask->RowCount() > 0 && !f_.RunActive())
            f_.SetListButtonsEnabled(true);
        f_.UpdateStartEnabled();
        if (f_.selectWhenAdded_) {
            f_.selectWhenAdded_ = false;
            f_.SelectSingleRow();
        }
        // The boxes open from the event loop, never inside a probe's end.
        for (const std::string& folder : unreadable) {
            const auto cut = folder.find('\n');
            const QString dir = Q(folder.substr(0, cut));
            const QString reason = Q(cut == std::string::npos ? "" : folder.substr(cut + 1));
            QTimer::singleShot(0, &f_, [&f = f_, dir, reason] {
                Desktop().MessageBox(
                    &f, QStringLiteral("The folder \"%1\" cannot be listed. %2").arg(dir, reason),
                    Q(f.AppTitle), MsgIcon::Information, MsgButtons::OK);
            });
        }
        // Names that gave no task are said: always a missing file or a
        // special one, a file of another type when nothing was added.
        QStringList told;
        for (const PassedOver& p : passedOver)
            if (!p.quiet || added == 0)
                told << QStringLiteral("\"%1\": %2").arg(Q(p.path), Q(p.reason));
        if (!told.isEmpty()) {
            constexpr int kShown = 10;
            QString text = added == 0 ? QStringLiteral("Nothing was added to the task list.\n\n")
                                      : QStringLiteral("Not added to the task list:\n\n");
            text += QStringList(told.mid(0, kShown)).join('\n');
            if (told.size() > kShown)
                text += QStringLiteral("\n... and %1 more.").arg(told.size() - kShown);
            QTimer::singleShot(0, &f_, [&f = f_, text] {
                Desktop().MessageBox(&f, text, Q(f.AppTitle), MsgIcon::Information, MsgButtons::OK);
            });
        }
        if (!transcoderFailure.empty()) {
            const QString reason = Q(transcoderFailure);
            QTimer::singleShot(0, &f_, [&f = f_, reason] {
                Desktop().MessageBox(&f,
                                     QStringLiteral("The transcoder \"%1\" cannot be started. %2")
                                         .arg(Q(f.TranscoderPath), reason),
                                     Q(f.AppTitle), MsgIcon::Warning, MsgButtons::OK);
            });
        }
    }

private:
    static constexpr int kShowEveryMs = 100;
    TMainForm& f_;
    std::string lastReport_;
    QElapsedTimer sinceShown_;
};

bool TMainForm::AddingActive() const {
    return inputs_ && inputs_->Active();
}

void TMainForm::CancelAdding() {
    if (inputs_)
        inputs_->Cancel();
}

static InputQueue& Queue(TMainForm& f, std::shared_ptr<MainInputSink>& sink,
                         std::shared_ptr<InputQueue>& queue) {
    if (!queue) {
        sink = std::make_shared<MainInputSink>(f);
        // As many probes at once as the machine has cores: a probe mostly
        // waits for the transcoder to start and read the file's header.
        const int cores = static_cast<int>(std::thread::hardware_concurrency());
        queue = std::make_shared<InputQueue>(GuiLoop(), f.TranscoderPath, f.Tasks, *sink,
                                             std::max(1, cores));
    }
    // New tasks record the extension of the profile in force.
    queue->SetOutputExtension(f.OutputExtension);
    queue->SetInputTypes(f.InputExtensions, f.InputMask);
    return *queue;
}

void TMainForm::AddInputFile(const std::string& path) {
    Queue(*this, inputSink_, inputs_).AddFile(path);
}

void TMainForm::AddInputDirectory(const std::string& dir) {
    Queue(*this, inputSink_, inputs_).AddFolder(dir);
}

void TMainForm::AddInputs(const std::vector<std::string>& names, bool checkExtension) {
    InputQueue& queue = Queue(*this, inputSink_, inputs_);
    for (const std::string& name : names) {
        if (checkExtension)
            queue.AddName(name);
        else if (DirectoryExists(name))
            queue.AddFolder(name);
        else
            queue.AddFile(name);
    }
}

void TMainForm::UpdateStartEnabled() {
    // Start waits until every input being added is in the list.
    if (AddingActive())
        tbtnStart->setEnabled(false);
    else if (!RunActive())
        tbtnStart->setEnabled(ltvTask->RowCount() > 0 || tbtnUp->isEnabled());
}

void TMainForm::tbtnAddFileClick() {
    if (RunActive())
        return;
    BeginTaskListChange();
    const QStringList names = Desktop().GetOpenFileNames(this, OpenDialogFilter);
    if (!names.isEmpty()) {
        // Every chosen file, whatever its extension: the second to the last,
        // then the first.
        for (int i = 1; i < names.size(); ++i)
            AddInputFile(QFile::encodeName(names[i]).toStdString());
        AddInputFile(QFile::encodeName(names[0]).toStdString());
    }
    // A list of one row shows it in the per-task editor, once the files
    // chosen are in.
    if (AddingActive())
        selectWhenAdded_ = true;
    else
        SelectSingleRow();
    ltvTask->setFocus();
    if (ltvTask->RowCount() > 0)
        SetListButtonsEnabled(true);
    EndTaskListChange();
}

void TMainForm::SelectSingleRow() {
    if (ltvTask->RowCount() != 1)
        return;
    BeginTaskListChange();
    ltvTask->SetCurrentRow(0);
    ltvTaskClick();
    EndTaskListChange();
}

void TMainForm::tbtnAddDirClick() {
    if (RunActive())
        return;
    BeginTaskListChange();
    const QString dir = Desktop().BrowseForFolder(
        this, QStringLiteral("Add a directory to the Task List"), QString());
    if (!dir.isEmpty())
        AddInputDirectory(QFile::encodeName(dir).toStdString());
    ltvTask->setFocus();
    if (ltvTask->RowCount() > 0)
        SetListButtonsEnabled(true);
    EndTaskListChange();
}

void TMainForm::AddDroppedNames(const std::vector<std::string>& names) {
    if (RunActive() || !ltvTask->isEnabled())
        return;
    BeginTaskListChange();
    AddInputs(names, /*checkExtension=*/true);
    if (ltvTask->RowCount() > 0)
        SetListButtonsEnabled(true);
    EndTaskListChange();
}
