// Paces an animation that a routine draws step by step on a surface, so that
// it is seen: the steps are spread over the surface's animation time and the
// changed area is shown on screen as it goes, a frame every few
// milliseconds. With animations off the steps run at full speed unseen and
// only the end state is shown by the next ordinary update.
#pragma once

#include "platform/Surface.h"

#include <QElapsedTimer>
#include <QRect>

namespace lumeth {

class FramePacer {
public:
    FramePacer(const Surface& surface, qint64 steps);
    // Call after each step with the area that step changed.
    void Frame(const QRect& changed);

private:
    const Surface& surface_;
    qint64 steps_;
    qint64 done_ = 0;
    qint64 totalNs_;
    qint64 lastShownNs_ = 0;
    QRect pending_;
    QElapsedTimer clock_;
};

}  // namespace lumeth
