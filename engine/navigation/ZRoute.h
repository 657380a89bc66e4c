// ZRoute: a route of the path service. Waypoints in walking order, each with its position,
// the location it lies in and a flag byte: 0 for plain walking, 1 to 19 for the waypoints of a
// special link (a door, a ladder, ...) that a character crosses with a program of its own.
// Lengths are horizontal-and-vertical distances between consecutive waypoints.
//
// Saved with its own fields (a count, then per waypoint position, flag byte and location);
// a load that meets a count above kMaxWaypoints, a flag above 19 or a damaged stream leaves
// the route empty and answers false.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/navigation/ZPathInterface.h"

namespace vq {

class ISerializerStream;

class ZRoute {
 public:
  static constexpr int kMaxWaypoints = 256;
  static constexpr std::uint8_t kMaxFlag = 19;

  struct Waypoint {
    ZVec3 position{0.0f, 0.0f, 0.0f};
    std::uint8_t flags = 0;
    PF4::ZLocation location;
    float lengthTo = 0.0f;  // route length from waypoint 0 to this one
  };

  explicit ZRoute(ZPathService* service = nullptr) : m_pInterface(service) {}

  void Clear() { m_Waypoints.clear(); }
  // False (nothing added) once kMaxWaypoints are held or for a flag above kMaxFlag.
  bool AddWaypoint(const ZVec3& position, std::uint8_t flags, const PF4::ZLocation& location);

  int GetWaypointCount() const { return int(m_Waypoints.size()); }
  bool IsEmpty() const { return m_Waypoints.empty(); }
  // Index within 0 .. count - 1 (a programming error otherwise).
  std::uint8_t GetWaypointFlags(int index) const;
  const ZVec3& GetWaypointPosition(int index) const;
  const PF4::ZLocation& GetWaypointLocation(int index) const;
  // The position of the waypoint after `index`; false at the last one (or out of range).
  bool GetPositionAfter(int index, ZVec3& out) const;
  // The route length from waypoint 0 to waypoint `index`.
  float GetLengthTo(int index) const;
  float GetLength() const { return m_Waypoints.empty() ? 0.0f : m_Waypoints.back().lengthTo; }

  ZPathService* GetInterface() const { return m_pInterface; }
  void SetInterface(ZPathService* service) { m_pInterface = service; }

  void Save(ISerializerStream& stream) const;
  bool Load(ISerializerStream& stream);

 private:
  ZPathService* m_pInterface;  // borrowed
  std::vector<Waypoint> m_Waypoints;
};

// A location's fields (nodes, valid byte, point) written or read; false on a damaged read.
bool SerializeNavLocation(ISerializerStream& stream, PF4::ZLocation& location);

}  // namespace vq
