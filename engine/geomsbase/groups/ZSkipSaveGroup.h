// ZSkipSaveGroup, a group whose state stays out of saved games: its exchange does nothing, so
// the group writes no children, no references and no fields of its own, and a saved game
// leaves it as the scene built it. The events below it are saved as "@" (ZEventBase::
// IsUnderSkipSaveGroup). Everything else is the group's.
#pragma once

#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

class ZSkipSaveGroup : public ZGROUP {
  VQ_GEOM_CLASS(ZSkipSaveGroup)

 public:
  void Exchange(ISerializerStream* stream, bool writing) override;
};

}  // namespace vq
