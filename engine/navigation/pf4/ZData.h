// PF4RunTime::ZData: the path finder of one scene. It owns the scene's navigation payload bound
// as a ZNavMesh, the route search over it, the agent space (agents, obstacles and the spatial
// queries) and the route storage, and answers every operation of PF4::ZInterface on them. The
// location lookups (Locate, LocateExact, Snap, IsOnMesh) and the link operations live here.
//
// Create is the path finder's factory: it binds a payload (refused payloads are logged and
// give no path finder) and returns the ready object. One lives per scene load; agents,
// obstacles and pooled routes must be given back before it is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/navigation/pf4/ZNavFindPath.h"
#include "engine/navigation/search/ZNavPathPool.h"
#include "engine/navigation/agents/ZAgentSpace.h"

namespace vq {

class ZNavSearch;

namespace PF4RunTime {

class ZData final : public PF4::ZInterface, public ZMeshLookups, public PF4::ZRouteSearch {
 public:
  // Lookups: a position this near (in height) above or below a floor is on it.
  static constexpr float kExactHeight = 200.0f;
  // The nearest pass looks at graphs whose box, grown by kNearGrow, holds the position, and
  // takes a nearest point within kNearDistance.
  static constexpr float kNearGrow = 400.0f;
  static constexpr float kNearDistance = 500.0f;
  static constexpr float kBlockRadius = 250.0f;
  static constexpr float kMaskGrowXZ = 1.0f;
  static constexpr float kMaskGrowY = 100.0f;

  // Binds `payload` (named by `source` in the log); null when the payload is refused.
  static std::unique_ptr<ZData> Create(std::vector<std::uint8_t> payload, const char* source);
  ~ZData() override;
  ZData(const ZData&) = delete;
  ZData& operator=(const ZData&) = delete;

  const ZNavMesh& Mesh() const { return m_Mesh; }
  ZNavSearch& Search() { return *m_pSearch; }
  ZNavPathPool& Pool() { return m_Pool; }

  // --- PF4::ZInterface
  void GetNodeInfo(ZNavWaypoint waypoint, ZVec3& position, ZVec3& direction, std::uint8_t& flags,
                   std::int32_t& value) override;
  std::int32_t NewCategoryKey() override { return ++m_CategoryKeys; }
  void InsertAgent(ZNavAgent& agent, const ZNavLocation& location) override;
  void RemoveAgent(ZNavAgent& agent) override;
  void MoveAgent(ZNavAgent& agent, const ZVec3& position) override;
  bool UpdateAgent(ZNavAgent& agent, const ZVec3& position) override;
  int FindObjectsNear(const ZNavLocation& location, ZNavObjectNear* results, int maximum, float radius,
                      std::int32_t key) override;
  void AddObstacleAt(ZNavObstacle& obstacle, const ZVec3& position) override;
  void AddObstacle(ZNavObstacle& obstacle, const ZNavLocation& location) override;
  void RemoveObstacle(ZNavObstacle& obstacle) override;
  void MoveObstacleTo(ZNavObstacle& obstacle, const ZVec3& position) override;
  void MoveObstacle(ZNavObstacle& obstacle, const ZNavLocation& location) override;
  void PushOutOfObstacles(const ZNavAgent& agent, std::int32_t mask, ZVec3& point) override;
  bool HasObstacles() const override;
  bool FindPath(const ZNavPathRequest& request) override;
  void FreePath(ZNavPath& route) override;
  bool StorePath(const ZNavPath& source, ZNavPath& destination) override;
  float GetPathLength(const ZNavPathRequest& request) override;
  bool IsOnMesh(const ZVec3& position) override;
  bool Locate(const ZVec3& position, ZNavLocation& out) override;
  bool LocateExact(const ZVec3& position, ZNavLocation& out) override;
  bool ClampToComponent(const ZNavLocation& location, ZNavLocation& out, int unused) override;
  float GetFloorHeight(int component, float x, float z) override;
  bool Snap(const ZNavLocation& location, ZNavLocation& out) override;
  int GetComponentsNear(const ZNavLocation& location, std::int32_t* components, int maximum, float radius) override;
  int BlockLinksNear(const ZVec3& position) override;
  int ClearLinkMask(const ZVec3& cornerA, const ZVec3& cornerB, std::uint16_t bits) override;
  int SetLinkMask(const ZVec3& cornerA, const ZVec3& cornerB, std::uint16_t bits) override;
  int GetGraphCount() const override { return m_Mesh.GetGraphCount(); }
  void FindCorners(int graph, int& count, ZNavCorner* corners) override;
  float CastLine(const ZNavLocation& start, float targetX, float targetZ, float length, ZNavCast& out,
                 ZNavLocation* end, bool bordersAreWalls, bool skipShapesAndObstacles) override;
  int FindNearestBlocker(const ZNavLocation& location, float radius, ZNavBlocker& out) override;
  int GetObstaclesAt(const ZNavLocation& location, ZNavObstacle** obstacles, int maximum) override;
  void RemapLinkValues(const std::int32_t* table, int count) override;
  bool HasNode(ZNavWaypoint waypoint) const override;

  // --- PF4::ZRouteSearch: the mesh's search, its route copied into `route`.
  bool FindRoute(const ZNavLocation& start, const ZNavLocation& goal, ZNavPath& route, std::int32_t mask,
                 bool appendGoal) override;

 private:
  ZData();
  // The position of a graph link's target node.
  ZVec3 LinkTarget(int link) const;
  // The links whose target node lies in the box get `apply`(mask); the number changed.
  template <typename Apply>
  int ChangeMasks(const ZVec3& cornerA, const ZVec3& cornerB, Apply&& apply);
  // The nearest point of the graph to the position: its component (-1 none) and distance.
  int NearestOfGraph(int graph, const ZVec3& position, float& distance) const;
  bool LocatePasses(const ZVec3& position, ZNavLocation& out, bool nearestPass);

  ZNavMesh m_Mesh;
  std::unique_ptr<ZNavSearch> m_pSearch;
  std::unique_ptr<ZAgentSpace> m_pAgents;
  ZNavPathPool m_Pool;
  std::int32_t m_CategoryKeys = 0;
};

}  // namespace PF4RunTime
}  // namespace vq
