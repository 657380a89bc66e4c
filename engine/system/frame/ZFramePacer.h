// Frame pacing by sleeping: the main loop waits at the end of each frame until one frame
// period after the previous frame's deadline, so a loop whose frames are short runs at the
// pacer's rate instead of spinning on one core. A frame that ends more than a period late
// starts the schedule afresh from its end: the loop never runs a burst of short frames to
// catch up. Times come from the steady process clock of the platform layer.
#pragma once

namespace vq {

class ZFramePacer {
 public:
  // The rate frames are paced at while no presentation does it: the usual refresh rate.
  static constexpr double kDefaultFramesPerSecond = 60.0;

  // `framesPerSecond` above 0.
  explicit ZFramePacer(double framesPerSecond = kDefaultFramesPerSecond);

  // Sleeps for what remains of the frame. The first wait after construction or Restart
  // only starts the schedule and returns at once.
  void WaitForNextFrame();
  // Forgets the schedule (after a pause of the loop such as a scene load).
  void Restart() { m_bScheduled = false; }
  double Period() const { return m_fPeriod; }

 private:
  double m_fPeriod;           // seconds per frame
  double m_fNextFrame = 0.0;  // steady-clock seconds at which the next frame may start
  bool m_bScheduled = false;  // m_fNextFrame holds a deadline
};

}  // namespace vq
