#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/enginedata/database/ZEngineGeomControl.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/objects/ZWinSprites.h"
#include "tests/engine/zwindows/SpritePrimModule.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::SpritePrimModule;

// Keeps every sprite block handed over.
class RecordingSprites final : public ZDrawBufferSimple {
 public:
  struct Call {
    std::uint32_t prim;
    const primsprite::ZSpriteBlock* block;
    ZMat3 rotation;
    ZVec3 position;
    int layer;
  };
  void AddBatch(std::uint32_t prim, const void* block, const ZMat3& rotation, const ZVec3& position, int layer,
                int flag0, int flag1) override {
    EXPECT_EQ(flag0, 1);
    EXPECT_EQ(flag1, 0);
    calls.push_back({prim, static_cast<const primsprite::ZSpriteBlock*>(block), rotation, position, layer});
  }
  std::vector<Call> calls;
};

constexpr std::uint32_t kTexture = 7;

bool Logged(const test::ScopedLogCapture& log, const std::string& part) {
  for (const std::string& line : log.Lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class WinObjTest : public test::SceneTest {
 protected:
  WinObjTest() {
    LinkWindowClasses();
    scene->SetLevelValues(&levelValues);
    scene->SetLevelIntLookup(
        [this](const char* name, std::int32_t& value) { return levelValues.CopyValue(&value, 4, name, 0) == 4; });
    root = MakeRoot();
    scene->SetInitStageCount(1);
  }
  // The geoms go while the level values and the prim control they reach still live.
  ~WinObjTest() override { buffer.reset(); }

  ZWINOBJSPRITEHOLDER* MakeHolder() {
    return static_cast<ZWINOBJSPRITEHOLDER*>(root->CreateChildGeom("holder", ZWINOBJSPRITEHOLDER::kClassConstant, 0));
  }
  ZWINGROUP* MakeGroup(const char* name, ZGROUP* parent) {
    return static_cast<ZWINGROUP*>(parent->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0));
  }
  ZWINOBJ* MakeObj(const char* name, ZGROUP* parent) {
    return static_cast<ZWINOBJ*>(parent->CreateChildGeom(name, ZWINOBJ::kClassConstant, 0));
  }
  // One block of `w` x `h` sprites laid side by side from (x, y) (sprite y grows upwards),
  // each `size` pixels square; one prim of kTexture when a prim control is current.
  static void GiveSprites(ZWINOBJ* obj, int w, int h, float x, float y, float size) {
    ASSERT_TRUE(obj->AllocSprites(w * h, 1));
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        primsprite::ZSprite2DRecord& s = obj->m_pSprites[j * w + i];
        s.position = ZVec3{x + size * (float(i) + 0.5f), y - size * (float(j) + 0.5f), 0.0f};
        s.width = size;
        s.height = size;
        s.colour = obj->m_nColor;
      }
    }
    obj->m_pBlocks[0].count = std::uint32_t(w * h);
    obj->m_pBlocks[0].records = obj->m_pSprites;
    obj->m_pPrims[0] = obj->AcquireSpritePrim(kTexture, 0, kWinSpriteKind2D);
    obj->UpdateBounds();
  }

  CCom levelValues;
  SpritePrimModule module;
  ZGROUP* root = nullptr;
};

TEST_F(WinObjTest, ClassesRegisterWithTheirConstantsAndBases) {
  const struct {
    std::int32_t constant;
    const char* name;
    const ZGeomClassEntry* base;
  } kCases[] = {
      {0x20002C, "ZWINOBJ", &ZSTDOBJ::StaticClassEntry()},
      {0x10002E, "ZWINGROUP", &ZGROUP::StaticClassEntry()},
      {0x8000049, "ZWINOBJSPRITEHOLDER", &ZLIST::StaticClassEntry()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ZGeomClassEntry* entry = FindGeomClass(GetGeomClassRegistry(), c.constant);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->Name(), c.name);
    EXPECT_TRUE(entry->IsKindOf(c.base));
    ZGEOM* geom = MakeGeomOf(c.constant, "made");
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(geom->GetClassInfo(), entry);
  }
  EXPECT_FALSE(ZWINOBJ::StaticClassEntry().IsKindOf(&ZWINGROUP::StaticClassEntry()));
}

TEST_F(WinObjTest, NewObjectIsWhiteOpaqueLayer16AlignedLeftTopAtScaleOne) {
  ZWINOBJ* obj = MakeObj("obj", root);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->m_nColor, 0xFFFFFFFFu);
  EXPECT_EQ(obj->m_nAlpha, 255);
  EXPECT_EQ(obj->m_nLayer, 16);
  EXPECT_EQ(obj->GetAlignment(), 0x11);
  EXPECT_EQ(obj->m_vScale.x, 1.0f);
  EXPECT_EQ(obj->m_vScale.y, 1.0f);
  EXPECT_EQ(obj->m_nStateMask, 0x80);
  EXPECT_EQ(obj->m_vLastPos.x, 1e38f);
  EXPECT_EQ(obj->m_nWinFlags, kWinObjConstructed);
  EXPECT_EQ(obj->m_nBlocks, 0);
  EXPECT_TRUE(obj->HasCustomDraw());
}

TEST_F(WinObjTest, AlphaSetsTheTranslucentBitAndTheColoursTopByte) {
  MakeHolder();
  ZWINOBJ* obj = MakeObj("obj", root);
  GiveSprites(obj, 2, 1, 0.0f, 0.0f, 4.0f);
  obj->SetRGB(0x00123456u);
  const struct {
    std::uint8_t alpha;
    bool translucent;
  } kCases[] = {{128, true}, {255, false}, {0, true}, {254, true}, {255, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.alpha));
    obj->SetAlpha(c.alpha);
    EXPECT_EQ(obj->m_nAlpha, c.alpha);
    EXPECT_EQ(obj->m_nColor, (std::uint32_t(c.alpha) << 24) | 0x123456u);
    EXPECT_EQ((obj->m_nPrimFlags & 1u) != 0, c.translucent);
    std::uint32_t primFlags = 0;
    ASSERT_TRUE(winsprites::GetFlags(obj->m_pPrims[0], primFlags));
    EXPECT_EQ((primFlags & 1u) != 0, c.translucent);
    for (int i = 0; i < obj->m_nSprites; ++i) EXPECT_EQ(obj->m_pSprites[i].colour, obj->m_nColor);
  }
  // The alpha stays when only the colour changes; with alpha the whole word is taken.
  obj->SetAlpha(77);
  obj->SetColor(0xFFABCDEFu, false);
  EXPECT_EQ(obj->m_nColor, 0x4DABCDEFu);
  obj->SetColor(0x10203040u, true);
  EXPECT_EQ(obj->m_nAlpha, 0x10);
  EXPECT_EQ(obj->m_pSprites[1].colour, 0x10203040u);
  obj->SetColorFromVector(ZVec3{1.0f, 0.5f, -3.0f});
  EXPECT_EQ(obj->m_nColor, 0x10FF7F00u);
}

TEST_F(WinObjTest, DrawModesGiveTheirPrimFlags) {
  ZWINOBJ* obj = MakeObj("obj", root);
  const struct {
    std::uint32_t mode;
    std::uint8_t alpha;
    std::uint32_t flags;
  } kCases[] = {
      {0, 255, 0x16C010u}, {1, 255, 0x16C012u}, {3, 255, 0x16C011u}, {5, 255, 0x16C210u}, {6, 255, 0x16C211u},
      {7, 255, 0x16C010u}, {99, 255, 0x16C010u},
      // A translucent object keeps bit 0 whatever its mode.
      {0, 128, 0x16C011u}, {5, 0, 0x16C211u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(obj->GetDrawModeFlags(c.mode, c.alpha), c.flags);
  }
  // Modes 2 and 4 do not exist: scene data carrying one draws as mode 0 and says so.
  test::ScopedLogCapture log;
  EXPECT_EQ(obj->GetDrawModeFlags(2, 255), 0x16C010u);
  EXPECT_EQ(obj->GetDrawModeFlags(4, 255), 0x16C010u);
  EXPECT_TRUE(Logged(log, "draw mode 2 does not exist"));
  EXPECT_TRUE(Logged(log, "draw mode 4 does not exist"));
  // The stored mode becomes prim flags at init; a word of prim flags stays as it is.
  obj->m_nPrimFlags = 5;
  obj->OnInitStage0();
  EXPECT_EQ(obj->m_nPrimFlags, 0x16C210u);
  obj->ApplyDrawMode();
  EXPECT_EQ(obj->m_nPrimFlags, 0x16C210u);
}

TEST_F(WinObjTest, AlignmentShiftsTheBoxByWholePixels) {
  // Sprites cover x 3..13 and (sprite y) 2..-5, so the box is 10 x 7 pixels, centre
  // (8, 1.5) in screen terms (y down).
  const struct {
    std::uint8_t alignment;
    float centreX, centreY;  // the aligned box centre, relative to the position
    float shiftX, shiftY;
  } kCases[] = {
      {0x00, 8.0f, 1.5f, 0.0f, 0.0f},      // where the sprites put it
      {0x11, 5.0f, 3.5f, -3.0f, 2.0f},     // left and top edges on the position
      {0x44, 0.0f, -0.5f, -8.0f, -2.0f},   // centred, shifts floored to whole pixels
      {0x22, -6.0f, -4.5f, -14.0f, -6.0f}, // right and bottom edges one pixel before it
      {0x04, 0.0f, 1.5f, -8.0f, 0.0f},     // a nibble of 0 leaves its axis alone
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.alignment));
    ZWINOBJ* obj = MakeObj("obj", root);
    obj->m_nAlignment = c.alignment;
    ASSERT_TRUE(obj->AllocSprites(2, 1));
    obj->m_pSprites[0] = {{5.0f, 0.0f, 0.0f}, 0, 1, 1, 0, 4.0f, 4.0f, 0xFFFFFFFFu};
    obj->m_pSprites[1] = {{10.0f, -2.5f, 0.0f}, 0, 1, 1, 0, 6.0f, 5.0f, 0xFFFFFFFFu};
    obj->m_pBlocks[0] = {2, 0, obj->m_pSprites};
    obj->UpdateBounds();
    const ZBaseGeom* r = obj->GetBaseGeom();
    EXPECT_EQ(r->GetCenter().x, c.centreX);
    EXPECT_EQ(r->GetCenter().y, c.centreY);
    EXPECT_EQ(r->GetSize().x, 5.0f);
    EXPECT_EQ(r->GetSize().y, 3.5f);
    EXPECT_EQ(obj->m_vAlignOffset.x, c.shiftX);
    EXPECT_EQ(obj->m_vAlignOffset.y, c.shiftY);
    EXPECT_TRUE(obj->IsDirty());
  }
}

TEST_F(WinObjTest, ScaleWidensTheBoxAndRealigns) {
  ZWINOBJ* obj = MakeObj("obj", root);
  obj->m_nAlignment = 0x44;
  ASSERT_TRUE(obj->AllocSprites(1, 1));
  obj->m_pSprites[0] = {{3.0f, 0.0f, 0.0f}, 0, 1, 1, 0, 2.0f, 2.0f, 0xFFFFFFFFu};
  obj->m_pBlocks[0] = {1, 0, obj->m_pSprites};
  obj->UpdateBounds();
  obj->SetScale(2.0f, 3.0f);
  EXPECT_EQ(obj->GetBaseGeom()->GetSize().x, 2.0f);
  EXPECT_EQ(obj->GetBaseGeom()->GetSize().y, 3.0f);
  EXPECT_EQ(obj->m_vAlignOffset.x, -6.0f);
  EXPECT_EQ(obj->GetBaseGeom()->GetCenter().x, 0.0f);
}

TEST_F(WinObjTest, HitTestTakesTheNearestObjectAndKeepsTheFirstOnATie) {
  ZWINGROUP* group = MakeGroup("group", root);
  group->SetPosition(ZVec3{100.0f, 50.0f, 0.0f});
  struct Obj {
    const char* name;
    float x, y, z;
    std::uint8_t mask;
  };
  // Each a 10 x 10 box aligned left-top at its position (group-relative).
  const Obj kObjs[] = {
      {"far", 0, 0, 5, 0x01}, {"near", 5, 5, 2, 0x01}, {"tie", 5, 5, 2, 0x01}, {"ghost", 0, 0, 0, 0x80},
  };
  std::vector<ZWINOBJ*> objs;
  for (const Obj& o : kObjs) {
    ZWINOBJ* obj = MakeObj(o.name, group);
    GiveSprites(obj, 1, 1, 0.0f, 0.0f, 10.0f);
    obj->SetPosition(o.x, o.y, o.z);
    obj->SetStateMask(o.mask);
    objs.push_back(obj);
  }
  const struct {
    float x, y;
    const char* hit;  // null: nothing
  } kCases[] = {
      {102, 52, "far"},     // inside far (and ghost, which never hits) only
      {107, 57, "near"},    // inside far, near and tie: near is nearer; tie is not nearer than near
      {114, 58, "near"},    // outside far
      {105, 57, "far"},     // on near's left edge: not strictly inside it
      {100, 50, nullptr},   // on far's corner
      {116, 66, nullptr},   // outside all
  };
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    ZWinPickRecord pick;
    const bool hit = group->HitTestChildren(pick, ZVec3{c.x, c.y, 0}, identity);
    if (!c.hit) {
      EXPECT_FALSE(hit);
      EXPECT_EQ(pick.ref, 0u);
      continue;
    }
    ASSERT_TRUE(hit);
    ZGEOM* geom = GetGeomFromRef(pick.ref);
    ASSERT_NE(geom, nullptr);
    EXPECT_STREQ(geom->GetName(), c.hit);
  }
  // A hidden object takes part only when the group picks hidden children.
  objs[1]->SetHidden(true);
  objs[2]->SetHidden(true);
  ZWinPickRecord pick;
  group->HitTestChildren(pick, ZVec3{107, 57, 0}, identity);
  EXPECT_STREQ(GetGeomFromRef(pick.ref)->GetName(), "far");
  group->SetPickHidden(1);
  pick = ZWinPickRecord{};
  group->HitTestChildren(pick, ZVec3{107, 57, 0}, identity);
  EXPECT_STREQ(GetGeomFromRef(pick.ref)->GetName(), "near");
  EXPECT_EQ(pick.depth, 2.0f);
}

TEST_F(WinObjTest, MovingAGroupMarksEveryDescendantObjectDirty) {
  ZWINGROUP* outer = MakeGroup("outer", root);
  ZWINGROUP* inner = MakeGroup("inner", outer);
  ZWINOBJ* a = MakeObj("a", outer);
  ZWINOBJ* b = MakeObj("b", inner);
  ZWINOBJ* other = MakeObj("other", root);
  for (ZWINOBJ* o : {a, b, other}) o->m_nWinFlags &= std::uint8_t(~kWinObjDirty);
  outer->SetPosition(ZVec3{0.0f, 0.0f, 0.0f});  // unchanged: nothing marked
  EXPECT_FALSE(a->IsDirty());
  outer->SetPosition(ZVec3{3.0f, 0.0f, 0.0f});
  EXPECT_TRUE(a->IsDirty());
  EXPECT_TRUE(b->IsDirty());
  EXPECT_FALSE(other->IsDirty());
}

TEST_F(WinObjTest, PrimsAreReusedFromThePoolAndReleasedOnce) {
  ZWINOBJSPRITEHOLDER* holder = MakeHolder();
  ASSERT_EQ(ZWINOBJ::FindSpriteHolder(), holder);
  ZWINOBJ* obj = MakeObj("obj", root);
  const std::uint32_t first = obj->AcquireSpritePrim(kTexture, 0x40, kWinSpriteKind2D);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(winsprites::GetTexture(first), kTexture);
  obj->ReleaseSpritePrim(first);
  EXPECT_EQ(holder->GetFreeCount(), 1);
  {
    test::ScopedAssertThrow throws;
    EXPECT_THROW(obj->ReleaseSpritePrim(first), test::AssertionFailure);
  }
  // The pooled prim comes back, reinitialised for its new texture, flags and kind.
  const std::uint32_t again = obj->AcquireSpritePrim(9, 0x16C010u, kWinSpriteKind2D);
  EXPECT_EQ(again, first);
  EXPECT_EQ(holder->GetFreeCount(), 0);
  EXPECT_EQ(winsprites::GetTexture(again), 9u);
  std::uint32_t flags = 0;
  ASSERT_TRUE(winsprites::GetFlags(again, flags));
  EXPECT_EQ(flags, 0x16C010u);
  // The pool empty, a new prim is made.
  const std::uint32_t fresh = obj->AcquireSpritePrim(9, 0, kWinSpriteKind2D);
  EXPECT_NE(fresh, 0u);
  EXPECT_NE(fresh, first);
  // Textures 0 and 2048 have no prim.
  test::ScopedLogCapture log;
  EXPECT_EQ(obj->AcquireSpritePrim(0, 0, kWinSpriteKind2D), 0u);
  EXPECT_EQ(obj->AcquireSpritePrim(2048, 0, kWinSpriteKind2D), 0u);
  // Freeing the object's sprites puts its prims into the pool.
  GiveSprites(obj, 1, 1, 0, 0, 4);
  const std::uint32_t owned = obj->m_pPrims[0];
  obj->FreeSprites();
  EXPECT_TRUE(holder->HoldsPrim(owned));
  EXPECT_EQ(obj->m_nBlocks, 0);
}

TEST_F(WinObjTest, CopyTakesTheLookAndOwnsItsSpritesAndPrims) {
  MakeHolder();
  ZWINOBJ* src = MakeObj("src", root);
  GiveSprites(src, 3, 1, 0.0f, 0.0f, 4.0f);
  src->m_pBlocks[0].count = 2;
  src->m_pBlocks[0].records = src->m_pSprites + 1;
  src->SetColor(0x80112233u, true);
  src->SetScale(2.0f, 2.0f);
  src->SetAlignment(0x44);
  src->SetStateMask(0x02);
  ZWINOBJ* copy = MakeObj("copy", root);
  copy->CopyFrom(src);
  EXPECT_EQ(copy->m_nColor, 0x80112233u);
  EXPECT_EQ(copy->m_nAlpha, 0x80);
  EXPECT_EQ(copy->m_vScale.x, 2.0f);
  EXPECT_EQ(copy->GetAlignment(), 0x44);
  EXPECT_EQ(copy->m_nStateMask, 0x02);
  EXPECT_EQ(copy->m_vAlignOffset.x, src->m_vAlignOffset.x);
  ASSERT_EQ(copy->m_nSprites, 3);
  EXPECT_NE(copy->m_pSprites, src->m_pSprites);
  EXPECT_EQ(copy->m_pSprites[2].position.x, src->m_pSprites[2].position.x);
  // The block points into the copy's own sprites at the same place, under a prim of its own
  // with the source prim's texture.
  ASSERT_EQ(copy->m_nBlocks, 1);
  EXPECT_EQ(copy->m_pBlocks[0].count, 2u);
  EXPECT_EQ(copy->m_pBlocks[0].records, copy->m_pSprites + 1);
  EXPECT_NE(copy->m_pPrims[0], src->m_pPrims[0]);
  EXPECT_EQ(copy->GetPrimTexture(0), kTexture);
  EXPECT_TRUE(copy->IsDirty());
  EXPECT_FALSE(copy->HasStaticSprites());

  // Static sprites are shared, never copied; a block outside the source's sprites is empty.
  src->m_nWinFlags |= kWinObjStaticSprites;
  src->m_pBlocks[0].records = src->m_pSprites + 3;
  ZWINOBJ* shared = MakeObj("shared", root);
  shared->CopyFrom(src);
  EXPECT_TRUE(shared->HasStaticSprites());
  EXPECT_EQ(shared->m_pSprites, src->m_pSprites);
  EXPECT_EQ(shared->m_pBlocks[0].count, 0u);
  src->m_nWinFlags &= std::uint8_t(~kWinObjStaticSprites);
  src->m_pBlocks[0].records = src->m_pSprites;
}

TEST_F(WinObjTest, SecondHolderStaysOutOfTheWay) {
  ZWINOBJSPRITEHOLDER* first = MakeHolder();
  test::ScopedLogCapture log;
  ZWINOBJSPRITEHOLDER* second = MakeHolder();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ZWINOBJ::FindSpriteHolder(), first);
  EXPECT_TRUE(Logged(log, "has a sprite holder already"));
}

TEST_F(WinObjTest, SavedStateRoundTripsAndTheLayerIsClampedOnLoad) {
  ZWINOBJ* saved = MakeObj("saved", root);
  saved->m_nColor = 0x80102030u;
  saved->m_nAlpha = 0x80;
  saved->m_nPrimFlags = 0x16C011u;
  saved->m_vScale = ZVec2{2.0f, 0.5f};
  saved->m_vAlignOffset = ZVec2{-3.0f, 4.0f};
  saved->m_nAlignment = 0x42;
  saved->m_nStateMask = 0x04;
  saved->m_nLayer = 9;
  ZWINOBJ* loaded = MakeObj("loaded", root);
  ASSERT_TRUE(test::LoadObjectState(*loaded, test::SaveObjectState(*saved)));
  EXPECT_EQ(loaded->m_nColor, 0x80102030u);
  EXPECT_EQ(loaded->m_nAlpha, 0x80);
  EXPECT_EQ(loaded->m_nPrimFlags, 0x16C011u);
  EXPECT_EQ(loaded->m_vScale.x, 2.0f);
  EXPECT_EQ(loaded->m_vScale.y, 0.5f);
  EXPECT_EQ(loaded->m_vAlignOffset.x, -3.0f);
  EXPECT_EQ(loaded->m_vAlignOffset.y, 4.0f);
  EXPECT_EQ(loaded->m_nAlignment, 0x42);
  EXPECT_EQ(loaded->m_nStateMask, 0x04);
  EXPECT_EQ(loaded->m_nLayer, 9);

  for (std::uint8_t layer : {17, 200, 16}) {
    SCOPED_TRACE(int(layer));
    saved->m_nLayer = layer;
    ASSERT_TRUE(test::LoadObjectState(*loaded, test::SaveObjectState(*saved)));
    EXPECT_EQ(loaded->m_nLayer, 16);
  }
}

// Realigning tells the scene's geom control that the object moved: the record then waits in the
// control's queue, and the queued mark it carries goes at the next flush. A record left marked
// but never queued would be passed over by every later move, and a saved state (which never
// takes the mark back) would load back to other bytes.
TEST_F(WinObjTest, ARealignedObjectWaitsForTheGeomControlOnlyUntilItsFlush) {
  ZEngineGeomControl control;
  const struct {
    const char* what;
    bool placeFirst;  // placed before it realigns, as a scene's load does
    bool groupOnly;   // the group realigns, not the object
  } cases[] = {
      {"an object realigned", false, false},
      {"an object placed, then realigned", true, false},
      {"a group realigned", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZWINGROUP* group = MakeGroup("group", root);
    ZWINOBJ* obj = MakeObj("obj", group);
    GiveSprites(obj, 2, 1, 0.0f, 0.0f, 8.0f);
    control.Update();
    if (c.placeFirst) obj->SetPosition(ZVec3{-4.0f, 7.0f, 0.0f});
    if (c.groupOnly)
      group->Realign();
    else
      obj->SetScale(2.0f, 2.0f);
    control.Update();
    EXPECT_FALSE(obj->GetBaseGeom()->GetFlags() & kGeomQueued) << "the object";
    EXPECT_FALSE(group->GetBaseGeom()->GetFlags() & kGeomQueued) << "the group";
    // A later move is queued, as any record's is.
    obj->SetPosition(ZVec3{5.0f, 9.0f, 0.0f});
    EXPECT_EQ(control.QueuedCount(), 1);
    control.Update();

    // Restored the way a saved game is: read while the control tracks no moves, realigned by
    // its own load, then flushed. It stands where it was saved and saves the same bytes.
    const std::vector<std::uint8_t> saved = test::SaveObjectState(*obj);
    obj->SetPosition(ZVec3{0.0f, 0.0f, 0.0f});
    control.Update();
    control.SetEnabled(false);
    ASSERT_TRUE(test::LoadObjectState(*obj, saved));
    obj->Realign();
    control.SetEnabled(true);
    control.Update();
    ZVec3 at;
    obj->GetBaseGeom()->GetPosition(at);
    EXPECT_EQ(at.x, 5.0f);
    EXPECT_EQ(at.y, 9.0f);
    EXPECT_TRUE(test::SaveObjectState(*obj) == saved) << "loaded back, it saves other bytes";
  }
}

TEST_F(WinObjTest, SavedStaticFlagDoesNotChangeWhoOwnsTheSprites) {
  ZWINOBJ* saved = MakeObj("saved", root);
  saved->m_nWinFlags |= kWinObjStaticSprites;
  ZWINOBJ* loaded = MakeObj("loaded", root);
  test::ScopedLogCapture log;
  ASSERT_TRUE(test::LoadObjectState(*loaded, test::SaveObjectState(*saved)));
  EXPECT_FALSE(loaded->HasStaticSprites());
  EXPECT_TRUE(Logged(log, "static-sprite flag"));
  saved->m_nWinFlags &= std::uint8_t(~kWinObjStaticSprites);
}

TEST_F(WinObjTest, GroupAnswersTheWindowMessageWithItsInput) {
  ZWINGROUP* group = MakeGroup("group", root);
  ZWindowEvent event;
  event.kind = kWinEventKeyDown;
  event.handled = true;
  EXPECT_FALSE(SendWindowEvent(group, event));
  EXPECT_FALSE(event.handled);
}

TEST_F(WinObjTest, DrawSubmitsEveryBlockAtTheLayerAndRebuildsOnlyWhenMoved) {
  MakeHolder();
  ZWINOBJ* obj = MakeObj("obj", root);
  GiveSprites(obj, 2, 1, 0.0f, 0.0f, 8.0f);
  obj->SetLayer(3);
  RecordingSprites draw;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ASSERT_TRUE(obj->Draw(&draw, nullptr, identity, ZVec3{320.5f, 240.5f, 0.0f}, 3));
  ASSERT_EQ(draw.calls.size(), 1u);
  EXPECT_EQ(draw.calls[0].prim, obj->m_pPrims[0]);
  EXPECT_EQ(draw.calls[0].block, &obj->m_pBlocks[0]);
  EXPECT_EQ(draw.calls[0].layer, 3);
  EXPECT_FALSE(obj->IsDirty());
  // At the screen centre (the pixel-centre half taken off) the object sits on the view axis.
  EXPECT_EQ(draw.calls[0].position.x, 0.0f);
  EXPECT_EQ(draw.calls[0].position.y, 0.0f);
  EXPECT_EQ(draw.calls[0].position.z, winsprites::kDepthOffset);
  const ZVec3 cached = obj->m_vCachedPos;
  // Unmoved: the cached transform stays; moved: it is rebuilt.
  obj->m_vCachedPos = ZVec3{1, 2, 3};
  obj->Draw(&draw, nullptr, identity, ZVec3{320.5f, 240.5f, 0.0f}, 3);
  EXPECT_EQ(draw.calls.back().position.x, 1.0f);
  obj->Draw(&draw, nullptr, identity, ZVec3{330.5f, 240.5f, 0.0f}, 3);
  EXPECT_GT(draw.calls.back().position.x, cached.x);
  {
    test::ScopedAssertThrow throws;
    EXPECT_THROW(obj->Draw(&draw, nullptr, identity, ZVec3{}, 0), test::AssertionFailure);
  }
  // Without blocks nothing is drawn.
  ZWINOBJ* empty = MakeObj("empty", root);
  EXPECT_FALSE(empty->Draw(&draw, nullptr, identity, ZVec3{}, 16));
}

}  // namespace
}  // namespace vq
