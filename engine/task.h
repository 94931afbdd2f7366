// One task: an input file with what its probe learned, the part of it to
// convert, the name its output gets, and how its conversion went. Numbers are
// numbers and the status is an enum; the texts the list shows are formatted
// from them (task_record.h), never read back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

enum class TaskStatus { Ready, Converting, Complete, Failed, Stopped };

// The status as the list shows it: "OK", "Converting", "Complete", "Failed",
// "Stop".
const char* StatusText(TaskStatus status);
// The status a text names; false for any other text.
bool StatusFromText(const std::string& text, TaskStatus& status);
// A task that has ended its conversion, in any way.
inline bool HasEnded(TaskStatus s) {
    return s == TaskStatus::Complete || s == TaskStatus::Failed || s == TaskStatus::Stopped;
}

// What the probe of an input learned.
struct ProbedFacts {
    double length = -1;      // seconds; -1 when the report told none that reads
    std::string lengthText;  // the duration as the transcoder printed it ("00:01:05.32")
    int width = 0;           // the picture's size as displayed; 0 when not known
    int height = 0;
};

struct Task {
    uint64_t id = 0;    // given by the task list; stays with the task however the list changes
    std::string input;  // the input's path, as the system's bytes
    bool hasIdentity = false;  // the input was there when it was added
    FileIdentity identity;

    ProbedFacts probe;
    bool pending = false;  // listed, its probe not yet ended: not yet a task to convert

    // The part to convert, in seconds from the input's start. A task the
    // user did not cut starts at 0 and ends at the input's length (-1 when
    // that is not known).
    double cutStart = 0;
    double cutEnd = -1;

    std::string outputName;  // the output's name without folder and extension
    std::string outputExt;   // the extension recorded with the task (typed with a new name)
    // The output file: named by the run when the task starts, or fixed
    // beforehand by a plan (then every run of the plan writes this name).
    std::string output;
    bool outputFixed = false;
    // The file the task left: its output when Complete, a partial file when
    // stopped, a converted file that could not be named; empty for none.
    std::string left;
    // While it converts: the file its transcoder writes, named before the
    // transcoder starts (renamed to `output` when Complete); empty otherwise.
    std::string temporary;

    TaskStatus status = TaskStatus::Ready;
    int percent = -1;    // while several convert at once: its own percentage
    std::string reason;  // why it failed
    std::string log;     // the transcoder's last lines

    // The length of the part to convert: the input's whole length when the
    // task is not cut.
    double CutLength() const;
    // True when the cut is the whole input.
    bool Uncut() const { return cutStart == 0 && cutEnd == probe.length; }
};

// The facts a probe's texts give: the length read once from the printed
// duration, the size from "320x240".
ProbedFacts FactsOf(const std::string& lengthText, const std::string& sizeText);

// A new task for an input that has been probed: status "OK", the input's own
// name as its output name, uncut.
Task NewTask(const std::string& path, const ProbedFacts& facts, const std::string& outputExtension);

// The texts the list shows: the length as the transcoder printed it, the
// size as "320x240" (empty when not known).
std::string SizeText(const ProbedFacts& facts);
