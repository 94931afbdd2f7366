// Start, Stop and the window's side of the conversion run: the progress face,
// the clock, the messages and the completion actions, from the run's events.
// The run itself goes on as its transcoders' events arrive on the window's
// event loop; Start starts it and returns.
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
#include "app/setting_form.h"
#include "engine/batch_run.h"
#include "engine/forecast_board.h"
#include "engine/input_queue.h"
#include "engine/run_face.h"
#include "platform/desktop.h"
#include "platform/event_loop_qt.h"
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

// The window's side of a run: the run's events become the progress face,
// the clock, the messages and the completion actions.
class MainRunListener : public RunListener {
public:
    MainRunListener(TMainForm& f, const PreferencesInForce& prefs) : f_(f), prefs_(prefs) {}

    void LeftoversRemoved(const std::vector<std::string>& files) override {
        // Told without holding up the run: the box opens from the loop.
        TMainForm* f = &f_;
        QTimer::singleShot(0, f, [f, files] { f->ShowLeftovers(files); });
    }
    void BatchStarted(int tasks) override {
        face_.BatchStarted(tasks);
        f_.labConvertingFile->clear();
        f_.labElapsed->clear();
        f_.labRemaining->clear();
        ShowBar(f_.pgbCurrent, f_.labCurProgress, 0);
        ShowBar(f_.pgbTotal, f_.labTotalProgress, 0);
        shown_ = Shown{};
        f_.panBottomCenter->hide();
        f_.panBottomLeft->show();
        f_.ElapsedSeconds = 0;
        f_.RemainingSeconds = 0;
        f_.RunTotalPercent = 0;
        f_.timerTime->start();
    }
    void TaskStarted(const TaskStartedEvent& e) override {
        face_.TaskStarted(e);
        Show();
    }
    void TaskProgress(const TaskProgressEvent& e) override {
        face_.TaskProgress(e);
        Show();
    }
    void TaskEnded(const TaskEndedEvent& e) override {
        face_.TaskEnded(e);
        Show();
        // A failure to start a task is told without holding up the run's
        // events: the box opens from the event loop.
        if (e.startFailure == StartFailure::None)
            return;
        const std::string text =
            e.startFailure == StartFailure::Pipe
                ? "Error On CreatePipe()\n" + e.startError
                : "Error on CreateProcess()\n" + f_.TranscoderPath + "\n" + e.startError;
        QTimer::singleShot(0, &f_, [text] { Desktop().ShowMessage(Q(text)); });
    }
    void BatchEnded(const BatchSummary& summary) override {
        f_.timerTime->stop();
        switch (summary.end) {
            case BatchEnd::Stopped:
                ShowCancelled();
                ShowIdleFace();
                break;
            case BatchEnd::Drained:
                ShowDrained(summary);
                ShowIdleFace();
                break;
            case BatchEnd::StartFailed:
                ShowIdleFace();
                break;
            case BatchEnd::Completed:
                Complete(summary);
                break;
        }
        // From the loop: the run that calls here goes with it.
        QTimer::singleShot(0, &f_, [&f = f_] { f.RunEnded(); });
    }

private:
    struct Shown {
        std::string file;
        int64_t current = 0, total = 0;
    };
    void Show() {
        if (face_.File() != shown_.file) {
            shown_.file = face_.File();
            f_.labConvertingFile->setText(Q(shown_.file));
        }
        if (face_.Current() != shown_.current) {
            shown_.current = face_.Current();
            ShowBar(f_.pgbCurrent, f_.labCurProgress, shown_.current);
        }
        if (face_.Total() != shown_.total) {
            shown_.total = face_.Total();
            ShowBar(f_.pgbTotal, f_.labTotalProgress, shown_.total);
        }
        f_.RunTotalPercent = face_.TotalShown();
    }
    void ShowIdleFace() {
        f_.panBottomLeft->hide();
        f_.panBottomCenter->show();
    }
    void ShowCancelled() {
        if (f_.closeAfterRun_)
            return;  // the window is closing: no question of its own
        NoticeIfInactive(f_, QStringLiteral("Cancel"),
                         QStringLiteral("The Coversion is canceled."));
        Desktop().MessageBox(&f_, QStringLiteral("The Coversion is canceled."),
                             QStringLiteral("Cancel"), MsgIcon::Information, MsgButtons::OK);
    }
    // Stop After Current Tasks: what was converted, and what waits.
    void ShowDrained(const BatchSummary& summary) {
        if (f_.closeAfterRun_)
            return;
        const int ended = summary.complete + summary.failed + summary.stopped;
        QString text = QStringLiteral("The conversion was stopped after %1 %2: %3 Complete")
                           .arg(ended)
                           .arg(ended == 1 ? QStringLiteral("task") : QStringLiteral("tasks"))
                           .arg(summary.complete);
        if (summary.failed > 0)
            text += QStringLiteral(", %1 Failed").arg(summary.failed);
        text += QStringLiteral(".");
        if (summary.notConverted > 0)
            text += QStringLiteral(
                        "\n\n%1 %2 not started and %3 \"OK\" in the list; Start converts them.")
                        .arg(summary.notConverted)
                        .arg(summary.notConverted == 1 ? QStringLiteral("task was")
                                                       : QStringLiteral("tasks were"))
                        .arg(summary.notConverted == 1 ? QStringLiteral("shows")
                                                       : QStringLiteral("show"));
        NoticeIfInactive(f_, QStringLiteral("Stopped"), text);
        Desktop().MessageBox(&f_, text, QStringLiteral("Stopped"), MsgIcon::Information,
                             MsgButtons::OK);
    }
    // The completion actions, in their order of precedence: power off (and
    // close), close, or the message and then the output folder.
    void Complete(const BatchSummary& summary) {
        if (prefs_.autoTurnOff) {
            Desktop().PowerOff();
            f_.closeAfterRun_ = true;
            return;
        }
        if (prefs_.autoExit) {
            f_.closeAfterRun_ = true;
            return;
        }
        if (!f_.closeAfterRun_) {
            const QString text =
                summary.failed == 0
                    ? QStringLiteral("The coversion is completed successfully.")
                    : QStringLiteral("The conversion is completed, but %1 of %2 tasks failed.")
                          .arg(summary.failed)
                          .arg(summary.tasks);
            NoticeIfInactive(f_, QStringLiteral("Complete"), text);
            Desktop().MessageBox(&f_, text, QStringLiteral("Complete"), MsgIcon::Information,
                                 MsgButtons::OK);
        }
        if (prefs_.autoOpenDir)
            Desktop().ShellOpen(&f_, Q(prefs_.outputPath));
        ShowIdleFace();
    }

    TMainForm& f_;
    const PreferencesInForce prefs_;  // as they were when the run started
    RunFace face_;
    Shown shown_;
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
    RunSettings settings;
    std::string reason;
    if (!ComposeRunSettings(settings, reason)) {
        Desktop().MessageBox(this, Q(reason), Q(AppTitle), MsgIcon::Information, MsgButtons::OK);
        return;
    }
    ProfileArguments = settings.arguments;
    // The journal remembers the pieces a stopped task finished.
    settings.keepSegments = true;
    SetBusyControls();
    // What is Complete with its file in place is done (a list restored or
    // opened); Convert Again makes a task ready to be converted anyway.
    settings.skipComplete = true;
    runListener_ = std::make_shared<MainRunListener>(*this, Preferences);
    run_ = std::make_unique<BatchRun>(GuiLoop(), Tasks, settings);
    run_->AddListener(runListener_.get());
    if (forecasts_) {
        forecasts_->SetSettings(settings);
        run_->AddListener(forecasts_.get());
    }
    run_->Start();
}

void TMainForm::RunEnded() {
    if (!run_ || run_->Active())
        return;
    run_.reset();
    runListener_.reset();
    UpdateForecastSettings();
    FlushJournal();
    SetIdleControls();
    if (closeAfterRun_)
        close();
}

void TMainForm::tbtnStopClick() {
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
        StopAfterCurrentTasks();
        return;
    }
    // A drain asked for before can still become a stop.
    if (run_ && (run_->State() == TRunState::Running ||
                 run_->State() == TRunState::DrainRequested))
        run_->RequestStop();
}

void TMainForm::StopAfterCurrentTasks() {
    if (run_ && run_->State() == TRunState::Running)
        run_->RequestDrain();
}

TRunState TMainForm::RunState() const {
    return run_ ? run_->State() : TRunState::Idle;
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
