// A crowd drawn on the OpenGL device (Mesa's llvmpipe) through the renderer's camera pass: the
// crowd's instance batches become keyed entries of its templates' meshes, drawn once per
// person, placed and skinned by the person's instance record.
//
// The camera "Eye" stands 80 up and 250 back in a room, looking along +z over a crowd grid of
// 16 x 16 cells of 100 units (the flow's local x across the world's -x, its depth along +z from
// z = 0, its up the world's up). Two people stand on it: one 4 cells from the camera's cell
// (level of detail 0: a red body) and one 15 cells away (level 2: a blue body). Their body is a
// weighted box on bone 1, which their clip "Stand_Relaxed" moves sideways by `shift` units, so
// the palette they are drawn with shows as where they stand on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SceneFrame.h"
#include "tests/tools/SpotScene.h"
#include "tests/velmor3/background/crowds/CrowdTestClips.h"
#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowGridWriter.h"
#include "velmor3/background/crowds/objects/ZHFlowLnkObj.h"
#include "velmor3/background/crowds/objects/ZHFlowM11.h"

namespace vq {
namespace {

constexpr int kCells = 16;

std::string BuildCrowdScene(const test::TempDir& dir) {
  std::ofstream(dir.File("crowd.prims"))
      << "light Lamp point colour 0xFFFFFFFF intensity 1 near 400 range 3000\n"
         "mesh RoomBox material 1 flags 0x80 {\n"
         "  cuboid -600,0,-400 600,600,2000 inward colour 0xFFFFFFFF\n}\n"
         "model Room {\n  sub RoomBox\n}\n"
         "mesh NearBody material 2 layout weighted pass 255 flags 0x80 {\n"
         "  cuboid -15,0,-15 15,90,15 bones 1,0,0,0 colour 0xFFFF2020\n}\n"
         "model Near skeleton standard {\n  sub NearBody\n}\n"
         "mesh FarBody material 2 layout weighted pass 255 flags 0x80 {\n"
         "  cuboid -30,0,-30 30,180,30 bones 1,0,0,0 colour 0xFF2020FF\n}\n"
         "model Far skeleton standard {\n  sub FarBody\n}\n";
  const std::string demo = test::SourceDir() + "/demo";
  std::filesystem::copy(demo + "/Shaders", dir.File("Shaders"), std::filesystem::copy_options::recursive);
  std::ofstream(dir.File("crowd.scene"))
      << "textures \"" << demo << "/scenes/demo.texdesc\"\n"
      << "materials \"" << demo << "/scenes/demo.matdesc\"\n"
      << "prims \"crowd.prims\"\n"
      << "geom ZCAMERA Eye position=0,80,-250\n"
         "geom ZOMNILIGHT Lamp position=0,500,-200 flags=lightlisted|0x10000 prim=Lamp\n"
         "object Room prim=Room\n"
         // The templates' meshes, named by hidden holders.
         "object NearHolder flags=hidden prim=Near\n"
         "object FarHolder flags=hidden prim=Far\n";
  const std::string zip = dir.File("SCENES/Crowd.zip");
  int status = -1;
  const std::string said = test::RunCommand(
      std::string(VQ_VQTOOL_PATH) + " scene build " + dir.File("crowd.scene") + " " + zip + " 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  return zip;
}

// The crowd put into the loaded scene: its blocks appended to the scene data, a template with
// the near mesh at level 0 and the far one at levels 1 and 2, and the two people.
struct CrowdSetup {
  std::vector<std::uint8_t> data;
  ZSceneContext* context = nullptr;
  const std::uint8_t* original = nullptr;
  std::uint32_t originalSize = 0;

  // The scene's records keep their names in its own data block: it must be the scene's again
  // before the scene unloads.
  ~CrowdSetup() {
    if (context) context->SetSceneDataBlock(original, originalSize);
  }

  ZGEOM* Make(const char* name, std::int32_t cls) {
    ZBaseGeom* record = GetGeomBuffer().CreateGeom(name, cls, nullptr);
    if (!record) return nullptr;
    auto* root = static_cast<ZGROUP*>(FindSceneServices()->GetRootGeom());
    root->AddChild(record, 0);
    return record->m_pGeom;
  }
  std::uint32_t Add(const std::vector<std::uint8_t>& block) {
    while (data.size() % 4) data.push_back(0);
    const std::uint32_t at = std::uint32_t(data.size());
    data.insert(data.end(), block.begin(), block.end());
    return at;
  }

  bool Build(tool::VqSceneSession& session, float shift, bool people) {
    context = dynamic_cast<ZSceneContext*>(FindSceneServices());
    if (!context) return false;
    std::uint32_t size = 0;
    const std::uint8_t* scene = context->GetSceneDataBlock(size);
    original = scene, originalSize = size;
    data.reserve(size + (1u << 16));
    data.assign(scene, scene + size);
    if (data.empty()) data.assign(16, 0);
    ZHFlowGridDesc grid;
    grid.width = grid.height = kCells;
    grid.cells = MakeHFlowCells(kCells, kCells, std::vector<bool>(kCells * kCells, true), {});
    grid.visibilityWidth = grid.visibilityHeight = kCells;
    grid.visibility.assign(kCells / 8 * kCells, 0);
    grid.lightWidth = grid.lightHeight = kCells;
    grid.lightMap.assign(kCells * kCells, 0);
    grid.paradeWidth = grid.paradeHeight = kCells;
    grid.paradeMap.assign(kCells * kCells, 0x80);
    // Lighting record 0 (every cell's): no lights, a white ambient light.
    grid.lighting.assign(256 * 112, 0);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(&grid.lighting[24 * 4], white, sizeof white);
    const std::uint32_t gridAt = Add(WriteHFlowGrid(grid));
    ZHFlowClipDesc stand = test::MakeTestClip("Stand_Relaxed", 1, 1, 0.0f, 0.0f);
    stand.keys[0].rotation = ZQuat{0.0f, 0.0f, 0.0f, 1.0f};
    stand.keys[0].position = ZVec3{shift, 0.0f, 0.0f};
    const std::uint32_t clipsAt = Add(WriteHFlowClipBlock({stand}));
    ZGEOM* nearHolder = session.FindGeom("NearHolder");
    ZGEOM* farHolder = session.FindGeom("FarHolder");
    if (!nearHolder || !farHolder) return false;
    const std::uint32_t nearMesh = nearHolder->GetBaseGeom()->m_RenderPrim;
    const std::uint32_t farMesh = farHolder->GetBaseGeom()->m_RenderPrim;
    const std::uint32_t templateAt = Add(WriteHFlowTemplateData(farMesh, farMesh, {}));
    context->SetSceneDataBlock(data.data(), std::uint32_t(data.size()));

    auto* man = static_cast<ZHFlowLnkObj*>(Make("CrowdMan", ZHFlowLnkObj::kClassConstant));
    if (!man) return false;
    man->GetBaseGeom()->m_RenderPrim = nearMesh;
    man->SetHidden(true);
    man->SetClipBlock(clipsAt);
    man->SetTemplateData(templateAt);
    auto* flow = static_cast<ZHFlow*>(Make("Crowd", ZHFlow::kClassConstant));
    if (!flow) return false;
    // Local x across (the world's -x), local y along the depth (+z), local z up (+y).
    ZMat3 rotation;
    rotation.row0 = ZVec3{0.0f, 1.0f, 0.0f};
    rotation.row1 = ZVec3{0.0f, 0.0f, 1.0f};
    rotation.row2 = ZVec3{-1.0f, 0.0f, 0.0f};
    flow->SetWorldTransform(rotation, ZVec3{0.0f, 0.0f, 800.0f});
    flow->m_fWidth = flow->m_fDepth = float(kCells);
    flow->m_nGridOffset = gridAt;
    flow->m_bGridSet = true;
    flow->m_nPersonCount = 2;
    flow->m_arTemplates[flow->m_nTemplates++] = GetRefFromGeom(man);
    flow->UpdateBounds();
    flow->OnInstanceCreated(0);
    flow->OnInitStage0();
    flow->OnInitStage1();
    if (flow->Persons().size() != 2) return false;
    const float cells[2][2] = {{8.5f, 1.5f}, {8.5f, 12.5f}};
    for (int i = 0; i < 2; ++i) {
      ZHFlowInstance& p = flow->Persons()[std::size_t(i)];
      p.m_X = people ? cells[i][0] : 0.5f;
      p.m_Z = people ? cells[i][1] : 15.5f;  // out of sight: the corner behind the far wall's view
      p.m_Height = 0.0f;
      p.m_Heading = 16384;
      p.m_Template = 0;
      p.m_Accessory = ZHFlowInstance::kNoAccessory;
      p.m_Flags = 0;
      flow->ChangePersonState(p, ZHFlow::kStateStand);
    }
    flow->RebuildSpatialHash();
    return true;
  }
};

bool DrawCrowd(float shift, bool people, test::SceneFrame& out, bool& noGl) {
  test::TempDir dir;
  const std::string package = BuildCrowdScene(dir);
  if (::testing::Test::HasFailure()) return false;
  test::InProject project(package);
  tool::VqHeadlessRender renderer;
  std::string error;
  if (!renderer.Open("gl", 320, 240, error)) {
    noGl = true;
    return false;
  }
  tool::VqSceneSession session;
  if (!session.Load(project.relative, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  const std::string bmp = dir.File("frame.bmp");
  {
    CrowdSetup crowd;
    if (!crowd.Build(session, shift, people)) {
      ADD_FAILURE() << "the crowd could not be set up";
      return false;
    }
    ZGEOM* eye = session.FindGeom("Eye");
    renderer.StartViews(static_cast<ZCAMERA*>(eye));
    renderer.DrawFrame();
    // What the renderer drew is what the crowd makes way for: the room, not the hidden holders.
    std::uint32_t drawn[128];
    const int count = renderer.Render().GetDrawnGeoms(drawn, 128);
    const std::vector<std::uint32_t> refs(drawn, drawn + count);
    const auto has = [&](const char* name) {
      return std::find(refs.begin(), refs.end(), GetRefFromGeom(session.FindGeom(name))) != refs.end();
    };
    EXPECT_TRUE(has("Room"));
    EXPECT_FALSE(has("NearHolder"));
    if (!renderer.Render().SaveScreenshot(bmp.c_str())) return false;
  }
  return test::ReadSceneFrame(bmp, out);
}

// The pixels where two frames differ: how many, how many of them red and blue, and the mean
// column of the red ones.
struct Changed {
  int count = 0;
  int red = 0, blue = 0;
  double redX = 0.0;
  double RedCentreX() const { return red ? redX / red : -1.0; }
};

Changed Difference(const test::SceneFrame& with, const test::SceneFrame& without, int y0, int y1) {
  Changed c;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < with.width; ++x) {
      int d = 0;
      for (int ch = 0; ch < 3; ++ch) d += std::abs(with.Channel(x, y, ch) - without.Channel(x, y, ch));
      if (d < 60) continue;
      ++c.count;
      const int r = with.Channel(x, y, 2), b = with.Channel(x, y, 0);
      if (r > b + 60) ++c.red, c.redX += x;
      if (b > r + 60) ++c.blue;
    }
  return c;
}

TEST(HFlowDrawGl, PeopleAreDrawnPerLevelOfDetailWithTheirPalettes) {
  LinkCrowdClasses();
  LinkCrowdVariants();
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::SceneFrame empty, still, moved;
  bool noGl = false;
  const bool drawn = DrawCrowd(0.0f, false, empty, noGl);
  if (noGl) GTEST_SKIP() << "no OpenGL device";
  ASSERT_TRUE(drawn);
  ASSERT_TRUE(DrawCrowd(0.0f, true, still, noGl));
  ASSERT_TRUE(DrawCrowd(40.0f, true, moved, noGl));
  ASSERT_EQ(empty.width, 320);
  ASSERT_EQ(still.width, 320);
  // The near person (red, level 0) and the far one (blue, level 2) show, and nothing else
  // changes.
  const Changed still0 = Difference(still, empty, 0, still.height);
  EXPECT_GT(still0.red, 400);
  EXPECT_GT(still0.blue, 100);
  EXPECT_EQ(still0.count, still0.red + still0.blue);
  // The palette moves the near person 40 units along its bone's x, which its heading turns
  // toward the world's -x: about 20 columns to the left at its distance.
  const Changed moved0 = Difference(moved, empty, 0, moved.height);
  ASSERT_GT(moved0.red, 400);
  EXPECT_LT(moved0.RedCentreX(), still0.RedCentreX() - 10.0);
}

}  // namespace
}  // namespace vq
