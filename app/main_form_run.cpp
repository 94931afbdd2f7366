// Start, Stop and the window's side of the conversion run: the progress face,
// the clock, the messages and the completion actions. The run itself goes on
// as its transcoders' events arrive on the window's event loop; Start starts
// it and returns.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "app/main_form.h"
#include "engine/batch_run.h"
#include "platform/desktop.h"
#include "platform/event_loop_qt.h"
#include "app/setting_form.h"
#include "engine/input_queue.h"
#include "tasks/task_model_ui.h"
#include "widgets/adv_list_view.h"
#include "widgets/panel.h"
#include "widgets/value_label.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

void ShowBar(QProgressBar* bar, TValueLabel* label, int64_t percent) {
    // The bar holds a value outside its range at its end; the label shows the bar.
    const int held = static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
    bar->setValue(held);
    label->setText(QString::number(bar->value()) + QStringLiteral("%"));
}

// A batch that ends while the user works in another window is told on the
// desktop as well: a notification and the taskbar entry asking for attention.
void NoticeIfInactive(QWidget& window, const QString& caption, const QString& text) {
    if (!window.isActiveWindow())
        Desktop().NoticeRunEnd(&window, caption, text);
}

}  // namespace

class MainRunView : public RunView {
public:
    explicit MainRunView(TMainForm& f) : f_(f) {}

    int TaskCount() const override { return f_.ltvTask->RowCount(); }
    void ReadTask(int index, ltvItemData& r) const override {
        f_.ReadItemData(index, kFieldAll, r);
    }
    void WriteTask(int index, int selector, const ltvItemData& r) override {
        f_.WriteItemData(index, selector, r);
    }
    void ShowTaskProgress(int index, int percent) override {
        f_.ltvTask->Model().SetPercent(index, percent);
    }
    void SetTaskReport(int index, const std::string& reason, const std::string& log) override {
        f_.ltvTask->Model().SetReport(index, reason, log);
    }

    void ShowRunFace() override {
        f_.panBottomCenter->hide();
        f_.panBottomLeft->show();
    }
    void ShowIdleFace() override {
        f_.panBottomLeft->hide();
        f_.panBottomCenter->show();
    }
    void ResetProgress() override {
        f_.labConvertingFile->clear();
        f_.labElapsed->clear();
        f_.labRemaining->clear();
        ShowBar(f_.pgbCurrent, f_.labCurProgress, 0);
        ShowBar(f_.pgbTotal, f_.labTotalProgress, 0);
    }
    void ShowConvertingFile(const std::string& name) override {
        f_.labConvertingFile->setText(Q(name));
    }
    void ShowChunk(const std::string& text) override { f_.Memo1->setPlainText(Q(text)); }
    void ShowCurrentProgress(int64_t percent) override {
        ShowBar(f_.pgbCurrent, f_.labCurProgress, percent);
    }
    void ShowTotalProgress(int64_t percent) override {
        ShowBar(f_.pgbTotal, f_.labTotalProgress, percent);
    }
    void StartClock() override {
        f_.ElapsedSeconds = 0;
        f_.RemainingSeconds = 0;
        f_.timerTime->start();
    }
    void StopClock() override { f_.timerTime->stop(); }

    // A failure to start a task is told without holding up the run's events:
    // the box opens from the event loop.
    void ShowPlainMessage(const std::string& text) override {
        QTimer::singleShot(0, &f_, [text] { Desktop().ShowMessage(Q(text)); });
    }
    void ShowCancelled() override {
        if (f_.closeAfterRun_)
            return;  // the window is closing: no question of its own
        NoticeIfInactive(f_, QStringLiteral("Cancel"), QStringLiteral("The Coversion is canceled."));
        Desktop().MessageBox(&f_, QStringLiteral("The Coversion is canceled."),
                             QStringLiteral("Cancel"), MsgIcon::Information, MsgButtons::OK);
    }
    void ShowCompleted(int failed, int total) override {
        if (f_.closeAfterRun_)
            return;
        const QString text =
            failed == 0 ? QStringLiteral("The coversion is completed successfully.")
                        : QStringLiteral("The conversion is completed, but %1 of %2 tasks failed.")
                              .arg(failed)
                              .arg(total);
        NoticeIfInactive(f_, QStringLiteral("Complete"), text);
        Desktop().MessageBox(&f_, text, QStringLiteral("Complete"), MsgIcon::Information,
                             MsgButtons::OK);
    }

    void PowerOff() override { Desktop().PowerOff(); }
    void CloseMainWindow() override { f_.closeAfterRun_ = true; }
    void OpenOutputFolder() override { Desktop().ShellOpen(&f_, Q(f_.Preferences.outputPath)); }

    void RunEnded() override {
        // From the loop: the run that calls here goes with it.
        QTimer::singleShot(0, &f_, [&f = f_] { f.RunEnded(); });
    }

private:
    TMainForm& f_;
};

void TMainForm::tbtnStartClick() {
    if (run_ || AddingActive())
        return;
    ltvTask->setFocus();
    if (!QDir(Q(Preferences.outputPath)).exists() || Preferences.outputPath.empty()) {
        Desktop().MessageBox(
            this, QStringLiteral("The output path does not exist. Please specify another one."),
            QStringLiteral("Output path does not exist"), MsgIcon::Information, MsgButtons::OK);
        edtOutputdir->setFocus();
        return;
    }
    if (ltvTask->RowCount() == 0)
        return;
    if (!PrepareProfileArguments())
        return;
    SetBusyControls();

    RunSettings settings;
    settings.transcoderPath = TranscoderPath;
    settings.outputDir = Preferences.outputPath;
    settings.outputExtension = OutputExtension;
    settings.arguments = ProfileArguments;
    settings.rename = !Preferences.overwrite;
    settings.turnOff = Preferences.autoTurnOff;
    settings.exitAfter = Preferences.autoExit;
    settings.openDir = Preferences.autoOpenDir;
    settings.simultaneous = Preferences.simultaneous;
    runView_ = std::make_shared<MainRunView>(*this);
    run_ = std::make_unique<BatchRun>(GuiLoop(), *runView_, settings, RunState);
    run_->Start();
}

void TMainForm::RunEnded() {
    if (!run_ || run_->Active())
        return;
    run_.reset();
    runView_.reset();
    SetIdleControls();
    if (closeAfterRun_)
        close();
}

void TMainForm::tbtnStopClick() {
    if (run_ && RunState == TRunState::Running)
        run_->RequestStop();
}

void TMainForm::SetBusyControls() {
    // The preview stops first; its buttons stay usable during the run.
    sbtnStopClick();
    for (QToolButton* b :
         {tbtnAddFile, tbtnAddDir, tbtnUp, tbtnDown, tbtnRemove, tbtnClear, tbtnStart})
        b->setEnabled(false);
    tbtnStop->setEnabled(true);
    tbtnSetting->setEnabled(false);
    ltvTask->setEnabled(false);
    panSplitter->setEnabled(false);
    gpbProfile->setEnabled(false);
}

void TMainForm::SetIdleControls() {
    for (QToolButton* b :
         {tbtnAddFile, tbtnAddDir, tbtnUp, tbtnDown, tbtnRemove, tbtnClear, tbtnStart})
        b->setEnabled(true);
    tbtnStop->setEnabled(false);
    tbtnSetting->setEnabled(true);
    ltvTask->setEnabled(true);
    panSplitter->setEnabled(true);
    gpbProfile->setEnabled(true);
    UpdateStartEnabled();
}
