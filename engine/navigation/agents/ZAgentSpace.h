// ZAgentSpace: what moves on a bound navigation mesh, and the spatial queries over it.
//
// Agents (walkers) stand in the agent list of one component; obstacles (moving convex shapes)
// are linked into the obstacle lists of up to 16 components they reach. Queries flood-fill
// over components from a location (each component processed once), cast ground lines through
// the components, push points out of obstacles and list a graph's corners. The list heads, the
// visited bit set live beside the mesh's tables (in the bound mesh), never in them.
//
// Rules every operation keeps:
// - A record is registered while its location's component is not -1; an operation on an
//   unregistered record, or on a location whose component is -1, changes nothing and answers
//   0, -1 or false.
// - Queries allocate nothing: fixed stacks (299 components for FindObjectsNear, 100 for the
//   others) drop further pushes, which makes a far-reaching query incomplete, not wrong.
// - Distances are ground (x, z) distances unless a comment says 3D; y follows the floor.
//
// The location lookups (Locate, LocateExact, Snap, GetFloorHeight) belong to the path
// finder; the space calls them through ZMeshLookups. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/navigation/agents/ZNavAgent.h"
#include "engine/navigation/mesh/ZNavMesh.h"

namespace vq {
namespace PF4RunTime {

// The path finder's location lookups the space relies on.
class ZMeshLookups {
 public:
  // Position as given, graph and component of the floor under or nearest to it; returns the
  // inside flag (false also when nothing was found: component -1).
  virtual bool Locate(const ZVec3& position, ZNavLocation& out) = 0;
  // Only a floor within reach above or below; false (component -1) otherwise.
  virtual bool LocateExact(const ZVec3& position, ZNavLocation& out) = 0;
  // The location clamped into its component, y on the floor, inside 1; false when `in` has no
  // graph or the mesh no components.
  virtual bool Snap(const ZNavLocation& in, ZNavLocation& out) = 0;
  virtual float GetFloorHeight(int component, float x, float z) = 0;

 protected:
  ~ZMeshLookups() = default;
};

class ZAgentSpace {
 public:
  static constexpr int kNearStack = 299;      // FindObjectsNear's flood-fill stack
  static constexpr int kComponentStack = 100; // GetComponentsNear's and FindNearestBlocker's
  static constexpr int kMaxCastComponents = 512;

  // Borrows both; the bound mesh must outlive the space.
  ZAgentSpace(ZNavMesh& mesh, ZMeshLookups& lookups);
  ZAgentSpace(const ZAgentSpace&) = delete;
  ZAgentSpace& operator=(const ZAgentSpace&) = delete;

  const ZNavMesh& Mesh() const { return m_Mesh; }
  ZMeshLookups& Lookups() { return m_Lookups; }
  // Whether a location's component and graph lie within the mesh's tables (none counts).
  bool FitsTables(const ZNavLocation& location) const;

  // Agents.
  void InsertAgent(ZNavAgent& agent, const ZNavLocation& location);
  void RemoveAgent(ZNavAgent& agent);
  void MoveAgent(ZNavAgent& agent, const ZVec3& position);
  // The walker's per-frame call: returns whether the agent stands on the mesh (inside).
  bool UpdateAgent(ZNavAgent& agent, const ZVec3& position);
  // Agents of the key (-1: any) within `radius` of the location, nearest found first in flood
  // order; at most `maximum`.
  int FindObjectsNear(const ZNavLocation& location, ZNavObjectNear* results, int maximum, float radius,
                      std::int32_t key);
  // The head of a component's agent list (null when empty or out of range).
  ZNavAgent* GetAgentList(int component) const;

  // Obstacles.
  void AddObstacleAt(ZNavObstacle& obstacle, const ZVec3& position);
  void AddObstacle(ZNavObstacle& obstacle, const ZNavLocation& location);
  void RemoveObstacle(ZNavObstacle& obstacle);
  void MoveObstacleTo(ZNavObstacle& obstacle, const ZVec3& position);
  void MoveObstacle(ZNavObstacle& obstacle, const ZNavLocation& location);
  bool HasObstacles() const { return m_ObstacleCount > 0; }
  int GetObstaclesAt(const ZNavLocation& location, ZNavObstacle** out, int maximum) const;
  // Moves `point` just outside every obstacle of the agent's component whose mask shares a bit
  // with `mask` and that holds it.
  void PushOutOfObstacles(const ZNavAgent& agent, std::int32_t mask, ZVec3& point) const;

  // Components.
  int GetComponentsNear(const ZNavLocation& location, std::int32_t* out, int maximum, float radius);
  // Corners of the graph's outline: edges meeting nearly square, one longer than 60, turning
  // so that their cross product points down. `count` is the room in `out` and gets the number
  // written.
  void FindCorners(int graph, int& count, ZNavCorner* out) const;

  // Casts a ground ray from `start` towards (targetX, targetZ) over `length`. Returns the
  // distance at which something stopped it, or -1 (nothing did, or the cast could not run);
  // `end` (may be null) gets where it stopped, or the cast's end point when it ends inside a
  // component.
  float CastLine(const ZNavLocation& start, float targetX, float targetZ, float length, ZNavCast& out,
                 ZNavLocation* end, bool bordersAreWalls, bool skipShapesAndObstacles) const;
  // The nearest obstacle outline or wall within `radius`; returns how many times a wall gave
  // the nearest point.
  int FindNearestBlocker(const ZNavLocation& location, float radius, ZNavBlocker& out);

 private:
  template <int Capacity, typename Visit>
  void FloodFill(int start, const ZVec3& point, float radius, bool groundReach, Visit&& visit);
  void LinkAgent(ZNavAgent& agent, int component);
  void UnlinkAgent(ZNavAgent& agent);

  ZNavMesh& m_Mesh;
  ZMeshLookups& m_Lookups;
  // One per component: an obstacle stands in up to 16 lists, so the lists are of its nodes.
  std::vector<ZNavObstacleNode*> m_ObstacleHeads;
  std::int32_t m_ObstacleCount = 0;
};

}  // namespace PF4RunTime
}  // namespace vq
