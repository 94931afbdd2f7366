// The per-task output settings: what the editor's three values ("New
// Filename", "Start Time", "End Time") become in a task's record. A value that
// is not acceptable is refused silently and the task keeps what it had.
#pragma once

#include <string>
#include <string_view>

#include "engine/task_record.h"

// The five fields an edit stores into a task.
struct OutputSettings {
    std::string OutputName;
    std::string OutputExt;
    std::string CutLengthText;
    std::string CutStartText;
    std::string CutEndText;
    // The cut in seconds, as its texts read: a kept point as it was, a typed
    // one to the millisecond.
    double cutStart = 0;
    double cutEnd = -1;
    // A cut that would convert nothing (its start and end read the same)
    // was refused: the task keeps its cut.
    bool zeroCutRefused = false;
    // A typed value that was not taken (the task keeps its own): the cell
    // shows the stored value again. A time left as the task shows it is not
    // refused, even when it is no time (an input of unknown length).
    bool nameRefused = false;
    bool startRefused = false;
    bool endRefused = false;
};

// A name an output can be written under inside the output folder: not empty
// before its extension, no folder in it ("/" or "\\"), not "." or "..".
bool AcceptableOutputName(std::string_view newFileName);

// The three values as the editor shows a task: the output name with the
// extension in force (the profile's), the cut's start and end.
struct OutputSettingsView {
    std::string newFileName;
    std::string startTime;
    std::string endTime;
};
OutputSettingsView ShowOutputSettings(const ltvItemData& task, std::string_view outputExtension);

// Checks the three typed values against the task (read whole, so its seconds
// fields are known):
// - an acceptable name is stored as typed: OutputName is the text before its
//   last ".", OutputExt its extension (from the last "." of its file-name
//   part, dot included, or empty); any other keeps the task's name;
// - a start or end that is not a time keeps the task's cut value;
// - the start must be >= 0, before the end and before the input's full end;
// - the end must be > 0, after the start and after the input's full start;
//   there is no upper bound;
// - the cut length is end - start, and it must not be zero as the times
//   read (under a twentieth of a second): such a cut keeps the task's cut;
// - a start or end that keeps its value keeps its text as stored (the
//   input's own length to the hundredth); a new one is written to the
//   millisecond (FormatCutSeconds), so the cut keeps its precision.

OutputSettings CheckOutputSettings(const ltvItemData& task, std::string_view newFileName,
                                   std::string_view startTime, std::string_view endTime);
