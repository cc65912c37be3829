// Animation pacing: sleep to the schedule, show at most one frame per
// interval, always show the last one.
#include "platform/FramePacer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace lumeth {

namespace {
constexpr qint64 kFrameIntervalNs = 4'000'000;
}

FramePacer::FramePacer(const Surface& surface, qint64 steps)
    : surface_(surface), steps_(std::max<qint64>(steps, 1)), totalNs_(qint64(surface.AnimationTime()) * 1'000'000)
{
    clock_.start();
}

void FramePacer::Frame(const QRect& changed)
{
    if (totalNs_ <= 0)
        return;
    pending_ |= changed;
    ++done_;
    const qint64 due = totalNs_ * std::min(done_, steps_) / steps_;
    const qint64 now = clock_.nsecsElapsed();
    if (now < due)
        std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
    const qint64 shown = clock_.nsecsElapsed();
    if (done_ >= steps_ || shown - lastShownNs_ >= kFrameIntervalNs) {
        surface_.Present(pending_);
        pending_ = QRect();
        lastShownNs_ = shown;
    }
}

}  // namespace lumeth
