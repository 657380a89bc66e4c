// The vision tests' scene: a room as the scene root (so segment tests reach the collision
// world), the fake collision world of the character tests, the vision event on a list geom over a grid of
// 4000 x 4000 units (cells of 250), seers that look along a given direction, and a sink that
// records the sight messages each seer receives.
#pragma once

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsextend/FakeCollisionWorld.h"

namespace vq::test {

struct SightEntry {
  std::string seer;
  std::uint32_t message;
  std::uint32_t seeable;  // geom reference (2056, 2057) or the mark's index (2061)
  bool withSender;
  bool operator==(const SightEntry&) const = default;
};
inline void PrintTo(const SightEntry& e, std::ostream* os) {
  *os << e.seer << " " << e.message << " " << e.seeable << (e.withSender ? " from the vision" : " without sender");
}

// "ZGEOM_TestSightSink": records the sight messages of its geom, payloads resolved.
class SightSink : public CBaseEvent<ZGEOM> {
 public:
  static std::vector<SightEntry> log;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
};

class VisionTest : public SceneTest {
 protected:
  VisionTest();
  ~VisionTest() override;

  // The vision event on a list geom, running, with the grid over (0, -100, 0) .. (4000, 400,
  // 4000) unless `rooms` (then the rooms below the root give it).
  ZCheckVisible* StartVision(bool rooms = false);
  // A geom at `position` whose eye (local (0, 0, -1)) looks along the horizontal `direction`.
  TestGeom* MakeLooker(const char* name, const ZVec3& position, const ZVec3& direction, bool sink = true);
  TestGeom* MakeThing(const char* name, const ZVec3& position);
  ZROOM* MakeRoom(const char* name, ZGROUP* parent, const ZVec3& centre, const ZVec3& half);
  // One walk of the event lists after `ticks` of game time.
  void Frame(EngineTicks ticks = 17);
  void Frames(int count, EngineTicks ticks = 17) {
    for (int i = 0; i < count; ++i) Frame(ticks);
  }
  bool Sees(const ZGEOM* seer, int seeable) const;

  FakeCollisionWorld world;
  ZROOM* root = nullptr;
  ZCheckVisible* vision = nullptr;
  std::uint32_t randomState = 777;
  ZMathRandomSource random{};
  const ZMathRandomSource* previousRandom = nullptr;
};

}  // namespace vq::test
