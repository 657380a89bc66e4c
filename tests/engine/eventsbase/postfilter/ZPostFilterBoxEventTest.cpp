/*
 * Runs a post filter box event in a small scene and checks the weight it gives as a reference geom
 * moves in and out of the box. SetUp puts the camera, the reference and the id of the box resource
 * into the level values, which must be there before StartBox attaches an event. The tests then
 * drive frames through MoveTo and read the result from the box's slot, the camera event's entry
 * count and the box table. That table is shared through a global accessor, so it is cleared before
 * it gets other bytes.
 */
#include "engine/eventsbase/postfilter/ZPostFilterBoxEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterSetEvent.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "tests/engine/eventsbase/postfilter/PostFilterSceneTest.h"

namespace vq {
namespace {

struct BoxRecord {
  std::int32_t set = 601;
  ZVec3 band{2.0f, 2.0f, 2.0f};
  std::uint8_t priority = 1;
  bool last = true;
};

// Lays each record out field by field: the band at byte 36, the set id at 48, the priority at 56
// and the last-record flag at 57. The buffer is zeroed, so the bytes not named here are 0, and the
// records follow one another without a header.
std::vector<std::uint8_t> BoxBytes(const std::vector<BoxRecord>& records) {
  std::vector<std::uint8_t> bytes;
  for (const BoxRecord& r : records) {
    std::uint8_t rec[kPostFilterBoxBytes] = {};
    std::memcpy(rec + 36, &r.band, 12);
    std::memcpy(rec + 48, &r.set, 4);
    rec[56] = r.priority;
    rec[57] = r.last ? 1 : 0;
    bytes.insert(bytes.end(), rec, rec + kPostFilterBoxBytes);
  }
  return bytes;
}

class ZPostFilterBoxEventTest : public test::PostFilterSceneTest {
 protected:
  void SetUp() override {
    PostFilterSceneTest::SetUp();
    LinkPostFilterBoxEvent();
    // Without this, boxes decoded by an earlier test could stand in for resource 700.
    GetPostFilterBoxTable().Clear();
    AddSet(601, test::GroupSet(0, 20));
    camera = MakeCamera("cam");
    cameraEvent = StartCamera(camera);
    reference = MakeGeom("ref");
    ASSERT_TRUE(root->AddChild(reference->GetBaseGeom(), 0));
    levelInts["DefaultPostFilterCamera"] = std::int32_t(GetRefFromGeom(camera));
    levelInts["DefaultPostFilterReference"] = std::int32_t(GetRefFromGeom(reference));
    levelInts["PostFilterBoxes"] = 700;
    table.resources[700] = BoxBytes({BoxRecord{}});
  }
  // A box geom of half size 10 at `at` carrying box `index`.
  ZPostFilterBoxEvent* StartBox(int index, ZVec3 at = {}) {
    auto* box = static_cast<ZBoxPrimitive*>(MakeGeomOf(geomclass::ZBoxPrimitive.classConstant, "box"));
    box->SetHalfSize({10.0f, 10.0f, 10.0f});
    EXPECT_TRUE(root->AddChild(box->GetBaseGeom(), 0));
    box->SetPosition(at);
    EXPECT_TRUE(root->RunInitStages());
    // The index is set before the event starts. The result is null when the event refuses to run,
    // which the test of damaged tables relies on.
    return Attach<ZPostFilterBoxEvent>(box, "PostFilterBox", [&](ZPostFilterBoxEvent* e) { e->m_iBoxIndex = index; });
  }
  // Moves the reference to `at` and a hair along y on odd calls, so that every frame moves it.
  void MoveTo(ZVec3 at) {
    // Two calls with the same point still differ by 0.02 in y, so a frame without movement has to
    // come from Frame alone.
    wiggle = !wiggle;
    reference->SetPosition({at.x, at.y + (wiggle ? 0.02f : 0.0f), at.z});
    Frame(64);
  }
  // The slot holding a box (free slots are taken from the end of the list), -1 when none.
  static int Slot(const ZPostFilterBoxEvent* box) {
    // The first slot in use is returned, so the answer is clear only while the event holds a
    // single box.
    for (int i = 0; i < ZPostFilterBoxEvent::kSlots; ++i) {
      if (box->GetSlotBox(i) >= 0) return i;
    }
    return -1;
  }
  ZCAMERA* camera = nullptr;
  ZPostFilterEvent* cameraEvent = nullptr;
  ZGEOM* reference = nullptr;
  bool wiggle = false;
};

TEST_F(ZPostFilterBoxEventTest, EnteringFadesInOverTenMovingFramesAndLeavingFadesOut) {
  ZPostFilterBoxEvent* box = StartBox(0);
  ASSERT_NE(box, nullptr);
  int frames = 0;
  // The first moving frame already adds to the weight, so nine frames give 0.99 and the tenth
  // reaches 1. The bound of 30 turns a stalled fade into a failure instead of an endless loop.
  while (Slot(box) < 0 || box->GetEntry(Slot(box)).fValue < 1.0f) {
    MoveTo({0.0f, 0.0f, 0.0f});
    ASSERT_LT(++frames, 30);
  }
  EXPECT_EQ(frames, 10) << "+0.11 per moving frame from 0";
  EXPECT_EQ(cameraEvent->GetEntryCount(), 1);
  EXPECT_EQ(Slot(box), 3);
  EXPECT_EQ(box->GetEntry(3).priority, EPriority::SCENEEFFECT);
  EXPECT_TRUE(GetPostFilterBoxTable().Boxes()[0].active);

  // Standing still changes nothing.
  MoveTo({0.0f, -3.0f, 0.0f});
  MoveTo({0.0f, -3.0f, 0.0f});  // the same point: the second frame is still
  const float still = box->GetEntry(3).fValue;
  Frame(64);
  EXPECT_EQ(box->GetEntry(3).fValue, still);

  frames = 0;
  while (Slot(box) >= 0) {
    MoveTo({30.0f, 0.0f, 0.0f});
    ASSERT_LT(++frames, 30);
  }
  EXPECT_EQ(frames, 10) << "-0.1 per moving frame, released at 0 outside";
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0);
  EXPECT_FALSE(GetPostFilterBoxTable().Boxes()[0].active);
}

// The expected weight is a product over the axes: the distance to the box's side divided by the
// band, at most 1 for each axis. With half size 10 and band 2 the core ends at 8, so an offset of
// 9 gives (10 - 9) / 2 = 0.5, and 9 on both x and z gives 0.5 * 0.5 = 0.25. A weight of 0 on the
// side still leaves the box its slot.
TEST_F(ZPostFilterBoxEventTest, TheWeightFollowsTheFadeBand) {
  struct Case {
    const char* name;
    ZVec3 at;
    float weight;
  };
  const Case cases[] = {
      {"core", {1.0f, 0.0f, 0.0f}, 1.0f},
      {"on the core's border", {8.0f, 0.0f, 0.0f}, 1.0f},
      {"half through the band", {9.0f, 0.0f, 0.0f}, 0.5f},
      {"half through on two axes", {9.0f, 0.0f, -9.0f}, 0.25f},
      {"on the box's side", {10.0f, 0.0f, 0.0f}, 0.0f},
  };
  ZPostFilterBoxEvent* box = StartBox(0, {100.0f, 0.0f, 0.0f});
  ASSERT_NE(box, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A full fade takes about 10 frames either way, so 25 let the value settle after the previous
    // case. The wiggle in y stays deep inside the core and does not touch the weight.
    for (int i = 0; i < 25; ++i) MoveTo({100.0f + c.at.x, c.at.y, c.at.z});
    ASSERT_GE(Slot(box), 0);
    EXPECT_NEAR(box->GetEntry(Slot(box)).fValue, c.weight, 0.01f);
  }
}

TEST_F(ZPostFilterBoxEventTest, DamagedTablesAndIndicesAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int index;
    bool runs;
  };
  // Neither record is flagged as the last, so only the end of the bytes stops the reader.
  std::vector<std::uint8_t> twoOpen = BoxBytes({BoxRecord{601, {2, 2, 2}, 1, false}, BoxRecord{601, {2, 2, 2}, 1, false}});
  twoOpen.resize(twoOpen.size() + 30);  // a torn third record
  const Case cases[] = {
      {"no box", BoxBytes({BoxRecord{}}), -1, false},
      {"index past the last record", BoxBytes({BoxRecord{}}), 1, false},
      {"torn record only", std::vector<std::uint8_t>(40, 0), 0, false},
      {"no last record: the whole records", twoOpen, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetPostFilterBoxTable().Clear();
    table.resources[700] = c.bytes;
    EXPECT_EQ(StartBox(c.index) != nullptr, c.runs);
  }
  // This is the table the last case left behind: two whole records, with the 30 spare bytes
  // dropped.
  EXPECT_EQ(GetPostFilterBoxTable().Boxes().size(), 2u);

  // A box whose set is unknown never takes a slot.
  GetPostFilterBoxTable().Clear();
  table.resources[700] = BoxBytes({BoxRecord{999}});
  ZPostFilterBoxEvent* box = StartBox(0);
  ASSERT_NE(box, nullptr);
  for (int i = 0; i < 3; ++i) MoveTo({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(Slot(box), -1);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0);
}

TEST_F(ZPostFilterBoxEventTest, SavedGamesKeepTheBoxes) {
  ZPostFilterBoxEvent* box = StartBox(0);
  ASSERT_NE(box, nullptr);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*box);
  // This refers into the table's vector and is read again after the load, so it holds only while
  // loading writes into the existing records.
  ZPostFilterBox& record = GetPostFilterBoxTable().Boxes()[0];
  const ZPostFilterBox before = record;
  // Size and band are spoiled so that the checks for 10 and 2 pass only if loading puts them back.
  // The core must still be 10 - 2 = 8.
  record.m_vSize = {1.0f, 2.0f, 3.0f};
  record.m_vOuterSize = {0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(test::LoadObjectState(*box, saved));
  EXPECT_EQ(record.m_rGeom, before.m_rGeom);
  EXPECT_EQ(record.m_vSize.y, 10.0f);
  EXPECT_EQ(record.m_vInnerSize.x, 8.0f);
  EXPECT_EQ(record.m_vOuterSize.z, 2.0f);
  EXPECT_EQ(test::SaveObjectState(*box), saved);
  DeleteEvent(box);
  EXPECT_FALSE(GetPostFilterBoxTable().IsLoaded()) << "the last box event gone, the next scene decodes its own";
}

}  // namespace
}  // namespace vq
