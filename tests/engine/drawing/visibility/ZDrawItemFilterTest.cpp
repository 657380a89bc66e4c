/*
 * Checks which render items a pass draws, first with bare mask values and then with a ZRenderItem
 * whose view layers an entry may override.
 */
#include "engine/drawing/visibility/ZDrawItemFilter.h"

#include <gtest/gtest.h>

namespace vq {
namespace {

// The filter's first value is a bit index into the material's layers, but its second is a mask
// needing a bit in common with the item's: 17 is 1 | 16, so it takes items on 1 or 16 and not 2.
TEST(ZDrawItemFilterTest, LayerViewLayerAndBlendMustAllMatch) {
  const std::uint32_t ambientAndLighting = (1u << 1) | (1u << 5);
  const struct {
    const char* what;
    ZDrawItemFilter filter;
    std::uint32_t materialLayers;
    std::uint8_t itemViewLayers, blendClass;
    bool drawn;
  } cases[] = {
      {"opaque scene item in the ambient pass", {1, 17, blendmask::kOpaque}, ambientAndLighting, 1, 1, true},
      {"its material has no such layer", {7, 17, blendmask::kOpaque}, ambientAndLighting, 1, 1, false},
      {"a transparent item in the opaque pass", {1, 17, blendmask::kOpaque}, ambientAndLighting, 1, 4, false},
      {"a transparent item in the transparent pass", {1, 17, blendmask::kTransparent}, ambientAndLighting, 1, 4, true},
      {"a glow-only item in the main pass", {1, 17, blendmask::kAll}, ambientAndLighting, 2, 1, false},
      {"a glow-only item in the glow pass", {1, 2, blendmask::kAll}, ambientAndLighting, 2, 1, true},
      {"a foreground item with the scene", {1, 17, blendmask::kAll}, ambientAndLighting, 16, 2, true},
      {"a foreground item kept for its own pass", {1, 1, blendmask::kAll}, ambientAndLighting, 16, 2, false},
      {"layer 17", {17, 1, blendmask::kAll}, 1u << 17, 1, 1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.filter.Accepts(c.materialLayers, c.itemViewLayers, c.blendClass), c.drawn) << c.what;
}

// Override 0 keeps the item's own view layers; a nonzero one replaces them, since merely adding to
// them would let main still accept through kMain.
TEST(ZDrawItemFilterTest, AnEntrysOverrideStandsForItsItemsViewLayers) {
  ZRenderItem item;
  item.m_nLayerMask = viewlayer::kMain;
  item.m_nDetail = 1;
  const ZDrawItemFilter main{1, ZDrawItemFilter::MainViewLayers(true), blendmask::kAll};
  const ZDrawItemFilter foreground{1, viewlayer::kForeground, blendmask::kAll};
  // 2u is 1 << 1, the bit for the layer 1 both filters ask for.
  EXPECT_TRUE(main.Accepts(2u, item, 0));
  EXPECT_FALSE(foreground.Accepts(2u, item, 0));
  EXPECT_FALSE(main.Accepts(2u, item, viewlayer::kForeground)) << "a foreground entry leaves the main pass";
  EXPECT_TRUE(foreground.Accepts(2u, item, viewlayer::kForeground));
  // False keeps the foreground bit, 1 | 16; true drops it.
  EXPECT_EQ(ZDrawItemFilter::MainViewLayers(false), 17);
}

}  // namespace
}  // namespace vq
