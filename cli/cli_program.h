// The terminal program: the same conversions as the window, from the same
// application folder, preferences and profiles, driven by its own event loop.
#pragma once

#include <string>
#include <vector>

// Runs the program on its arguments (without the program name) and returns
// its exit code: 0 every task Complete, 1 some task Failed, 2 bad usage or
// nothing to do, 130 stopped.
int QuillonCli(const std::vector<std::string>& args);
