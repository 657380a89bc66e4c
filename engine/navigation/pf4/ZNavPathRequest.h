// ZNavPathRequest: the argument of PF4::ZInterface::FindPath.
#pragma once

#include <cstdint>

#include "engine/navigation/mesh/ZNavMesh.h"

namespace vq {

class ZNavPath;
struct ZNavAgent;

struct ZNavPathRequest {
  const ZNavLocation* m_pStart = nullptr;
  const ZNavLocation* m_pGoal = nullptr;
  ZNavAgent* m_pAgent = nullptr;  // the requester's agent, may be null
  ZNavPath* m_pPath = nullptr;    // the output route
  bool m_bAppendGoal = false;     // add the requested goal when it lies off the mesh
  std::int32_t m_Mask = 0;        // shares a bit with a graph link's mask for the link to be taken
  bool m_bKeepGoal = false;       // keep the goal even where other agents stand
  float m_fTruncate = 0.0f;       // 0: whole route; > 0: keep that much; < 0: stop that far before the end

  // A request for the whole route from `start` to `goal` into `path`, every link open.
  static ZNavPathRequest Between(const ZNavLocation& start, const ZNavLocation& goal, ZNavPath& path) {
    ZNavPathRequest request;
    request.m_pStart = &start;
    request.m_pGoal = &goal;
    request.m_pPath = &path;
    request.m_Mask = 0xFFFF;
    return request;
  }
};

}  // namespace vq
