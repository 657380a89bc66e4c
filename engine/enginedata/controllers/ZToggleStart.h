// ZToggleStart ("ZPlayer_ToggleStart"): a controller on the player that keeps a table of world
// transforms (a rotation and a position each) collected from the geoms of a list, which are
// then deleted; the player code that owns it reads the table. Stopping empties the table;
// loading a saved game clears the counter word the player code keeps beside it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZLIST;

class ZToggleStart final : public CBaseEvent<ZGEOM> {
 public:
  bool PostLoad(ISerializerStream* stream) override;
  void OnStop() override;

  // Appends the world transform of every geom of the list that resolves, and deletes it.
  void CollectTransforms(ZLIST* list);
  const std::vector<ZMatPos>& GetTransforms() const { return m_Transforms; }

  std::int32_t m_nCounter = 0;

 private:
  std::vector<ZMatPos> m_Transforms;
};

// Keeps the class's registration linked into programs that use the scene database.
void LinkToggleStart();

}  // namespace vq
