/*
 * Checks how a draw object lists its views, turns visible items into render entries, shares render
 * objects and orders batches. A shared fixture supplies a scene, a system interface, a 640 by 480
 * screen renderer and the draw object. Tests of entry lifetime play frames by hand: items are
 * collected or keyed entries fetched, then a purge closes the frame, so what an entry keeps or
 * loses shows after the next round. Materials, hashes and the shadow finder are handed to the draw
 * object as pointers to test locals or file-level functions. The batch test calls a static
 * function and compares a log of calls.
 */
#include "engine/drawing/draw/ZRenderDraw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/draw/ZDrawBuffer.h"
#include "engine/drawing/entry/ZRenderEntryFactory.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/entry/ZVisibleItem.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/enginedata/resources/ZStaticShadowWriter.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tests/engine/drawing/draw/DrawTestSupport.h"
#include "tests/engine/drawing/lighting/StaticShadowTestBlock.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Sizes the scene for small tests: room for 256 base geom records, 1 MiB of geoms (1 << 20) and 16
// KiB of lists (1 << 14).
test::SceneSizes DrawScene() {
  test::SceneSizes s;
  s.recordBytes = 256 * kBaseGeomStride;
  s.geomBytes = 1u << 20;
  s.listBytes = 1u << 14;
  return s;
}

class DrawTest : public test::SceneTest {
 protected:
  // The comma expression clears the global table before the system interface is constructed, so
  // nothing left by an earlier test is there when it starts. Members are built in declaration
  // order, so the renderer and the draw object already exist when the body registers the entry
  // factories and makes the root.
  DrawTest() : SceneTest(DrawScene()), sys((CGlobalCom::Global().Clear(), std::make_unique<ZSysInterface>(nullptr))) {
    RegisterRenderEntriesD3D();
    root = MakeRoot();
  }
  // The draw object goes first, while the scene, its geoms and the renderer still exist for its
  // views and entries to let go of. The root is detached next and the global table cleared last;
  // the system interface itself is destroyed after this body.
  ~DrawTest() override {
    draw.reset();
    scene->SetRootGeom(nullptr);
    CGlobalCom::Global().Clear();
  }
  // Makes a standard object under the root and returns its base record, the form in which items
  // and entries refer to a geom.
  ZBaseGeom* Record(const char* name) {
    ZGEOM* geom = root->CreateChildGeom(name, geomclass::ZSTDOBJ.classConstant, 0);
    return geom->GetBaseGeom();
  }
  // Builds an item with an identity rotation that stands on the x axis, so a test can tell items
  // apart by x alone. The pointers are borrowed from the scene.
  ZVisibleItem Item(ZBaseGeom* record, float x, ZBaseGeom* environment = nullptr) {
    ZVisibleItem item{};
    item.m_mRotation = ZMat3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    item.m_vPosition = {x, 0.0f, 0.0f};
    item.m_pRecord = record;
    item.m_pEnvironment = environment;
    return item;
  }

  std::unique_ptr<ZSysInterface> sys;
  ZGROUP* root = nullptr;
  test::ScreenRender render{640, 480};
  std::unique_ptr<test::TestDraw> draw = std::make_unique<test::TestDraw>();
};

TEST_F(DrawTest, ViewsAreListedOffScreenFirstInCreationOrder) {
  EXPECT_EQ(draw->FindView(0), nullptr);
  IView* screenA = draw->CreateView(&render, 1, true);
  IView* offA = draw->CreateView(&render, 2, false);
  IView* screenB = draw->CreateView(&render, 3, true);
  IView* offB = draw->CreateView(&render, 4, false);
  // On-screen and off-screen views are created alternately, so neither plain creation order
  // (screenA, offA, screenB, offB) nor its reverse would match this list.
  const IView* order[] = {offA, offB, screenA, screenB};
  ASSERT_EQ(draw->GetViewCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(draw->GetView(i), order[i]) << i;
  EXPECT_EQ(draw->GetView(4), nullptr);
  EXPECT_EQ(draw->FindView(0), offA) << "key 0 finds the first view in drawing order";
  EXPECT_EQ(draw->FindView(3), screenB);
  EXPECT_EQ(draw->FindView(9), nullptr);
  // The index is the view's slot, not its place in drawing order: screenA has index 0 but is drawn
  // third, and offB has index 3 but is drawn second.
  EXPECT_EQ(screenA->GetIndex(), 0);
  EXPECT_EQ(offB->GetIndex(), 3);
  EXPECT_TRUE(offA->HasOwnSurface());
  EXPECT_FALSE(screenA->HasOwnSurface());
  ASSERT_NE(screenA->GetDrawSurface(), nullptr);
  EXPECT_TRUE(screenA->GetDrawSurface()->IsOnScreen());

  // Destroying a view frees its slot for the next view and keeps the others' order.
  EXPECT_TRUE(draw->DestroyView(offA));
  EXPECT_FALSE(draw->DestroyView(offA));
  EXPECT_EQ(draw->GetView(0), offB);
  IView* again = draw->CreateView(&render, 5, true);
  // offA was created second and held slot 1, which the new view now takes.
  EXPECT_EQ(again->GetIndex(), 1);
  // Reusing slot 1 does not move the view forward: it comes after screenB, which holds slot 2,
  // because the order among on-screen views is that of creation.
  EXPECT_EQ(draw->GetView(3), again);

  // Views of other renderers stay.
  test::ScreenRender other(100, 100);
  IView* foreign = draw->CreateView(&other, 6, true);
  draw->DestroyViewsOfRenderer(&render);
  ASSERT_EQ(draw->GetViewCount(), 1);
  EXPECT_EQ(draw->GetView(0), foreign);
  draw->Shutdown();
  EXPECT_EQ(draw->GetViewCount(), 0);
}

TEST_F(DrawTest, ViewsFollowAResizedScreen) {
  IView* view = draw->CreateView(&render, 1, true);
  view->SetViewport({64, 48, 320, 240});
  render.SetScreenSize(1280, 960);
  // The renderer already reports the new size, so the old one has to come from the system
  // interface for the scale to be worked out.
  sys->m_iOldWidth = 640;
  sys->m_iOldHeight = 480;
  sys->m_bKeepRelativeViewports = true;
  EXPECT_EQ(draw->ResizeViews(&render, 1280, 960), 1);
  // Both axes double, 1280 / 640 and 960 / 480, so {64, 48, 320, 240} becomes {128, 96, 640, 480}.
  ZViewRect rect = view->GetViewport();
  EXPECT_EQ(rect.x0, 128u);
  EXPECT_EQ(rect.y0, 96u);
  EXPECT_EQ(rect.x1, 640u);
  EXPECT_EQ(rect.y1, 480u);
  // Without relative viewports the old rectangle is dropped and the view covers the whole screen,
  // 0 to 1280 by 0 to 960.
  sys->m_bKeepRelativeViewports = false;
  draw->ResizeViews(&render, 1280, 960);
  rect = view->GetViewport();
  EXPECT_EQ(rect.x0, 0u);
  EXPECT_EQ(rect.x1, 1280u);
  EXPECT_EQ(rect.y1, 960u);
}

TEST_F(DrawTest, CollectionMakesOneEntryPerGeomAndThePurgeDropsTheUnseen) {
  ZBaseGeom* a = Record("a");
  ZBaseGeom* b = Record("b");
  ZBaseGeom* envA = Record("envA");
  ZBaseGeom* envB = Record("envB");
  // Geom a appears twice with different positions and environments, so three items must give two
  // entries, and the checks below show which item each value came from.
  const ZVisibleItem items[] = {Item(a, 1.0f, envA), Item(b, 2.0f), Item(a, 3.0f, envB)};
  const ZVisibleItem* pointers[] = {&items[0], &items[1], &items[2]};
  ZRenderEntry* out[8] = {};
  ZRenderEntryLists lists;
  ASSERT_EQ(draw->CollectEntries(out, 8, pointers, 3, &lists, nullptr), 2);
  EXPECT_EQ(out[0], draw->GetEntryOf(a));
  EXPECT_EQ(out[1], draw->GetEntryOf(b));
  EXPECT_EQ(out[0]->GetTransform().pos.x, 1.0f) << "the second item of a geom moves nothing";
  EXPECT_EQ(out[0]->GetEnvironment(), envB) << "but it changes the environment";
  EXPECT_TRUE(out[0]->GetFlags() & entryflag::kCollected);
  // The collecting flag lives on the record, which outlasts the pass, so it must be off again when
  // the call returns.
  EXPECT_FALSE(a->m_Flags & ZRenderDraw::kRecordCollecting);

  // The next frame collects only b: a's entry goes and its record loses the index.
  draw->PurgeUncollectedEntries();
  // Passing &pointers[1] with a count of 1 hands over b alone. The purge before it closed the
  // frame that had collected both, so the purge after it is the one that finds a unseen.
  ASSERT_EQ(draw->CollectEntries(out, 8, &pointers[1], 1, nullptr, nullptr), 1);
  draw->PurgeUncollectedEntries();
  EXPECT_EQ(a->m_RenderEntry, 0);
  EXPECT_EQ(draw->GetEntryOf(a), nullptr);
  EXPECT_NE(draw->GetEntryOf(b), nullptr);
  EXPECT_EQ(draw->GetEntryTable().GetEntryCount(), 1u);

  // A pass that sees more than its array holds draws what fits.
  ASSERT_EQ(draw->CollectEntries(out, 1, pointers, 3, nullptr, nullptr), 1);
  EXPECT_FALSE(a->m_Flags & ZRenderDraw::kRecordCollecting);
  EXPECT_FALSE(b->m_Flags & ZRenderDraw::kRecordCollecting);

  // Destroying a view releases every entry of every view.
  IView* view = draw->CreateView(&render, 0, true);
  EXPECT_TRUE(draw->DestroyView(view));
  EXPECT_EQ(draw->GetEntryTable().GetEntryCount(), 0u);
  EXPECT_EQ(b->m_RenderEntry, 0);
  EXPECT_FALSE(draw->IsReleased()) << "the flag is cleared once the view is gone";
}

// The finder is a plain function with no state of its own, so the block reaches it through this
// pointer. A test can change what the finder returns without installing it again.
const ZStaticShadowBlock* s_pLinkBlock = nullptr;
// Ignores the record: whichever geom asks gets the same block, so differences between entries come
// from position and flags.
const ZStaticShadowBlock* LinkBlock(const ZBaseGeom*) { return s_pLinkBlock; }

// A static geom's entry takes the light regions where it stands as its light links when it is
// first collected, from the block its record samples, and keeps them; a dynamic geom's entry
// takes none here (its skeleton or the character it hangs on gives it its links).
TEST_F(DrawTest, CollectionGivesAStaticGeomTheLightsWhereItStandsOnce) {
  ZStaticShadowSource source;
  // The box spans x from 0 to 100. Of the items below, x = 50 and x = 60 lie inside and x = 150
  // outside, so the moving geom gets no link because it is dynamic, not because of where it
  // stands.
  source.regions.push_back(ZStaticShadowSource::Region::Box(
      {0, -10, -50}, {100, 10, 50}, staticshadow::kFlagLight | staticshadow::kFlagPayload, 2, 2));
  const ZStaticShadowBlock block = test::AttachStaticShadows(source);
  const std::uint32_t key = block.PayloadKey(block.Region(0));
  ASSERT_NE(key, 0u);
  s_pLinkBlock = &block;
  draw->SetStaticShadowFinder(LinkBlock);
  ZBaseGeom* lit = Record("lit");
  ZBaseGeom* outside = Record("outside");
  ZBaseGeom* moving = Record("moving");
  // Set before the first collection, since that is when an entry takes its links.
  moving->m_Flags |= kGeomDynamic;
  const ZVisibleItem items[] = {Item(lit, 50.0f), Item(outside, 150.0f), Item(moving, 60.0f)};
  const ZVisibleItem* pointers[] = {&items[0], &items[1], &items[2]};
  ZRenderEntry* out[8] = {};
  ASSERT_EQ(draw->CollectEntries(out, 8, pointers, 3, nullptr, nullptr), 3);
  ASSERT_EQ(out[0]->GetLightLinkCount(), 1);
  EXPECT_EQ(out[0]->GetLightLink(0), key);
  EXPECT_EQ(out[0]->GetLightWeight(0), 1.0f);
  EXPECT_EQ(out[1]->GetLightLinkCount(), 0);
  EXPECT_EQ(out[2]->GetLightLinkCount(), 0) << "a dynamic geom's entry";
  // Later frames leave the links as they are, whatever the block says now.
  draw->PurgeUncollectedEntries();
  // From here the finder returns null, so links looked up again would be lost; the link that
  // remains must be the one stored in the first frame.
  s_pLinkBlock = nullptr;
  ASSERT_EQ(draw->CollectEntries(out, 8, pointers, 1, nullptr, nullptr), 1);
  ASSERT_EQ(out[0]->GetLightLinkCount(), 1);
  EXPECT_EQ(out[0]->GetLightWeight(0), 1.0f);
  draw->PurgeUncollectedEntries();
  draw->SetStaticShadowFinder(nullptr);
}

TEST_F(DrawTest, KeyedEntriesAreFoundOncePerFrameThroughTheHash) {
  test::EntryPrims prims;
  const PrimRef sprite = prims.AddSprite();
  ZKeyedEntryHash hash;
  draw->SetKeyedEntryHash(&hash);
  // The hash is still empty, so the lookup finds nothing and a new entry is made, with the prim
  // reference as its key.
  ZRenderEntry* made = draw->GetOrCreateKeyedEntry(sprite);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetKind(), kRenderEntrySprite);
  EXPECT_TRUE(made->GetFlags() & entryflag::kKeyed);
  {
    // Turns a failed engine assertion into an exception, so that the second request for a key
    // within one frame can be checked instead of ending the run.
    test::ScopedAssertThrow asserts;
    draw->BuildKeyedEntryHash(hash);
    EXPECT_THROW(draw->GetOrCreateKeyedEntry(sprite), test::AssertionFailure) << "twice in one frame";
  }
  // The next frame finds the same entry, once; a value fetch stores the value.
  draw->PurgeUncollectedEntries();
  // The hash is filled again from the entries that survived the purge, which is how the next frame
  // finds the sprite's entry instead of making another.
  ASSERT_TRUE(draw->BuildKeyedEntryHash(hash));
  EXPECT_EQ(hash.GetUsed(), 1);
  ZRenderEntry* entries[2] = {};
  // The buffer is told it holds one entry although the array has two slots, so a write past the
  // capacity would show up in entries[1] without leaving the array.
  ZDrawBufferEntries buffer(*draw, entries, 1, 320, 240, 640, 480);
  EXPECT_EQ(buffer.AddKeyedEntry(sprite, 77), made);
  EXPECT_EQ(made->GetUserValue(), 77);
  // Finding an entry takes its node out of the hash, which is what makes a second request in the
  // same frame detectable.
  EXPECT_EQ(hash.GetUsed(), 0);
  // 320 / 240 and 640 / 480 are the same ratio, so no correction is needed.
  EXPECT_FLOAT_EQ(buffer.GetAspectCorrection(), 1.0f);

  // Key 0 adds nothing; a buffer past its capacity refuses the entry it was handed.
  const ZMat3 rotation{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_EQ(buffer.AddKeyedEntryAt(0, 1, rotation, {0, 0, 0}, 0, 0), nullptr);
  const PrimRef second = prims.AddSprite();
  // The buffer is already full with the first sprite. The entry is still made, placed and
  // returned; it is just not added, so the count stays 1 and the spare slot stays null.
  ZRenderEntry* placed = buffer.AddKeyedEntryAt(second, 5, rotation, {4, 5, 6}, 0, 9);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->GetTransform().pos.z, 6.0f);
  EXPECT_EQ(placed->GetViewSpaceValue(), 9u);
  EXPECT_EQ(buffer.GetCount(), 1);
  EXPECT_EQ(entries[1], nullptr);
  // The hash is a local of this test while the draw object lives until the fixture is destroyed,
  // so the pointer is withdrawn here.
  draw->SetKeyedEntryHash(nullptr);
}

TEST_F(DrawTest, KeyedEntryHashChainsKeysOfOneBucketAndRefusesWhenFull) {
  ZKeyedEntryHash hash;
  // These addresses are made up. That works because the hash stores and returns the pointers
  // without reading through them.
  auto* first = reinterpret_cast<ZRenderEntry*>(0x1000);
  auto* second = reinterpret_cast<ZRenderEntry*>(0x2000);
  // The two keys differ by 0x1000 and must share a bucket, otherwise the steps below would not
  // exercise a chain.
  ASSERT_EQ(ZKeyedEntryHash::BucketOf(0x10), ZKeyedEntryHash::BucketOf(0x1010));
  EXPECT_TRUE(hash.Insert(0x10, first));
  EXPECT_TRUE(hash.Insert(0x1010, second));
  EXPECT_EQ(hash.Take(0x10), first);
  // Taking removes the key, so a second take finds nothing, while the other key of the chain must
  // stay reachable.
  EXPECT_EQ(hash.Take(0x10), nullptr);
  EXPECT_EQ(hash.Take(0x1010), second);
  // Both earlier nodes have been taken, so the full capacity is available again and each of these
  // inserts must succeed. Key 0 is among them: the hash itself accepts it, although the draw
  // buffer does not.
  for (int i = 0; i < ZKeyedEntryHash::kNodes; ++i) ASSERT_TRUE(hash.Insert(std::uint32_t(i), first));
  EXPECT_FALSE(hash.Insert(99999, first));
  EXPECT_EQ(hash.Take(5), first);
  EXPECT_TRUE(hash.Insert(99999, second)) << "a taken node is free again";
  hash.Reset();
  EXPECT_EQ(hash.GetUsed(), 0);
  EXPECT_EQ(hash.Take(99999), nullptr);
}

TEST_F(DrawTest, RenderObjectsComeFromTheMaterialsSharedPerPrim) {
  test::CallLog log;
  test::RecordingSubClass sub("sub", 1, log);
  test::RecordingMaterial mesh("mesh", &sub, 1, log);
  test::RecordingMaterial sprites("sprites", &sub, 2, log);
  test::TwoMaterials materials;
  materials.mesh = &mesh;
  materials.sprite = &sprites;
  test::EntryPrims prims;
  const PrimRef meshRef = prims.AddMesh({});
  const PrimRef spriteRef = prims.AddSprite();

  // Without materials nothing is made.
  EXPECT_EQ(draw->CreateRenderObjectInstance(meshRef, nullptr, nullptr, false), nullptr);
  draw->SetMaterials(&materials);
  // The mesh record names material 0 here; give it material 1.
  ResolvePrimRef(meshRef)[primdata::kMaterialId] = 1;
  ZRenderItem* a = draw->CreateRenderObjectInstance(meshRef, nullptr, nullptr, false);
  ZRenderItem* b = draw->CreateRenderObjectInstance(meshRef, nullptr, nullptr, false);
  // The last argument asks for an object of its own instead of the one shared by the prim's other
  // instances.
  ZRenderItem* unique = draw->CreateRenderObjectInstance(meshRef, nullptr, nullptr, true);
  ZRenderItem* sprite = draw->CreateRenderObjectInstance(spriteRef, nullptr, nullptr, false);
  ASSERT_TRUE(a && b && unique && sprite);
  EXPECT_EQ(a->m_pInstance->GetObject(), b->m_pInstance->GetObject());
  EXPECT_NE(unique->m_pInstance->GetObject(), a->m_pInstance->GetObject());
  EXPECT_EQ(sprite->m_pInstance->GetObject()->GetMaterial(), &sprites);
  // a and b share one object and the unique instance has a second, so the mesh material made two
  // for three instances.
  EXPECT_EQ(mesh.objectsMade, 2);
  // Counts the shared objects, one for the mesh and one for the sprite; the unique one is not in
  // the table, or this would be 3.
  EXPECT_EQ(draw->GetEntryTable().GetRenderObjectCount(), 2u);

  // Releasing only queues an instance. All four stay pending until the purge deletes them, and the
  // shared objects go with their last instances.
  for (ZRenderItem* item : {a, b, unique, sprite}) draw->ReleaseRenderObjectInstance(item);
  EXPECT_EQ(draw->GetEntryTable().GetPendingCount(), 4u);
  draw->PurgeUncollectedEntries();
  EXPECT_EQ(draw->GetEntryTable().GetPendingCount(), 0u);
  EXPECT_EQ(draw->GetEntryTable().GetRenderObjectCount(), 0u);

  // A full pending list is deleted in one batch, after the draw object is told.
  const int batches = draw->batches;
  // The loop runs kMaxPending + 1 times. The first kMaxPending releases fill the list; the next
  // one finds it full, has the batch deleted and then queues its own item, which leaves one
  // pending.
  for (std::uint32_t i = 0; i <= ZRenderEntryTable::kMaxPending; ++i)
    draw->ReleaseRenderObjectInstance(draw->CreateRenderObjectInstance(meshRef, nullptr, nullptr, false));
  EXPECT_EQ(draw->batches, batches + 1);
  EXPECT_EQ(draw->GetEntryTable().GetPendingCount(), 1u);
}

TEST_F(DrawTest, ItemsTakeTheirLayersAndBlendClassFromTheMaterialsAndLevelsFromTheRenderer) {
  test::CallLog log;
  test::RecordingSubClass sub("sub", 1, log);
  test::TwoMaterials materials;
  // The boundaries split ranks into blend classes, and each boundary belongs to the lower class:
  // ranks up to 2 give class 1, ranks 3 and 4 give class 2, and rank 5 gives class 4.
  materials.boundary1 = 2;
  materials.boundary2 = 4;
  draw->SetMaterials(&materials);
  test::EntryPrims prims;
  // The mesh is present in all eight levels, so the level mask of 1 used below is sure to select
  // it.
  const PrimRef meshRef = prims.AddMesh({.levels = 0xFF});
  ResolvePrimRef(meshRef)[primdata::kMaterialId] = 1;
  const PrimRef model = prims.AddModel({meshRef});
  // Layers 1 (ambient) and 2 (shadow map): the shadow-map bit stays only on a renderable record.
  const struct {
    std::uint16_t rank;
    std::uint32_t recordFlags;
    std::uint32_t flags;
    std::uint8_t blendClass;
  } cases[] = {
      {0, 0, 0x2, 1}, {2, ZRenderDraw::kRecordRenderable, 0x6, 1}, {3, 0, 0x2, 2}, {4, 0, 0x2, 2}, {5, 0, 0x2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rank);
    test::RecordingMaterial mesh("mesh", &sub, c.rank, log);
    // A binder pair at an index is what gives the material that layer. Both are present in each
    // case, so a missing 0x4 comes from the record's flags.
    mesh.SetBinderPair(1, std::make_unique<ZRenderBinderListPair>());
    mesh.SetBinderPair(2, std::make_unique<ZRenderBinderListPair>());
    materials.mesh = &mesh;
    ZBaseGeom* record = Record("object");
    record->m_RenderPrim = model;
    record->m_Flags |= c.recordFlags;
    ZRenderEntry* entry = draw->GetOrCreateEntry(record, nullptr);
    ASSERT_NE(entry, nullptr);
    ZLodRequest request;
    request.m_lLevelMask = 1;
    entry->PrepareItems(request);
    ASSERT_EQ(entry->GetItemCount(), 1);
    EXPECT_EQ(entry->GetItem(0)->m_lFlags, c.flags);
    EXPECT_EQ(entry->GetItem(0)->m_nDetail, c.blendClass);
    // The entry's items draw with a material that is local to this round, so they are released
    // before it goes out of scope, and before the geom they belong to is deleted.
    draw->ReleaseAllEntries();
    ZGEOM::DeleteGeom(record->GetGeom());
  }
  // materials.mesh still points at the material of the last round, which no longer exists, so the
  // draw object must let go of the materials before more entries are made.
  draw->SetMaterials(nullptr);

  // The level of detail follows the current renderer's object table.
  const std::uint8_t* table = render.GetObjectLodTable();
  int step = 0;
  while (step < 255 && table[step] == 0) ++step;
  ASSERT_NE(table[step], 0) << "the table has more than one level";
  ZBaseGeom* record = Record("far object");
  record->m_RenderPrim = model;
  ZRenderEntry* entry = draw->GetOrCreateEntry(record, nullptr);
  ASSERT_NE(entry, nullptr);
  ZLodRequest request;
  // Half a unit past the step keeps the distance clear of the edge between two table entries: for
  // step 10 it is 10.5, which falls in entry 10. If that entry holds level 1, the expected mask is
  // 2.
  request.m_vViewPosition = {float(step) + 0.5f, 0.0f, 0.0f};
  entry->ComputeLod(request);
  EXPECT_EQ(request.m_lLevelMask, 1u << table[step]);
}

// An entry of a linked object that keeps a distance, as skinned entries do.
class CasterEntry final : public ZRenderEntryGeom {
 public:
  explicit CasterEntry(const ZRenderEntryRequest& request) : ZRenderEntryGeom(request) {}
  float GetDistance() const override { return distance; }
  // Shared by all entries of this class, because the draw object makes them through the factory
  // and the test never handles one directly. It is read at each call, so setting it after the
  // entry is made still counts.
  static inline float distance = 0.0f;
};

TEST_F(DrawTest, OnlyNearRenderableLinkedObjectsCastShadows) {
  ZRenderEntryFactory casters{"caster", [](const ZRenderEntryRequest& request) -> ZRenderEntry* {
                                const ZBaseGeom* r = request.m_pRecord;
                                // Returning null declines the record and leaves it to the other
                                // factories, which is how the plain object below still gets an
                                // entry.
                                return r && r->IsKindOf(&ZLNKOBJ::StaticClassEntry()) ? new CasterEntry(request)
                                                                                      : nullptr;
                              }};
  ASSERT_TRUE(RegisterRenderEntryFactory(casters));
  // The limit of 2000 is inclusive: 2000.0 casts and 2000.5 does not. The other failing cases keep
  // a distance of 100, so each fails for its flags or its kind, not for being far away.
  const struct {
    const char* name;
    bool linked;
    std::uint32_t flags;
    float distance;
    bool caster;
  } cases[] = {
      {"near linked object", true, ZRenderDraw::kRecordRenderable, 100.0f, true},
      {"at the limit", true, ZRenderDraw::kRecordRenderable, 2000.0f, true},
      {"beyond the limit", true, ZRenderDraw::kRecordRenderable, 2000.5f, false},
      {"not renderable", true, 0, 100.0f, false},
      {"no shadow", true, ZRenderDraw::kRecordRenderable | ZRenderDraw::kRecordNoShadow, 100.0f, false},
      {"plain object", false, ZRenderDraw::kRecordRenderable, 100.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZGEOM* geom = root->CreateChildGeom(c.name, c.linked ? ZLNKOBJ::kClassConstant : geomclass::ZSTDOBJ.classConstant, 0);
    ZBaseGeom* record = geom->GetBaseGeom();
    EXPECT_FALSE(draw->IsShadowCaster(record)) << "no entry yet";
    ASSERT_NE(draw->GetOrCreateEntry(record, nullptr), nullptr);
    // The flags are set after the entry exists, so the answer has to come from the record as it is
    // now, not from a copy taken at creation.
    record->m_Flags |= c.flags;
    CasterEntry::distance = c.distance;
    EXPECT_EQ(draw->IsShadowCaster(record), c.caster);
    draw->ReleaseAllEntries();
    ZGEOM::DeleteGeom(geom);
  }
  // The factory is a local, so it has to leave the registry before this function returns.
  UnregisterRenderEntryFactory(casters);
}

// Items in drawing order: which material each item draws with.
struct BatchCase {
  const char* name;
  std::vector<int> materials;  // 0, 1: materials of sub-class A; 2: of sub-class B; -1 none
  int passesA;
  std::vector<std::string> expected;
};

TEST_F(DrawTest, BatchesDrawSubClassByPassByRunOfOneMaterial) {
  // The 4 and 9 are the arguments passed to DrawBatches, and the numbers after Draw are item
  // positions. In the first case items 0 and 1 form one run and item 2 another, and both runs are
  // drawn again in the second pass. In the last case items 0 and 2 share m0, yet the item between
  // them splits the group, so the layer of A is opened twice.
  const BatchCase cases[] = {
      {"one sub-class, two materials, two passes",
       {0, 0, 1},
       2,
       {"A.BeginLayer 4 9", "A.BeginPass 0", "m0.Apply", "m0.Draw 0 1", "m0.Hook", "m1.Apply", "m1.Draw 2", "m1.Hook",
        "A.EndPass", "A.BeginPass 1", "m0.Apply", "m0.Draw 0 1", "m0.Hook", "m1.Apply", "m1.Draw 2", "m1.Hook",
        "A.EndPass", "A.EndLayer"}},
      {"two sub-classes",
       {0, 2, 2},
       1,
       {"A.BeginLayer 4 9", "A.BeginPass 0", "m0.Apply", "m0.Draw 0", "m0.Hook", "A.EndPass", "A.EndLayer",
        "B.BeginLayer 4 9", "B.BeginPass 0", "m2.Apply", "m2.Draw 1 2", "m2.Hook", "B.EndPass", "B.EndLayer"}},
      {"a sub-class without passes draws nothing",
       {0, 1, 2},
       0,
       {"A.BeginLayer 4 9", "A.EndLayer", "B.BeginLayer 4 9", "B.BeginPass 0", "m2.Apply", "m2.Draw 2", "m2.Hook",
        "B.EndPass", "B.EndLayer"}},
      {"an item without a material ends the group and is skipped",
       {0, -1, 0},
       1,
       {"A.BeginLayer 4 9", "A.BeginPass 0", "m0.Apply", "m0.Draw 0", "m0.Hook", "A.EndPass", "A.EndLayer",
        "A.BeginLayer 4 9", "A.BeginPass 0", "m0.Apply", "m0.Draw 2", "m0.Hook", "A.EndPass", "A.EndLayer"}},
  };
  ZMaterialDrawContext context;
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::CallLog log;
    test::RecordingSubClass subA("A", c.passesA, log);
    test::RecordingSubClass subB("B", 1, log);
    test::RecordingMaterial m0("m0", &subA, 1, log), m1("m1", &subA, 2, log), m2("m2", &subB, 3, log);
    test::RecordingMaterial* materials[] = {&m0, &m1, &m2};
    // Stands for an item without a material: an object whose material is null, shared by all -1
    // entries of a case.
    test::RecordingObject none(nullptr, 0);
    // Declared before the instances, so that the instances are destroyed first and never outlive
    // the objects that made them.
    std::vector<std::unique_ptr<test::RecordingObject>> objects;
    std::vector<std::unique_ptr<ZRenderObjectInstance>> instances;
    std::vector<ZRenderObjectInstance*> items;
    for (std::size_t i = 0; i < c.materials.size(); ++i) {
      test::RecordingObject* object = &none;
      if (c.materials[i] >= 0) {
        objects.push_back(std::make_unique<test::RecordingObject>(materials[c.materials[i]], 0));
        object = objects.back().get();
      }
      // The position in the list is stored with the instance, which is how the log can name the
      // items of a run.
      instances.emplace_back(object->CreateInstance(std::uint32_t(i)));
      items.push_back(instances.back().get());
    }
    ZRenderDraw::DrawBatches(items.data(), int(items.size()), 4, 9, context);
    // Compares the whole log, so an extra call, a missing call or a changed order fails the case.
    EXPECT_EQ(log, c.expected);
  }
}

}  // namespace
}  // namespace vq
