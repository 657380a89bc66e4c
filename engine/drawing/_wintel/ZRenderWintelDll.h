// ZRenderWintelDll: the render module of the windowed platform; it detaches every renderer of
// the stack, from the top, when asked.
#pragma once

#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

class ZRenderWintelDll : public ZRenderBaseDll {
 public:
  void DetachRenderers() override {
    for (ZRenderStackEntry* entry = g_pSys ? g_pSys->m_pRenderTop : nullptr; entry; entry = entry->m_pBelow)
      if (auto* render = dynamic_cast<ZRender*>(entry)) render->Detach();
  }
};

}  // namespace vq
