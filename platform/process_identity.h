// This program's process as others can find it again: the machine's name,
// the process number and when it started (a number is reused by the system,
// the pair is not). Used to tell whether the program that made a file still
// runs.
#pragma once

#include <string>

struct ProcessIdentity {
    std::string host;             // the machine's name
    long long pid = 0;            // the process number
    unsigned long long start = 0; // when it started, in the system's own ticks
};

// This process.
ProcessIdentity CurrentProcess();

enum class ProcessState { Running, Gone, Unknown };
// Whether the process still runs: Gone when no process has that number, or
// the one that has it started at another time; Unknown for another machine's
// process (a shared folder), which cannot be looked at from here.
ProcessState StateOf(const ProcessIdentity& process);
