#include "tasks/output_settings.h"

#include "engine/paths.h"
#include "engine/time_text.h"

OutputSettingsView ShowOutputSettings(const ltvItemData& task, std::string_view outputExtension) {
    return {task.OutputName + std::string(outputExtension), task.CutStartText, task.CutEndText};
}

OutputSettings CheckOutputSettings(const ltvItemData& task, std::string_view newFileName,
                                   std::string_view startTime, std::string_view endTime) {
    OutputSettings out;
    out.OutputName = StripExtension(newFileName);
    out.OutputExt = ExtractFileExt(newFileName);

    double s = ParseTimeText(startTime);
    double e = ParseTimeText(endTime);
    if (s == -1)
        s = task.CutStartSec;
    if (e == -1)
        e = task.CutEndSec;
    if (s < 0 || s >= e || s >= task.FullEndSec)
        s = task.CutStartSec;
    if (e <= 0 || e <= s || e <= task.FullStartSec)
        e = task.CutEndSec;

    if (FormatSeconds(e - s) == FormatSeconds(0)) {
        s = task.CutStartSec;
        e = task.CutEndSec;
        out.zeroCutRefused = true;
    }

    out.CutStartText = FormatSeconds(s);
    out.CutEndText = FormatSeconds(e);
    out.CutLengthText = FormatSeconds(e - s);
    return out;
}
