// A render module whose prim control makes sprite prims, current while it lives: what the
// window system's tests install so that window objects can take their prims.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/system/modules/ZRenderModule.h"

namespace vq::test {

class SpritePrimModule final : public ZRenderModule {
 public:
  SpritePrimModule() : m_pPrevious(g_pRenderModule) {
    g_pRenderModule = this;
    const std::vector<std::uint8_t> empty = ZPrimDataWriter().Write();
    prims.InstallPrimData(empty, empty.size() + primdata::kDynamicReserve);
  }
  ~SpritePrimModule() override { g_pRenderModule = m_pPrevious; }
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  ZPrimControlWintel prims;

 private:
  ZRenderModule* m_pPrevious;
};

}  // namespace vq::test
