/*
 * Supplies the window tests with prim data built by a writer, default sprite records and a scene
 * with the window classes linked.
 */
#include "tests/engine/zwindows/windows/WindowsTestScene.h"

#include <utility>

#include "engine/zwindows/ZWindowClasses.h"

namespace vq::test {

bool WindowPrimModule::Install(const ZPrimDataWriter& writer) {
  std::vector<std::uint8_t> entry = writer.Write();
  // A compacted size of 0 makes Install return false before InstallPrimData is called.
  const std::size_t used = prims.CompactPrimData(entry, entry.size());
  return used && prims.InstallPrimData(std::move(entry), used + primdata::kDynamicReserve);
}

primsprite::ZSprite2DRecord Sprite2D(float x, float y, float width, float height) {
  primsprite::ZSprite2DRecord s;
  s.position = {x, y, 0.0f};
  primsprite::InitSprite2DTexCoords(s);
  s.width = width;
  s.height = height;
  s.colour = 0xFFFFFFFFu;
  return s;
}

WindowsTest::WindowsTest() : SceneTest(RoomSceneSizes()) { LinkWindowClasses(); }

}  // namespace vq::test
