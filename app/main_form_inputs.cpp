// Inputs becoming tasks: the duplicate rule, the probe, folder scans, and the
// commands that add inputs (open dialog, folder chooser, drops).
#include <QApplication>
#include <QPlainTextEdit>
#include <QToolButton>

#include "app/main_form.h"
#include "engine/paths.h"
#include "engine/probe.h"
#include "engine/transcoder.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "tasks/input_listing.h"
#include "widgets/adv_list_view.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A probe that hears nothing for this long is given up.
constexpr int kProbeSilenceLimitMs = 30000;
constexpr int kProbeSliceMs = 100;

}  // namespace

void TMainForm::BeginCommand() {
    if (commandDepth_++ == 0)
        pendingTranscoderFailure_.clear();
}

void TMainForm::EndCommand() {
    if (--commandDepth_ > 0)
        return;
    commandDepth_ = 0;
    if (pendingTranscoderFailure_.empty())
        return;
    const std::string reason = pendingTranscoderFailure_;
    pendingTranscoderFailure_.clear();
    Desktop().MessageBox(this,
                         QStringLiteral("The transcoder \"%1\" cannot be started. %2")
                             .arg(Q(TranscoderPath), Q(reason)),
                         Q(AppTitle), MsgIcon::Warning, MsgButtons::OK);
}

void TMainForm::ReportTranscoderFailure(const std::string& reason) {
    if (commandDepth_ > 0) {
        if (pendingTranscoderFailure_.empty())
            pendingTranscoderFailure_ = reason;
        return;
    }
    BeginCommand();
    pendingTranscoderFailure_ = reason;
    EndCommand();
}

void TMainForm::ProbeInput(const std::string& path) {
    Transcoder transcoder(TranscoderPath);
    if (transcoder.Start(ProbeCommandLine(path)) != Transcoder::StartResult::Started) {
        // Nothing is known of this input: its texts stay empty rather than
        // repeat the previous file's.
        ProbeLengthText.clear();
        ProbeSizeText.clear();
        ProbeStartText = kProbeStartText;
        ProbeEndText.clear();
        ReportTranscoderFailure(transcoder.LastError());
        return;
    }
    std::string report, chunk;
    int silentMs = 0;
    for (;;) {
        const auto r = transcoder.Read(chunk, kProbeSliceMs);
        if (r == ChildProcess::ReadResult::End)
            break;
        if (r == ChildProcess::ReadResult::Timeout) {
            silentMs += kProbeSliceMs;
            if (silentMs >= kProbeSilenceLimitMs)
                break;
            continue;
        }
        silentMs = 0;
        Memo1->setPlainText(Q(chunk));
        // The whole report so far, so the result does not depend on where
        // the pipe cut the text.
        report += chunk;
        const ProbeResult parsed = ParseProbeReport(report, path);
        ProbeLengthText = parsed.lengthText;
        ProbeSizeText = parsed.sizeText;
    }
    if (report.empty()) {
        ProbeLengthText.clear();
        ProbeSizeText.clear();
    }
    ProbeStartText = kProbeStartText;
    ProbeEndText = ProbeLengthText;
    transcoder.Kill();
}

void TMainForm::AddInputFile(const std::string& path) {
    for (int i = 0; i < ltvTask->RowCount(); ++i)
        if (ltvTask->Caption(i) == path)
            return;
    const int row = ltvTask->AppendRow(Q(path));
    ProbeInput(path);
    ltvItemData r;
    r.InputFile = path;
    r.LengthText = ProbeLengthText;
    r.SizeText = ProbeSizeText;
    r.StatusText = kStatusOK;
    r.OutputName = StripExtension(ExtractFileName(path));
    r.OutputExt = OutputExtension;
    r.FullStartText = ProbeStartText;
    r.FullEndText = ProbeEndText;
    r.CutLengthText = ProbeLengthText;
    r.CutStartText = ProbeStartText;
    r.CutEndText = ProbeEndText;
    WriteItemData(row, kSelectAll, r);
}

void TMainForm::AddInputDirectory(const std::string& dir) {
    std::vector<std::string> names;
    std::string error;
    if (!ListInputFolder(dir, InputMask, names, error)) {
        Desktop().MessageBox(
            this, QStringLiteral("The folder \"%1\" cannot be listed. %2").arg(Q(dir), Q(error)),
            Q(AppTitle), MsgIcon::Information, MsgButtons::OK);
        return;
    }
    const std::string folder = AddBackslash(dir);
    for (const auto& name : names) {
        QApplication::processEvents();
        AddInputFile(folder + name);
    }
}

void TMainForm::AddInputs(const std::vector<std::string>& names, bool checkExtension) {
    BeginCommand();
    for (const auto& name : names) {
        if (FileExists(name)) {
            if (!checkExtension || HasInputExtension(name, InputExtensions))
                AddInputFile(name);
        } else if (DirectoryExists(name)) {
            AddInputDirectory(name);
        }
    }
    EndCommand();
}

void TMainForm::tbtnAddFileClick() {
    if (RunActive())
        return;
    BeginTaskListChange();
    const QStringList names = Desktop().GetOpenFileNames(this, OpenDialogFilter);
    if (!names.isEmpty()) {
        // Every chosen file, whatever its extension: the second to the last,
        // then the first.
        BeginCommand();
        for (int i = 1; i < names.size(); ++i)
            AddInputFile(names[i].toStdString());
        AddInputFile(names[0].toStdString());
        EndCommand();
    }
    if (ltvTask->RowCount() == 1) {
        ltvTask->SetCurrentRow(0);
        ltvTaskClick();
    }
    ltvTask->setFocus();
    if (ltvTask->RowCount() > 0)
        SetListButtonsEnabled(true);
    EndTaskListChange();
}

void TMainForm::tbtnAddDirClick() {
    if (RunActive())
        return;
    BeginTaskListChange();
    const QString dir = Desktop().BrowseForFolder(
        this, QStringLiteral("Add a directory to the Task List"), QString());
    if (!dir.isEmpty()) {
        BeginCommand();
        AddInputDirectory(dir.toStdString());
        EndCommand();
    }
    ltvTask->setFocus();
    if (ltvTask->RowCount() > 0)
        SetListButtonsEnabled(true);
    EndTaskListChange();
}

void TMainForm::AddDroppedNames(const std::vector<std::string>& names) {
    if (RunActive() || !ltvTask->isEnabled())
        return;
    BeginTaskListChange();
    BeginCommand();
    for (const auto& name : names) {
        if (DirectoryExists(name))
            AddInputDirectory(name);
        else if (HasInputExtension(name, InputExtensions))
            AddInputFile(name);
    }
    EndCommand();
    if (ltvTask->RowCount() > 0)
        SetListButtonsEnabled(true);
    EndTaskListChange();
}
