// ZNavPath: a route of the path finder. Waypoints in walking order in an array the route does
// not own: a caller's buffer while a request runs, or a pooled array from StorePath that must
// go back through FreePath before the route is reused or dropped.
//
// A waypoint names what it stands on by its node word (ZNavMeshFormat.h); its height comes from the path finder
// (GetNodeInfo) or, for a custom waypoint (type 3), from one of the route's four custom points.
// Custom point 3 also holds the end of a truncated route. The length (m_Cost) is the sum of
// the 3D distances between consecutive waypoints. A route holds at most kMaxWaypoints; an
// append beyond that, or beyond the array, is refused.
//
// Saved form: m_Vertices0 .. m_Vertices3 (3 floats each), m_CustomVertices, m_Size, m_Cost,
// then m_Size waypoints (m_Id, m_Type, m_Pos: x and z). A route loads only once it has its
// path finder's interface: the waypoints are checked against the mesh and stored in the pool.
#pragma once

#include <cstdint>

#include "engine/navigation/mesh/ZNavMesh.h"

namespace vq {

class ISerializerStream;
class ZNavPathPool;

namespace PF4 {
class ZInterface;
}

class ZNavPath {
 public:
  static constexpr int kMaxWaypoints = 199;
  static constexpr int kBufferWaypoints = 200;  // the size of a request's local route
  static constexpr int kCustomPoints = 4;
  static constexpr int kTruncatedEnd = 3;       // custom point of a truncated route's end

  ZNavPath() = default;
  ZNavPath(const ZNavPath&) = delete;
  ZNavPath& operator=(const ZNavPath&) = delete;

  // Borrows `array` of `capacity` waypoints; the route is emptied and loses its interface.
  void SetStorage(ZNavWaypoint* array, int capacity);
  // No waypoints, length 0, no custom points; the array and the interface stay.
  void Clear();
  // Appends and adds the segment's length; false (nothing changes) once the route is full.
  bool AppendWaypoint(const ZNavWaypoint& waypoint);
  // Stores the position as the next custom point and appends a waypoint on it; null (nothing
  // changes) when four custom points are in use or the route is full.
  const ZNavWaypoint* AddCustomPoint(const ZVec3& position);

  // n within 0 .. size - 1 (a programming error otherwise).
  ZNavWaypoint GetWaypoint(int n) const;
  void GetWaypointPosition(int n, ZVec3& out) const;
  // (0, 0, 0) for an empty route.
  void GetLastPosition(ZVec3& out) const;
  // The waypoint's link flag byte (0 but for a special passage).
  std::uint8_t GetWaypointFlags(int n) const;
  // True and the vertex's direction for a waypoint on a portal corner.
  bool GetWaypointDirection(int n, ZVec3& out) const;
  float GetLengthTo(int n) const;
  // False with fewer than 2 waypoints; otherwise the point `distance` along the route
  // (clamped to its ends).
  bool GetPositionAt(float distance, ZVec3& out) const;
  // Keeps the first `length` of the route; true when it was cut. A length below 1 keeps only
  // waypoint 0. A cut that falls on a link waypoint stops before it.
  bool Truncate(float length);

  // Writes, or reads and stores, the saved form. A read that does not fit (counts out of
  // range, a waypoint naming nothing of the mesh, no interface, a full pool) says why in the
  // log, leaves the route empty and answers false.
  bool Serialize(ISerializerStream& stream);

  // Copies `source` (custom points, counts, length, interface, waypoints) into an array of the
  // pool and points this route at it; a pooled array this route held goes back afterwards, so
  // `source` may be this route. False, and this route unchanged, when no pool can take it.
  bool StoreIn(ZNavPathPool& pool, const ZNavPath& source);
  // Gives a pooled array back to the pool and empties the route; false (route unchanged) when
  // the array is not one of the pool's (a caller's own buffer, or none).
  bool ReleaseTo(ZNavPathPool& pool);

  int GetSize() const { return m_Size; }
  float GetCost() const { return m_Cost; }
  int GetCapacity() const { return m_Capacity; }
  ZNavWaypoint* GetStorage() const { return m_pWaypoints; }
  int GetCustomCount() const { return m_CustomVertices; }
  const ZVec3& GetCustomPoint(int i) const;
  PF4::ZInterface* GetInterface() const { return m_pInterface; }
  void SetInterface(PF4::ZInterface* nav) { m_pInterface = nav; }

 private:
  // The 3D position of a waypoint by itself (height from the interface, 0 without one).
  ZVec3 PositionOf(const ZNavWaypoint& w) const;

  ZNavWaypoint* m_pWaypoints = nullptr;  // borrowed or pooled
  int m_Capacity = 0;
  ZVec3 m_Vertices[kCustomPoints] = {};
  int m_CustomVertices = 0;
  PF4::ZInterface* m_pInterface = nullptr;  // borrowed
  int m_Size = 0;
  float m_Cost = 0.0f;
};

}  // namespace vq
