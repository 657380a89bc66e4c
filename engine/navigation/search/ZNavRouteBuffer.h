// ZNavRouteBuffer: a route as the search writes it. Waypoints in walking order, each a node
// word and ground position (ZNavWaypoint) with its height beside it, and up to four custom
// points (positions held by the route itself; a waypoint of word kNavWordCustom | i selects
// custom point i). The length is the sum of the 3D distances between consecutive waypoints.
//
// Appending stops at kMaxAppended waypoints (later ones are refused); a custom point is refused
// once kMaxCustom are held or the buffer is full, so a route never outgrows kCapacity. A
// refused point marks the route overflowed until the next Clear: it is not the whole route.
#pragma once

#include <cstdint>

#include "engine/navigation/mesh/ZNavMesh.h"

namespace vq {

class ZNavRouteBuffer {
 public:
  static constexpr int kCapacity = 200;
  static constexpr int kMaxAppended = 199;
  static constexpr int kMaxCustom = 4;

  // No waypoints, length 0, no custom points.
  void Clear() {
    m_Size = 0;
    m_CustomCount = 0;
    m_Cost = 0.0f;
    m_bOverflowed = false;
  }
  // False (nothing added) once kMaxAppended waypoints are held.
  bool AppendWaypoint(std::uint32_t word, const ZVec3& position);
  // Appends `position` as the next custom point; false when kMaxCustom are held or the buffer
  // is full.
  bool AddCustomPoint(const ZVec3& position);

  int GetSize() const { return m_Size; }
  // Whether a point was refused since the last Clear.
  bool IsOverflowed() const { return m_bOverflowed; }
  float GetCost() const { return m_Cost; }
  int GetCustomCount() const { return m_CustomCount; }
  const ZNavWaypoint& GetWaypoint(int i) const { return m_Waypoints[i]; }
  // Waypoint i's 3D position (its height as the search knew it).
  const ZVec3& GetPosition(int i) const { return m_Positions[i]; }
  const ZVec3& GetCustomPoint(int i) const { return m_Custom[i]; }

 private:
  void Push(std::uint32_t word, const ZVec3& position);

  ZNavWaypoint m_Waypoints[kCapacity];
  ZVec3 m_Positions[kCapacity];
  ZVec3 m_Custom[kMaxCustom];
  int m_Size = 0;
  int m_CustomCount = 0;
  float m_Cost = 0.0f;
  bool m_bOverflowed = false;
};

}  // namespace vq
