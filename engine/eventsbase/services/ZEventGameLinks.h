// What the scene events of this layer ask of the game above them: the geom of a player and the
// camera the render window shows. The game installs its answer at start-up; without one there
// is no player and no camera (both 0).
#pragma once

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class IEventGameLinks {
 public:
  virtual ~IEventGameLinks() = default;
  // The geom of player `index` (0 to 3), 0 when there is none.
  virtual ZGEOMREF GetPlayerGeom(int index) const = 0;
  // The camera the render window currently shows, 0 when none.
  virtual ZGEOMREF GetRenderCamera() const = 0;
};

// Installs (or with null removes) the links; returns the previous ones.
IEventGameLinks* SetEventGameLinks(IEventGameLinks* links);
ZGEOMREF GetPlayerGeomRef(int index);
ZGEOMREF GetRenderCameraRef();

}  // namespace vq
