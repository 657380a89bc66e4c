// A player for the close-combat tests: the character his target finder would hold is the test's
// choice, his view can be set to first person, and he remembers the last action his factory
// made.
#pragma once

#include <cstdint>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq::test {

constexpr std::int32_t kCloseCombatVelmorConstant = 0x7E20A1C7;  // base ZVelmor3

class CloseCombatVelmor3 final : public ZVelmor3 {
  VQ_GEOM_CLASS(CloseCombatVelmor3)
 public:
  void UpdateControls() override {}
  ZGEOM* GetCloseCombatCandidate() override { return GetGeomFromRef(candidate); }
  bool IsInFirstPersonCamera() override { return firstPerson; }
  ZLnkAction* CreateAction(std::int32_t actionId) override {
    last = ZVelmor3::CreateAction(actionId);
    return last;
  }
  ZGEOMREF candidate = 0;
  bool firstPerson = false;
  ZLnkAction* last = nullptr;  // borrowed; the queue owns it
};

}  // namespace vq::test
