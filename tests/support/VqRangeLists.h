// A light-list manager whose lists the caller fills: GetMembers answers the records put under
// an id, in the order given. For tests and benchmarks of what reads a light's range.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/geomsbase/lights/ZLightListLink.h"

namespace vq::test {

class RangeLists final : public ZLightListLink {
 public:
  bool AreLinked(ZBaseGeom*, ZBaseGeom*) override { return true; }
  void OnLightChanged(ZBaseGeom*) override {}
  void ClearPotentialChange(ZBaseGeom*) override {}
  ZBaseGeom** GetMembers(int& count, std::uint32_t id) override {
    std::vector<ZBaseGeom*>& list = lists[id];
    count = int(list.size());
    return list.data();
  }
  std::map<std::uint32_t, std::vector<ZBaseGeom*>> lists;
};

}  // namespace vq::test
