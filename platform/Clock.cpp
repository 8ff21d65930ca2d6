#include "platform/Clock.h"

#include <ctime>

namespace {
ClockSource* gSource = nullptr;
}

double Clock::absoluteTime() {
    if (gSource) return gSource->now();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Clock::setSource(ClockSource* source) { gSource = source; }
ClockSource* Clock::source() { return gSource; }
