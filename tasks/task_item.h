// One task as the task list keeps it: the record's texts (the input file as
// the caption and the ten sub-item texts), and what a run tells of it beyond
// its status: its percentage while it converts, why it failed, and the
// transcoder's last text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/task_record.h"

struct TaskItem {
    uint64_t id = 0;  // stays with the task however the list changes
    std::string caption;
    std::array<std::string, kSubItemCount> sub;
    int percent = -1;    // while converting, when several run at once
    std::string reason;  // why the task failed
    std::string log;     // the transcoder's last lines
};
