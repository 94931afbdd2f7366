// The arithmetic of the run's one-second clock.
#pragma once

#include <cstdint>

// The remaining seconds after `elapsed` seconds with the whole batch at
// `percent` percent: elapsed / (percent / 100) - elapsed, rounded half to
// even. While percent is 0 (or out of range) the previous estimate stays.
int32_t EstimateRemainingSeconds(int32_t elapsed, int percent, int32_t previous);
