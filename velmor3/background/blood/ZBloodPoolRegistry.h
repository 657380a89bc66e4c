// ZBloodPoolRegistry: the level's blood pools and the manager of its blood trails. The level
// hands it to the game data (ZWQ3GameData::m_pBloodPools), which borrows it while the level
// lives.
//
// A pool is a disc on the floor: a centre, a radius on the ground (x, z) and the height of its
// surface; a foot whose point lies within the radius and below that height stands in it, and
// the prints it leaves are of the pool's footprint kind. Trail marks go to the level's blood
// trails ("rBloodTrails"); the manager counts the marks of the current trail, which a new
// trail resets.
//
// This is the least of the level's blood the player needs: the pools are listed by the level
// (at most kMaxPools; one beyond is refused with a log line) and footprints are kept as records
// (at most kMaxFootprints, the oldest dropped), not yet drawn.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZLineTest;

class ZBloodPoolRegistry {
 public:
  static constexpr int kMaxPools = 64;
  static constexpr std::size_t kMaxFootprints = 64;

  struct Pool {
    ZVec3 centre{0.0f, 0.0f, 0.0f};  // world; its y is the floor under the pool
    float radius = 0.0f;             // on the ground
    float level = 0.0f;              // world height of the pool's surface
    std::int32_t footprintKind = 0;
  };
  struct Footprint {
    ZVec3 position{0.0f, 0.0f, 0.0f};
    std::int32_t kind = 0;
    bool running = false;
  };

  // False (logged) when kMaxPools are listed already or the radius is not positive.
  bool AddPool(const Pool& pool);
  // The pool under the point (the first listed whose disc holds it on the ground): its surface
  // height and footprint kind. False, outputs untouched, when there is none.
  bool FindPoolUnder(const ZVec3& point, float& level, std::int32_t& footprintKind) const;
  void AddFootprint(const ZVec3& position, std::int32_t kind, bool running);
  const std::deque<Footprint>& GetFootprints() const { return m_Footprints; }

  // A new trail begins: the current trail has no marks.
  void ResetTrail() { m_nTrailMarks = 0; }
  // A mark at the hit on the level's blood trails (`trails`, a ZBloodTrails; none: nothing is
  // drawn but the mark counts), counted to the current trail.
  void AddTrailMark(ZGEOMREF trails, const ZLineTest& hit, float size, float heading);
  std::int32_t GetTrailMarkCount() const { return m_nTrailMarks; }

 private:
  std::vector<Pool> m_Pools;
  std::deque<Footprint> m_Footprints;
  std::int32_t m_nTrailMarks = 0;
};

}  // namespace vq
