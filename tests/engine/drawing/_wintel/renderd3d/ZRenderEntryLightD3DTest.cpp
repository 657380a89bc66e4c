// The light entry's per-pixel pass, recorded by a camera pass on the null device: which lights
// and cameras record it, the scissor of point and spot lights, where unbounded lights stand,
// which lights draw a shadow map and what they put in it, and the whole run of one spot light.
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryLightD3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandInterpreter.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/draw/ZRenderViewBase.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/entry/ZRenderPassContext.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/drawing/visibility/ZDrawItemFilter.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScenePassTest.h"
#include "tests/engine/drawing/draw/DrawTestSupport.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

namespace pd = primdata::light;

// The camera walks the one room the scene has, whatever the point.
class OneRoom final : public ZCollisionBase {
 public:
  explicit OneRoom(ZROOM* room) : m_pRoom(room) { m_pPrevious = SetCollisionWorld(this); }
  ~OneRoom() override { SetCollisionWorld(m_pPrevious); }
  int FindRoomsAtPoint(const ZVec3&, ZROOM** out, int capacity) override {
    if (capacity < 1) return 0;
    out[0] = m_pRoom;
    return 1;
  }

 private:
  ZROOM* m_pRoom;
  ZCollisionBase* m_pPrevious;
};

struct LightSpec {
  std::uint8_t kind = pd::kKindCone;
  std::uint16_t flags = lightpass::kPerPixelLight;
  float range = 400.0f;
  float cone = 0.3f;
  ZVec3 at{0.0f, 0.0f, 0.0f};
  ZVec3 forward{0.0f, 0.0f, 1.0f};
  bool castsShadows = true;  // record flag 0x10000
};

// The camera stands at the origin looking along +z (the identity rotation) in a 320 × 240 view.
class LightPassTest : public test::ScenePassTest {
 protected:
  LightPassTest() : ScenePassTest(geomclass::ZROOM, {1, 2, 5}) {}

  void SetUp() override {
    ScenePassTest::SetUp();
    if (HasFatalFailure()) return;
    room = static_cast<ZROOM*>(root);
    world = std::make_unique<OneRoom>(room);
    // The frustum in the camera's space, inside positive: near 5, far 20,000, the sides of the
    // default 67° field of view across a 4:3 view.
    const float up = std::tan(camera->m_fFov * 0.5f), across = up * 4.0f / 3.0f;
    const ZPlane frustum[6] = {{{0, 0, 1}, -5.0f}, {{0, 0, -1}, 20000.0f}, {{1, 0, across}, 0.0f},
                               {{-1, 0, across}, 0.0f}, {{0, 1, up}, 0.0f}, {{0, -1, up}, 0.0f}};
    for (int i = 0; i < 6; ++i) camera->m_ClipPlanes.Add(frustum[i], i);
    shared = ZD3DSharedResources::Get();
    ASSERT_NE(shared, nullptr);
    savedQuality = shared->m_lShaderQuality;
    shared->m_lShaderQuality = 2;
    space.SetEntryTable(&draw->GetEntryTable());
    space.SetUseRoomLists(false);
  }
  void TearDown() override {
    if (shared) shared->m_lShaderQuality = savedQuality;
    space.ResetWalk();
    space.ReleaseCache();
    if (draw) draw->ReleaseAllEntries();
    world.reset();
    ScenePassTest::TearDown();
  }

  // A crate of half size `half` at `at`, lit and shadowed by lights.
  ZBaseGeom* AddCrate(const char* name, ZVec3 at, float half = 20.0f, bool castsShadows = true) {
    const PrimRef mesh = prims.AddMesh({.levels = 0xFF, .layers = viewlayer::kMain});
    ResolvePrimRef(mesh)[primdata::kMaterialId] = 1;
    ZBaseGeom* record = room->CreateChildGeom(name, geomclass::ZSTDOBJ.classConstant, 0)->GetBaseGeom();
    record->m_RenderPrim = prims.AddModel({mesh});
    Place(record, at, half);
    if (castsShadows) record->m_Flags |= lightpass::kRecordCastsShadows;
    return record;
  }
  ZBaseGeom* AddLight(const LightSpec& s) {
    auto block = std::make_unique<std::vector<std::uint8_t>>(pd::kProjectorSize, 0);
    std::vector<std::uint8_t>& b = *block;
    const std::uint16_t type = primdata::kTypeLight;
    std::memcpy(&b[primdata::kType], &type, 2);
    b[pd::kKind] = s.kind;
    std::memcpy(&b[pd::kLightFlags], &s.flags, 2);
    const float fields[][2] = {{float(pd::kRange), s.range}, {float(pd::kOuter), s.cone},
                               {float(pd::kInner), s.cone * 0.5f}, {float(pd::kCosOuter), std::cos(s.cone)},
                               {float(pd::kCosInner), std::cos(s.cone * 0.5f)}, {float(pd::kProjector), 1.0f}};
    for (const auto& f : fields) std::memcpy(&b[std::size_t(f[0])], &f[1], 4);
    const PrimRef prim = AddDirectPrimRef(b.data(), std::uint32_t(b.size()));
    lightBlocks.push_back(std::move(block));
    lightRefs.push_back(prim);
    ZBaseGeom* record = room->CreateChildGeom("lamp", geomclass::ZSPOTLIGHT.classConstant, 0)->GetBaseGeom();
    record->m_RenderPrim = prim;
    ZVec3 forward = s.forward;
    ZMat3::SetFromDirection(record->m_mRotation, &forward, nullptr);
    // The light's bounds reach as far as it does.
    Place(record, s.at, s.range);
    if (s.castsShadows) record->m_Flags |= lightpass::kRecordCastsShadows;
    else record->m_Flags &= ~lightpass::kRecordCastsShadows;
    return record;
  }
  static void Place(ZBaseGeom* record, ZVec3 at, float half) {
    record->m_vPosition = at;
    record->m_vCenter = {0.0f, 0.0f, 0.0f};
    record->m_vSize = {half, half, half};
    record->m_fRadius = half * 1.7320508f;
  }

  // Records the camera's pass; its commands as text, one line each.
  std::vector<std::string> RecordPass() {
    cameraEntry = RecordCameraPass(space);
    return ListLines(list);
  }
  // The light's part of a camera pass: from its first scissor to its last.
  static std::vector<std::string> LightRun(const std::vector<std::string>& lines) {
    std::size_t first = lines.size(), last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind("Scissor", 0) != 0) continue;
      first = std::min(first, i);
      last = i;
    }
    if (first >= lines.size()) return {};
    return std::vector<std::string>(lines.begin() + std::ptrdiff_t(first), lines.begin() + std::ptrdiff_t(last) + 1);
  }
  static std::vector<std::string> ListLines(const ZRenderCommandList& commands) {
    std::vector<std::string> lines;
    for (const ZRenderCommandHeader* c = commands.First(); c; c = commands.Next(c)) lines.push_back(Describe(c));
    return lines;
  }
  static std::string Describe(const ZRenderCommandHeader* c) {
    const std::uint32_t* p = ZRenderCommandList::Words(c);
    float f[4];
    std::memcpy(f, p, sizeof f);
    char text[128];
    switch (ZRenderOp(c->opcode)) {
      case ZRenderOp::SetScissor:
        if (!(p[4] & 0xFF)) return "Scissor off";
        std::snprintf(text, sizeof text, "Scissor %.0f %.0f %.0f %.0f", f[0], f[1], f[2], f[3]);
        return text;
      case ZRenderOp::SetLight: {
        const auto light = ZRenderCommandList::ReadPayload<ZSetLightPayload>(c);
        std::snprintf(text, sizeof text, "Light cast %u near %g far %g", light.enable, light.second[0],
                      light.second[1]);
        return text;
      }
      case ZRenderOp::SetShadowMatrix:
        return "ShadowMatrix " + std::to_string(ZRenderCommandList::ReadPayload<ZSetShadowMatrixPayload>(c).channel);
      case ZRenderOp::BeginShadowMap: return "BeginShadowMap";
      case ZRenderOp::UseShadowMap: return "UseShadowMap";
      case ZRenderOp::EndLight: return "EndLight";
      case ZRenderOp::DrawList: return "DrawList " + std::to_string(c->layer) + " " + std::to_string(c->length / 2);
      default: return "op " + std::to_string(c->opcode);
    }
  }
  // The payload of the first command of `op` in the list.
  template <typename Payload>
  bool FindPayload(ZRenderOp op, Payload& out) const {
    for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c)) {
      if (ZRenderOp(c->opcode) != op) continue;
      out = ZRenderCommandList::ReadPayload<Payload>(c);
      return true;
    }
    return false;
  }

  std::unique_ptr<OneRoom> world;
  ZROOM* room = nullptr;
  ZRenderEntryCameraD3D* cameraEntry = nullptr;
  ZD3DSharedResources* shared = nullptr;
  std::uint32_t savedQuality = 0;
  ZViewSpace space;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> lightBlocks;
  std::vector<PrimRef> lightRefs;
};

using Lines = std::vector<std::string>;

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One spot light behind and above the camera shining on a crate in front of it, allowed to cast
// a shadow map: its scissor, its light, the crate into the shadow map, the scissor again (the
// shadow map's target does not keep it), the crate lit. The light
// keeps the projection of its cone (what the lit entries' cone attenuation reads); the shadow
// map's is fitted to the casters.
TEST_F(LightPassTest, OneSpotLightRecordsItsWholeRun) {
  AddCrate("crate", {0.0f, 0.0f, 300.0f});
  AddLight({.range = 600.0f, .cone = 0.4f, .at = {0.0f, 100.0f, 100.0f}, .forward = {0.0f, -0.5f, 1.0f}});
  const Lines run = LightRun(RecordPass());
  ASSERT_EQ(run.size(), 10u) << ::testing::PrintToString(run);
  EXPECT_EQ(run[0].rfind("Scissor ", 0), 0u);
  EXPECT_NE(run[0], "Scissor off");
  const Lines rest(run.begin() + 1, run.end());
  EXPECT_EQ(rest, (Lines{"Light cast 1 near 5 far 600", "ShadowMatrix 0", "BeginShadowMap", "DrawList 2 1",
                         "UseShadowMap", run[0], "DrawList 5 1", "EndLight", "Scissor off"}));
  d3d9::Matrix cone;
  ZRenderDrawD3D::BuildLightProjection(cone, lightBlocks.back()->data(), 100000.0f);
  ZSetLightPayload light{};
  ZSetShadowMatrixPayload shadow{};
  ASSERT_TRUE(FindPayload(ZRenderOp::SetLight, light));
  ASSERT_TRUE(FindPayload(ZRenderOp::SetShadowMatrix, shadow));
  EXPECT_EQ(std::memcmp(&light.projection, &cone, sizeof cone), 0);
  EXPECT_NE(std::memcmp(&shadow.projection, &cone, sizeof cone), 0) << "fitted to the crate";
  // The camera's eye and search point are the camera's again.
  EXPECT_EQ(space.GetEye().z, 0.0f);
  EXPECT_EQ(space.GetRoomSearchPoint().z, 0.0f);
}

// On the device: the lit entries draw inside the light's screen rectangle, with or without a
// shadow map drawn between the rectangle's setting and them (its target resets the rectangle and
// turns the scissor off on the way back), and the scissor is off once the light is done.
TEST_F(LightPassTest, TheLitEntriesDrawInsideTheLightsRectangleOnTheDevice) {
  AddCrate("crate", {0.0f, 0.0f, 300.0f});
  ZBaseGeom* lamp =
      AddLight({.range = 600.0f, .cone = 0.4f, .at = {0.0f, 100.0f, 100.0f}, .forward = {0.0f, -0.5f, 1.0f}});
  struct Scissor {
    std::uint32_t on = 0;
    d3d9::Rect rect{};
  };
  const auto deviceScissor = [] {
    Scissor s;
    D3DState().device->GetRenderState(d3d9::rs::kScissorTestEnable, &s.on);
    D3DState().device->GetDevice()->GetScissorRect(&s.rect);
    return s;
  };
  std::vector<Scissor> atDraws;
  material.onDraw = [&] { atDraws.push_back(deviceScissor()); };
  for (bool castsShadows : {true, false}) {
    SCOPED_TRACE(castsShadows ? "with a shadow map" : "without");
    if (castsShadows) lamp->m_Flags |= lightpass::kRecordCastsShadows;
    else lamp->m_Flags &= ~lightpass::kRecordCastsShadows;
    const Lines run = LightRun(RecordPass());
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(Contains(run, "BeginShadowMap"), castsShadows) << ::testing::PrintToString(run);
    ASSERT_NE(run.front(), "Scissor off");
    // The light's rectangle as recorded: left, right, bottom, top.
    float edges[4] = {};
    for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c))
      if (ZRenderOp(c->opcode) == ZRenderOp::SetScissor) {
        std::memcpy(edges, ZRenderCommandList::Words(c), sizeof edges);
        break;
      }
    atDraws.clear();
    ZRenderCommandInterpreter interpreter;
    interpreter.Execute(list, *render, render->GetDrawContext());
    // The ambient draw, with shadows the shadow map's, then the lit one.
    ASSERT_EQ(atDraws.size(), castsShadows ? 3u : 2u);
    const Scissor lit = atDraws.back();
    EXPECT_EQ(lit.on, 1u);
    EXPECT_EQ(lit.rect.left, std::int32_t(edges[0]));
    EXPECT_EQ(lit.rect.right, std::int32_t(edges[1]));
    EXPECT_EQ(lit.rect.bottom, std::int32_t(edges[2]));
    EXPECT_EQ(lit.rect.top, std::int32_t(edges[3]));
    EXPECT_LT(lit.rect.right - lit.rect.left, 320) << "a rectangle inside the view";
    EXPECT_EQ(atDraws.front().on, 0u) << "the ambient pass draws everywhere";
    EXPECT_EQ(deviceScissor().on, 0u);
  }
  material.onDraw = nullptr;
}

// Nothing is recorded unless a camera whose light passes are on asks, for a light with a prim
// and the per-pixel flag, at shader quality 2 or more.
TEST_F(LightPassTest, OnlyPerPixelLightsOfACameraAtHighShaderQualityRecord) {
  AddCrate("crate", {0.0f, 0.0f, 300.0f});
  ZBaseGeom* lamp = AddLight({.range = 600.0f, .at = {0.0f, 0.0f, 100.0f}});
  ASSERT_FALSE(LightRun(RecordPass()).empty());
  auto* light = dynamic_cast<ZRenderEntryLightD3D*>(draw->GetEntryOf(lamp));
  ASSERT_NE(light, nullptr);
  std::uint8_t* prim = ResolvePrimRef(lightRefs.back());
  const struct {
    const char* what;
    bool requesterIsCamera;
    std::uint32_t renderFlags;
    std::uint16_t lightFlags;
    std::uint32_t quality;
    bool hasPrim;
    bool records;
  } cases[] = {
      {"as asked", true, 0, lightpass::kPerPixelLight, 2, true, true},
      {"quality 3", true, 0, lightpass::kPerPixelLight, 3, true, true},
      {"the requester is no camera", false, 0, lightpass::kPerPixelLight, 2, true, false},
      {"render flag bit 1", true, 2, lightpass::kPerPixelLight, 2, true, false},
      {"render flag bit 0 alone", true, 1, lightpass::kPerPixelLight, 2, true, true},
      {"no per-pixel flag", true, 0, 0x4, 2, true, false},
      {"quality 1", true, 0, lightpass::kPerPixelLight, 1, true, false},
      {"no prim", true, 0, lightpass::kPerPixelLight, 2, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cameraEntry->SetRenderFlags(c.renderFlags);
    std::memcpy(prim + pd::kLightFlags, &c.lightFlags, 2);
    shared->m_lShaderQuality = c.quality;
    *light->GetLightPrimField() = c.hasPrim ? lightRefs.back() : 0;
    ZRenderCommandList own;
    own.Reset();
    ZRenderPassContext context;
    light->Render(&own, c.requesterIsCamera ? static_cast<ZRenderEntry*>(cameraEntry) : light, &space, view.get(),
                  &context);
    const Lines lines = ListLines(own);
    EXPECT_EQ(!lines.empty(), c.records) << ::testing::PrintToString(lines);
    if (c.records) {
      EXPECT_EQ(lines.back(), "Scissor off");
    }
  }
}

// A point light's scissor comes from the tangents to its sphere: a sphere around the camera
// reaches past every edge, so the whole view is drawn; a far one gives its own rectangle. A
// sphere wholly behind the camera records nothing.
TEST_F(LightPassTest, PointLightScissorsFollowTheSphere) {
  AddCrate("crate", {0.0f, 0.0f, 300.0f});
  ZBaseGeom* lamp = AddLight({.kind = pd::kKindPoint, .range = 100.0f, .at = {0.0f, 0.0f, 30.0f}});
  EXPECT_EQ(LightRun(RecordPass()).front(), "Scissor 0 320 240 0");

  Place(lamp, {0.0f, 0.0f, 1000.0f}, 100.0f);
  const Lines far = LightRun(RecordPass());
  ASSERT_FALSE(far.empty());
  float left = 0, right = 0, bottom = 0, top = 0;
  ASSERT_EQ(std::sscanf(far.front().c_str(), "Scissor %f %f %f %f", &left, &right, &bottom, &top), 4) << far.front();
  EXPECT_GT(left, 100.0f);
  EXPECT_LT(right, 220.0f);
  EXPECT_LT(left, 160.0f);
  EXPECT_GT(right, 160.0f);
  EXPECT_GT(bottom, 120.0f);
  EXPECT_LT(top, 120.0f);
}

// A spot light whose cone holds the camera draws without a scissor; seen from outside its cone
// it is scissored to the cone's screen rectangle.
TEST_F(LightPassTest, SpotLightsHoldingTheCameraDrawWithoutAScissor) {
  AddCrate("crate", {0.0f, 0.0f, 300.0f});
  ZBaseGeom* lamp = AddLight({.range = 1000.0f, .cone = 0.6f, .at = {0.0f, 0.0f, -50.0f}});
  const Lines inside = LightRun(RecordPass());
  ASSERT_FALSE(inside.empty());
  EXPECT_EQ(inside.front(), "Scissor off");
  EXPECT_TRUE(Contains(inside, "DrawList 5 1"));

  Place(lamp, {0.0f, 0.0f, 200.0f}, 1000.0f);
  const Lines outside = LightRun(RecordPass());
  ASSERT_FALSE(outside.empty());
  EXPECT_NE(outside.front(), "Scissor off");
  float left = 0, right = 0, bottom = 0, top = 0;
  ASSERT_EQ(std::sscanf(outside.front().c_str(), "Scissor %f %f %f %f", &left, &right, &bottom, &top), 4);
  EXPECT_GT(left, 0.0f);
  EXPECT_LT(right, 320.0f);
}

// A shadow map needs the light's record flag 0x10000 and a shadow detail above 0.
TEST_F(LightPassTest, OnlyLightsAllowedToCastOneBeginAShadowMap) {
  AddCrate("crate", {0.0f, 0.0f, 300.0f});
  const struct {
    const char* what;
    bool castsShadows;
    int detail;
    bool shadowMap;
  } cases[] = {
      {"flag and detail 2", true, 2, true},
      {"flag and detail 1", true, 1, true},
      {"no flag, detail 2", false, 2, false},
      {"flag, detail 0", true, 0, false},
  };
  ZBaseGeom* lamp = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!lamp) lamp = AddLight({.range = 600.0f, .at = {0.0f, 0.0f, 100.0f}});
    if (c.castsShadows) lamp->m_Flags |= lightpass::kRecordCastsShadows;
    else lamp->m_Flags &= ~lightpass::kRecordCastsShadows;
    sys->m_iShadowDetail = c.detail;
    const Lines run = LightRun(RecordPass());
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(Contains(run, "BeginShadowMap"), c.shadowMap) << ::testing::PrintToString(run);
    EXPECT_EQ(Contains(run, "DrawList 2 1"), c.shadowMap);
    EXPECT_EQ(run[1], std::string("Light cast ") + (c.shadowMap ? "1" : "0") + " near 5 far 600");
    EXPECT_TRUE(Contains(run, "DrawList 5 1"));
  }
}

// A crate behind the camera, between the light and the view, shadows what the camera sees: it
// draws into the shadow map though the camera does not see it, and is not lit.
TEST_F(LightPassTest, CastersOutsideTheViewBetweenTheLightAndTheViewCastShadows) {
  AddCrate("seen", {0.0f, 0.0f, 300.0f});
  AddCrate("behind", {0.0f, 0.0f, -100.0f});
  AddLight({.range = 1200.0f, .cone = 0.5f, .at = {0.0f, 0.0f, -400.0f}});
  const Lines run = LightRun(RecordPass());
  EXPECT_TRUE(Contains(run, "DrawList 2 2")) << ::testing::PrintToString(run);
  EXPECT_TRUE(Contains(run, "DrawList 5 1")) << ::testing::PrintToString(run);
}

// A directional light stands 50,000 units behind the camera along its direction and reaches
// 100,000; it has no volume and no scissor. Shining along the view from behind, it lies outside
// the near and side planes (casters of the view's shadows may lie outside them) and inside the
// far plane, and the camera planes are left so for the next light.
TEST_F(LightPassTest, DirectionalLightsStandBehindTheCamera) {
  AddCrate("crate", {0.0f, 0.0f, 300.0f});
  camera->GetBaseGeom()->m_vPosition = {10.0f, 20.0f, 30.0f};
  AddLight({.kind = pd::kKindUnboundedRanged, .at = {0.0f, 0.0f, 100.0f}});
  const Lines run = LightRun(RecordPass());
  ASSERT_FALSE(run.empty());
  EXPECT_EQ(run.front(), "Scissor off");
  EXPECT_EQ(run[1], "Light cast 1 near 5 far 100000");
  ZSetLightPayload light{};
  ASSERT_TRUE(FindPayload(ZRenderOp::SetLight, light));
  // World to light: the light at (10, 20, 30 - 50000) looking along +z.
  EXPECT_FLOAT_EQ(light.light.pos.x, -10.0f);
  EXPECT_FLOAT_EQ(light.light.pos.y, -20.0f);
  EXPECT_FLOAT_EQ(light.light.pos.z, 50000.0f - 30.0f);
  const bool kept[6] = {false, true, false, false, false, false};  // near, far, the four sides
  for (int i = 0; i < 6; ++i) EXPECT_EQ(space.IsPlaneActive(i), kept[i]) << "camera plane " << i;
  for (int i = lightpass::kVolumePlaneSlot; i < ZViewSpace::kMaxPlanes; ++i) EXPECT_FALSE(space.IsPlaneActive(i));
}

}  // namespace
}  // namespace vq
