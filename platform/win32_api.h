// <windows.h> as every Windows file of the program takes it: without the
// min and max macros (they would break std::min and std::max) and without
// the parts of the API the program never uses.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
