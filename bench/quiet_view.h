// A run view for benchmarks: shows nothing, asks for nothing, and gives each
// input a task of the whole clip's length.
#pragma once

#include <string>
#include <vector>

#include "engine/batch_run.h"
#include "engine/time_text.h"

class QuietView : public RunView {
public:
    QuietView(const std::vector<std::string>& inputs, double seconds)
        : inputs_(inputs), seconds_(seconds) {}
    int TaskCount() const override { return static_cast<int>(inputs_.size()); }
    void ReadTask(int i, ltvItemData& r) const override {
        r = {};
        r.InputFile = inputs_[i];
        r.OutputName = "run" + std::to_string(i);
        const std::string length = FormatSeconds(seconds_);
        r.LengthText = r.FullEndText = r.CutLengthText = r.CutEndText = length;
        r.FullStartText = r.CutStartText = "00:00:00.0";
        r.LengthSec = r.FullEndSec = r.CutLengthSec = r.CutEndSec = seconds_;
    }
    void WriteTask(int, int, const ltvItemData&) override {}
    void ShowRunFace() override {}
    void ShowIdleFace() override {}
    void ResetProgress() override {}
    void ShowConvertingFile(const std::string&) override {}
    void ShowChunk(const std::string&) override {}
    void ShowCurrentProgress(int64_t) override {}
    void ShowTotalProgress(int64_t) override {}
    void StartClock() override {}
    void StopClock() override {}
    void ShowPlainMessage(const std::string&) override {}
    void ShowCancelled() override {}
    void ShowCompleted(int failed, int) override { this->failed = failed; }
    void PowerOff() override {}
    void CloseMainWindow() override {}
    void OpenOutputFolder() override {}
    void RunEnded() override { ended = true; }
    bool ended = false;
    int failed = 0;

private:
    const std::vector<std::string>& inputs_;
    double seconds_;
};
