// A physics linkage event for the skeleton tests: it keeps the position the skeleton hands it
// and counts the hand-overs. Each test program registers it under a routine name of its own.
#pragma once

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/varev/ragdoll/IRagdoll.h"

namespace vq::test {

class LinkageEvent : public CBaseEvent<ZGEOM>, public IPhysicsLinkageEvent {
 public:
  const char* GetClassName() const override { return "PhysicsLinkage"; }
  void FollowSkeleton(const ZVec3& position) override {
    last = position;
    ++moves;
  }
  ZVec3 last{0, 0, 0};
  int moves = 0;
};

}  // namespace vq::test
