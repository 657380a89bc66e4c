// FindPath: a route from a request's start to its goal, cut to the request's truncation and
// moved off a goal where other walkers of the requester's category already stand, then stored
// in the path finder's route storage. It runs on the path finder's own operations (Locate,
// FindObjectsNear, CastLine, the agent and route storage operations) and its route search.
#pragma once

#include <cstdint>

#include "engine/navigation/pf4/ZNavPathRequest.h"

namespace vq {

class ZNavPath;

namespace PF4 {

class ZInterface;

// The mesh's route search: fills `route` (emptied first, given the path finder as its
// interface) from the start to the goal over links whose mask shares a bit with `mask`; with
// `appendGoal` a goal off the mesh is added as the last point. False when there is no route.
class ZRouteSearch {
 public:
  virtual ~ZRouteSearch() = default;
  virtual bool FindRoute(const ZNavLocation& start, const ZNavLocation& goal, ZNavPath& route, std::int32_t mask,
                         bool appendGoal) = 0;
};

namespace crowd {
constexpr int kNearCount = 10;          // agents looked for at the goal
constexpr float kNearRadius = 70.0f;    // an agent this near a spot takes it
constexpr int kAroundCount = 20;        // agents looked at around the goal
constexpr float kAroundRadius = 250.0f;
constexpr int kDirections = 6;          // every 60 degrees from +x towards +z
constexpr int kSteps = 4;               // candidates 50, 100, 150 and 200 out
constexpr float kStep = 50.0f;
constexpr float kCastLength = 400.0f;
}  // namespace crowd

// The whole request as FindPath answers it. False when no route exists, when no free spot is
// found near a crowded goal, or when the route storage is full; the output route is then
// empty.
bool RunFindPath(ZInterface& nav, ZRouteSearch& search, const ZNavPathRequest& request);

// The length of the route the request would produce (0 when none), through nav.FindPath on a
// route of its own whose storage goes back at once.
float RunGetPathLength(ZInterface& nav, const ZNavPathRequest& request);

}  // namespace PF4
}  // namespace vq
