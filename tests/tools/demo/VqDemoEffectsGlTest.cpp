// The bundled demo drawn headless on the OpenGL device (Mesa's llvmpipe) as `vqtool scene
// render` draws it, from its built package in the demo folder (where its level scripts load
// from): the guard's shot leaves a bullet hole where it hits the board on the west wall, and
// the chimney's smoke is drawn as the Sprites material's quads. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/decals/ZDecalMarkController.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SceneFrame.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneSession.h"

namespace vq {
namespace {

// The demo ticked `frames` frames of 1/30 s and drawn once through `cameraPath` (by default
// MarksCamera, the camera on the board and the chimney), as the reference images are; `check`
// runs on the drawn frame.
template <typename Check>
void DrawDemo(int frames, Check check, const char* cameraPath = "MarksCamera") {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  std::error_code failed;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(VQ_DEMO_DIR, failed);
  ASSERT_FALSE(failed) << VQ_DEMO_DIR;
  CGlobalCom::Global().Clear();
  {
    tool::VqHeadlessRender renderer;
    std::string error;
    if (!renderer.Open("gl", 320, 240, error)) {
      std::filesystem::current_path(previous, failed);
      GTEST_SKIP() << "no OpenGL device: " << error;
    }
    tool::VqSceneSession session;
    ASSERT_TRUE(session.Load("SCENES/Demo.zip", error)) << error;
    renderer.StartViews();
    session.Tick(renderer.Sys(), frames);
    ZGEOM* camera = session.FindGeom(cameraPath);
    ASSERT_TRUE(camera && camera->IsKindOf<ZCAMERA>());
    renderer.StartViews(static_cast<ZCAMERA*>(camera));
    renderer.DrawFrame();
    check(session, renderer);
    session.Unload();
  }
  CGlobalCom::Global().Clear();
  std::filesystem::current_path(previous, failed);
}

// The bullet that flew: the one copy of the "Bullet" template that left the origin.
ZGEOM* FlownBullet(tool::VqSceneSession& session) {
  ZGEOM* flown = nullptr;
  ZGROUP* root = session.Database().GetRoot();
  for (ZBaseGeom* r = root->GetBaseGeom(); r; root->NextDescendant(r)) {
    if (!r->m_pGeom || std::string(r->GetDisplayName()) != "Bullet") continue;
    ZVec3 at;
    ZMat3 turn;
    r->GetWorldTransform(turn, at);
    if (ZVec3::Length(at) > 1.0f) {
      EXPECT_EQ(flown, nullptr) << "one shot";
      flown = r->m_pGeom;
    }
  }
  return flown;
}

TEST(DemoEffectsGl, TheShotLeavesABulletHoleWhereItHitsTheBoard) {
  DrawDemo(110, [](tool::VqSceneSession& session, tool::VqHeadlessRender&) {
    ZGEOM* board = session.FindGeom("Board");
    ZGEOM* bullet = FlownBullet(session);
    ASSERT_TRUE(board && bullet);
    // The bullet stopped a unit into the board's face (x = -293), flying along -x.
    ZVec3 bulletAt;
    ZMat3 turn;
    bullet->GetBaseGeom()->GetWorldTransform(turn, bulletAt);
    EXPECT_NEAR(bulletAt.x, -294.0f, 0.01f);

    ZDecalMarkController& decals = ZD3DSharedResources::Get()->Draw().GetDecals();
    const ZDecalMarkController::Decal* hole = nullptr;
    for (const ZDecalMarkController::Decal* d = decals.GetNewest(); d; d = d->older)
      for (const ZDecalMarkController::ZLink* link = d->firstLink; link; link = link->decalNext)
        if (link->record == board->GetBaseGeom()) hole = d;
    ASSERT_NE(hole, nullptr) << "no decal cut into the board";
    // Where the shot hit: on the face, on the bullet's line, projected into the face.
    EXPECT_NEAR(hole->position.x, -293.0f, 0.01f);
    EXPECT_NEAR(hole->position.y, bulletAt.y, 0.01f);
    EXPECT_NEAR(hole->position.z, bulletAt.z, 0.01f);
    EXPECT_NEAR(hole->direction.x, -1.0f, 1e-4f);
    // The hole's size (the material table's 14 units across) and its material's mesh.
    EXPECT_FLOAT_EQ(hole->size, 7.0f);
    EXPECT_GT(hole->firstLink->mesh->GetTriangleCount(), 0);
    EXPECT_NE(board->GetBaseGeom()->GetFlags() & entryrecord::kHasDecals, 0u);
  });
}

// The same frame drawn again with the smoke's template made inert (no material: neither
// updated nor drawn) loses the smoke's quads: the pixels where they lay change, and only there.
// (Drawn in the transparent pass after the opaque surfaces, the quads are not covered by them.)
TEST(DemoEffectsGl, TheChimneysSmokeIsDrawnAsSpriteQuads) {
  DrawDemo(110, [](tool::VqSceneSession& session, tool::VqHeadlessRender& renderer) {
    auto* smoke = dynamic_cast<ZParticleTemplate*>(session.FindGeom("Room01/Yard/Smoke"));
    ASSERT_NE(smoke, nullptr);
    ASSERT_NE(smoke->m_Material, 0u);
    // The puddle's ripples move from one draw to the next: it stays out of both.
    ZGEOM* puddle = session.FindGeom("Room01/Puddle");
    ASSERT_NE(puddle, nullptr);
    puddle->SetHidden(true);
    renderer.DrawFrame();
    test::TempDir dir;
    test::SceneFrame with, without;
    ASSERT_TRUE(renderer.Render().SaveScreenshot(dir.File("with.bmp").c_str()));
    const std::uint32_t material = smoke->m_Material;
    smoke->m_Material = 0;
    renderer.DrawFrame();
    smoke->m_Material = material;
    ASSERT_TRUE(renderer.Render().SaveScreenshot(dir.File("without.bmp").c_str()));
    ASSERT_TRUE(test::ReadSceneFrame(dir.File("with.bmp"), with));
    ASSERT_TRUE(test::ReadSceneFrame(dir.File("without.bmp"), without));
    ASSERT_EQ(with.bgr.size(), without.bgr.size());
    // The smoke rises from the chimney on the right half of the view, below its middle row;
    // dark, it darkens what lies behind it.
    int darker = 0, elsewhere = 0;
    for (int y = 0; y < with.height; ++y) {
      for (int x = 0; x < with.width; ++x) {
        const int change = with.Sum(x, y) - without.Sum(x, y);
        if (change == 0) continue;
        if (x >= with.width / 2 && change < 0) ++darker;
        else ++elsewhere;
      }
    }
    EXPECT_GT(darker, 30) << "the smoke's quads darken no pixels";
    EXPECT_EQ(elsewhere, 0);
  });
}

// The characters a camera draws take the ambient light of the room they stand in: the
// character environment of its environment, whose parameter is its ambient colour (the
// warehouse's and the course's 0x404040 at intensity 1, halved), in the lights their draws read.
TEST(DemoEffectsGl, CharactersTakeTheAmbientLightOfTheirRoom) {
  const struct {
    int frames;
    const char* camera;
    const char* character;
  } cases[] = {{20, "Camera01", "Room01/Guard/Body"}, {20, "Camera01", "Room01/Walker/Body"},
               {300, "WatchCamera", "Player/Body"}};
  for (const auto& c : cases) {
    DrawDemo(
        c.frames,
        [&](tool::VqSceneSession& session, tool::VqHeadlessRender&) {
          auto* body = dynamic_cast<ZLNKOBJ*>(session.FindGeom(c.character));
          ASSERT_NE(body, nullptr) << c.character;
          ASSERT_NE(ZD3DSharedResources::Get()->Draw().GetEntryOf(body->GetBaseGeom()), nullptr)
              << c.character << " is drawn by " << c.camera;
          auto* bones = dynamic_cast<ZRenderEntryBones*>(body->GetRenderEntry());
          ASSERT_NE(bones, nullptr) << c.character;
          const auto* lights = reinterpret_cast<const ZEntryLightRecord*>(bones->GetBoneMatrixSource());
          for (const float ambient : lights->ambient) EXPECT_NEAR(ambient, 64.0f * 0.5f / 255.0f, 1e-5f) << c.character;
        },
        c.camera);
  }
}

}  // namespace
}  // namespace vq
