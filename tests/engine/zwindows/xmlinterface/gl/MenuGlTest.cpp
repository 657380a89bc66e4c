/*
 * Turns the visible contents of a window manager into an ordered list of blocks and draws them on
 * the GL target. DrawShown collects the blocks, sorts them by layer and passes them on to be drawn
 * in runs that share a texture. Textures come from a manager that the first LoadTextures call
 * creates, so drawing also works without one.
 */
#include "tests/engine/zwindows/xmlinterface/gl/MenuGlTest.h"

#include <algorithm>

#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINOBJ.h"

namespace vq::test {

// Defined here because the header only forward declares the texture manager, and unique_ptr needs
// the complete type to delete it.
MenuGlTest::~MenuGlTest() = default;

void MenuGlTest::LoadTextures(const std::vector<std::uint8_t>& data) {
  if (!textures) {
    textures = std::make_unique<ZTextureManagerD3D>(gl.manager, gl.d3d);
    textures->DetectFormats(d3d9::Format::X8R8G8B8);
  }
  const ZTextureLoadReport report = textures->LoadTextures(data.data(), data.size());
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

std::vector<MenuGlTest::ShownBlock> MenuGlTest::ShownBlocks(ZWINDOWS* windows) {
  std::vector<ShownBlock> shown;
  // Climbs from the object to the window manager's own geom, whose flag is not looked at; one
  // hidden group on the way hides everything below it.
  const auto hidden = [&](ZBaseGeom* r) {
    for (; r && r != windows->GetBaseGeom(); r = r->GetParent())
      if (r->GetFlags() & kGeomHidden) return true;
    return false;
  };
  for (ZBaseGeom* r = windows->GetBaseGeom(); r; windows->NextDescendant(r)) {
    ZGEOM* geom = r->GetGeom();
    if (!geom || !geom->IsKindOf<ZWINOBJ>() || hidden(r)) continue;
    auto* object = static_cast<ZWINOBJ*>(geom);
    KeptBlocks kept;
    if (!object->CustomDraw(&kept, &view)) continue;
    // A block's position in the kept list is also the index by which the object names its texture.
    for (std::size_t b = 0; b < kept.blocks.size(); ++b)
      shown.push_back({kept.blocks[b], object->GetPrimTexture(int(b)), object->m_nLayer});
  }
  // Layers 5, 1, 5 become 1, 5, 5 with the two fives in their found order, so overlaps within a
  // layer do not change.
  std::stable_sort(shown.begin(), shown.end(), [](const ShownBlock& a, const ShownBlock& b) { return a.layer < b.layer; });
  return shown;
}

void MenuGlTest::Draw(const std::vector<ShownBlock>& shown) {
  bool clear = true;
  for (std::size_t first = 0; first < shown.size();) {
    // Only neighbours are joined: textures 40, 40, 0, 40 give three runs, since merging the last
    // with the first would alter what covers what. A run holds at least one block, so the loop
    // always advances.
    std::size_t end = first;
    std::vector<KeptBlocks::Block> run;
    while (end < shown.size() && shown[end].texture == shown[first].texture) run.push_back(shown[end++].block);
    const std::uint32_t texture = shown[first].texture;
    const ZTextureRecord* record = textures ? textures->GetTexture(texture, 0) : nullptr;
    const bool held = record && record->texture;
    // Only the first run clears the target; later ones must draw over it.
    DrawBlocks(run, held ? textures.get() : nullptr, held ? std::uint16_t(texture) : 0, clear);
    if (HasFatalFailure()) return;
    clear = false;
    first = end;
  }
}

void MenuGlTest::DrawShown(ZWINDOWS* windows) {
  const std::vector<ShownBlock> shown = ShownBlocks(windows);
  ASSERT_FALSE(shown.empty());
  Draw(shown);
}

void MenuGlTest::TearDown() {
  // The manager was built on the fixture's device, so it is released before the base class tears
  // down.
  textures.reset();
  WindowsGlTest::TearDown();
}

}  // namespace vq::test
