// ZCastLnkObj: a test object that shows every detail level of its model side by side (a copy
// per further level, 100 units apart along z) under two test lights. The first cast object of
// a scene makes the lights and registers itself; later ones make none.
#pragma once

#include <cstdint>

#include "engine/geomsextend/animation/linked/ZSpeedTestLnkObj.h"

namespace vq {

class ZCastLnkObj : public ZSpeedTestLnkObj {
  VQ_GEOM_CLASS(ZCastLnkObj)

 public:
  static constexpr std::int32_t kClassConstant = 0x200029;
  static constexpr float kLevelSpacing = 100.0f;

  ZCastLnkObj() = default;

  int GetRenderByte() const override { return 0; }
  // On the first update: the copies and (once per scene) the lights; then the test object's
  // update.
  void OnFrameUpdate() override;

  // A point light named "Light" under the scene root at the world position, with the colour
  // (0xRRGGBB), intensity 1 and ranges 3000 and 3500. Null when it cannot be made.
  static ZGEOM* CreateTestLight(const ZVec3& position, std::uint32_t colour);
  // The registered cast object (0 while none resolves).
  static ZGEOMREF GetRegistered() { return s_rRegistered; }
  // Forgets the registered cast object: the next one makes lights again.
  static void ResetRegistration() { s_rRegistered = 0; }

  std::uint32_t m_Value = 0;
  bool m_bFirstUpdate = true;

 private:
  static ZGEOMREF s_rRegistered;
};

}  // namespace vq
