/*
 * Turns elapsed seconds and the batch's percent into remaining seconds, clamped to 0 through
 * INT32_MAX.
 */
#include "engine/run_clock.h"

#include "engine/text_util.h"

int32_t EstimateRemainingSeconds(int32_t elapsed, int percent, int32_t previous) {
    if (percent <= 0)
        return previous;
    const double e = static_cast<double>(elapsed);
    // 30 s at 25 %: 30 / 0.25 - 30 = 90 s.
    const double remaining = e / (static_cast<double>(percent) / 100.0) - e;
    const int64_t r = RoundHalfEvenToInt(remaining);
    if (r > INT32_MAX)
        return INT32_MAX;
    if (r < 0)
        return 0;
    return static_cast<int32_t>(r);
}
