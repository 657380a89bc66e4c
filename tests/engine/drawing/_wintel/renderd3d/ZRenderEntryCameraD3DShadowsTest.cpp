// The camera pass's dynamic character shadows on the recording device: what the pass records
// with no pair, for one pair, and what stops it; and the caster's extent seen from a light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/draw/ZRenderViewBase.h"
#include "engine/drawing/entry/ZRenderEntryFactory.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/module/ZRenderBaseDll.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/enginedata/resources/ZStaticShadowWriter.h"
#include "platform/d3dx9/D3dx9Math.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScriptedRenderD3D.h"
#include "tests/engine/drawing/lighting/StaticShadowTestBlock.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqRangeLists.h"

namespace vq {
namespace {

namespace pl = primdata::light;

class ShadowPassView final : public ZRenderViewBase {
 public:
  ShadowPassView(ZRender* render, IDraw* draw) : ZRenderViewBase(render, draw, 0, 1) {}
};


// The lamp's light-list id.
constexpr std::uint32_t kLampList = 3;

// Characters get a plain geom entry in the skinned list, near the camera (the tree's
// characters get theirs from their own factory, which these tests do not need).
class CharacterEntry final : public ZRenderEntryGeomD3D {
 public:
  explicit CharacterEntry(const ZRenderEntryRequest& request) : ZRenderEntryGeomD3D(request) {}
  float GetDistance() const override { return 100.0f; }
};

ZRenderEntry* CreateCharacterEntry(const ZRenderEntryRequest& request) {
  ZGEOM* geom = request.m_pRecord ? request.m_pRecord->GetGeom() : nullptr;
  if (!geom || !geom->IsKindOf<ZIKLNKOBJ>()) return nullptr;
  auto* entry = new (std::nothrow) CharacterEntry(request);
  if (entry) entry->SetListMask(entry->GetListMask() | entrylist::kSkinned);
  return entry;
}
ZRenderEntryFactory s_CharacterFactory{"test character", &CreateCharacterEntry};

class DynamicShadowsTest : public test::ScriptedRenderD3D {
 protected:
  void SetUp() override {
    ScriptedRenderD3D::SetUp();
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    scene = std::make_unique<test::TestSceneContext>();
    buffer = std::make_unique<ZGeomBuffer>(256 * kBaseGeomStride, 1u << 20, 1u << 14, 0x4000);
    Start();
    ASSERT_NE(render, nullptr);
    draw = dynamic_cast<ZRenderDrawD3D*>(render->GetDraw());
    ASSERT_NE(draw, nullptr);
    ASSERT_GT(ZD3DSharedResources::Get()->ShadowMapCount(), 0) << "the device makes shadow channels";
    RegisterRenderEntryFactory(s_CharacterFactory);
    previousLink = SetLightListLink(&ranges);
    root = static_cast<ZGROUP*>(buffer->CreateGeom("ROOT", geomclass::ZGROUP.classConstant, nullptr)->m_pGeom);
    scene->SetRootGeom(root);
    camera = static_cast<ZCAMERA*>(root->CreateChildGeom("camera", geomclass::ZCAMERA.classConstant, 0));
    camera->m_lCameraFlags = kCameraActive;
    view = std::make_unique<ShadowPassView>(render.get(), draw);
  }
  void TearDown() override {
    lists.reset();
    draw->ReleaseAllEntries();
    SetLightListLink(previousLink);
    UnregisterRenderEntryFactory(s_CharacterFactory);
    for (PrimRef ref : refs) ReleaseDirectPrimRef(ref);
    view.reset();
    scene->SetRootGeom(nullptr);
    buffer.reset();
    scene.reset();
    g_bNoSelfShadows = g_bNoShadowBlur = false;
    ScriptedRenderD3D::TearDown();
  }

  // A point light 300 above the origin with a black shadow colour, and its entry.
  ZBaseGeom* Lamp(float intensity = 1.0f) {
    ZGEOM* geom = root->CreateChildGeom("lamp", ZOMNILIGHT::StaticClassEntry().classConstant, 0);
    ZBaseGeom* record = geom->GetBaseGeom();
    record->SetPosition(ZVec3{0, 300, 0});
    record->m_LightWord = kLampList;
    auto& b = blocks.emplace_back(96, std::uint8_t(0));
    const std::uint16_t type = primdata::kTypeLight;
    const float nearRange = 100.0f, range = 2000.0f;
    std::memcpy(&b[primdata::kType], &type, 2);
    b[pl::kKind] = pl::kKindPoint;
    std::memcpy(&b[pl::kNear], &nearRange, 4);
    std::memcpy(&b[pl::kRange], &range, 4);
    std::memcpy(&b[pl::kIntensity], &intensity, 4);
    refs.push_back(AddDirectPrimRef(b.data(), std::uint32_t(b.size())));
    record->m_RenderPrim = refs.back();
    lists->AddEntry(draw->GetOrCreateEntry(record, nullptr));
    record->m_Flags |= entryrecord::kRenderable;
    return record;
  }
  // A character at the origin, with its entry, in the light's range; on the skeleton prim
  // `skeleton` (its init stages run) or without one.
  ZBaseGeom* Character(std::uint32_t skeleton = 0) {
    ZGEOM* geom = root->CreateChildGeom("guard", ZCTRLIKLNKOBJ::StaticClassEntry().classConstant, 0);
    ZBaseGeom* record = geom->GetBaseGeom();
    if (skeleton) {
      record->SetRenderPrim(skeleton);
      scene->SetInitStageCount(5);
      geom->RunInitStages();
    }
    record->SetCenter(ZVec3{0, 90, 0});
    record->SetSize(ZVec3{20, 90, 20});
    record->SetRadius(93.0f);
    ZRenderEntry* entry = draw->GetOrCreateEntry(record, nullptr);
    EXPECT_NE(entry, nullptr);
    lists->AddEntry(entry);
    record->m_Flags |= entryrecord::kRenderable;
    ranges.lists[kLampList].push_back(record);
    return record;
  }

  // The guard on a skeleton (the standard one, in its default pose, from `bonePrims`) so that
  // its extent can be measured, and a floor under it that receives the shadow; the guard.
  ZBaseGeom* GuardOnAFloor(test::PrimRenderModule& bonePrims) {
    LinkLinkedObjects();
    const std::uint32_t skeleton = bonePrims.AddSkinned(std::make_unique<ZSkeletonPrim>(MakeStandardSkeleton()));
    ZBaseGeom* guard = Character(skeleton);
    ZGEOM* floorGeom = root->CreateChildGeom("floor", geomclass::ZSTDOBJ.classConstant, 0);
    ZBaseGeom* floor = floorGeom->GetBaseGeom();
    floor->SetPosition(ZVec3{0, -5, 0});
    floor->SetCenter(ZVec3{0, 0, 0});
    floor->SetSize(ZVec3{300, 5, 300});
    EXPECT_NE(draw->GetOrCreateEntry(floor, nullptr), nullptr);
    floor->m_Flags |= entryrecord::kItemFlag3;
    ranges.lists[kLampList].push_back(floor);
    return guard;
  }

  // The dynamic shadows alone, recorded from the lists; the commands as text.
  std::vector<std::string> Record(int& projectors) {
    auto* entry = dynamic_cast<ZRenderEntryCameraD3D*>(draw->GetOrCreateEntry(camera->GetBaseGeom(), nullptr));
    EXPECT_NE(entry, nullptr);
    if (!entry) return {};
    entry->Update();
    cameraEntry = entry;
    list.Reset();
    entry->RenderDynamicShadows(list, view.get(), *lists, projectors);
    std::vector<std::string> lines;
    for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c)) lines.push_back(Describe(c));
    return lines;
  }
  std::vector<std::string> Record() {
    int projectors = -1;
    return Record(projectors);
  }
  static std::string Describe(const ZRenderCommandHeader* c) {
    const std::uint32_t* p = ZRenderCommandList::Words(c);
    switch (ZRenderOp(c->opcode)) {
      case ZRenderOp::ColorFill: return "ColorFill " + std::to_string(p[2]);
      case ZRenderOp::DrawList: return "DrawList " + std::to_string(c->layer);
      case ZRenderOp::SetLight: return "SetLight";
      case ZRenderOp::SetShadowMatrix: return "SetShadowMatrix " + std::to_string(p[28]);
      case ZRenderOp::BeginShadowMap: return "BeginShadowMap";
      case ZRenderOp::UseShadowMap: return "UseShadowMap";
      case ZRenderOp::EndLight: return "EndLight";
      case ZRenderOp::BlurShadowChannel: return "Blur far " + std::to_string(p[3]);
      case ZRenderOp::SetShadowColour: {
        char text[32];
        std::snprintf(text, sizeof text, "ShadowColour %08x", p[12]);
        return text;
      }
      case ZRenderOp::SetProjectorIndex: return "ProjectorIndex " + std::to_string(p[0]);
      case ZRenderOp::BeginShadowReceivers: return "BeginReceivers";
      case ZRenderOp::EndShadowReceivers: return "EndReceivers";
      case ZRenderOp::ApplyShadowBuffer:
        return "Apply " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " +
               std::to_string(p[3]);
      default: return "op " + std::to_string(c->opcode);
    }
  }

  std::unique_ptr<test::TestSceneContext> scene;
  std::unique_ptr<ZGeomBuffer> buffer;
  ZRenderDrawD3D* draw = nullptr;
  ZGROUP* root = nullptr;
  ZCAMERA* camera = nullptr;
  ZRenderEntryCameraD3D* cameraEntry = nullptr;
  std::unique_ptr<ShadowPassView> view;
  test::RangeLists ranges;
  ZLightListLink* previousLink = nullptr;
  std::unique_ptr<ZRenderEntryLists> lists = std::make_unique<ZRenderEntryLists>();
  ZRenderCommandList list;
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<PrimRef> refs;
};

using ShadowLines = std::vector<std::string>;

// Without a pair the buffer is still cleared and the shadow meshes and projections still
// drawn; the composite is recorded over nothing, the buffer holding no shadow.
const ShadowLines kNoPair = {"ColorFill 0", "BeginReceivers", "EndReceivers", "Apply 0 0 0 0"};

TEST_F(DynamicShadowsTest, WithoutPairsTheBufferIsStillClearedAndApplied) {
  int projectors = -1;
  EXPECT_EQ(Record(projectors), kNoPair);
  EXPECT_EQ(projectors, 0);
  EXPECT_EQ(cameraEntry->GetShadowPairs().GetCount(), 0);
}

TEST_F(DynamicShadowsTest, WhatRecordsNoShadowCommandAtAll) {
  Lamp();
  Character();
  // The camera named as the system's own window camera.
  camera->GetBaseGeom()->SetName("ZWindowsCamera");
  int projectors = -1;
  EXPECT_EQ(Record(projectors), ShadowLines{});
  EXPECT_EQ(projectors, -1) << "left untouched";
  camera->GetBaseGeom()->SetName("camera");
  // No light-list manager in the scene.
  SetLightListLink(nullptr);
  EXPECT_EQ(Record(), ShadowLines{});
  SetLightListLink(&ranges);
  // Shadows switched off.
  g_pSys->m_iShadowDetail = 0;
  EXPECT_EQ(Record(), ShadowLines{});
  g_pSys->m_iShadowDetail = 2;
  EXPECT_NE(Record(), ShadowLines{});
}

TEST_F(DynamicShadowsTest, APairWhoseCasterCannotBeMeasuredDrawsNoShadow) {
  Lamp();
  ZBaseGeom* guard = Character();
  // The pair is chosen: the guard is near the camera and under the lamp.
  EXPECT_EQ(Record(), kNoPair);
  ASSERT_EQ(cameraEntry->GetShadowPairs().GetCount(), 1);
  EXPECT_EQ(cameraEntry->GetShadowPairs().Get(0).caster, guard);
  // The guard has no skeleton, so no extent: no shadow map is drawn for it.
  float slopes[4] = {};
  EXPECT_FALSE(ZRenderEntryCameraD3D::CasterExtent(*guard, ZMatPos{}, slopes));
  EXPECT_EQ(slopes[0], 1e38f);
  // With gathering switched off (camera flag bit 27) nothing is chosen at all.
  camera->m_lCameraFlags |= 1u << 27;
  EXPECT_EQ(Record(), kNoPair);
  EXPECT_EQ(cameraEntry->GetShadowPairs().GetCount(), 0);
}

TEST_F(DynamicShadowsTest, OnePairRecordsItsShadowMapSelfShadowAndReceivers) {
  test::PrimRenderModule bonePrims;
  Lamp();
  ZBaseGeom* guard = GuardOnAFloor(bonePrims);

  const ShadowLines shadowMap = {"SetLight", "SetShadowMatrix 0", "BeginShadowMap", "DrawList 2", "UseShadowMap"};
  const ShadowLines selfShadow = {"SetLight", "SetShadowMatrix 0", "DrawList 5"};
  // Near the lamp the strength is at the ceiling: the shadow's alpha is the full 255.
  const ShadowLines receivers = {"SetLight", "SetShadowMatrix 0", "ShadowColour ff000000", "BeginReceivers",
                                 "DrawList 3", "EndReceivers"};
  const ShadowLines blur = {"Blur far 0"};
  const auto join = [](std::initializer_list<ShadowLines> parts) {
    ShadowLines out;
    for (const ShadowLines& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  const ShadowLines head = {"ColorFill 0"};
  const ShadowLines endLight = {"EndLight"};
  const ShadowLines tail = {"BeginReceivers", "EndReceivers", "Apply 0 0 320 240"};
  const bool canBlur = ZD3DSharedResources::Get()->m_bDropShadowBlur;
  ASSERT_TRUE(canBlur) << "the device blurs drop shadows unless told not to";

  // "SelfShadows" 0 and "BlurShadows" 0: neither the caster's redraw nor the blur.
  g_bNoSelfShadows = true;
  g_bNoShadowBlur = true;
  EXPECT_EQ(Record(), join({head, shadowMap, endLight, receivers, tail}));
  ASSERT_EQ(cameraEntry->GetShadowPairs().GetCount(), 1);
  EXPECT_EQ(cameraEntry->GetShadowPairs().Get(0).receiverCount, 1);
  g_bNoSelfShadows = false;
  g_bNoShadowBlur = false;
  EXPECT_EQ(Record(), join({head, shadowMap, selfShadow, endLight, canBlur ? blur : ShadowLines{}, receivers, tail}));
  // The self-shadow pair is remembered for the frame: a second pass does not draw it again.
  EXPECT_EQ(Record(), join({head, shadowMap, endLight, canBlur ? blur : ShadowLines{}, receivers, tail}));
  // The shadow map's projection frames the guard from the lamp: every corner of its bones box
  // lands inside the map.
  const ZSetShadowMatrixPayload shadow = [&] {
    for (const ZRenderCommandHeader* c = list.First(); c; c = list.Next(c))
      if (ZRenderOp(c->opcode) == ZRenderOp::SetShadowMatrix)
        return ZRenderCommandList::ReadPayload<ZSetShadowMatrixPayload>(c);
    return ZSetShadowMatrixPayload{};
  }();
  ZVec3 centre, half;
  ASSERT_TRUE(static_cast<ZLNKOBJ*>(guard->GetGeom())->GetBonesBounds(centre, half));
  for (int corner = 0; corner < 8; ++corner) {
    const ZVec3 world{centre.x + ((corner & 1) ? half.x : -half.x), centre.y + ((corner & 2) ? half.y : -half.y),
                      centre.z + ((corner & 4) ? half.z : -half.z)};
    ZVec3 v;
    ZMat3::RotateVec(v, world, shadow.view.rot);
    ZVec3::AddTo(v, shadow.view.pos);
    const float* m = &shadow.projection.m[0][0];
    // Row vectors: clip = (x, y, z, 1) M.
    const float cx = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
    const float cy = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
    const float cz = v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14];
    const float cw = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
    ASSERT_GT(cw, 0.0f);
    EXPECT_LE(std::fabs(cx / cw), 1.0001f) << "corner " << corner;
    EXPECT_LE(std::fabs(cy / cw), 1.0001f) << "corner " << corner;
    EXPECT_GE(cz / cw, -0.0001f) << "corner " << corner;
    EXPECT_LE(cz / cw, 1.0001f) << "corner " << corner;
  }
  // A caster whose entry has left the draw table (still listed in the pass) is no caster:
  // no pair, no shadow.
  draw->RemoveEntryOfGeom(guard, false);
  EXPECT_EQ(Record(), kNoPair);
  EXPECT_EQ(cameraEntry->GetShadowPairs().GetCount(), 0);
}

// A lamp of no intensity adds no light, shadowed or not: the caster is not drawn again in it,
// though the pair is kept (it takes the lamp out of the caster's vertex lighting); the shadow
// map and the receivers' drop shadow are drawn as for any lamp.
TEST_F(DynamicShadowsTest, ALampOfNoIntensityDrawsNoSelfShadow) {
  test::PrimRenderModule bonePrims;
  ZBaseGeom* lamp = Lamp(0.0f);
  ZBaseGeom* guard = GuardOnAFloor(bonePrims);
  g_bNoShadowBlur = true;
  const ShadowLines lines = Record();
  EXPECT_EQ(lines, (ShadowLines{"ColorFill 0", "SetLight", "SetShadowMatrix 0", "BeginShadowMap", "DrawList 2",
                                "UseShadowMap", "EndLight", "SetLight", "SetShadowMatrix 0", "ShadowColour ff000000",
                                "BeginReceivers", "DrawList 3", "EndReceivers", "BeginReceivers", "EndReceivers",
                                "Apply 0 0 320 240"}));
  EXPECT_TRUE(draw->HasLightReceiverPair(lamp->GetRef(), guard->GetRef()));
}

// A character's light links name projectors in the static-shadow block it samples: each link
// is a texture projection pass, drawn by the dynamic shadows (into the shadow buffer, layer 12)
// unless its projector is additive (bit 29 of its texture word), which the camera pass draws
// after them (layer 16). A link whose projector is not in the block draws in neither.
const ZStaticShadowBlock* s_pProjectors = nullptr;
const ZStaticShadowBlock* Projectors(const ZBaseGeom*) { return s_pProjectors; }

TEST_F(DynamicShadowsTest, LightLinksDrawTheirProjectorsInThePassTheirKindAsks) {
  ZStaticShadowSource source;
  constexpr std::uint8_t kLightRegion = staticshadow::kFlagLight | staticshadow::kFlagPayload;
  for (std::uint32_t word : {0x00000003u, 0x20000003u}) {
    auto region = ZStaticShadowSource::Region::Box({-100, -100, -100}, {100, 100, 100}, kLightRegion, 4, 4);
    region.projector.textureWord = word;
    source.regions.push_back(region);
  }
  const ZStaticShadowBlock block = test::AttachStaticShadows(source);
  ASSERT_EQ(block.RegionCount(), 2u);
  s_pProjectors = &block;
  draw->SetStaticShadowFinder(Projectors);
  ZBaseGeom* guard = Character();
  ZRenderEntry* entry = draw->GetEntryOf(guard);
  ASSERT_NE(entry, nullptr);

  struct Case {
    std::vector<std::uint32_t> links;
    int projectors;
    ShadowLines inShadows;    // between the receivers' begin and end
    ShadowLines additive;  // what the camera pass's additive projections record
  };
  const std::uint32_t plain = block.PayloadOffset(block.Region(0)), added = block.PayloadOffset(block.Region(1));
  const Case cases[] = {
      {{}, 0, {}, {}},
      {{plain}, 1, {"ProjectorIndex 0", "DrawList 12"}, {"ProjectorIndex 0"}},
      {{added, plain}, 2, {"ProjectorIndex 0", "ProjectorIndex 1", "DrawList 12"},
       {"ProjectorIndex 0", "DrawList 16", "ProjectorIndex 1"}},
      // A key no light region's projector lies at.
      {{plain + 4}, 1, {"ProjectorIndex 0"}, {"ProjectorIndex 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.projectors);
    entry->ClearLightLinks();
    for (std::uint32_t key : c.links) ASSERT_TRUE(entry->AddLightLink(key, 1.0f));
    int projectors = -1;
    ShadowLines expected = {"ColorFill 0", "BeginReceivers"};
    expected.insert(expected.end(), c.inShadows.begin(), c.inShadows.end());
    // The entries have no draw items: the projections' lists hold nothing, so the buffer holds
    // no shadow and the composite covers nothing.
    expected.insert(expected.end(), {"EndReceivers", "Apply 0 0 0 0"});
    EXPECT_EQ(Record(projectors), expected);
    EXPECT_EQ(projectors, c.projectors);
    list.Reset();
    ZRenderEntryCameraD3D::RenderTextureProjections(list, projectors, lists->GetList(0), view.get(), ZVec3{}, 0.01f,
                                                    true, 16);
    ShadowLines additive;
    for (const ZRenderCommandHeader* command = list.First(); command; command = list.Next(command))
      additive.push_back(Describe(command));
    EXPECT_EQ(additive, c.additive);
  }
  draw->SetStaticShadowFinder(nullptr);
  s_pProjectors = nullptr;
}

// --- The caster's extent seen from a light, on a character with a skeleton

class CasterExtentTest : public test::LinkedTest {};

TEST_F(CasterExtentTest, SlopesFrameTheBonesBoxSeenFromTheLight) {
  ZLNKOBJ* body = MakeCharacter();
  ASSERT_NE(body, nullptr);
  ZVec3 centre, half;
  // The bones' box is in the object's space; the character stands away from the origin.
  const ZVec3 place{500.0f, 20.0f, -300.0f};
  body->SetWorldPosition(place);
  ASSERT_TRUE(body->GetBonesBounds(centre, half));
  ZVec3::AddTo(centre, place);
  // A light 1000 above the box looking straight down: x right, y up (world z), z forward.
  ZMat3 down;
  down.row0 = {0, -1, 0};
  down.row1 = {0, 0, 1};
  down.row2 = {1, 0, 0};
  const ZVec3 light{centre.x, centre.y + 1000.0f, centre.z};
  ZMatPos view;
  ZMat3::Transpose(view.rot, down);
  ZVec3 local;
  ZMat3::InvRotateVec(local, light, down);
  view.pos = ZVec3{-local.x, -local.y, -local.z};
  float slopes[4];
  ASSERT_TRUE(ZRenderEntryCameraD3D::CasterExtent(*body->GetBaseGeom(), view, slopes));
  // The nearest face (1000 - half.y away) gives the widest slopes.
  const float nearest = 1000.0f - half.y;
  EXPECT_NEAR(slopes[0], -half.x / nearest, 1e-4f);
  EXPECT_NEAR(slopes[1], half.x / nearest, 1e-4f);
  EXPECT_NEAR(slopes[2], -half.z / nearest, 1e-4f);
  EXPECT_NEAR(slopes[3], half.z / nearest, 1e-4f);
  // A light inside the box sees corners behind it: no extent.
  ZMat3::InvRotateVec(local, centre, down);
  view.pos = ZVec3{-local.x, -local.y, -local.z};
  EXPECT_FALSE(ZRenderEntryCameraD3D::CasterExtent(*body->GetBaseGeom(), view, slopes));
}

// --- The pixels a drop shadow can darken

// A camera looking down at the origin from the south, 640 x 480, and a shadow map whose eye
// stands at z -300 looking along +z, its edges at x/z and y/z of -0.25 and 0.25.
struct FootprintScene {
  d3d9::Matrix viewProjection;
  ZMatPos shadowView;
  float slopes[4] = {-0.25f, 0.25f, -0.25f, 0.25f};
  camerapass::ZPassViewport viewport{0, 0, 640, 480};

  explicit FootprintScene(const d3dx9::Vec3& eye, const d3dx9::Vec3& at = {0.0f, 0.0f, 0.0f}) {
    d3d9::Matrix view, projection;
    EXPECT_NE(d3dx9::MatrixLookAtLH(&view, eye, at, d3dx9::Vec3{0.0f, 1.0f, 0.0f}), nullptr);
    EXPECT_NE(d3dx9::MatrixPerspectiveFovLH(&projection, 1.0f, 640.0f / 480.0f, 1.0f, 5000.0f), nullptr);
    d3dx9::MatrixMultiply(&viewProjection, view, projection);
    ZMat3::SetIdentity(shadowView.rot);
    shadowView.pos = ZVec3{0.0f, 0.0f, 300.0f};
  }
  // The pixel a world point falls on, false behind the camera.
  bool Pixel(const ZVec3& p, float& x, float& y) const {
    const d3dx9::Vec4 clip = d3dx9::Vec3Transform(d3dx9::Vec3{p.x, p.y, p.z}, viewProjection);
    if (!(clip.w > 0.0f)) return false;
    x = (clip.x / clip.w * 0.5f + 0.5f) * 640.0f;
    y = (0.5f - clip.y / clip.w * 0.5f) * 480.0f;
    return true;
  }
  // Whether the map's pyramid holds the world point, no nearer its eye than `nearDepth`.
  bool InPyramid(const ZVec3& p, const float edges[4], float nearDepth = 0.0f) const {
    ZVec3 local;
    ZMat3::RotateVec(local, p, shadowView.rot);
    ZVec3::AddTo(local, shadowView.pos);
    if (!(local.z > 0.0f) || local.z < nearDepth) return false;
    const float sx = local.x / local.z, sy = local.y / local.z;
    return sx >= edges[0] && sx <= edges[1] && sy >= edges[2] && sy <= edges[3];
  }
};

// An unturned box from `lo` to `hi`.
camerapass::ZReceiverBox Box(const ZVec3& lo, const ZVec3& hi) {
  camerapass::ZReceiverBox box;
  ZMat3::SetIdentity(box.rotation);
  box.position = ZVec3{0.0f, 0.0f, 0.0f};
  box.centre = ZVec3{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  box.halfSize = ZVec3{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
  return box;
}

bool InBox(const ZVec3& p, const ZVec3& lo, const ZVec3& hi) {
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

TEST(ShadowFootprintTest, TheRectangleHoldsWhereThePyramidMeetsTheBoxAndLittleMore) {
  // A cube round the origin, a slab of floor and a crate wholly inside the pyramid, seen from
  // the south and above and from straight above: the points of the pyramid within the box,
  // sampled on a grid, all land inside the rectangle, which reaches little beyond what they
  // cover (the grid misses the corners of where the two meet by a few pixels). The slab's
  // rectangle is smaller than the cube's.
  struct Case {
    d3dx9::Vec3 eye;
    ZVec3 lo, hi;
  };
  const Case cases[] = {
      {{0.0f, 400.0f, -600.0f}, {-300.0f, -300.0f, -300.0f}, {300.0f, 300.0f, 300.0f}},
      {{50.0f, 900.0f, 1.0f}, {-300.0f, -300.0f, -300.0f}, {300.0f, 300.0f, 300.0f}},
      {{0.0f, 400.0f, -600.0f}, {-300.0f, -20.0f, -300.0f}, {300.0f, 0.0f, 300.0f}},
      {{50.0f, 900.0f, 1.0f}, {-300.0f, -20.0f, -300.0f}, {300.0f, 0.0f, 300.0f}},
      {{0.0f, 400.0f, -600.0f}, {-30.0f, -30.0f, 100.0f}, {30.0f, 30.0f, 160.0f}},
      {{50.0f, 900.0f, 1.0f}, {-30.0f, -30.0f, 100.0f}, {30.0f, 30.0f, 160.0f}},
  };
  std::uint32_t areas[6] = {};
  for (int n = 0; n < 6; ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(n);
    const FootprintScene scene(c.eye);
    camerapass::ZPassViewport rect;
    ASSERT_TRUE(camerapass::ShadowFootprint(scene.shadowView, scene.slopes, 0.0f, Box(c.lo, c.hi), scene.viewProjection,
                                            scene.viewport, rect));
    areas[n] = rect.width * rect.height;
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    int inside = 0;
    for (float x = -300.0f; x <= 300.0f; x += 5.0f)
      for (float y = -300.0f; y <= 300.0f; y += 5.0f)
        for (float z = -300.0f; z <= 300.0f; z += 5.0f) {
          const ZVec3 p{x, y, z};
          float px = 0.0f, py = 0.0f;
          if (!InBox(p, c.lo, c.hi) || !scene.InPyramid(p, scene.slopes) || !scene.Pixel(p, px, py)) continue;
          ++inside;
          lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
          lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
          ASSERT_GE(px, float(rect.x)) << x << " " << y << " " << z;
          ASSERT_LE(px, float(rect.x + rect.width)) << x << " " << y << " " << z;
          ASSERT_GE(py, float(rect.y)) << x << " " << y << " " << z;
          ASSERT_LE(py, float(rect.y + rect.height)) << x << " " << y << " " << z;
        }
    ASSERT_GT(inside, 50);
    EXPECT_GE(float(rect.x), std::max(lo[0] - 10.0f, 0.0f));
    EXPECT_LE(float(rect.x + rect.width), std::min(hi[0] + 10.0f, 640.0f));
    EXPECT_GE(float(rect.y), std::max(lo[1] - 10.0f, 0.0f));
    EXPECT_LE(float(rect.y + rect.height), std::min(hi[1] + 10.0f, 480.0f));
  }
  EXPECT_LT(areas[2], areas[0]);
  EXPECT_LT(areas[3], areas[1]);
  // A box the pyramid does not reach: nothing to darken. A pyramid wider than the picture is
  // cut to it.
  const FootprintScene scene(d3dx9::Vec3{0.0f, 400.0f, -600.0f});
  camerapass::ZPassViewport rect;
  ASSERT_TRUE(camerapass::ShadowFootprint(scene.shadowView, scene.slopes, 0.0f,
                                          Box(ZVec3{200.0f, -20.0f, -300.0f}, ZVec3{300.0f, 0.0f, -200.0f}),
                                          scene.viewProjection, scene.viewport, rect));
  EXPECT_EQ(rect.width * rect.height, 0u);
  const float wide[4] = {-2.0f, 2.0f, -2.0f, 2.0f};
  ASSERT_TRUE(camerapass::ShadowFootprint(scene.shadowView, wide, 0.0f,
                                          Box(ZVec3{-3000.0f, -3000.0f, -250.0f}, ZVec3{3000.0f, 3000.0f, 300.0f}),
                                          scene.viewProjection, scene.viewport, rect));
  EXPECT_EQ(std::vector<std::uint32_t>({rect.x, rect.y, rect.width}), std::vector<std::uint32_t>({0u, 0u, 640u}));
  EXPECT_LE(rect.height, 480u);
}

TEST(ShadowFootprintTest, NothingNearerThanTheNearDepthCounts) {
  // The map's eye 300 south of the origin: a near depth of 450 leaves the northern 150 of the
  // cube round the origin, whose sampled points all land in a rectangle smaller than the whole
  // cube's; a crate wholly nearer than that has nothing to darken.
  const FootprintScene scene(d3dx9::Vec3{0.0f, 400.0f, -600.0f});
  const ZVec3 lo{-300.0f, -300.0f, -300.0f}, hi{300.0f, 300.0f, 300.0f};
  camerapass::ZPassViewport whole, cut;
  ASSERT_TRUE(camerapass::ShadowFootprint(scene.shadowView, scene.slopes, 0.0f, Box(lo, hi), scene.viewProjection,
                                          scene.viewport, whole));
  ASSERT_TRUE(camerapass::ShadowFootprint(scene.shadowView, scene.slopes, 450.0f, Box(lo, hi), scene.viewProjection,
                                          scene.viewport, cut));
  EXPECT_LT(cut.width * cut.height * 3, whole.width * whole.height * 2);
  int inside = 0;
  for (float x = -300.0f; x <= 300.0f; x += 5.0f)
    for (float y = -300.0f; y <= 300.0f; y += 5.0f)
      for (float z = -300.0f; z <= 300.0f; z += 5.0f) {
        const ZVec3 p{x, y, z};
        float px = 0.0f, py = 0.0f;
        if (!scene.InPyramid(p, scene.slopes, 450.0f) || !scene.Pixel(p, px, py)) continue;
        ++inside;
        ASSERT_GE(px, float(cut.x)) << x << " " << y << " " << z;
        ASSERT_LE(px, float(cut.x + cut.width)) << x << " " << y << " " << z;
        ASSERT_GE(py, float(cut.y)) << x << " " << y << " " << z;
        ASSERT_LE(py, float(cut.y + cut.height)) << x << " " << y << " " << z;
      }
  ASSERT_GT(inside, 50);
  ASSERT_TRUE(camerapass::ShadowFootprint(scene.shadowView, scene.slopes, 450.0f,
                                          Box(ZVec3{-30.0f, -30.0f, 50.0f}, ZVec3{30.0f, 30.0f, 140.0f}),
                                          scene.viewProjection, scene.viewport, cut));
  EXPECT_EQ(cut.width * cut.height, 0u);
}

TEST(ShadowFootprintTest, WhatLiesNearerThanTheCamerasNearPlaneDoesNotCount) {
  // The camera stands inside a room's box, beside the shadow's pyramid, looking along it, so
  // that where the pyramid meets the room reaches behind the camera; likewise a slab of floor
  // and a flat floor under it. The points of the meeting past the camera's near plane (1 in
  // front of its eye), sampled on a grid, all land in the rectangle, which reaches little beyond
  // what they cover (the grid is coarse close to the camera). With the camera inside the
  // pyramid too, every pixel can be darkened.
  struct Case {
    d3dx9::Vec3 eye, at;
    ZVec3 lo, hi;
    bool whole;
  };
  const Case cases[] = {
      {{0.0f, 100.0f, -200.0f}, {0.0f, 0.0f, 300.0f}, {-300.0f, -300.0f, -300.0f}, {300.0f, 300.0f, 300.0f}, false},
      {{60.0f, 100.0f, -200.0f}, {-100.0f, -20.0f, 300.0f}, {-300.0f, -20.0f, -300.0f}, {300.0f, 0.0f, 300.0f}, false},
      {{0.0f, 100.0f, -200.0f}, {0.0f, 0.0f, 300.0f}, {-300.0f, 0.0f, -300.0f}, {300.0f, 0.0f, 300.0f}, false},
      {{0.0f, 0.0f, -100.0f}, {0.0f, 0.0f, 300.0f}, {-300.0f, -300.0f, -300.0f}, {300.0f, 300.0f, 300.0f}, true},
  };
  for (int n = 0; n < 4; ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(n);
    const FootprintScene scene(c.eye, c.at);
    camerapass::ZPassViewport rect;
    ASSERT_TRUE(camerapass::ShadowFootprint(scene.shadowView, scene.slopes, 0.0f, Box(c.lo, c.hi), scene.viewProjection,
                                            scene.viewport, rect));
    if (c.whole) {
      EXPECT_EQ(std::vector<std::uint32_t>({rect.x, rect.y, rect.width, rect.height}),
                std::vector<std::uint32_t>({0u, 0u, 640u, 480u}));
      continue;
    }
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    int inside = 0, behind = 0;
    for (float x = -300.0f; x <= 300.0f; x += 5.0f)
      for (float y = -300.0f; y <= 300.0f; y += 5.0f)
        for (float z = -300.0f; z <= 300.0f; z += 5.0f) {
          const ZVec3 p{x, y, z};
          if (!InBox(p, c.lo, c.hi) || !scene.InPyramid(p, scene.slopes)) continue;
          const d3dx9::Vec4 clip = d3dx9::Vec3Transform(d3dx9::Vec3{p.x, p.y, p.z}, scene.viewProjection);
          float px = 0.0f, py = 0.0f;
          if (!(clip.z >= 0.0f) || !scene.Pixel(p, px, py)) {
            ++behind;
            continue;
          }
          // Only what the picture shows.
          if (px < 0.0f || px > 640.0f || py < 0.0f || py > 480.0f) continue;
          ++inside;
          lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
          lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
          ASSERT_GE(px, float(rect.x)) << x << " " << y << " " << z;
          ASSERT_LE(px, float(rect.x + rect.width)) << x << " " << y << " " << z;
          ASSERT_GE(py, float(rect.y)) << x << " " << y << " " << z;
          ASSERT_LE(py, float(rect.y + rect.height)) << x << " " << y << " " << z;
        }
    ASSERT_GT(inside, 50);
    ASSERT_GT(behind, 0);
    EXPECT_GE(float(rect.x), std::max(lo[0] - 20.0f, 0.0f));
    EXPECT_LE(float(rect.x + rect.width), std::min(hi[0] + 20.0f, 640.0f));
    EXPECT_GE(float(rect.y), std::max(lo[1] - 20.0f, 0.0f));
    EXPECT_LE(float(rect.y + rect.height), std::min(hi[1] + 20.0f, 480.0f));
  }
}

TEST(ShadowFootprintTest, NoRectangleWhenAValueIsNotFinite) {
  camerapass::ZPassViewport rect{1, 2, 3, 4};
  const camerapass::ZReceiverBox cube = Box(ZVec3{-300.0f, -300.0f, -300.0f}, ZVec3{300.0f, 300.0f, 300.0f});
  const FootprintScene scene(d3dx9::Vec3{0.0f, 400.0f, -600.0f});
  const float nan = std::nanf("");
  const float slopes[4] = {-0.25f, nan, -0.25f, 0.25f};
  EXPECT_FALSE(camerapass::ShadowFootprint(scene.shadowView, slopes, 0.0f, cube, scene.viewProjection, scene.viewport,
                                           rect));
  EXPECT_FALSE(camerapass::ShadowFootprint(scene.shadowView, scene.slopes, nan, cube, scene.viewProjection,
                                           scene.viewport, rect));
  camerapass::ZReceiverBox broken = cube;
  broken.centre.y = nan;
  EXPECT_FALSE(camerapass::ShadowFootprint(scene.shadowView, scene.slopes, 0.0f, broken, scene.viewProjection,
                                           scene.viewport, rect));
  EXPECT_EQ(rect.x, 1u);
  EXPECT_EQ(rect.height, 4u);
}

}  // namespace
}  // namespace vq
