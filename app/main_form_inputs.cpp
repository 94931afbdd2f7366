// Inputs becoming tasks: the duplicate rule, the probe, folder scans, and the
// commands that add inputs (open dialog, folder chooser, drops). Adding runs
// on the event loop: each input waits in a queue, its row appears when its
// probe starts and is filled when the probe ends.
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
#include "engine/paths.h"
#include "engine/probe.h"
#include "platform/desktop.h"
#include "platform/event_loop_qt.h"
#include "platform/file_system.h"
#include "tasks/input_listing.h"
#include "engine/input_queue.h"
#include "tasks/named_inputs.h"
#include "tasks/task_model_ui.h"
#include "widgets/adv_list_view.h"
#include "widgets/panel.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

class MainInputSink : public InputSink {
public:
    explicit MainInputSink(TMainForm& f) : f_(f) {}

    // Listed by its text, or by another spelling of the same file
    // ("./clips/a.avi", a link to it).
    bool IsListed(const std::string& path) const override {
        const TTaskModel& model = f_.ltvTask->Model();
        for (int i = 0; i < model.RowCount(); ++i)
            if (model.Caption(i) == path)
                return true;
        const std::string canonical = CanonicalPath(path);
        for (int i = 0; i < model.RowCount(); ++i) {
            const auto it = canonical_.find(model.IdOf(i));
            if (it != canonical_.end() && it->second == canonical)
                return true;
        }
        return false;
    }
    uint64_t AppendPending(const std::string& path) override {
        // The path's bytes as they are: a name that is not UTF-8 stays usable.
        const int row = f_.ltvTask->Model().Append(path);
        const uint64_t id = f_.ltvTask->Model().IdOf(row);
        canonical_[id] = CanonicalPath(path);
        return id;
    }
    void Probed(uint64_t id, const std::string& path, const ProbeOutcome& outcome) override {
        f_.ProbeInput(path, outcome);
        const int row = f_.ltvTask->Model().RowOf(id);
        if (row < 0)
            return;  // removed while it was probed
        const ltvItemData r =
            AddedTask(path, ProbeResult{f_.ProbeLengthText, f_.ProbeSizeText}, f_.OutputExtension);
        f_.WriteItemData(row, kFieldAll, r);
        // The per-task editor may show this row already.
        if (row == f_.OutputTaskRow)
            f_.ltvTaskClick();
    }
    void Dropped(uint64_t id) override {
        const int row = f_.ltvTask->Model().RowOf(id);
        if (row >= 0) {
            f_.BeginTaskListChange();
            f_.ltvTask->DeleteRow(row);
            f_.EndTaskListChange();
        }
    }
    void AddingProgress(int done, int total) override {
        f_.labAdding->setText(QStringLiteral("Adding %1 of %2").arg(done + 1 > total ? total : done + 1).arg(total));
        f_.labAdding->setAccessibleName(f_.labAdding->text());
        f_.panAdding->show();
        f_.UpdateStartEnabled();
    }
    void AddingEnded(const std::string& transcoderFailure,
                     const std::vector<std::string>& unreadable) override {
        f_.panAdding->hide();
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
                Desktop().MessageBox(&f,
                                     QStringLiteral("The folder \"%1\" cannot be listed. %2")
                                         .arg(dir, reason),
                                     Q(f.AppTitle), MsgIcon::Information, MsgButtons::OK);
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
    TMainForm& f_;
    std::unordered_map<uint64_t, std::string> canonical_;  // by row id
};

void TMainForm::ProbeInput(const std::string& path, const ProbeOutcome& outcome) {
    // A file nothing was heard of keeps empty texts rather than the
    // previous file's.
    ProbeLengthText = outcome.parsed.lengthText;
    ProbeSizeText = outcome.parsed.sizeText;
    ProbeStartText = kProbeStartText;
    ProbeEndText = ProbeLengthText;
    if (!outcome.report.empty())
        Memo1->setPlainText(Q(outcome.report));
    (void)path;
}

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
        queue = std::make_shared<InputQueue>(GuiLoop(), f.TranscoderPath, *sink, std::max(1, cores));
    }
    return *queue;
}

void TMainForm::AddInputFile(const std::string& path) {
    Queue(*this, inputSink_, inputs_).AddFile(path);
}

void TMainForm::AddInputDirectory(const std::string& dir) {
    Queue(*this, inputSink_, inputs_).AddFolder(dir, InputMask);
}

void TMainForm::AddInputs(const std::vector<std::string>& names, bool checkExtension) {
    SortInputNames(
        names, InputExtensions, checkExtension,
        [this](const std::string& file) { AddInputFile(file); },
        [this](const std::string& dir) { AddInputDirectory(dir); });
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
    for (const auto& name : names) {
        if (DirectoryExists(name))
            AddInputDirectory(name);
        else if (HasInputExtension(name, InputExtensions))
            AddInputFile(name);
    }
    if (ltvTask->RowCount() > 0)
        SetListButtonsEnabled(true);
    EndTaskListChange();
}
