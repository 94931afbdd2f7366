// The seek bar's arithmetic, free of any window or media service.
#pragma once

#include <cstdint>

// Where the bar stands for a position and a duration in units of 100 ns:
// both in milliseconds (integer division by 10000, kept as unsigned 32-bit),
// then in whole timer intervals.
struct BarPlace {
    uint32_t positionMs = 0;
    uint32_t durationMs = 0;
    uint32_t maximum = 0;   // durationMs / interval
    uint32_t position = 0;  // positionMs / interval
};

inline BarPlace BarPlaceOf(int64_t current, int64_t duration, uint32_t interval) {
    BarPlace p;
    p.durationMs = static_cast<uint32_t>(duration / 10000);
    p.positionMs = static_cast<uint32_t>(current / 10000);
    if (interval != 0) {
        p.maximum = p.durationMs / interval;
        p.position = p.positionMs / interval;
    }
    return p;
}

// The position a release of the bar seeks to: stop * position / maximum in
// 64-bit integers. A bar whose maximum is 0 (a clip shorter than one
// interval) does not seek.
inline bool SeekTarget(int64_t stop, int position, int maximum, int64_t& target) {
    if (maximum <= 0)
        return false;
    target = stop * position / maximum;
    return true;
}
