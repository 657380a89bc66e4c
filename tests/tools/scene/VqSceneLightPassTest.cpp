// A per-pixel spot light of a scene package built by `vqtool scene build` reaches the camera's
// lights list through the room it stands in, so a frame drawn on the null device records the
// light's pass, which draws the lighting layer of the wall it shines on; a light without the
// per-pixel flag records none. The package draws with the demo's materials and effect files
// (a package without material data, or a project folder without the effect files, gives its
// meshes no draw items).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/drawing/entry/ZRenderEntryRoom.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/drawing/visibility/ZVisibleSet.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SpotScene.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneSession.h"

namespace vq {
namespace {

using test::BuildSpotScene;
using test::InProject;

struct Command {
  ZRenderOp op;
  int layer;  // the layer of a draw list with items, else -1 (0 for other commands)
  bool operator==(const Command&) const = default;
};

// The commands of the frame's command list after one frame of the package through Eye.
std::vector<Command> DrawOneFrame(const std::string& package) {
  std::vector<Command> ops;
  std::string error;
  const bool drawn = test::DrawThroughEye(
      "null", package,
      [&](tool::VqHeadlessRender& renderer) {
        auto* draw = dynamic_cast<ZRenderDrawD3D*>(renderer.Render().GetDraw());
        if (!draw) return;
        const ZRenderCommandList& list = draw->GetCommandList();
        for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c)) {
          // A draw list counts as drawn when it holds items (two words each).
          const bool empty = ZRenderOp(c->opcode) == ZRenderOp::DrawList && c->length == 0;
          ops.push_back(Command{ZRenderOp(c->opcode), empty ? -1 : int(c->layer)});
        }
      },
      error);
  EXPECT_TRUE(drawn) << error;
  return ops;
}

int CountOf(const std::vector<Command>& ops, Command command) {
  return int(std::count(ops.begin(), ops.end(), command));
}

TEST(SceneLightPass, APackagesPerPixelSpotIsDrawnByTheCameraPass) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  struct Case {
    int lightFlags;
    int lightPasses;
  };
  for (const Case& c : {Case{2, 1}, Case{0, 0}}) {
    test::TempDir dir;
    const std::string zip = BuildSpotScene(dir, c.lightFlags);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::vector<Command> ops = DrawOneFrame(zip);
    ASSERT_FALSE(ops.empty()) << "flags " << c.lightFlags;
    // The wall draws its ambient layer either way, and its lighting layer in the light's pass.
    EXPECT_EQ(CountOf(ops, {ZRenderOp::DrawList, 1}), 1) << "flags " << c.lightFlags;
    EXPECT_EQ(CountOf(ops, {ZRenderOp::SetLight, 0}), c.lightPasses) << "flags " << c.lightFlags;
    EXPECT_EQ(CountOf(ops, {ZRenderOp::DrawList, 5}), c.lightPasses) << "flags " << c.lightFlags;
    EXPECT_EQ(CountOf(ops, {ZRenderOp::EndLight, 0}), c.lightPasses) << "flags " << c.lightFlags;
  }
}

// Both item arrays of the room, the view space's and the room entry's, hold the spot, last.
TEST(SceneLightPass, TheRoomsItemArraysEndWithItsLight) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::TempDir dir;
  const std::string package = BuildSpotScene(dir, 2);
  ASSERT_FALSE(::testing::Test::HasFailure());
  InProject project(package);
  tool::VqSceneSession session;
  std::string error;
  ASSERT_TRUE(session.Load(project.relative, error)) << error;
  auto* root = static_cast<ZROOM*>(session.Database().GetRoot());
  ZBaseGeom* spot = session.FindGeom("Spot")->GetBaseGeom();

  ZViewSpace space;
  space.BeginFrame();
  const ZRoomItems* items = space.GetRoomItems(root);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->OrdinaryCount(), 1u);
  ASSERT_EQ(items->LightCount(), 1u);
  EXPECT_EQ(items->Items()[items->OrdinaryCount()].m_pRecord, spot);
  space.ReleaseCache();

  std::vector<ZBaseGeom*> records;
  int lights = 0;
  ASSERT_TRUE(ZRenderEntryRoom::CollectRoomItems(root->GetBaseGeom(), records, lights));
  ASSERT_EQ(lights, 1);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records.back(), spot);
}

}  // namespace
}  // namespace vq
