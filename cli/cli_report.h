// How the terminal program tells a run: JSON lines for scripts, a live block
// of one line per running task on a terminal, or plain lines otherwise.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_session.h"
#include "cli/cli_text.h"

enum class ReportStyle { Json, Terminal, Plain };

// `tasks` is the session's list; `columns` the terminal's width.
std::unique_ptr<CliReporter> MakeReporter(ReportStyle style, const std::vector<CliTask>& tasks,
                                          std::FILE* out, int columns = 80);

// The closing line of a run: counts by status and the time it took.
std::string SummaryText(const CliSummary& summary);
// The JSON event "batch_ended": how the batch ended, every count of the
// summary, the time and the exit code.
JsonLine BatchEndedLine(const CliSummary& summary);

// A running task's line on a terminal: percentage, name, elapsed and
// remaining time, cut to `columns` - 1 characters. `remaining` is the task's
// estimate, kept from line to line.
std::string RunningLine(const CliTask& task, CliClock::time_point now, int& remaining, int columns);
