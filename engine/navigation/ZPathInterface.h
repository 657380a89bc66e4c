// The path service (ZPathService): where a position lies on the walkable areas, routes
// between two locations, straight test walks, and the records of the objects and reservations
// that stand on the areas. Characters reach it through the scene's ZPathFinderAccess.
//
// A location names a node (two 16-bit words, -1 = none) and keeps the point it was made from,
// put on the walkable surface; `valid` is 1 once a lookup filled it. A route (ZRoute) is
// filled by FindPath and belongs to the caller, who gives it back with ReleasePath.
//
// Units are scene units (centimetres); y is up. Everything runs on the main thread.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;
class ZStraightWalker;
class ZRoute;

namespace PF4 {

struct ZLocation {
  std::int16_t node[2] = {-1, -1};  // -1 = none
  std::uint8_t valid = 0;           // 1 once a lookup filled it
  ZVec3 point{0.0f, 0.0f, 0.0f};    // on the walkable surface

  bool HasNode() const { return node[0] >= 0; }
};

// An object or a reservation standing on the areas. The caller owns it; while registered
// (AddRecord .. RemoveRecord) the service borrows it and keeps its location current.
struct ZRecord {
  ZBaseGeom* owner = nullptr;   // borrowed: the character it stands for
  std::uint32_t category = 0;   // ZPathFinderAccess category key; 0 = a reservation
  ZStraightWalker* walker = nullptr; // borrowed: the character's walker, null for a reservation
  ZLocation location;
  ZVec3 position{0.0f, 0.0f, 0.0f};
  bool registered = false;      // set by the service
};

// A route request; `route` receives the waypoints.
struct ZPathRequest {
  ZLocation start;
  ZLocation target;
  const ZRecord* reservation = nullptr;   // the requester's reservation (may be null)
  std::uint32_t doorKeyMask = 0xFFFFFFFFu; // link areas whose key bit is not here are closed
  bool option = false;                     // the requester's option bit (no service uses it yet)
  float endDistance = 0.0f;                // the route stops this far before the target
  ZRoute* route = nullptr;
};

}  // namespace PF4

class ZPathService {
 public:
  virtual ~ZPathService() = default;

  // Registers the record at the location (it is located afresh when the location has no
  // node); a record already registered is only moved there.
  virtual void AddRecord(PF4::ZRecord& record, const PF4::ZLocation& location) = 0;
  virtual void RemoveRecord(PF4::ZRecord& record) = 0;
  // The record's position, and its location when the position lies on the areas (the old
  // node stays while it is off them).
  virtual void MoveRecord(PF4::ZRecord& record, const ZVec3& position) = 0;

  // True when a route was produced into request.route (which may then hold no waypoints:
  // the end distance took all of it). False leaves the route empty.
  virtual bool FindPath(const PF4::ZPathRequest& request) = 0;
  virtual void ReleasePath(ZRoute& route) = 0;

  // True when the position stands on an area; `out` then holds its node and the point on the
  // surface. False leaves `out` without node.
  virtual bool Locate(const ZVec3& position, PF4::ZLocation& out) = 0;
  // The nearest point of any area (false only when there are none).
  virtual bool LocateNearest(const ZVec3& position, PF4::ZLocation& out) = 0;
  // The location with its point moved inside its area by at least `margin` where the area
  // is large enough; false when `in` has no node.
  virtual bool SnapLocation(const PF4::ZLocation& in, PF4::ZLocation& out, int margin) = 0;
  // Whether the position lies within an area's bounds and on its surface.
  virtual bool IsOnMesh(const ZVec3& position) = 0;
  // How far the straight way from `start` along the horizontal `direction` can be walked, up
  // to `length`; `reached` (may be null) gets the location where the walk stops, and
  // `blocked` is set when something stops it before `length`.
  virtual float TestWalk(const PF4::ZLocation& start, const ZVec3& direction, float length, PF4::ZLocation* reached,
                         bool& blocked) = 0;

  // Up to `maximum` registered records other than `own` whose position lies within `radius`
  // (horizontally) of own's; the count written.
  virtual int CollectRecordsNear(const PF4::ZRecord& own, PF4::ZRecord** results, int maximum, float radius) = 0;
};

}  // namespace vq
