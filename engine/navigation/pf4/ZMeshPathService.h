// ZMeshPathService: the characters' path service (ZPathService) answered by a path finder. A
// character's record becomes an agent of the path finder while registered (the service owns
// the agents); a location's two node words are the component and the graph, and its point is
// kept on the component's floor. Routes come from FindPath and are copied into the
// character's route with each waypoint's position, link flag byte and location; the path
// finder's own storage is given back at once.
//
// The service borrows the path finder, which must outlive it. Main thread only.
#pragma once

#include <memory>
#include <unordered_map>

#include "engine/navigation/ZPathInterface.h"
#include "engine/navigation/pf4/ZInterface.h"

namespace vq {

class ZMeshPathService final : public ZPathService {
 public:
  explicit ZMeshPathService(PF4::ZInterface& nav) : m_Nav(nav) {}
  ~ZMeshPathService() override;
  ZMeshPathService(const ZMeshPathService&) = delete;
  ZMeshPathService& operator=(const ZMeshPathService&) = delete;

  // The agent that stands for a registered record, or null.
  const ZNavAgent* AgentOf(const PF4::ZRecord& record) const;

  // --- ZPathService
  void AddRecord(PF4::ZRecord& record, const PF4::ZLocation& location) override;
  void RemoveRecord(PF4::ZRecord& record) override;
  void MoveRecord(PF4::ZRecord& record, const ZVec3& position) override;
  bool FindPath(const PF4::ZPathRequest& request) override;
  void ReleasePath(ZRoute& route) override;
  bool Locate(const ZVec3& position, PF4::ZLocation& out) override;
  bool LocateNearest(const ZVec3& position, PF4::ZLocation& out) override;
  // The mesh clamps onto the component's polygon; `margin` is not used.
  bool SnapLocation(const PF4::ZLocation& in, PF4::ZLocation& out, int margin) override;
  bool IsOnMesh(const ZVec3& position) override;
  float TestWalk(const PF4::ZLocation& start, const ZVec3& direction, float length, PF4::ZLocation* reached,
                 bool& blocked) override;
  int CollectRecordsNear(const PF4::ZRecord& own, PF4::ZRecord** results, int maximum, float radius) override;

 private:
  // A location of the path finder on the floor as the characters keep it, and back.
  PF4::ZLocation FromNav(const ZNavLocation& location);
  static ZNavLocation ToNav(const PF4::ZLocation& location);

  PF4::ZInterface& m_Nav;
  std::unordered_map<const PF4::ZRecord*, std::unique_ptr<ZNavAgent>> m_Agents;
  std::unordered_map<const ZNavAgent*, PF4::ZRecord*> m_Records;
};

}  // namespace vq
