// ZWaterBoxManager, the runtime component that lists every water box of the loaded scene by
// geom reference. One instance at most (a component singleton, Instance()); the water boxes
// join it at init stage 0 and leave it when destroyed, and its runtime hook clears the list
// between scenes.
#pragma once

#include <cstdint>
#include <vector>

#include "common/basic/ZComponent.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZGEOM;
class ZWaterBox;

class ZWaterBoxManager final : public ZComponentSingleton<ZWaterBoxManager, ZRuntimeComponentBase> {
 public:
  void RuntimeHook() override { m_Boxes.clear(); }

  // Lists the reference unless it is listed already (0 is never listed).
  void AddWaterBox(ZGEOMREF ref);
  // Removes a non-zero reference from the list.
  void RemoveWaterBox(ZGEOMREF ref);
  int GetCount() const { return int(m_Boxes.size()); }
  // The i-th listed water box; null when i is out of range or the entry no longer resolves to
  // a water box.
  ZWaterBox* GetWaterBox(int i) const;
  // The first listed water box whose objects include the geom, or null.
  ZWaterBox* FindWaterBoxContaining(const ZGEOM* geom) const;

 private:
  std::vector<ZGEOMREF> m_Boxes;
};

}  // namespace vq
