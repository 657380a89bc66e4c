// Light gathering from a geom's light list and the lights' prim blocks.
#include "engine/drawing/lighting/ZGatherLights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/drawing/lighting/ZLightingBatch.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

namespace pl = primdata::light;

// A light-list manager whose list `kListId` holds what the test puts in it.
class ListOf final : public ZLightListLink {
 public:
  // The fixture stores this id in the geom's m_LightWord; GetMembers reports a count of 0 for a
  // different one.
  static constexpr std::uint32_t kListId = 7;
  bool AreLinked(ZBaseGeom*, ZBaseGeom*) override { return true; }
  void OnLightChanged(ZBaseGeom*) override {}
  void ClearPotentialChange(ZBaseGeom*) override {}
  // The member pointer comes back for a wrong id too, so a caller must go by `count`. It points
  // into `members` and goes stale when a test changes that vector.
  ZBaseGeom** GetMembers(int& count, std::uint32_t id) override {
    count = id == kListId ? int(members.size()) : 0;
    return members.data();
  }
  std::vector<ZBaseGeom*> members;
};

class GatherLightsTest : public test::SceneTest {
 protected:
  GatherLightsTest() {
    root = MakeRoot();
    // The test's manager stays installed until the destructor puts the previous one back, which
    // has to happen before `list` is destroyed.
    previous = SetLightListLink(&list);
    geom = MakeChild("lit", root);
    // The geom turned a quarter about y and moved: local x is world -z, local z world x.
    ZMat3 rot;
    rot.row0 = {1, 0, 0};
    rot.row1 = {0, 1, 0};
    rot.row2 = {0, 0, -1};
    geom->GetBaseGeom()->SetMatrixAndPosition(rot, ZVec3{1, 0, 0});
    geom->GetBaseGeom()->m_LightWord = ListOf::kListId;
  }
  ~GatherLightsTest() override {
    SetLightListLink(previous);
    scene->SetRootGeom(nullptr);
  }
  // A light of `kind` at `pos` with its block on prim `prim` (no block when words is 0).
  ZBaseGeom* Light(std::uint8_t kind, ZVec3 pos, std::uint32_t prim, std::uint32_t colour = 0x00FF8000u) {
    // The geom is a ZOMNILIGHT whatever `kind` says. The kind stands only in the prim block, so a
    // spot record shows that gathering goes by the block.
    auto* light = static_cast<ZLIGHT*>(root->CreateChildGeom("light", ZOMNILIGHT::StaticClassEntry().classConstant, 0));
    EXPECT_NE(light, nullptr);
    ZBaseGeom* record = light->GetBaseGeom();
    record->SetPosition(pos);
    record->m_RenderPrim = prim;
    if (prim) {
      // SizeOfKind and the pl:: offsets count bytes, hence the division by 4 to index 32-bit
      // words. The floats are copied in bit for bit.
      std::vector<std::uint32_t> words(pl::SizeOfKind(kind) / 4, 0);
      words[pl::kKind / 4] = kind;
      words[pl::kColour / 4] = colour;
      const float intensity = 2.0f, nearRange = 1.0f, range = 9.0f;
      std::memcpy(&words[pl::kIntensity / 4], &intensity, 4);
      std::memcpy(&words[pl::kNear / 4], &nearRange, 4);
      std::memcpy(&words[pl::kRange / 4], &range, 4);
      render.prims.blocks[prim] = words;
    }
    return record;
  }

  test::FakeRenderModule render;
  ListOf list;
  ZLightListLink* previous = nullptr;
  ZGROUP* root = nullptr;
  ZGEOM* geom = nullptr;
  ZLightRecord records[ZLightingBatch::kMaxLights];
};

TEST_F(GatherLightsTest, RecordsInTheGeomsFrameInListOrder) {
  ZBaseGeom* point = Light(pl::kKindPoint, {1, 3, 2}, 11);
  ZBaseGeom* spot = Light(pl::kKindCone, {4, 0, 0}, 12, 0x000000FFu);
  ZBaseGeom* disabled = Light(pl::kKindPoint, {0, 0, 0}, 13);
  disabled->m_Flags |= kGeomDisabled;
  ZBaseGeom* switchedOff = Light(pl::kKindPoint, {0, 0, 0}, 14);
  switchedOff->m_Flags |= kGeomSwitchedOff;
  ZBaseGeom* noPrim = Light(pl::kKindPoint, {0, 0, 0}, 0);
  ZBaseGeom* unresolved = Light(pl::kKindPoint, {0, 0, 0}, 0);
  // No block is stored under 99, so this light names a prim but has no data to read.
  unresolved->m_RenderPrim = 99;
  ZBaseGeom* notALight = MakeChild("plain", root)->GetBaseGeom();
  // The spot stands last, behind five members that must be skipped; finding it at index 1 shows
  // that skipped lights leave no gap.
  list.members = {point, disabled, switchedOff, noPrim, unresolved, notALight, spot};

  ASSERT_EQ(GatherGeomLights(records, geom->GetBaseGeom(), nullptr), 2);
  // (1, 3, 2) - (1, 0, 0) = (0, 3, 2) in world: along local x it is -2, along local z 0.
  EXPECT_FLOAT_EQ(records[0].single[kLanePosX], -2.0f);
  EXPECT_FLOAT_EQ(records[0].single[kLanePosY], 3.0f);
  EXPECT_FLOAT_EQ(records[0].single[kLanePosZ], 0.0f);
  EXPECT_EQ(records[0].type, kLightPoint);
  EXPECT_EQ(records[0].dataWord, 11u);
  EXPECT_EQ(records[0].geomWord, point->GetRef());
  // The colour 0x00FF8000 holds red 255 and green 128. Intensity 2 takes red to about 2, so the
  // record's colour is not clamped to 1.
  EXPECT_FLOAT_EQ(records[0].single[kLaneRed], 2.0f * 255 * 0.003921569f);
  EXPECT_FLOAT_EQ(records[0].single[kLaneGreen], 2.0f * 128 * 0.003921569f);
  // This is 1 / (range - near) = 1 / (9 - 1), from the block that Light() writes.
  EXPECT_FLOAT_EQ(records[0].single[kLaneRangeFactor], 1.0f / 8.0f);
  // The four-lane copy repeats the single value; lane 2 stands for the others here.
  EXPECT_EQ(records[0].lanes[kLanePosX][2], -2.0f);
  // The light's forward axis (world z) is local -x.
  EXPECT_FLOAT_EQ(records[1].single[kLaneForwardX], -1.0f);
  EXPECT_EQ(records[1].type, kLightSpot);
  // (4, 0, 0) - (1, 0, 0) is 3 along world x, which is the geom's local z.
  EXPECT_FLOAT_EQ(records[1].single[kLanePosZ], 3.0f);

  // An extra light comes first.
  ZBaseGeom* extra = Light(pl::kKindPoint, {1, 0, 0}, 15);
  // The extra light is not in the list, so the three records are this one and the two from before,
  // each moved up by one.
  ASSERT_EQ(GatherGeomLights(records, geom->GetBaseGeom(), static_cast<ZLIGHT*>(extra->GetGeom())), 3);
  EXPECT_EQ(records[0].dataWord, 15u);
  EXPECT_EQ(records[1].dataWord, 11u);
}

TEST_F(GatherLightsTest, NoListNoLightsAndAtMostTwelve) {
  geom->GetBaseGeom()->m_LightWord = 0;
  // The list does hold a usable light, so the count of 0 comes from the geom's id alone.
  list.members = {Light(pl::kKindPoint, {0, 0, 0}, 11)};
  EXPECT_EQ(GatherGeomLights(records, geom->GetBaseGeom(), nullptr), 0);

  geom->GetBaseGeom()->m_LightWord = ListOf::kListId;
  list.members.clear();
  // The prims run from 20 to 34. Record 11 holding 31 = 20 + 11 shows that the first twelve are
  // kept and the last three dropped.
  for (std::uint32_t i = 0; i < 15; ++i) list.members.push_back(Light(pl::kKindPoint, {0, 1, 0}, 20 + i));
  ASSERT_EQ(GatherGeomLights(records, geom->GetBaseGeom(), nullptr), 12);
  EXPECT_EQ(records[11].dataWord, 31u);
}

}  // namespace
}  // namespace vq
