// ZBoxCollisionQuery: the box world's gathering query. Collect gathers the solids whose extent
// meets the query box; rays, box tests and swept moves then run against those and against the
// solids added for this query alone (a geom moving into the mover this frame).
//
// A move (MoveBox) slides: the mover runs to the first face it meets, stops kSkin short of it
// and goes on with what is left of the move along the face, at most kMaxSlides times. A
// walkable face (its normal within 45 degrees of up) keeps the move's horizontal part and
// turns it along the slope, so standing does not creep down a ramp and walking climbs it; a
// wall or a ceiling takes away the part of the move that goes into it. A mover that starts
// inside a solid is first pushed out along the shortest way, that push itself swept through
// the other solids, so it never ends inside a wall it was pushed toward. The boxes of the
// mover's own record (ZCollisionObject::owner) are left out. Every loop has a fixed bound, and
// moves that are not finite are refused.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/collision/ZSolidBox.h"
#include "engine/geomsbase/services/ZCollisionBase.h"

namespace vq {

class ZBoxCollisionWorld;

class ZBoxCollisionQuery final : public ZCollisionQuery {
 public:
  static constexpr float kSkin = 0.01f;                   // gap left before a face, world units
  static constexpr int kMaxSlides = 5;                    // faces met in one move
  static constexpr int kMaxPushOuts = 4;                  // solids pushed out of before the move
  static constexpr float kWalkableNormalY = 0.70710677f;  // 45 degrees

  explicit ZBoxCollisionQuery(ZBoxCollisionWorld& world);

  // A fresh query: no box, nothing gathered, no obstacle box; `gathers` false makes Collect
  // gather nothing (a query lent without a buffer).
  void Reset(bool gathers);
  int GetSolidCount() const { return int(m_Solids.size()); }

  // --- ZCollisionQuery
  void SetBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) override;
  bool Collect(std::uint32_t flags) override;
  bool RayCast(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta, bool twoSided) override;
  bool TestBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents) override;
  void AddSolidBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                   ZBaseGeom* record) override;
  std::uint32_t MoveBox(ZCollisionObject& object, const ZVec3& start, ZVec3& target, const ZVec3& halfSize,
                        ZVec3& velocity) override;

 private:
  // The first solid the mover meets along `delta` (ignoring those flagged in `skip`); -1 when
  // none, else its index with the contact.
  int FirstContact(const ZVec3& centre, const ZVec3& half, const ZVec3& delta, const std::vector<bool>& skip,
                   ZSolidContact& contact) const;
  void ClampIntoBox(ZVec3& point) const;

  ZBoxCollisionWorld& m_World;
  std::vector<ZSolidBox> m_Solids;
  bool m_bGathers = true;
  bool m_bHasBox = false;
  ZMat3 m_BoxRotation{};
  ZVec3 m_BoxCentre{};
  ZVec3 m_BoxHalf{};
  std::vector<bool> m_Skip;  // scratch of MoveBox
};

}  // namespace vq
