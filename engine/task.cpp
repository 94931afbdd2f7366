/*
 * Maps task statuses to and from the list's texts through one table, builds a new task from a
 * probe's facts, and turns a probe's length and size texts into numbers and back.
 */
#include "engine/task.h"

#include "engine/paths.h"
#include "engine/text_util.h"
#include "engine/time_text.h"

namespace {

struct StatusName {
    TaskStatus status;
    const char* text;
};
// StatusText and StatusFromText both read only this table, so a status without a row shows as ""
// and no text reads back to it.
constexpr StatusName kStatusNames[] = {
    {TaskStatus::Ready, "OK"},          {TaskStatus::Converting, "Converting"},
    {TaskStatus::Complete, "Complete"}, {TaskStatus::Failed, "Failed"},
    {TaskStatus::Stopped, "Stop"},
};

}  // namespace

const char* StatusText(TaskStatus status) {
    for (const auto& n : kStatusNames)
        if (n.status == status)
            return n.text;
    return "";
}

// On false, `status` is left as it was.
bool StatusFromText(const std::string& text, TaskStatus& status) {
    for (const auto& n : kStatusNames)
        if (text == n.text) {
            status = n.status;
            return true;
        }
    return false;
}

// Uncut compares cutEnd with probe.length, so an uncut task whose length is unknown gives -1 here.
double Task::CutLength() const {
    return Uncut() ? probe.length : cutEnd - cutStart;
}

Task NewTask(const std::string& path, const ProbedFacts& facts,
             const std::string& outputExtension) {
    Task t;
    t.input = path;
    t.probe = facts;
    t.cutStart = 0;
    // Ending the cut at the probed length is what makes Uncut true for a new task, even when that
    // length is -1.
    t.cutEnd = facts.length;
    t.outputName = StripExtension(ExtractFileName(path));
    t.outputExt = outputExtension;
    return t;
}

std::string SizeText(const ProbedFacts& facts) {
    if (facts.width <= 0 || facts.height <= 0)
        return {};
    return IntToStr(facts.width) + "x" + IntToStr(facts.height);
}

// Width and height are both set or both left at 0: "320x240" gives 320 and 240, while "x240",
// "0x240" or a text without 'x' gives neither.
ProbedFacts FactsOf(const std::string& lengthText, const std::string& sizeText) {
    ProbedFacts f;
    f.lengthText = lengthText;
    f.length = ParseTimeText(lengthText);
    const auto x = sizeText.find('x');
    const auto w = x == std::string::npos ? std::nullopt : TryStrToInt(sizeText.substr(0, x));
    const auto h = x == std::string::npos ? std::nullopt : TryStrToInt(sizeText.substr(x + 1));
    if (w && h && *w > 0 && *h > 0) {
        f.width = *w;
        f.height = *h;
    }
    return f;
}
