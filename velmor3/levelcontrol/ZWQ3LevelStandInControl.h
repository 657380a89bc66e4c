// ZWQ3LevelStandInControl: the mission controller of a level that has none of its own, until
// the levels' controllers are built. It answers as the base does but for one level value:
// "BulletCamera" (int, non-zero) has the bullet camera ride the player's shots through the
// scope. The game data makes one at scene start when the level asks for that.
#pragma once

#include "velmor3/levelcontrol/ZWQ3LevelControl.h"

namespace vq {

class ZWQ3LevelStandInControl final : public ZWQ3LevelControl {
 public:
  explicit ZWQ3LevelStandInControl(bool bulletCamera) : m_bBulletCamera(bulletCamera) {}
  bool FollowShotWithBulletCamera(ZItem* /*weapon*/) override { return m_bBulletCamera; }

 private:
  bool m_bBulletCamera;
};

}  // namespace vq
