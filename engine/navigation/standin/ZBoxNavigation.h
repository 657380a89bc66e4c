// ZBoxNavigation: the path service until the navigation subsystem brings its meshes. The
// walkable areas are the top faces of boxes (of a ZBoxCollisionWorld, or given one by one),
// and a route is the straight line between two points on them:
//
// - Along the line the character stands on the highest area under it that lies within kMaxStep
//   of the area it comes from (up or down); where no area does, the line has a gap and there
//   is no route. A route also needs the target's area at the end.
// - Walls: with a collision world, a segment test kClearance above each leg of the route must
//   hit nothing.
// - A waypoint stands at the start, wherever the area under the line changes, and at the end.
//   An area may be a special link (flag 1 to 19): the waypoints where the line enters and
//   leaves it carry its flag; every other waypoint carries 0.
// - A link area with a key mask is closed to requests whose door key mask shares no bit
//   with it.
// - The end distance shortens the route from its end; a route no longer than it comes back
//   empty (found, without waypoints).
//
// Nodes: node[0] is the area's index, node[1] is 0. Areas are fixed once routes are asked for
// (adding one later is allowed; it is seen by later requests).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/navigation/ZPathInterface.h"

namespace vq {

class ZBoxCollisionWorld;
struct ZMat3;

class ZBoxNavigation final : public ZPathService {
 public:
  static constexpr float kMaxStep = 45.0f;     // height climbed or dropped between areas
  static constexpr float kLocateAbove = 200.0f; // a position up to this above a surface stands on it
  static constexpr float kClearance = 50.0f;   // height of the wall test above the route
  static constexpr float kMinUp = 0.9f;        // an area's normal: at least this much up
  static constexpr int kMaxAreas = 0x7FFF;

  struct Area {
    ZVec3 top{0.0f, 0.0f, 0.0f};     // centre of the top face
    ZVec3 normal{0.0f, 1.0f, 0.0f};  // unit, up
    ZVec3 u{1.0f, 0.0f, 0.0f}, v{0.0f, 0.0f, 1.0f};  // the face's unit axes
    float halfU = 0.0f, halfV = 0.0f;
    std::uint8_t linkFlag = 0;       // 0 plain, 1..19 a special link
    std::uint32_t keyMask = 0;       // 0 = open to every request
  };

  // `world` (borrowed, may be null) answers the wall tests.
  explicit ZBoxNavigation(ZBoxCollisionWorld* world = nullptr) : m_pWorld(world) {}

  // Every box of the world whose own axes hold one within kMinUp of vertical gives its upper
  // face as a plain area; the count added.
  int AddWalkableBoxes(const ZBoxCollisionWorld& world);
  // The upper face of one box (world rotation, centre, half extents); its index, or -1 when
  // the box has no face up, the flag is above 19 or the table is full.
  int AddArea(const ZMat3& rotation, const ZVec3& centre, const ZVec3& half, std::uint8_t linkFlag = 0,
              std::uint32_t keyMask = 0);
  // Every area goes (the records stay registered, on no area until they move or are located
  // again).
  void ClearAreas() { m_Areas.clear(); }
  // Locates every registered record again at its position (after the areas changed).
  void RelocateRecords();
  int GetAreaCount() const { return int(m_Areas.size()); }
  const Area& GetArea(int index) const { return m_Areas[std::size_t(index)]; }
  int GetRecordCount() const { return int(m_Records.size()); }

  // --- ZPathService
  void AddRecord(PF4::ZRecord& record, const PF4::ZLocation& location) override;
  void RemoveRecord(PF4::ZRecord& record) override;
  void MoveRecord(PF4::ZRecord& record, const ZVec3& position) override;
  bool FindPath(const PF4::ZPathRequest& request) override;
  void ReleasePath(ZRoute& route) override;
  bool Locate(const ZVec3& position, PF4::ZLocation& out) override;
  bool LocateNearest(const ZVec3& position, PF4::ZLocation& out) override;
  bool SnapLocation(const PF4::ZLocation& in, PF4::ZLocation& out, int margin) override;
  bool IsOnMesh(const ZVec3& position) override;
  float TestWalk(const PF4::ZLocation& start, const ZVec3& direction, float length, PF4::ZLocation* reached,
                 bool& blocked) override;
  int CollectRecordsNear(const PF4::ZRecord& own, PF4::ZRecord** results, int maximum, float radius) override;

 private:
  // One stretch of a walk along a line: the area stood on from fraction `from`.
  struct Stretch {
    int area;
    float from;
  };
  float HeightAt(const Area& area, float x, float z) const;
  bool Contains(const Area& area, float x, float z, float slack) const;
  // The area the position stands on, or -1.
  int FindArea(const ZVec3& position) const;
  // The stretches of the straight walk from `from` (on area `fromArea`) to `to`; the fraction
  // of the line walked before a gap (1 without one).
  float WalkLine(const ZVec3& from, int fromArea, const ZVec3& to, std::vector<Stretch>& out) const;
  // Whether a wall stands across the leg a..b.
  bool WallBetween(const ZVec3& a, const ZVec3& b) const;
  PF4::ZLocation MakeLocation(int area, float x, float z) const;

  ZBoxCollisionWorld* m_pWorld;
  std::vector<Area> m_Areas;
  std::vector<PF4::ZRecord*> m_Records;  // borrowed while registered
  mutable std::vector<float> m_Cuts;     // scratch of WalkLine
};

}  // namespace vq
