// ZWQ3CameraBullet: camera mode 6, the camera that rides on a flying bullet in slow motion.
// It sits 3 units above the bullet, looks along the way the bullet moved since the last frame
// and rolls to and fro (0.5 x sin of 16.7 radians per second of game time). Entering slows the
// game clock through the player's time-multiplier effect; leaving gives the clock back.
//
// A bullet that has stopped (it did not move since the last frame) or is gone ends the ride.
// The view is asked for more than once a frame (when the mode is entered and when the player
// takes the frame's view): a second look in the same frame of game time reuses the frame's
// bullet position and direction instead of finding that the bullet has not moved since the
// first one, which would end the ride before the bullet flew. The end of the ride:
// the game camera pops the top mode at once, and the view of the mode it returns to is the
// frame's view. While the camera is changing modes (the bullet view being entered) the view
// stays where it is and the ride ends with the next frame's view.
#pragma once

#include "velmor3/camera/ZWQ3CameraBase.h"

namespace vq {

class ZWQ3CameraBullet : public ZWQ3CameraBase {
 public:
  static constexpr float kHeight = 3.0f;
  static constexpr float kRollAmplitude = 0.5f;
  // The roll's angle per tick, in 1/1024 fixed point (16.7 radians per second).
  static constexpr float kRollRate = 17100.0f / 1024.0f / 1024.0f;
  // The slow motion: the clock's target scale and its ramps in and out (seconds).
  static constexpr float kSlowScale = 0.005f;
  static constexpr float kRampIn = 0.1f;
  static constexpr float kRampOut = 0.8f;

  explicit ZWQ3CameraBullet(ZWQ3Camera* camera);

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Update() override {}
  void GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) override;
  void Enter() override;
  void Exit() override;

  // The bullet to ride on (before the mode is pushed).
  void SetBullet(ZGEOM* bullet);

  ZGEOMREF m_rBullet = 0;
  ZVec3 m_vLastPosition{0.0f, 0.0f, 0.0f};
  float m_fSavedTimeScale = 1.0f;
  EngineTicks m_tStartTime = 0;

 private:
  // The frame's look at the bullet (not saved: a restored ride looks afresh).
  bool m_bSampled = false;
  EngineTicks m_tSampleTime = 0;  // game time of the look
  ZVec3 m_vSampleDirection{0.0f, 0.0f, 0.0f};
};

}  // namespace vq
