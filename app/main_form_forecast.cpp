// The window's side of the forecasts: the board that keeps every task's
// projected size and time, the list's last two columns that show them and
// the line under the list with the batch's total. The board follows the
// list by itself; the window tells it the settings a run would get now
// (the profile, its values) and lets it hear the run.
#include "app/main_form.h"
#include "engine/batch_run.h"
#include "engine/forecast_board.h"
#include "platform/event_loop_qt.h"
#include "platform/file_system.h"
#include "tasks/task_model_ui.h"
#include "widgets/adv_list_view.h"
#include "widgets/value_label.h"

class MainForecastListener : public ForecastBoardListener {
public:
    explicit MainForecastListener(TMainForm& f) : f_(f) {}
    void EstimatesChanged(const std::vector<uint64_t>& ids) override {
        f_.taskModel_->EstimatesChanged(ids);
        f_.ShowBatchEstimate();
    }

private:
    TMainForm& f_;
};

bool TMainForm::ComposeRunSettings(RunSettings& settings, std::string& reason) const {
    std::string arguments;
    if (!ComposeProfileArguments(arguments, reason))
        return false;
    settings.transcoderPath = TranscoderPath;
    settings.outputDir = Preferences.outputPath;
    settings.outputExtension = OutputExtension;
    settings.arguments = std::move(arguments);
    settings.rename = !Preferences.overwrite;
    settings.simultaneous = Preferences.simultaneous;
    settings.hardwareSessions = Preferences.hardwareSessions;
    settings.segmentLength = Preferences.segmentLength;
    return true;
}

void TMainForm::StartForecasts() {
    if (forecasts_ || !forecastsWanted_ || !FileExists(TranscoderPath))
        return;
    forecastListener_ = std::make_shared<MainForecastListener>(*this);
    forecasts_ = std::make_shared<ForecastBoard>(GuiLoop(), Tasks, *forecastListener_);
    taskModel_->SetEstimates(forecasts_.get());
    // The forecast's columns come in after Status; the four before them
    // give up their room as for a list that much narrower.
    for (int c : {TTaskModel::kEstSizeColumn, TTaskModel::kEstTimeColumn})
        ltvTask->setColumnHidden(c, false);
    ltvTaskResize(ltvTask->width());
    UpdateForecastSettings();
}

void TMainForm::UpdateForecastSettings() {
    // A run's settings stay while it goes; its events refine the numbers.
    if (!forecasts_ || run_)
        return;
    RunSettings settings;
    std::string reason;
    if (ComposeRunSettings(settings, reason))
        forecasts_->SetSettings(settings);
    else
        forecasts_->SetSettings(std::nullopt, "no estimate: " + reason);
    ShowBatchEstimate();
}

void TMainForm::ShowBatchEstimate() {
    const std::string text = forecasts_ ? BatchEstimateText(forecasts_->Total()) : std::string();
    labEstimate->setText(QString::fromStdString(text));
    labEstimate->setVisible(!text.empty());
}
