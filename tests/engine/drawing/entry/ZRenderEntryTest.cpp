/*
 * Builds small models from test prims, runs render entries over them for a few frames, and checks
 * which items exist, what they carry and what is handed on for drawing. A typical test adds
 * meshes, adds a model listing them, and constructs an entry from a request holding the model's
 * key and the address of the fixture's table. PrepareItems then makes items for the levels asked
 * for, and EndFrame closes the frame, dropping items of unused levels and the per-frame marks.
 * Table contents such as level lookup, materials and refused prims are filled in before the call
 * that reads them. Smaller tests check static value functions, light links, sorting and draw call
 * setup without stepping through frames.
 */
#include "engine/drawing/entry/ZRenderEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"

namespace vq {
namespace {

using test::EntryPrims;
using test::TestEntryTable;

// The prims of an entry's items, in item order.
std::vector<PrimRef> ItemPrims(const ZRenderEntry& entry) {
  // Prims stand in for items in comparisons, because instance pointers differ from run to run. The
  // result is order-sensitive, so the tests also pin where new items are placed and that survivors
  // keep their order.
  std::vector<PrimRef> prims;
  for (int i = 0; i < entry.GetItemCount(); ++i) prims.push_back(entry.GetItem(i)->m_pInstance->GetObject()->GetPrim());
  return prims;
}

// Bit n of the mask asks for level n, so Levels(1) means level 0, Levels(2) level 1 and Levels(3)
// both. Passing the mask straight to PrepareItems bypasses the distance calculation of ComputeLod.
ZLodRequest Levels(std::uint32_t mask) {
  ZLodRequest request;
  request.m_lLevelMask = mask;
  return request;
}

// GoogleTest constructs a fresh fixture for each test, so table settings and prims do not leak
// between tests. Entries are locals of the test bodies and are therefore destroyed before the
// table they point to.
class RenderEntryTest : public ::testing::Test {
 protected:
  // The entry receives the table's address, so it must not outlive the fixture. Tests that need no
  // meshes pass key 0.
  ZRenderEntryRequest Request(PrimRef key) { return ZRenderEntryRequest{nullptr, nullptr, key, &table}; }

  TestEntryTable table;
  EntryPrims prims;
};

// Items are made for the levels a frame uses and released at the end of the first frame that
// no longer uses them; a mesh of several levels stays while any of them is in use.
TEST_F(RenderEntryTest, ItemsFollowTheLevelsInUseOverFrames) {
  // Mesh levels are bit masks as well: a is at level 0, b at level 1, c at both, and 0x80 is level
  // 7. The mesh named hidden shares level 0 with a, but its flag bit 23 keeps it out of every
  // expected list.
  const PrimRef a = prims.AddMesh({.levels = 1});
  const PrimRef b = prims.AddMesh({.levels = 2});
  const PrimRef c = prims.AddMesh({.levels = 3});
  const PrimRef hidden = prims.AddMesh({.levels = 1, .flags = 1u << 23});
  const PrimRef far = prims.AddMesh({.levels = 0x80});
  const PrimRef model = prims.AddModel({a, b, c, hidden, far});

  struct Case {
    const char* name;
    std::vector<std::vector<std::uint32_t>> frames;  // level masks the views ask for, per frame
    std::vector<PrimRef> during;                     // items before the last frame ends
    std::vector<PrimRef> after;                      // items after it ended
    // Counts every instance made over the case, including remakes. Back to level 0 gives 4: a and
    // c in the first frame, b in the second, and a again in the third because it was released when
    // the second ended.
    int instancesMade;
  };
  // New items go to the end and survivors close up without reordering. For masks 1 then 2, the
  // first frame makes a and c, the second appends b, and its end removes a, leaving c, b.
  const Case cases[] = {
      {"one level", {{1}}, {a, c}, {a, c}, 2},
      {"level 0 then level 1", {{1}, {2}}, {a, c, b}, {c, b}, 3},
      {"two views at two levels", {{1, 2}}, {a, c, b}, {a, c, b}, 3},
      {"back to level 0 after level 1", {{1}, {2}, {1}}, {c, b, a}, {c, a}, 4},
      {"a steady level makes nothing new", {{1}, {1}, {1}}, {a, c}, {a, c}, 2},
      {"an unused frame drops everything", {{1}, {}}, {a, c}, {}, 2},
      {"the farthest level alone", {{0x80}}, {far}, {far}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int instances = 0;
    {
      // The inner scope destroys the entry before the handle count is checked; with the entry
      // still alive, its remaining items would still hold handles.
      ZRenderEntryGeom entry(Request(model));
      for (std::size_t f = 0; f < c.frames.size(); ++f) {
        for (std::uint32_t mask : c.frames[f]) {
          // PrepareItems adds items and leaves removal to EndFrame, so the growth in item count
          // equals the number of instances made by this call.
          const int before = entry.GetItemCount();
          ZLodRequest request = Levels(mask);
          entry.PrepareItems(request);
          instances += entry.GetItemCount() - before;
        }
        // Looked at before EndFrame, while items left over from the previous frame are still
        // present beside the new ones.
        if (f + 1 == c.frames.size()) {
          EXPECT_EQ(ItemPrims(entry), c.during);
        }
        // A frame with no views still ends here, with no level marked as used, so all items go.
        entry.EndFrame();
      }
      EXPECT_EQ(ItemPrims(entry), c.after);
      EXPECT_EQ(instances, c.instancesMade);
    }
    EXPECT_EQ(table.GetHandlesInUse(), 0u) << "the entry gave every handle back";
  }
}

TEST_F(RenderEntryTest, VariantSelectorPicksTheMeshesOfItsVariant) {
  const PrimRef plain = prims.AddMesh({.levels = 1, .variant = 0});
  const PrimRef two = prims.AddMesh({.levels = 1, .variant = 2});
  const PrimRef model = prims.AddModel({plain, two});
  // Selector 0 accepts every variant. Any other selector needs an exact match, so 2 leaves out the
  // variant 0 mesh and 3 yields no items at all.
  const struct {
    std::uint8_t selector;
    std::vector<PrimRef> items;
  } cases[] = {{0, {plain, two}}, {2, {two}}, {3, {}}};
  for (const auto& c : cases) {
    ZRenderEntryGeom entry(Request(model));
    entry.SetVariant(c.selector);
    ZLodRequest request = Levels(1);
    entry.PrepareItems(request);
    EXPECT_EQ(ItemPrims(entry), c.items) << "selector " << int(c.selector);
  }
}

TEST_F(RenderEntryTest, ItemsCarryTheirMeshLevelsLayersAndMaterialDetail) {
  const PrimRef low = prims.AddMesh({.levels = 3, .layers = 9});
  const PrimRef late = prims.AddMesh({.levels = 1, .layers = 2, .flags = 1u << 13});
  const PrimRef model = prims.AddModel({low, late});
  // Each record gives material flags and a detail value. The values 1.5 and 0.5 fall on different
  // sides of a detail limit, so the two items must end up with different classes.
  table.materials[low] = {0x1Fu, 1.5f};
  table.materials[late] = {0x13u, 0.5f};
  ZRenderEntryGeom entry(Request(model));
  ZLodRequest request = Levels(1);
  entry.PrepareItems(request);
  ASSERT_EQ(entry.GetItemCount(), 2);
  const ZRenderItem* first = entry.GetItem(0);
  EXPECT_EQ(first->m_nLodMask, 3);
  EXPECT_EQ(first->m_nLayerMask, 9);
  EXPECT_EQ(first->m_nDetail, 2);
  // 0x1F has bits 0 to 4 set; clearing bits 2 and 3 (0xC) leaves 0x13.
  EXPECT_EQ(first->m_lFlags, 0x13u) << "without a record, flag bits 2 and 3 are cleared";
  EXPECT_EQ(first->m_nDynamic, 0);
  EXPECT_EQ(entry.GetItem(1)->m_nDetail, 1);
  // The late-pass state belongs to the entry, not to an item; here it comes from the second mesh,
  // which has flag bit 13.
  EXPECT_TRUE(entry.GetState() & entrystate::kLatePass);
  EXPECT_TRUE(entry.GetFlags() & entryflag::kItemsChanged);

  // A view-layer override replaces every new item's layers.
  ZRenderEntryGeom foreground(Request(model));
  ZLodRequest front = Levels(1);
  front.m_lViewLayerOverride = kEntryForegroundLayer;
  foreground.PrepareItems(front);
  EXPECT_EQ(foreground.GetViewLayerOverride(), kEntryForegroundLayer);
  EXPECT_EQ(foreground.GetItem(0)->m_nLayerMask, kEntryForegroundLayer);
}

TEST(RenderEntryValues, DetailClassAndAmbientValue) {
  // Both limits are inclusive: values up to 1 give class 1, values above 1 and up to 2 give class
  // 2, and larger ones give 4. nextafter supplies the smallest float above 1 to pin the edge. The
  // classes are single bits, so AppendMatchingItems can filter on them with a mask.
  const struct {
    float value;
    std::uint8_t detail;
  } details[] = {{0.0f, 1}, {1.0f, 1}, {std::nextafter(1.0f, 2.0f), 2}, {2.0f, 2}, {2.5f, 4}};
  for (const auto& d : details) EXPECT_EQ(ZRenderEntry::DetailClass(d.value, 1.0f, 2.0f), d.detail) << d.value;

  // Values 0 to 254 map linearly onto 0.15 to 1.0. 255 is a case of its own that also gives 1.0,
  // where the formula would go slightly above it.
  const struct {
    std::uint8_t ambient;
    float value;
  } ambients[] = {{255, 1.0f}, {0, 0.15f}, {127, 127.0f / 254.0f * 0.85f + 0.15f}, {254, 1.0f}, {200, 200.0f / 254.0f * 0.85f + 0.15f}};
  for (const auto& a : ambients) EXPECT_FLOAT_EQ(ZRenderEntry::AmbientValue(a.ambient), a.value) << int(a.ambient);
  // 127 is half of 254, so the result is 0.5 * 0.85 + 0.15 = 0.575, a check that does not repeat
  // the formula.
  EXPECT_NEAR(ZRenderEntry::AmbientValue(127), 0.575f, 1e-6f);
}

TEST_F(RenderEntryTest, LevelOfDetailFromDistanceAndCullingPlanes) {
  // Each level covers 32 table slots: distance 100 falls in slot 100 and gives level 3, scale 2
  // moves it to slot 200 and level 6, and 5000 is held to the last slot, level 7.
  for (int i = 0; i < 256; ++i) table.lod[i] = std::uint8_t(i / 32);
  // Two planes through the entry, facing +z and +x in its own frame.
  const float planes[8] = {0, 0, 1, 0, 1, 0, 0, 0};
  // A view is culled when it is behind both planes; being in front of one is enough to keep the
  // entry. View (5, 0, -5) is behind the +z plane but in front of the +x plane, so it still gets
  // level 0.
  const PrimRef culled = prims.AddModel({prims.AddMesh({})}, planes);
  const PrimRef open = prims.AddModel({prims.AddMesh({})});
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZMat3 turned;  // half a turn about the up axis: forward and right reversed
  // After this turn the planes face -z and -x in the world, so view (-5, 0, -5) is now in front of
  // both and (5, 0, 5) behind both.
  turned.row0 = {0, 0, -1}, turned.row1 = {0, 1, 0}, turned.row2 = {-1, 0, 0};

  const struct {
    const char* name;
    PrimRef model;
    const ZMat3* rotation;
    ZVec3 view;
    float scale;
    std::uint32_t mask;
    // The reported distance is not scaled: the scaled case still expects 100. A culled view
    // reports mask 0 and distance 0.
    float distance;
  } cases[] = {
      {"near", open, &identity, {0, 0, 10}, 1.0f, 1u << 0, 10.0f},
      {"middle", open, &identity, {0, 100, 0}, 1.0f, 1u << 3, 100.0f},
      {"scaled", open, &identity, {0, 100, 0}, 2.0f, 1u << 6, 100.0f},
      {"beyond the table", open, &identity, {0, 0, 5000}, 1.0f, 1u << 7, 5000.0f},
      {"behind both planes", culled, &identity, {-5, 0, -5}, 1.0f, 0, 0.0f},
      {"behind one plane", culled, &identity, {5, 0, -5}, 1.0f, 1u << 0, std::sqrt(50.0f)},
      {"planes turned with the entry", culled, &turned, {-5, 0, -5}, 1.0f, 1u << 0, std::sqrt(50.0f)},
      {"turned, behind both", culled, &turned, {5, 0, 5}, 1.0f, 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZRenderEntryGeom entry(Request(c.model));
    entry.SetTransform(*c.rotation, ZVec3{0, 0, 0});
    ZLodRequest request;
    request.m_vViewPosition = c.view;
    request.m_fScale = c.scale;
    // A nonzero value is planted so that the zero expected below can only come from ComputeLod
    // writing the field.
    request.m_lViewLayerOverride = 77;
    entry.ComputeLod(request);
    EXPECT_EQ(request.m_lLevelMask, c.mask);
    EXPECT_FLOAT_EQ(request.m_fDistance, c.distance);
    EXPECT_EQ(request.m_lViewLayerOverride, 0u);
  }
}

TEST_F(RenderEntryTest, CollectItemsWritesTheItemsOfTheComputedLevel) {
  // Slots below 50 give level 0 and the rest level 1, so the views at distance 10 and 60 fall on
  // opposite sides.
  for (int i = 0; i < 256; ++i) table.lod[i] = i < 50 ? 0 : 1;
  const PrimRef a = prims.AddMesh({.levels = 1});
  const PrimRef b = prims.AddMesh({.levels = 2});
  const PrimRef ab = prims.AddMesh({.levels = 3});
  ZRenderEntryGeom entry(Request(prims.AddModel({a, b, ab})));
  ZRenderItem* out[8];
  ZLodRequest near;
  near.m_vViewPosition = {0, 0, 10};
  // ASSERT rather than EXPECT, because the array is uninitialised and its first two slots are read
  // next.
  ASSERT_EQ(entry.CollectItems(out, 8, near), 2);
  EXPECT_EQ(out[0]->m_pInstance->GetObject()->GetPrim(), a);
  EXPECT_EQ(out[1]->m_pInstance->GetObject()->GetPrim(), ab);

  ZLodRequest far;
  far.m_vViewPosition = {0, 0, 60};
  ASSERT_EQ(entry.CollectItems(out, 8, far), 2);
  // Output follows item order: ab was made by the near view's call, while b is appended by this
  // one. Mesh a still has an item but is skipped, as it lacks level 1.
  EXPECT_EQ(out[0]->m_pInstance->GetObject()->GetPrim(), ab);
  EXPECT_EQ(out[1]->m_pInstance->GetObject()->GetPrim(), b);
  EXPECT_EQ(entry.GetItemCount(), 3) << "both views' levels keep their items this frame";

  EXPECT_EQ(entry.CollectItems(out, 1, far), 1) << "a short array takes what fits";
}

TEST_F(RenderEntryTest, EndFrameClearsTheFrameBitsAndEnvironment) {
  ZRenderEntryGeom entry(Request(prims.AddModel({prims.AddMesh({})})));
  const std::uint8_t all = 0xF7;  // every bit but 3
  entry.SetFlagBits(all);
  entry.SetStateBits(entrystate::kTransformChanged | entrystate::kLatePass);
  // The address does not belong to a ZBaseGeom, so the entry must store and clear it without
  // following it.
  ZBaseGeom* environment = reinterpret_cast<ZBaseGeom*>(&entry);  // only compared
  entry.SetEnvironment(environment);
  entry.EndFrame();
  EXPECT_EQ(entry.GetFlags(), entryflag::kHasBones | entryflag::kKeyed | entryflag::kIKObject);
  EXPECT_EQ(entry.GetState(), entrystate::kLatePass);
  EXPECT_EQ(entry.GetEnvironment(), nullptr);
}

TEST_F(RenderEntryTest, TransformChangeIsMarkedOnlyWhenAValueDiffers) {
  ZRenderEntryGeom entry(Request(prims.AddModel({prims.AddMesh({})})));
  ZMat3 r;
  ZMat3::SetIdentity(r);
  // This first call moves the entry away from its initial position, which sets the mark; EndFrame
  // then clears it, so the identical second call can show that equal values set nothing.
  entry.SetTransform(r, ZVec3{1, 2, 3});
  EXPECT_TRUE(entry.GetState() & entrystate::kTransformChanged);
  entry.EndFrame();
  entry.SetTransform(r, ZVec3{1, 2, 3});
  EXPECT_FALSE(entry.GetState() & entrystate::kTransformChanged);

  // A changed transform of a used entry asks every instance to recompute.
  ZLodRequest request = Levels(1);
  entry.PrepareItems(request);
  // Clears the marks left from making the instance, so that kCreated found after Update is the
  // result of the move.
  entry.GetItem(0)->m_pInstance->ClearChanged();
  entry.EndFrame();
  // Prepares the entry again in the new frame before it moves, so that Update deals with an entry
  // in use.
  entry.PrepareItems(request);
  entry.SetTransform(r, ZVec3{1, 2, 4});
  entry.Update();
  EXPECT_TRUE(entry.GetItem(0)->m_pInstance->GetFlags() & ZRenderObjectInstance::kCreated);
  EXPECT_TRUE(entry.GetFlags() & entryflag::kItemsChanged);
}

TEST_F(RenderEntryTest, LightLinksCompactKeepingOrder) {
  ZRenderEntryGeom entry(Request(0));
  std::uint32_t lights[5];
  for (int i = 0; i < 5; ++i) lights[i] = std::uint32_t(0x40 * (i + 1));
  // Weight zero marks the links that compaction drops. Links 0 and 2 survive and become 0 and 1,
  // with their weights moving along.
  const float weights[4] = {0.5f, 0.0f, 0.25f, 0.0f};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(entry.AddLightLink(lights[i], weights[i]));
  // Links with zero weight still occupy their slots until CompactLightLinks runs, so all four
  // places are taken here.
  EXPECT_FALSE(entry.AddLightLink(lights[4], 1.0f)) << "a fifth link is refused";
  entry.CompactLightLinks();
  ASSERT_EQ(entry.GetLightLinkCount(), 2);
  EXPECT_EQ(entry.GetLightLink(0), lights[0]);
  EXPECT_EQ(entry.GetLightLink(1), lights[2]);
  EXPECT_EQ(entry.GetLightWeight(1), 0.25f);
}

TEST_F(RenderEntryTest, ItemArrayGrowsFromInlineToHeapKeepingOrder) {
  std::vector<PrimRef> meshes;
  // Three meshes at level 0 and six at level 1: the first request fills three items, and the
  // second raises the count to nine within the same frame.
  for (int i = 0; i < 9; ++i) meshes.push_back(prims.AddMesh({.levels = std::uint8_t(i < 3 ? 1 : 2)}));
  ZRenderEntryGeom entry(Request(prims.AddModel(meshes)));
  ZLodRequest first = Levels(1);
  entry.PrepareItems(first);
  EXPECT_EQ(ItemPrims(entry), std::vector<PrimRef>(meshes.begin(), meshes.begin() + 3));
  ZLodRequest second = Levels(2);
  entry.PrepareItems(second);
  EXPECT_EQ(ItemPrims(entry), meshes);
  // Both levels were used in this frame, so nothing is released yet; the six level 1 items go at
  // the end of the next frame, which asks for level 0 alone.
  entry.EndFrame();
  ZLodRequest again = Levels(1);
  entry.PrepareItems(again);
  entry.EndFrame();
  EXPECT_EQ(ItemPrims(entry), std::vector<PrimRef>(meshes.begin(), meshes.begin() + 3));
}

TEST_F(RenderEntryTest, AnInstanceThatCannotBeMadeLeavesNoItem) {
  const PrimRef good = prims.AddMesh({});
  const PrimRef bad = prims.AddMesh({});
  table.refusePrims[bad] = true;
  // The refused mesh comes first, so the test also shows that a failure does not stop the meshes
  // after it.
  ZRenderEntryGeom entry(Request(prims.AddModel({bad, good})));
  ZLodRequest request = Levels(1);
  entry.PrepareItems(request);
  EXPECT_EQ(ItemPrims(entry), std::vector<PrimRef>{good});
}

TEST_F(RenderEntryTest, AppendMatchingItemsFiltersByFlagsDetailLayerAndLevel) {
  const PrimRef a = prims.AddMesh({.levels = 1, .layers = 1});
  const PrimRef b = prims.AddMesh({.levels = 1, .layers = 8});
  const PrimRef c = prims.AddMesh({.levels = 2, .layers = 1});
  table.materials[a] = {0x1u, 0.5f};   // detail 1
  table.materials[b] = {0x3u, 1.5f};   // detail 2
  table.materials[c] = {0x1u, 0.5f};
  ZRenderEntryGeom entry(Request(prims.AddModel({a, b, c})));
  ZLodRequest request = Levels(3);
  entry.PrepareItems(request);

  const struct {
    const char* name;
    // The fields follow the argument order of AppendMatchingItems. Each is a mask that must share
    // a bit with the item, and all four must match: flags 0x2 picks b, whose material flags are
    // 0x3, and passes over a and c with 0x1.
    std::uint32_t level, flags, layer, detail;
    std::vector<PrimRef> expected;
  } cases[] = {
      {"everything", 3, 0xFF, 0xFF, 0xFF, {a, b, c}},
      {"level 0", 1, 0xFF, 0xFF, 0xFF, {a, b}},
      {"flag bit 1", 3, 0x2, 0xFF, 0xFF, {b}},
      {"reflection layer", 3, 0xFF, 8, 0xFF, {b}},
      {"detail 1", 3, 0xFF, 0xFF, 1, {a, c}},
      {"a level not current", 4, 0xFF, 0xFF, 0xFF, {}},
  };
  for (const auto& c : cases) {
    ZRenderObjectInstance* buffer[4];
    // The list writes into the caller's array; the numbers are the starting count and the
    // capacity.
    ZDrawItemList list{buffer, 0, 4};
    entry.AppendMatchingItems(list, c.level, c.flags, c.layer, c.detail, 0);
    std::vector<PrimRef> got;
    for (std::uint32_t i = 0; i < list.m_nCount; ++i) got.push_back(buffer[i]->GetObject()->GetPrim());
    EXPECT_EQ(got, c.expected) << c.name;
  }
  ZRenderObjectInstance* one[1];
  ZDrawItemList small{one, 0, 1};
  entry.AppendMatchingItems(small, 3, 0xFF, 0xFF, 0xFF, 0);
  EXPECT_EQ(small.m_nCount, 1u);
  // Three items match but one fits, so the other two are counted as refused.
  EXPECT_EQ(small.m_nRefused, 2u) << "a full list refuses, it is not overrun";
}

TEST_F(RenderEntryTest, SortGroupAndSortOrder) {
  const PrimRef a = prims.AddMesh({});
  const PrimRef b = prims.AddMesh({});
  ZRenderEntryGeom entry(Request(prims.AddModel({a, b})));
  ZLodRequest request = Levels(1);
  entry.PrepareItems(request);
  entry.SetItemSortGroup(7);
  ZRenderObjectInstance* items[2] = {entry.GetItem(0)->m_pInstance, entry.GetItem(1)->m_pInstance};
  // The sort group sits in the upper 16 bits of the rank, so it outweighs whatever the lower bits
  // hold.
  EXPECT_EQ(items[0]->GetRank() >> 16, 7u);
  ZRenderEntryGeom other(Request(prims.AddModel({a})));
  other.PrepareItems(request);
  other.SetItemSortGroup(3);
  // The group 3 instance starts between the two of group 7, so sorting has to move it to the
  // front.
  ZRenderObjectInstance* all[3] = {items[0], other.GetItem(0)->m_pInstance, items[1]};
  ZRenderEntry::SortDrawItems(all, 3);
  EXPECT_EQ(all[0], other.GetItem(0)->m_pInstance);
  // Equal keys in the order the instances were made.
  const bool firstMadeFirst = items[0]->GetSerial() < items[1]->GetSerial();
  // The serials are read instead of assuming that the entry makes its instances in mesh order.
  EXPECT_EQ(all[1], firstMadeFirst ? items[0] : items[1]);
  EXPECT_EQ(all[2], firstMadeFirst ? items[1] : items[0]);
}

// Orientation modes take one row from the view's rotation and complete the others.
TEST_F(RenderEntryTest, FillDrawCallFacesOrientedMeshesToTheView) {
  ZRenderEntryGeom entry(Request(0));
  ZMat3 r;
  ZMat3::SetIdentity(r);
  entry.SetTransform(r, ZVec3{4, 5, 6});
  entry.SetAmbient(0);
  entry.SetKeyOrTag(99);
  ZEntryDrawCall call;
  const float s = std::sqrt(0.5f);
  // The view is turned 45 degrees about the up axis, so its forward and right rows differ from the
  // entry's identity rows and show which one was used.
  call.m_mViewRotation.row0 = {s, 0, s};   // forward
  call.m_mViewRotation.row1 = {0, 1, 0};   // up
  call.m_mViewRotation.row2 = {s, 0, -s};  // right
  const struct {
    std::uint8_t mode;
    // Names the row to compare. Mode 0 keeps the entry's own right, mode 1 takes the view's
    // forward as right, mode 2 checks up, and mode 4 expects the view's right negated as forward.
    int row;  // 0 forward, 1 up, 2 right
    ZVec3 expected;
  } cases[] = {{0, 2, {1, 0, 0}}, {1, 2, {s, 0, s}}, {2, 1, {0, 1, 0}}, {4, 0, {-s, 0, s}}};
  for (const auto& c : cases) {
    // The orientation mode is read from the prim set in the call, which is why an entry without a
    // model will do.
    call.m_lPrim = prims.AddMesh({.orientation = c.mode});
    entry.FillDrawCall(call, ZLodRequest{});
    const ZVec3 rows[3] = {call.m_Transform.rot.row0, call.m_Transform.rot.row1, call.m_Transform.rot.row2};
    EXPECT_NEAR(rows[c.row].x, c.expected.x, 1e-6f) << int(c.mode);
    EXPECT_NEAR(rows[c.row].y, c.expected.y, 1e-6f) << int(c.mode);
    EXPECT_NEAR(rows[c.row].z, c.expected.z, 1e-6f) << int(c.mode);
    for (int i = 0; i < 3; ++i) {
      // The completed rows must still form a rotation: each has unit length and is perpendicular
      // to the next, with the index wrapping from 2 to 0.
      EXPECT_NEAR(ZVec3::Dot(rows[i], rows[i]), 1.0f, 1e-5f);
      EXPECT_NEAR(ZVec3::Dot(rows[i], rows[(i + 1) % 3]), 0.0f, 1e-5f);
    }
    EXPECT_FLOAT_EQ(call.m_Transform.pos.y, 5.0f);
    EXPECT_EQ(call.m_lTag, 99u);
    EXPECT_FLOAT_EQ(call.m_fAmbient, 0.15f);
  }
}

TEST_F(RenderEntryTest, SpriteEntryHasOneItemAndEveryLevel) {
  const PrimRef sprite = prims.AddSprite();
  ZRenderEntrySprite entry(Request(sprite));
  EXPECT_FALSE(entry.IsInvalid());
  EXPECT_EQ(entry.GetKind(), kRenderEntrySprite);
  EXPECT_EQ(entry.GetPrim(), sprite);
  // The item exists right after construction, before any PrepareItems.
  ASSERT_EQ(entry.GetItemCount(), 1);
  EXPECT_EQ(entry.GetItem(0)->m_nLodMask, 255);
  EXPECT_EQ(entry.GetItem(0)->m_nLayerMask, 1);
  // Asks for levels 0, 1 and 2 in turn; the sprite's mask of 255 covers them all, so its item
  // outlasts each frame.
  for (int frame = 0; frame < 3; ++frame) {
    ZLodRequest request = Levels(1u << frame);
    entry.PrepareItems(request);
    EXPECT_EQ(entry.GetCurLevels(), 255);
    entry.EndFrame();
    EXPECT_EQ(entry.GetItemCount(), 1);
  }

  // In view space the transform is taken into the view's frame.
  ZMat3 r;
  ZMat3::SetIdentity(r);
  entry.SetTransform(r, ZVec3{0, 0, 10});
  ZEntryDrawCall call;
  ZMat3::SetIdentity(call.m_mViewRotation);
  call.m_vViewPosition = {0, 0, 4};
  entry.FillDrawCall(call, ZLodRequest{});
  EXPECT_FLOAT_EQ(call.m_Transform.pos.z, 10.0f) << "world space without a view-space value";
  entry.SetViewSpaceValue(1);
  entry.FillDrawCall(call, ZLodRequest{});
  // The view stands at z 4 with no rotation, so the sprite at z 10 lies at 10 - 4 = 6 in the
  // view's frame.
  EXPECT_FLOAT_EQ(call.m_Transform.pos.z, 6.0f);

  ZRenderEntrySprite notSprite(Request(prims.AddMesh({})));
  EXPECT_TRUE(notSprite.IsInvalid()) << "a key that is not a sprite makes no entry";
  EXPECT_EQ(notSprite.GetItemCount(), 0);
}

}  // namespace
}  // namespace vq
