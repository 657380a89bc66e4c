// ZMeshPathService: the scene's path service (ZPathService) answered by a path finder: a
// location's two node words are the component and the graph, and its point is kept on the
// component's floor.
//
// The service borrows the path finder, which must outlive it. Main thread only.
#pragma once

#include "engine/navigation/ZPathInterface.h"
#include "engine/navigation/pf4/ZInterface.h"

namespace vq {

class ZMeshPathService final : public ZPathService {
 public:
  explicit ZMeshPathService(PF4::ZInterface& nav) : m_Nav(nav) {}
  ZMeshPathService(const ZMeshPathService&) = delete;
  ZMeshPathService& operator=(const ZMeshPathService&) = delete;

  // --- ZPathService
  bool Locate(const ZVec3& position, PF4::ZLocation& out) override;
  bool LocateNearest(const ZVec3& position, PF4::ZLocation& out) override;
  // The mesh clamps onto the component's polygon; `margin` is not used.
  bool SnapLocation(const PF4::ZLocation& in, PF4::ZLocation& out, int margin) override;
  bool IsOnMesh(const ZVec3& position) override;
  float TestWalk(const PF4::ZLocation& start, const ZVec3& direction, float length, PF4::ZLocation* reached,
                 bool& blocked) override;

 private:
  // A location of the path finder on the floor as the service hands it out, and back.
  PF4::ZLocation FromNav(const ZNavLocation& location);
  static ZNavLocation ToNav(const PF4::ZLocation& location);

  PF4::ZInterface& m_Nav;
};

}  // namespace vq
