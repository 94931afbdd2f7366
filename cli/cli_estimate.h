// --estimate: each task's forecast (engine/forecast.h) printed as it comes,
// then the total, and nothing converted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/batch_run.h"
#include "engine/task.h"
#include "platform/poll_loop.h"

// Forecasts the tasks one after the other on `loop` and prints a line (or,
// with `json`, an "estimate" event) for each and the total ("estimate_ended"),
// to `out`. `endNow` ends the wait early (Ctrl+C); what is left is then told
// as not estimated. Returns `exitCode`, or kExitStopped when ended early.
int EstimateTasks(PollLoop& loop, const RunSettings& settings, const std::vector<Task>& tasks,
                  bool json, const std::function<bool()>& endNow, int exitCode, std::FILE* out);
