// Three groups that add a class of their own to ZGROUP: ZEditorGroup (nothing else),
// ZTemplate (switches itself off at init stage 1, so its subtree stays inactive in the running
// scene and serves as the source of copies) and ZInstance (one word of instance data).
#pragma once

#include <cstdint>

#include "engine/geomsbase/groups/ZGROUP.h"

namespace vq {

class ZEditorGroup : public ZGROUP {
  VQ_GEOM_CLASS(ZEditorGroup)
};

class ZTemplate : public ZGROUP {
  VQ_GEOM_CLASS(ZTemplate)

 public:
  void OnInitStage0() override {}
  // Disables the template; the disabled flag reaches the whole subtree.
  void OnInitStage1() override { Disable(); }
};

class ZInstance : public ZGROUP {
  VQ_GEOM_CLASS(ZInstance)

 public:
  void OnInitStage0() override {}
  // The group's copy, and the instance data when the other is an instance too.
  void CopyFrom(ZGEOM* other) override;

  std::uint32_t m_lInstanceData = 0;
};

}  // namespace vq
