#include "engine/navigation/pf4/ZMeshPathService.h"

#include <algorithm>
#include <cmath>

#include "engine/navigation/ZRoute.h"
#include "engine/navigation/pf4/ZNavPath.h"

namespace vq {

namespace {
constexpr int kNearMaximum = 64;  // agents looked at for CollectRecordsNear
}  // namespace

ZMeshPathService::~ZMeshPathService() {
  for (auto& [record, agent] : m_Agents) m_Nav.RemoveAgent(*agent);
}

PF4::ZLocation ZMeshPathService::FromNav(const ZNavLocation& location) {
  PF4::ZLocation out;
  if (location.m_Component < 0 || location.m_Graph < 0) return out;
  ZNavLocation on;
  if (!m_Nav.Snap(location, on)) return out;
  out.node[0] = on.m_Component;
  out.node[1] = on.m_Graph;
  out.valid = 1;
  out.point = on.m_vPos;
  return out;
}

ZNavLocation ZMeshPathService::ToNav(const PF4::ZLocation& location) {
  ZNavLocation out;
  if (!location.HasNode() || location.node[1] < 0) return out;
  out.m_Component = location.node[0];
  out.m_Graph = location.node[1];
  out.m_Inside = 1;  // the characters' locations are kept on the floor
  out.m_vPos = location.point;
  return out;
}

const ZNavAgent* ZMeshPathService::AgentOf(const PF4::ZRecord& record) const {
  const auto it = m_Agents.find(&record);
  return it == m_Agents.end() ? nullptr : it->second.get();
}

void ZMeshPathService::AddRecord(PF4::ZRecord& record, const PF4::ZLocation& location) {
  if (record.registered && m_Agents.count(&record)) {
    MoveRecord(record, location.HasNode() ? location.point : record.position);
    return;
  }
  PF4::ZLocation at = location;
  if (!at.HasNode()) LocateNearest(record.position, at);
  if (!at.HasNode()) return;
  auto agent = std::make_unique<ZNavAgent>();
  agent->categoryKey = std::int32_t(record.category);
  m_Nav.InsertAgent(*agent, ToNav(at));
  if (!agent->IsRegistered()) return;
  record.location = FromNav(agent->location);
  record.registered = true;
  m_Records[agent.get()] = &record;
  m_Agents[&record] = std::move(agent);
}

void ZMeshPathService::RemoveRecord(PF4::ZRecord& record) {
  const auto it = m_Agents.find(&record);
  if (it != m_Agents.end()) {
    m_Nav.RemoveAgent(*it->second);
    m_Records.erase(it->second.get());
    m_Agents.erase(it);
  }
  record.registered = false;
}

void ZMeshPathService::MoveRecord(PF4::ZRecord& record, const ZVec3& position) {
  record.position = position;
  const auto it = m_Agents.find(&record);
  if (it == m_Agents.end()) return;
  if (m_Nav.UpdateAgent(*it->second, position) && it->second->IsRegistered())
    record.location = FromNav(it->second->location);
}

bool ZMeshPathService::FindPath(const PF4::ZPathRequest& request) {
  if (!request.route) return false;
  ZRoute& out = *request.route;
  out.Clear();
  const ZNavLocation start = ToNav(request.start), goal = ToNav(request.target);
  if (start.m_Graph < 0 || goal.m_Graph < 0) return false;
  ZNavPath route;
  ZNavPathRequest r;
  r.m_pStart = &start;
  r.m_pGoal = &goal;
  r.m_pPath = &route;
  const auto reservation = request.reservation ? m_Agents.find(request.reservation) : m_Agents.end();
  r.m_pAgent = reservation != m_Agents.end() ? reservation->second.get() : nullptr;
  r.m_bAppendGoal = false;
  r.m_Mask = std::int32_t(request.doorKeyMask & 0xFFFFu);
  r.m_fTruncate = request.endDistance > 0.0f ? -request.endDistance : 0.0f;
  if (!m_Nav.FindPath(r)) return false;
  bool whole = true;
  for (int i = 0; i < route.GetSize() && whole; ++i) {
    ZVec3 p{};
    route.GetWaypointPosition(i, p);
    ZNavLocation at;
    m_Nav.Locate(p, at);
    whole = out.AddWaypoint(p, route.GetWaypointFlags(i), FromNav(at));
  }
  m_Nav.FreePath(route);
  if (!whole) out.Clear();
  return whole;
}

void ZMeshPathService::ReleasePath(ZRoute& route) { route.Clear(); }

bool ZMeshPathService::Locate(const ZVec3& position, PF4::ZLocation& out) {
  ZNavLocation at;
  const bool inside = m_Nav.Locate(position, at);
  out = inside ? FromNav(at) : PF4::ZLocation{};
  return inside && out.HasNode();
}

bool ZMeshPathService::LocateNearest(const ZVec3& position, PF4::ZLocation& out) {
  ZNavLocation at;
  m_Nav.Locate(position, at);
  out = FromNav(at);
  return out.HasNode();
}

bool ZMeshPathService::SnapLocation(const PF4::ZLocation& in, PF4::ZLocation& out, int) {
  ZNavLocation at = ToNav(in);
  at.m_Inside = 0;  // clamp the point afresh
  out = FromNav(at);
  return out.HasNode();
}

bool ZMeshPathService::IsOnMesh(const ZVec3& position) { return m_Nav.IsOnMesh(position); }

float ZMeshPathService::TestWalk(const PF4::ZLocation& start, const ZVec3& direction, float length,
                                 PF4::ZLocation* reached, bool& blocked) {
  blocked = false;
  const ZNavLocation from = ToNav(start);
  if (from.m_Graph < 0 || length <= 0.0f) {
    if (reached) *reached = start;
    return 0.0f;
  }
  ZNavCast cast;
  ZNavLocation end;
  const float target[2] = {from.m_vPos.x + direction.x * length, from.m_vPos.z + direction.z * length};
  const float hit = m_Nav.CastLine(from, target[0], target[1], length, cast, &end, false, false);
  const float walked = hit >= 0.0f ? std::min(hit, length) : length;
  blocked = hit >= 0.0f && hit < length;
  if (reached) {
    if (end.m_Graph < 0) {
      end = from;
      end.m_vPos = ZVec3{from.m_vPos.x + direction.x * walked, from.m_vPos.y, from.m_vPos.z + direction.z * walked};
      end.m_Inside = 0;
    }
    *reached = FromNav(end);
  }
  return walked;
}

int ZMeshPathService::CollectRecordsNear(const PF4::ZRecord& own, PF4::ZRecord** results, int maximum, float radius) {
  if (!results || maximum <= 0) return 0;
  ZNavLocation at = ToNav(own.location);
  if (at.m_Graph < 0) return 0;
  at.m_vPos = own.position;
  ZNavObjectNear near[kNearMaximum];
  const int found = m_Nav.FindObjectsNear(at, near, kNearMaximum, radius, -1);
  int n = 0;
  for (int i = 0; i < found && n < maximum; ++i) {
    const auto it = m_Records.find(near[i].m_pAgent);
    if (it == m_Records.end() || it->second == &own) continue;
    results[n++] = it->second;
  }
  return n;
}

}  // namespace vq
