// PF4::ZInterface: the path finder as the rest of the engine sees it. Characters ask it where
// they stand (Locate), for a route to a goal (FindPath), for the agents near them and whether
// a line is free (CastLine); level objects open and close links (SetLinkMask / ClearLinkMask);
// the scene database makes one per scene that carries a navigation payload and keeps it with a
// ZPathFinderAccess.
//
// The operations below keep their slot order. Locations and waypoints are the mesh's records
// (ZNavMesh.h), agents, obstacles and the answers of the spatial queries those of ZNavAgent.h:
// agents and obstacles belong to their owners and are only linked while registered.
//
// Conventions: engine units (100 to the metre), y up, ground distances in (x, z). A query
// whose location has component or graph -1 does nothing and answers 0, false or -1. Main
// thread only, not reentrant: the operations share the search pool, the visited bit set and
// the route storage.
#pragma once

#include <cstdint>

#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/pf4/ZNavPathRequest.h"
#include "engine/navigation/agents/ZNavAgent.h"

namespace vq {

class ZNavPath;

namespace PF4 {

class ZInterface {
 public:
  virtual ~ZInterface() = default;

  // What a waypoint stands on: type 0 the node's position; type 1 the vertex's position and
  // its direction (dx, 0, dz); type 2 the link's target node position, flag byte and value;
  // type 3 (a route's custom point) writes nothing. Flags and value are 0 unless type 2.
  virtual void GetNodeInfo(ZNavWaypoint waypoint, ZVec3& position, ZVec3& direction, std::uint8_t& flags,
                           std::int32_t& value) = 0;
  // The next agent category key; the first is 1.
  virtual std::int32_t NewCategoryKey() = 0;

  // Agents: registered in the component they stand in (component -1 = not registered).
  virtual void InsertAgent(ZNavAgent& agent, const ZNavLocation& location) = 0;
  virtual void RemoveAgent(ZNavAgent& agent) = 0;
  virtual void MoveAgent(ZNavAgent& agent, const ZVec3& position) = 0;
  // The per-frame call of a walker; true when the agent stands inside its component.
  virtual bool UpdateAgent(ZNavAgent& agent, const ZVec3& position) = 0;
  // Up to `maximum` agents of category `key` (-1: any) within `radius` (ground distance) of
  // the location; the count written.
  virtual int FindObjectsNear(const ZNavLocation& location, ZNavObjectNear* results, int maximum, float radius,
                              std::int32_t key) = 0;

  // Obstacles: moving convex outlines linked into every component they overlap.
  virtual void AddObstacleAt(ZNavObstacle& obstacle, const ZVec3& position) = 0;
  virtual void AddObstacle(ZNavObstacle& obstacle, const ZNavLocation& location) = 0;
  virtual void RemoveObstacle(ZNavObstacle& obstacle) = 0;
  virtual void MoveObstacleTo(ZNavObstacle& obstacle, const ZVec3& position) = 0;
  virtual void MoveObstacle(ZNavObstacle& obstacle, const ZNavLocation& location) = 0;
  // Moves `point` just outside every obstacle of the agent's component whose mask shares a
  // bit with `mask` and that holds it.
  virtual void PushOutOfObstacles(const ZNavAgent& agent, std::int32_t mask, ZVec3& point) = 0;
  virtual bool HasObstacles() const = 0;

  // Routes. FindPath answers false when no route exists, when no free spot is found near a
  // crowded goal, or when the route storage cannot hold the route; the output route is then
  // empty and has no storage.
  virtual bool FindPath(const ZNavPathRequest& request) = 0;
  // Returns the route's pooled array (a caller's own buffer is left alone) and empties it.
  virtual void FreePath(ZNavPath& route) = 0;
  // Copies `source` into pooled storage as `destination`; false when no pool can take it.
  virtual bool StorePath(const ZNavPath& source, ZNavPath& destination) = 0;
  // The length of the route FindPath would produce (0 when none); changes nothing.
  virtual float GetPathLength(const ZNavPathRequest& request) = 0;

  // Locations.
  virtual bool IsOnMesh(const ZVec3& position) = 0;
  // Fills `out`; true when the position lies on a component's floor (within 200 in height).
  // Otherwise the nearest component within 500 is given with inside 0, or none (-1).
  virtual bool Locate(const ZVec3& position, ZNavLocation& out) = 0;
  // Only the exact pass of Locate: false when the position lies on no floor.
  virtual bool LocateExact(const ZVec3& position, ZNavLocation& out) = 0;
  // The location moved into its component's polygon, on its floor, marked inside; false when
  // the location has no graph. `unused` is not read.
  virtual bool ClampToComponent(const ZNavLocation& location, ZNavLocation& out, int unused) = 0;
  virtual float GetFloorHeight(int component, float x, float z) = 0;
  virtual bool Snap(const ZNavLocation& location, ZNavLocation& out) = 0;
  // Up to `maximum` components within `radius` (ground plane) of the location; the count.
  virtual int GetComponentsNear(const ZNavLocation& location, std::int32_t* components, int maximum,
                                float radius) = 0;

  // Links. Each answers the number of links changed.
  // Plain links whose target node lies within 250 of the position can no longer be taken.
  virtual int BlockLinksNear(const ZVec3& position) = 0;
  // Links whose target node lies in the box of the two corners (grown by 1 in x and z, 100 in
  // y) lose (Clear) or gain (Set) the bits of their access mask.
  virtual int ClearLinkMask(const ZVec3& cornerA, const ZVec3& cornerB, std::uint16_t bits) = 0;
  virtual int SetLinkMask(const ZVec3& cornerA, const ZVec3& cornerB, std::uint16_t bits) = 0;

  virtual int GetGraphCount() const = 0;
  // Up to `count` (in) corners of the graph's outline; `count` gets the number written.
  virtual void FindCorners(int graph, int& count, ZNavCorner* corners) = 0;
  // Walks the ground ray from the start towards (targetX, targetZ) for `length`: the distance
  // at which a wall (or a graph border when `bordersAreWalls`), a static shape or an obstacle
  // stops it, or -1 when nothing does. `out` gets the two ends of what was hit, the way round
  // it and whether a wall stopped it; `end` (may be null) where the ray ended.
  virtual float CastLine(const ZNavLocation& start, float targetX, float targetZ, float length, ZNavCast& out,
                         ZNavLocation* end, bool bordersAreWalls, bool skipShapesAndObstacles) = 0;
  // The nearest obstacle outline or wall within `radius`; the number of walls that replaced
  // the answer.
  virtual int FindNearestBlocker(const ZNavLocation& location, float radius, ZNavBlocker& out) = 0;
  // Up to `maximum` obstacles of the location's component that hold its (x, z); the count.
  virtual int GetObstaclesAt(const ZNavLocation& location, ZNavObstacle** obstacles, int maximum) = 0;
  // Link values v with 1 <= v < count become table[v - 1] (the payload's object numbers turned
  // into run-time references at load); other values stay.
  virtual void RemapLinkValues(const std::int32_t* table, int count) = 0;
  // Whether a waypoint of type 0 to 2 names a node, vertex or link of this mesh (a loaded
  // route is checked with it before it is used).
  virtual bool HasNode(ZNavWaypoint waypoint) const = 0;
};

}  // namespace PF4
}  // namespace vq
