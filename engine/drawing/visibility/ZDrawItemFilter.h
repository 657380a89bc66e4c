// Which draw items a draw list of a pass takes: an item is drawn in material layer L (0 "ZFill"
// to 17 "ShadowSub") when its material's layer mask has bit L, its view layers share a bit with
// the pass's view-layer mask and its blend class (1, 2 or 4) shares a bit with the pass's blend
// mask. An item's view layers are its entry's override when the entry has one (16 for a
// foreground entry), else the item's own layer mask.
#pragma once

#include <cstdint>

#include "engine/drawing/entry/ZRenderItem.h"

namespace vq {

// View-layer bits.
namespace viewlayer {
constexpr std::uint8_t kMain = 1;
constexpr std::uint8_t kGlow = 2;        // post-filter glow
constexpr std::uint8_t kDepth = 4;       // post-filter depth with alpha
constexpr std::uint8_t kReflection = 8;
constexpr std::uint8_t kForeground = 16;
}  // namespace viewlayer

// Blend masks of the passes.
namespace blendmask {
constexpr std::uint8_t kOpaque = 3;
constexpr std::uint8_t kTransparent = 4;
constexpr std::uint8_t kAll = 7;
}  // namespace blendmask

struct ZDrawItemFilter {
  int layer = 0;                 // material layer, 0 to 17
  std::uint8_t viewLayers = 0;   // the pass's view-layer mask
  std::uint8_t blend = 0;        // the pass's blend mask

  bool Accepts(std::uint32_t materialLayers, std::uint8_t itemViewLayers, std::uint8_t blendClass) const {
    return ((materialLayers >> layer) & 1u) != 0 && (itemViewLayers & viewLayers) != 0 && (blendClass & blend) != 0;
  }
  // An entry's item: the entry's view-layer override (0: none) stands for the item's layer mask.
  bool Accepts(std::uint32_t materialLayers, const ZRenderItem& item, std::uint8_t entryOverride) const {
    return Accepts(materialLayers, entryOverride ? entryOverride : item.m_nLayerMask, item.m_nDetail);
  }
  // The main passes' view-layer mask: foreground items join the scene unless the camera draws
  // them in a pass of their own.
  static std::uint8_t MainViewLayers(bool separateForeground) {
    return separateForeground ? viewlayer::kMain : std::uint8_t(viewlayer::kMain | viewlayer::kForeground);
  }
};

}  // namespace vq
