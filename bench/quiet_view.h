// A run for benchmarks: a task list giving each input a task of the whole
// clip's length, and a listener that only notes the end.
#pragma once

#include <string>
#include <vector>

#include "engine/batch_run.h"
#include "engine/time_text.h"

inline void FillQuietTasks(TaskList& tasks, const std::vector<std::string>& inputs,
                           double seconds) {
    tasks.Clear();
    for (size_t i = 0; i < inputs.size(); ++i) {
        Task t = NewTask(inputs[i], FactsOf(FormatSeconds(seconds), "640x360"), ".mp4");
        t.outputName = "run" + std::to_string(i);
        tasks.Add(std::move(t));
    }
}

class QuietListener : public RunListener {
public:
    void BatchEnded(const BatchSummary& summary) override {
        ended = true;
        failed = summary.failed;
    }
    bool ended = false;
    int failed = 0;
};
