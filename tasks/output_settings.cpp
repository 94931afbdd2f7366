/*
 * Shows a task's output name and cut as the editor's three texts, and checks typed texts back into
 * a task's output fields. CheckOutputSettings first passes the name through AcceptableOutputName.
 * It then settles the start and end against the task's own cut and full length, and refuses a cut
 * that reads as zero. Last, it chooses between the task's stored texts and new millisecond ones.
 */
#include "tasks/output_settings.h"

#include "engine/paths.h"
#include "engine/time_text.h"

#include <cmath>

OutputSettingsView ShowOutputSettings(const ltvItemData& task, std::string_view outputExtension) {
    return {task.OutputName + std::string(outputExtension), task.CutStartText, task.CutEndText};
}

bool AcceptableOutputName(std::string_view newFileName) {
    // A slash or backslash would place the output in another folder, so either one refuses the
    // name.
    if (newFileName.find_first_of("/\\") != std::string_view::npos)
        return false;
    const std::string name = StripExtension(newFileName);
    // A stem made only of dots is refused, as is an empty one.
    return !name.empty() && name.find_first_not_of('.') != std::string::npos;
}

OutputSettings CheckOutputSettings(const ltvItemData& task, std::string_view newFileName,
                                   std::string_view startTime, std::string_view endTime) {
    OutputSettings out;
    if (AcceptableOutputName(newFileName)) {
        out.OutputName = StripExtension(newFileName);
        out.OutputExt = ExtractFileExt(newFileName);
    } else {
        out.OutputName = task.OutputName;
        out.OutputExt = task.OutputExt;
        out.nameRefused = true;
    }

    const double typedStart = ParseTimeText(startTime);
    const double typedEnd = ParseTimeText(endTime);
    // A -1 from ParseTimeText is taken as text that is no time, and the task's own value is used
    // instead.
    double s = typedStart == -1 ? task.CutStartSec : typedStart;
    double e = typedEnd == -1 ? task.CutEndSec : typedEnd;
    // The start is tested against the end before the end itself is checked. With a task cut of
    // 0..100 and a full end of 100, typing 120 and 100 gives 120 >= 100, so the start falls back
    // to 0.
    if (s < 0 || s >= e || s >= task.FullEndSec)
        s = task.CutStartSec;
    if (e <= 0 || e <= s || e <= task.FullStartSec)
        e = task.CutEndSec;

    if (FormatSeconds(e - s) == FormatSeconds(0)) {
        s = task.CutStartSec;
        e = task.CutEndSec;
        out.zeroCutRefused = true;
    }
    // A text left as the task shows it was not typed, so not refused.
    out.startRefused = startTime != task.CutStartText && (typedStart == -1 || s != typedStart);
    out.endRefused = endTime != task.CutEndText && (typedEnd == -1 || e != typedEnd);

    // A value the task already had keeps its text, so that the input's own
    // length is never rewritten shorter.
    const bool startKept = s == task.CutStartSec;
    const bool endKept = e == task.CutEndSec;
    // Rounds to the nearest millisecond: 12.3456 s becomes 12.346 s.
    auto toMillisecond = [](double x) { return std::nearbyint(x * 1000.0) / 1000.0; };
    out.cutStart = startKept ? s : toMillisecond(s);
    out.cutEnd = endKept ? e : toMillisecond(e);
    out.CutStartText = startKept ? task.CutStartText : FormatCutSeconds(s);
    out.CutEndText = endKept ? task.CutEndText : FormatCutSeconds(e);
    // The stored length text is reused only when both points were kept and the task has one.
    out.CutLengthText =
        startKept && endKept && !task.CutLengthText.empty() ? task.CutLengthText : FormatCutSeconds(e - s);
    return out;
}
