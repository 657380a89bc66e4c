#include "engine/system/frame/ZFramePacer.h"

#include "common/basic/ZAssert.h"
#include "platform/os/OsTime.h"

namespace vq {

ZFramePacer::ZFramePacer(double framesPerSecond) : m_fPeriod(0.0) {
  VQ_ASSERT_MSG(framesPerSecond > 0.0, "a frame pacer needs a rate above 0");
  m_fPeriod = 1.0 / framesPerSecond;
}

void ZFramePacer::WaitForNextFrame() {
  const double now = os::MonotonicSeconds();
  if (!m_bScheduled || now > m_fNextFrame + m_fPeriod) {
    // No schedule yet, or a frame so late that keeping the old cadence would run the
    // following frames back to back: this frame's end starts the schedule.
    m_fNextFrame = now + m_fPeriod;
    m_bScheduled = true;
    return;
  }
  os::SleepUntilMonotonic(m_fNextFrame);
  m_fNextFrame += m_fPeriod;
}

}  // namespace vq
