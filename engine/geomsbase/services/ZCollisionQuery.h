// ZCollisionQuery: the collision world's one borrowed triangle query. A caller that needs more
// than one segment test against the level (movement, the camera, characters stepping, physics
// bodies) borrows it, places an oriented box around the region of interest, lets the world copy
// every level triangle inside that box into a buffer the caller owns (Collect; layout in
// ZGatheredTriangles.h), and then runs box tests, ray casts and sweeps over that small set in
// the box's own frame.
//
// Usage: world.BeginQuery(buffer, size) → SetBox → Collect (optional) → any number of tests →
// world.EndQuery(query). The query is never nested: taking it while it is lent out, giving back
// another, or a box centre 1,000,000 units or more from the origin are programming errors. The
// gathered triangles refer to nothing and stay valid while the buffer lives; the record pointers
// in their headers only while the scene does. Main thread only.
#pragma once

#include <cstdint>

#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZGatheredTriangles.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;
class ZCollisionBase;
struct ZCharacterContacts;
struct ZCollisionObject;

class ZCollisionQuery {
 public:
  // Collect's flags for character movement: the walls and floors that block.
  static constexpr std::uint32_t kCollectCharacter = 0x20;
  // Node type of the geoms Collect gathers from.
  static constexpr int kCollectNodeType = 0;

  // Idle, no buffer, no time step, no obstacle box; the world answers Collect and surface ids.
  explicit ZCollisionQuery(ZCollisionBase& world);
  virtual ~ZCollisionQuery() = default;
  ZCollisionQuery(const ZCollisionQuery&) = delete;
  ZCollisionQuery& operator=(const ZCollisionQuery&) = delete;

  // --- Lending (the world's BeginQuery, EndQuery and IsQueryBusy).
  // Marks the query busy, clears the obstacle box and the block count and takes the buffer
  // (null and 0 for a query used only for its obstacle box). The query must be idle.
  void Begin(std::uint8_t* buffer, std::int32_t size);
  // The query must be lent out.
  void End();
  bool IsBusy() const { return m_bBusy != 0; }

  // The box to gather in: world rotation, centre and half extents along the box's axes.
  virtual void SetBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents);
  // Gathers the triangles of node-type-0 geoms inside the box, from the rooms and the dynamic
  // geoms, of prims whose collision flags share a bit with `flags` (kCollectCharacter for
  // character movement). True when the buffer did not run short; false when triangles may be
  // missing (the blocks written stay usable).
  virtual bool Collect(std::uint32_t flags);
  // Collect for segments from `start` along each of `deltas` (world, at most kMaxFanSegments):
  // of the box's triangles those a segment may hit (and perhaps a few more), so that ray casts
  // and RayCastFan along these segments answer as after Collect. Box tests and sweeps need
  // Collect. The segments are kept until the next Begin or Collect: a RayCastFan along the
  // very same segments tests each block only against the segments that found it.
  bool CollectAlong(std::uint32_t flags, const ZVec3& start, const ZVec3* deltas, int count);
  // Whether the oriented box (world rotation, centre, half extents; a half extent of 0 makes it
  // flat on that axis) overlaps any gathered triangle.
  virtual bool TestBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents);
  // The nearest gathered triangle along start + t × delta (world space), 0 <= t < 1, over the
  // whole segment whatever hit.fraction holds; a one-sided test takes only triangles facing the
  // segment. On a hit fills `hit` (point in world space, corners in the box frame, triangle
  // index -1) and returns true; otherwise leaves it alone.
  virtual bool RayCast(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta, bool twoSided);
  // The same with start and delta in the box frame; the hit point stays in the box frame.
  bool RayCastLocal(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta, bool twoSided);
  // Up to kMaxFanSegments segments from one start (world space), each answered as RayCast
  // answers it alone, the gathered triangles read once for all: hits[i] is filled when segment
  // start + t × deltas[i] hits (and left alone otherwise). Bit i of the result is set for each
  // segment hit.
  static constexpr int kMaxFanSegments = 8;
  std::uint32_t RayCastFan(ZCollisionHit* hits, const ZVec3& start, const ZVec3* deltas, int count, bool twoSided);
  // CollectAlong and RayCastFan along the same segments in one, for a caller that only wants
  // the segments' answers (the camera): the same hits and result bit for bit, and the same
  // limit of the buffer's room, but a world that can (ZCollisionBase::CastFanAlong) tests the
  // triangles where it holds them instead of copying them into the buffer. The buffer is left
  // without blocks then (GetBlockCount() 0).
  std::uint32_t CastFanAlong(ZCollisionHit* hits, std::uint32_t flags, const ZVec3& start, const ZVec3* deltas,
                             int count, bool twoSided);
  // The movement code's time step for a sweep: EngineTicks and seconds (0 = the frame's step);
  // set before a sweep, both reset to 0 after.
  void SetTimeStep(std::int32_t ticks, float seconds);

  // --- The character sweep (ZCharacterSweep.h), after SetBox and Collect.
  // Moves the ellipsoid (radii along the world axes) from `from` toward `to` (world) through the
  // gathered triangles and the obstacle box; `to` becomes the resolved position, `velocity`
  // (world, per frame at 60 frames a second) the resolved velocity. The time step is
  // SetTimeStep's, or the frame's step when that is 0. Returns whether it stands on a
  // floor (contacts.m_bGrounded).
  bool Sweep(ZCharacterContacts& contacts, const ZVec3& from, ZVec3& to, const ZVec3& radii, ZVec3& velocity);
  // The obstacle box (world rotation, centre, half extents): a moving object that is not among
  // the gathered triangles, kept in the box frame until the next Begin.
  void SetObstacleBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents);
  // Pushes the world point out of the obstacle box grown by `radii`, sideways; false when no
  // obstacle is set or the point is not inside it.
  bool PushPointOutOfObstacle(ZVec3& point, const ZVec3& radii) const;

  // A world point into the box frame and back.
  void WorldToBox(ZVec3& out, const ZVec3& point) const;
  void BoxToWorld(ZVec3& out, const ZVec3& point) const;

  // The gathered buffer: valid after Collect.
  std::int32_t GetBlockCount() const { return m_nBlocks; }
  const std::uint8_t* GetBuffer() const { return m_pBuffer; }
  std::int32_t GetBufferSize() const { return m_nBufferSize; }
  const ZMat3& GetBoxRotation() const { return m_BoxRotation; }
  const ZVec3& GetBoxCentre() const { return m_vBoxCentre; }
  const ZVec3& GetBoxHalfExtents() const { return m_vBoxHalfExtents; }
  ZCollisionBase& GetWorld() const { return m_World; }

  // The obstacle box (SetObstacleBox) for a geom moving into the mover this frame; the record
  // is the mover's business, not the query's.
  virtual void AddSolidBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& halfExtents,
                           ZBaseGeom* /*record*/) {
    SetObstacleBox(rotation, centre, halfExtents);
  }
  // The movement code's move of a box of `halfSize` from `start` toward `target` through the
  // gathered set and the obstacle box: the character sweep (Sweep) with the half size as the
  // ellipsoid's radii, its contacts kept in the object. `target` and `velocity` are corrected;
  // the object learns of the floor; the hit bits (kMoveHit…) say what cut the move short.
  virtual std::uint32_t MoveBox(ZCollisionObject& object, const ZVec3& start, ZVec3& target, const ZVec3& halfSize,
                                ZVec3& velocity);

  // Fields in the order of the query record; the obstacle box is the character sweep's.
  std::int32_t m_nBlocks = 0;              // blocks in the buffer after the last Collect
  std::uint8_t* m_pBuffer = nullptr;       // the caller's buffer, null when only the obstacle is used
  std::int32_t m_nBufferSize = 0;          // bytes
  ZMat3 m_BoxRotation{};                   // the query box
  ZVec3 m_vBoxCentre{0.0f, 0.0f, 0.0f};    // world space
  ZVec3 m_vBoxHalfExtents{0.0f, 0.0f, 0.0f};
  std::int32_t m_nTimeTicks = 0;           // EngineTicks of a movement run, 0 = none
  float m_fTimeStep = 0.0f;                // seconds, 0 = the frame's step
  ZMat3 m_ObstacleRotation{};              // relative to the query box
  ZVec3 m_vObstacleCentre{0.0f, 0.0f, 0.0f};  // in the query box's frame
  ZVec3 m_vObstacleHalfExtents{0.0f, 0.0f, 0.0f};
  std::uint8_t m_bObstacleSet = 0;
  std::uint8_t m_bBusy = 0;

 private:
  ZCollisionBase& m_World;
  // The segments of the last CollectAlong (world space), m_nAlongCount -1 when the gathered
  // blocks do not come from one.
  int m_nAlongCount = -1;
  ZVec3 m_vAlongStart{0.0f, 0.0f, 0.0f};
  ZVec3 m_vAlongDeltas[kMaxFanSegments]{};
};

}  // namespace vq
