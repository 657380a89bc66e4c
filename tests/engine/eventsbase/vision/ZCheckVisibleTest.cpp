/*
 * Drives a level's vision event through its public calls and compares what it stores, sees and
 * sends with worked values. A test normally starts the vision, registers seers and seeables, lets
 * Frames advance the scene, then reads Sees or CanSee for the resulting state and SightSink::log
 * for the messages sent on the way. The log is shared and keeps growing, so tests clear it between
 * steps to compare one step's messages alone. Two numbers must be kept apart: a seeable's index
 * names its table entry and holds while it is registered, whereas its slot is its place within a
 * grid cell and shifts when others leave. Geoms and rooms that are to shape an automatic grid have
 * to exist before StartVision(true).
 */
#include "engine/eventsbase/vision/ZCheckVisible.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemLinks.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "tests/engine/eventsbase/vision/VisionTestScene.h"

namespace vq {
namespace {

using test::SightEntry;
using test::SightSink;

class ZCheckVisibleTest : public test::VisionTest {};

// An actor whose awareness of the player the test decides.
constexpr std::int32_t kAwareActorConstant = 0x7E2007E1;  // base ZActor
// Stands in for a real actor so that the awareness answer is a plain flag, false until a test sets
// it. It has to be a true ZActor by the engine's own class chain, not just in C++, which is why it
// gets a class constant and a registered entry of its own.
class AwareActor final : public ZActor {
  VQ_GEOM_CLASS(AwareActor)
 public:
  bool IsAwareOfPlayer() const override { return aware; }
  bool aware = false;
};
// The entry ties the constant to the creator function, which is how MakeGeomOf can build the actor
// from the number alone. The base is given by name, so the IsKindOf<ZActor> check in the awareness
// test depends on this string.
ZGeomClassEntry s_AwareActor(kAwareActorConstant,
                             ZGeomClassInfo("AwareActor", sizeof(AwareActor), "ZActor", kAwareActorConstant),
                             &CreateGeomOfClass<AwareActor>);
// Defined after the entry because it returns it.
ZGeomClassEntry& AwareActor::StaticClassEntry() { return s_AwareActor; }

// The stored cone is the cosine of half the angle, so a wider cone has a smaller number: 120
// degrees gives cos 60 = 0.5 and a full circle gives cos 180 = -1.
TEST_F(ZCheckVisibleTest, SettersClampRangesAndConesToTheirLimits) {
  StartVision();
  ZGEOM* seer = MakeLooker("guard", ZVec3{100.0f, 100.0f, 100.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  ASSERT_EQ(vision->AddSeer(seer, kSeeableItem), 0);
  // A reference into the seer table, not a copy: the loops below read the effect of each setter
  // through it, which works as long as the seer keeps its place.
  const ZVisionSeer& entry = vision->GetSeerEntry(0);
  EXPECT_FLOAT_EQ(entry.fVisionRange, 3000.0f);
  EXPECT_FLOAT_EQ(entry.fVisionCone, 0.5f);
  struct Cone {
    float degrees;
    float cosine;
  };
  // Angles are limited to 0..360 before they are halved. 400 becomes 360 and stores -1, where an
  // unclamped cos 200 would give about -0.94; -30 becomes 0 and stores 1, the narrowest cone. NaN
  // also ends as 1, so a bad angle narrows the sight instead of poisoning later comparisons.
  for (const Cone& c : {Cone{120.0f, 0.5f}, Cone{400.0f, -1.0f}, Cone{360.0f, -1.0f}, Cone{-30.0f, 1.0f},
                        Cone{NAN, 1.0f}, Cone{180.0f, 0.0f}}) {
    vision->SetVisionCone(seer, c.degrees);
    EXPECT_NEAR(entry.fVisionCone, c.cosine, 1e-6f) << c.degrees;
    vision->SetVerticalVisionCone(seer, c.degrees);
    EXPECT_NEAR(entry.fVerticalVisionCone, c.cosine, 1e-6f) << c.degrees;
  }
  struct Range {
    float set;
    float stored;
  };
  // Ranges are held within 10..10000, and NaN falls to the lower limit. Zero is no way to switch a
  // seer off, since it too is stored as 10.
  for (const Range& r : {Range{5.0f, 10.0f}, Range{-100.0f, 10.0f}, Range{0.0f, 10.0f}, Range{20000.0f, 10000.0f},
                         Range{NAN, 10.0f}, Range{2500.0f, 2500.0f}}) {
    vision->SetVisionRange(seer, r.set);
    EXPECT_FLOAT_EQ(entry.fVisionRange, r.stored) << r.set;
  }
  // The characters' link to the level's vision sets the same cone.
  ASSERT_NE(FindCharacterVision(), nullptr);
  FindCharacterVision()->SetVisionCone(*seer, 120.0f);
  EXPECT_NEAR(entry.fVisionCone, 0.5f, 1e-6f);
  // A seer that is not registered: setters do nothing, queries answer 0.
  ZGEOM* other = MakeThing("other", ZVec3{});
  EXPECT_EQ(vision->SetVisibleTypes(other, 4), 0u);
  EXPECT_EQ(vision->GetVisibleTypes(other), 0u);
  // SetVisibleTypes answers the mask it replaces, here the one given to AddSeer; the new value 12
  // shows only in the query after it.
  EXPECT_EQ(vision->SetVisibleTypes(seer, 12), std::uint32_t(kSeeableItem));
  EXPECT_EQ(vision->GetVisibleTypes(seer), 12u);
}

TEST_F(ZCheckVisibleTest, AFullSeerTableAnswersADistinctValueNotTheFirstSeer) {
  StartVision();
  std::vector<ZGEOM*> seers;
  for (int i = 0; i < ZCheckVisible::kMaxSeers; ++i) {
    seers.push_back(MakeThing(("s" + std::to_string(i)).c_str(), ZVec3{10.0f, 0.0f, 10.0f}));
    ASSERT_EQ(vision->AddSeer(seers.back(), kSeeableItem), i);
  }
  ZGEOM* late = MakeThing("late", ZVec3{});
  EXPECT_EQ(vision->AddSeer(late, kSeeableItem), ZCheckVisible::kSeerTableFull);
  // The search for an existing registration comes before the check for room, so adding a known
  // seer still succeeds when the table is full.
  EXPECT_EQ(vision->AddSeer(seers[7], kSeeableItem), 7);  // the existing index
  // Removal moves the later seers down one place.
  vision->RemoveSeer(seers[7]);
  EXPECT_EQ(vision->GetSeerCount(), ZCheckVisible::kMaxSeers - 1);
  // Seer indices are positions and do not survive a removal: with place 7 vacated, the seer from
  // place 8 now answers 7. Code that keeps a seer across a removal must look it up again by its
  // geom.
  EXPECT_EQ(vision->FindSeer(seers[8]), 7);
  EXPECT_EQ(vision->AddSeer(late, kSeeableItem), ZCheckVisible::kMaxSeers - 1);
}

// The cells here are 250 units wide, 16 to a side, with a single layer in height. A cell lists at
// most 63 seeables, and the last of those places is open only to the player.
TEST_F(ZCheckVisibleTest, GridCellsAtTheEdgesAndFullCellsKeepTheirLastPlaceForThePlayer) {
  StartVision();
  int x = -1, z = -1;
  struct Point {
    ZVec3 p;
    bool inside;
    int x, z;
  };
  // The division by the cell size is cut toward zero, so a strip of less than one cell below the
  // minimum still counts as cell 0: -249 is inside, -250 is not. At the upper end 3999 / 250 gives
  // 15, while 4000 / 250 gives 16 and is outside. NaN and huge values must be refused before they
  // become integers, as that conversion would be undefined.
  for (const Point& c : {Point{{-249.0f, 0.0f, 10.0f}, true, 0, 0}, Point{{-250.0f, 0.0f, 10.0f}, false, 0, 0},
                         Point{{3999.0f, 0.0f, 3999.0f}, true, 15, 15}, Point{{4000.0f, 0.0f, 10.0f}, false, 0, 0},
                         Point{{600.0f, 399.0f, 260.0f}, true, 2, 1}, Point{{600.0f, 400.0f, 260.0f}, false, 0, 0},
                         Point{{600.0f, -199.0f, 260.0f}, true, 2, 1}, Point{{NAN, 0.0f, 0.0f}, false, 0, 0},
                         Point{{1e30f, 0.0f, 0.0f}, false, 0, 0}}) {
    // The cell numbers are compared only for points inside; for (600, 260) they are 600 / 250 = 2
    // and 260 / 250 = 1.
    EXPECT_EQ(vision->CellOf(c.p, x, z), c.inside) << c.p.x << " " << c.p.y;
    if (c.inside) {
      EXPECT_EQ(x * 16 + z, c.x * 16 + c.z);
    }
  }
  std::vector<std::uint8_t> indices;
  for (int i = 0; i < 62; ++i) indices.push_back(vision->AddSeeable(MakeThing("t", {}), ZVec3{10.0f, 0.0f, 10.0f}, kSeeableItem));
  EXPECT_EQ(vision->CellCount(0, 0), 62);
  // The 63rd ordinary seeable is still registered and gets a valid index, but no place in the
  // cell, which its slot of kNone records. The player added next takes slot 62, the place held
  // back for him.
  const std::uint8_t unlisted = vision->AddSeeable(MakeThing("u", {}), ZVec3{10.0f, 0.0f, 10.0f}, kSeeableBody);
  EXPECT_EQ(vision->GetSeeableEntry(unlisted).slot, ZCheckVisible::kNone);
  const std::uint8_t player = vision->AddSeeable(MakeThing("p", {}), ZVec3{10.0f, 0.0f, 10.0f}, kSeeablePlayer);
  EXPECT_EQ(vision->GetSeeableEntry(player).slot, 62);
  EXPECT_EQ(vision->CellCount(0, 0), 63);
  // Removing from a cell moves the later entries down and renumbers their places.
  vision->RemoveSeeable(indices[0]);
  EXPECT_EQ(vision->CellCount(0, 0), 62);
  // The entry is reached by the same index as before while its slot falls from 1 to 0; the
  // player's falls from 62 to 61. A slot that was not renumbered would make a later removal take
  // out the wrong entry.
  EXPECT_EQ(vision->GetSeeableEntry(indices[1]).slot, 0);
  EXPECT_EQ(vision->GetSeeableEntry(player).slot, 61);
  // An off-grid entry carries the no-cell marker.
  const std::uint8_t off = vision->AddSeeable(MakeThing("o", {}), ZVec3{-5000.0f, 0.0f, 0.0f}, kSeeableItem);
  const ZVisionSeeable& entry = vision->GetSeeableEntry(off);
  // The marker is one past the last valid number on each axis: 16 for columns 0..15 and 1 for the
  // single layer 0. It can therefore never equal a real cell.
  EXPECT_EQ(entry.cell[0], 16);
  EXPECT_EQ(entry.cell[1], 1);
  EXPECT_EQ(entry.cell[2], 16);
  EXPECT_EQ(entry.slot, ZCheckVisible::kNone);
}

// Rooms are given by centre and half size. Hall covers x 0..1000 and Cellar 1000..2000, both z
// 0..1000 and 200 high, so the union is 2000 by 200 by 1000. The backdrop would stretch it to 9500
// and the flagged room would pull its minimum to -9500, which the checks on the minimum and cell
// size would show.
TEST_F(ZCheckVisibleTest, TheGridComesFromTheVisionSpaceBoxElseTheRoomsElseTheScene) {
  // The union of the rooms, without backdrops and rooms with flag bit 2.
  MakeRoom("Hall", root, ZVec3{500.0f, 0.0f, 500.0f}, ZVec3{500.0f, 100.0f, 500.0f});
  ZROOM* cellar = MakeRoom("Cellar", root, ZVec3{1500.0f, 0.0f, 500.0f}, ZVec3{500.0f, 100.0f, 500.0f});
  MakeRoom("BACKDROP", root, ZVec3{9000.0f, 0.0f, 9000.0f}, ZVec3{500.0f, 100.0f, 500.0f});
  ZROOM* flagged = MakeRoom("Sky", root, ZVec3{-9000.0f, 0.0f, 0.0f}, ZVec3{500.0f, 100.0f, 500.0f});
  flagged->ChangeRoomFlags(kRoomFlag4, 0);
  StartVision(true);
  ASSERT_TRUE(vision->HasGrid());
  EXPECT_FLOAT_EQ(vision->GridMin().x, 0.0f);
  EXPECT_FLOAT_EQ(vision->GridMin().z, 0.0f);
  EXPECT_FLOAT_EQ(vision->GridCellSize().x, 2000.0f / 16.0f);
  EXPECT_FLOAT_EQ(vision->GridCellSize().y, 200.0f);
  EXPECT_FLOAT_EQ(vision->GridCellSize().z, 1000.0f / 16.0f);
  (void)cellar;
}

TEST_F(ZCheckVisibleTest, AVisionSpaceBoxBelowARoomDecidesTheGrid) {
  ZROOM* hall = MakeRoom("Hall", root, ZVec3{500.0f, 0.0f, 500.0f}, ZVec3{500.0f, 100.0f, 500.0f});
  // The box is placed relative to its parent, so its world centre is Hall's, x = 500. It then
  // spans 420..580 in x and 320 units in z, which divided by 16 gives cells of 10 by 20. Its name
  // is in lower case here and is still recognised.
  MakeRoom("visionspacebox", hall, ZVec3{0.0f, 0.0f, 0.0f}, ZVec3{80.0f, 50.0f, 160.0f});
  StartVision(true);
  ASSERT_TRUE(vision->HasGrid());
  EXPECT_FLOAT_EQ(vision->GridMin().x, 420.0f);
  EXPECT_FLOAT_EQ(vision->GridCellSize().x, 10.0f);
  EXPECT_FLOAT_EQ(vision->GridCellSize().z, 20.0f);
}

TEST_F(ZCheckVisibleTest, ALevelWithoutRoomsGetsTheScenesBoxNotAnInvertedGrid) {
  // Both geoms are made before the vision starts because without rooms their boxes are what the
  // grid is built from. The union of no rooms has no valid extent, and a grid made from it would
  // hold neither of them.
  ZGEOM* seer = MakeLooker("guard", ZVec3{-200.0f, 100.0f, -400.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  ZGEOM* crate = MakeThing("crate", ZVec3{200.0f, 200.0f, 300.0f});
  StartVision(true);
  ASSERT_TRUE(vision->HasGrid());
  vision->AddSeer(seer, kSeeableItem);
  ZVec3 centre, half;
  crate->GetBaseGeom()->GetWorldBox(centre, half);
  const std::uint8_t t = vision->AddSeeable(crate, centre, kSeeableItem);
  Frames(3);
  EXPECT_TRUE(Sees(seer, t));
}

// An actor sees the player only while it is aware of him; other seeables, and other seers,
// do not ask.
TEST_F(ZCheckVisibleTest, AnActorSeesThePlayerOnlyWhileAwareOfHim) {
  LinkCharacterRegistrations();
  StartVision();
  auto* actor = static_cast<AwareActor*>(MakeGeomOf(kAwareActorConstant, "actor"));
  ASSERT_NE(actor, nullptr);
  ASSERT_TRUE(actor->IsKindOf<ZActor>());
  root->AddChild(actor->GetBaseGeom(), 0);
  actor->GetBaseGeom()->SetPosition(ZVec3{1000.0f, 0.0f, 1600.0f});  // looks along -z
  ZGEOM* guard = MakeLooker("guard", ZVec3{1000.0f, 100.0f, 900.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  // The casts give the list one element type, since AwareActor* and ZGEOM* would not deduce to a
  // common one.
  for (ZGEOM* seer : {static_cast<ZGEOM*>(actor), guard}) {
    vision->AddSeer(seer, kSeeableBody | kSeeablePlayer);
    vision->SetSixthSenseRange(seer, 2000.0f);  // whichever way it faces
  }
  ZGEOM* player = MakeThing("player", ZVec3{});
  ZGEOM* body = MakeThing("body", ZVec3{});
  const std::uint8_t p = vision->AddSeeable(player, ZVec3{1000.0f, 100.0f, 1300.0f}, kSeeablePlayer);
  const std::uint8_t b = vision->AddSeeable(body, ZVec3{1100.0f, 100.0f, 1300.0f}, kSeeableBody);
  // Seers do not test every seeable on every frame, so a change needs time to show. The same
  // generous wait follows each change of the flag, which makes a false answer mean a refusal and
  // not a test still pending.
  Frames(120);
  EXPECT_FALSE(Sees(actor, p));
  EXPECT_TRUE(Sees(actor, b));
  EXPECT_TRUE(Sees(guard, p));
  actor->aware = true;
  Frames(120);
  EXPECT_TRUE(Sees(actor, p));
  // Losing awareness ends an existing sight as well: the question is asked again on later passes,
  // not only when the player is first seen. The body beside him stays seen, so the actor itself
  // has not gone blind.
  actor->aware = false;
  Frames(120);
  EXPECT_FALSE(Sees(actor, p));
  EXPECT_TRUE(Sees(actor, b));
}

// A log entry holds the seer's name, the message, its argument and whether a sender was given. The
// argument is the geom's reference for 2056 and 2057, but the entry's index for 2061, as a mark
// has no geom.
TEST_F(ZCheckVisibleTest, SightMessagesAsTheyAreTabled) {
  StartVision();
  ZGEOM* guard = MakeLooker("guard", ZVec3{1000.0f, 100.0f, 1000.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  ZGEOM* blind = MakeLooker("blind", ZVec3{1000.0f, 100.0f, 900.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  vision->AddSeer(guard, kSeeableItem | kSeeableBody | kSeeablePlayer | kSeeableAnyMark);
  vision->AddSeer(blind, kSeeableBody);  // sees no items
  ZGEOM* item = MakeThing("item", ZVec3{});
  ZGEOM* player = MakeThing("player", ZVec3{});
  const ZGEOMREF itemRef = Ref(item);
  const std::uint8_t i = vision->AddSeeable(item, ZVec3{1000.0f, 100.0f, 1500.0f}, kSeeableItem);
  // The guard is also a body: nobody sees himself.
  const std::uint8_t self = vision->AddSeeable(guard, ZVec3{1000.0f, 100.0f, 1000.0f}, kSeeableBody);
  Frames(120);
  EXPECT_TRUE(Sees(guard, i));
  EXPECT_FALSE(Sees(guard, self));
  EXPECT_TRUE(Sees(blind, self));
  EXPECT_FALSE(Sees(blind, i));
  // One 2056 for the item, from the vision's list geom, however many passes saw it.
  std::vector<SightEntry> first{{"blind", 2056, Ref(guard), true}, {"guard", 2056, itemRef, true}};
  // The two seers report in whatever order their tests fall due, so the log is sorted by name
  // before it is compared.
  std::sort(SightSink::log.begin(), SightSink::log.end(),
            [](const SightEntry& a, const SightEntry& b) { return a.seer < b.seer; });
  EXPECT_EQ(SightSink::log, first);
  SightSink::log.clear();

  // Removing a seeable a seer sees: 2057.
  vision->RemoveSeeable(i);
  EXPECT_EQ(SightSink::log, (std::vector<SightEntry>{{"guard", 2057, itemRef, true}}));
  SightSink::log.clear();

  // While the switch is on the player is never seen.
  ZCheckVisible::SetPlayerNeverSeen(true);
  // The switch does not stop the player from being registered. His entry stays in the table
  // untouched and is seen once the switch is off, without being added again.
  const std::uint8_t p = vision->AddSeeable(player, ZVec3{1100.0f, 100.0f, 1500.0f}, kSeeablePlayer);
  Frames(120);
  EXPECT_FALSE(Sees(guard, p));
  ZCheckVisible::SetPlayerNeverSeen(false);
  Frames(120);
  EXPECT_TRUE(Sees(guard, p));
  EXPECT_EQ(SightSink::log, (std::vector<SightEntry>{{"guard", 2056, Ref(player), true}}));
  SightSink::log.clear();

  // A mark: 2061 without sender when seen, nothing when lost, 2061 again when seen again.
  ZLineTest hit;
  hit.hitPoint = ZVec3{900.0f, 0.0f, 1300.0f};
  hit.corners[0] = ZVec3{0.0f, 0.0f, 0.0f};
  hit.corners[1] = ZVec3{1.0f, 0.0f, 0.0f};
  hit.corners[2] = ZVec3{0.0f, 0.0f, 1.0f};  // a floor facing up
  vision->AddDecal(hit, 100.0f, 2, -1.0f);
  // The mark is located by walking the table to the first entry that IsMark accepts; its index is
  // needed both for Sees and for the argument of 2061.
  std::uint8_t mark = 0;
  while (mark < vision->GetSeeableCount() && !vision->GetSeeableEntry(mark).IsMark()) ++mark;
  ASSERT_EQ(vision->GetSeeableEntry(mark).type, kSeeableFloorMark);
  // The floor is at y = 0 and a mark is stored 10 units out along the surface normal, which keeps
  // the line of sight from ending in the surface itself.
  EXPECT_FLOAT_EQ(vision->GetSeeableEntry(mark).pos.y, 10.0f);
  Frames(10);
  EXPECT_EQ(SightSink::log, (std::vector<SightEntry>{{"guard", 2061, mark, false}}));
  SightSink::log.clear();
  // The wall cuts the line to the mark only. Going from (1000, 100, 1000) to (900, 10, 1300), the
  // line meets z = 1150 at x = 950, y = 55, inside the box. The line to the player passes there at
  // x = 1030, clear of it, so he stays seen and the log stays empty.
  world.AddBox(ZVec3{800.0f, -50.0f, 1150.0f}, ZVec3{1000.0f, 300.0f, 1200.0f});
  Frames(200);
  EXPECT_FALSE(Sees(guard, mark));
  EXPECT_TRUE(SightSink::log.empty());
  world.solids.clear();
  Frames(200);
  EXPECT_EQ(SightSink::log, (std::vector<SightEntry>{{"guard", 2061, mark, false}}));
}

// A move is judged by cells first: while the seeable remains in the block of cells around the
// seer, any loss is left to the regular tests; once outside it, no later scan would reach it, so
// the loss has to be sent during the move.
TEST_F(ZCheckVisibleTest, AMovedSeeableIsLostAtOnceOnlyWhenItJumpsOutOfTheSeersBox) {
  StartVision();
  ZGEOM* guard = MakeLooker("guard", ZVec3{1010.0f, 100.0f, 1010.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  vision->AddSeer(guard, kSeeableItem);
  // 600 / 250 gives two whole cells. The guard stands in cell 4, 4, so the block covers cells 2..6
  // on both axes.
  vision->SetVisionRange(guard, 600.0f);  // a reach of two cells
  vision->SetVisionCone(guard, 360.0f);
  ZGEOM* item = MakeThing("item", ZVec3{1010.0f, 100.0f, 1300.0f});
  std::uint8_t index = ZCheckVisible::kNone;
  // The index is passed by reference: kNone asks for a new entry and is overwritten with its
  // number, later calls move that entry, and RemoveItem puts kNone back.
  vision->UpdateItem(item, index);
  ASSERT_NE(index, ZCheckVisible::kNone);
  const ZGEOMREF ref = Ref(item);
  auto moveTo = [&](const ZVec3& p) {
    item->GetBaseGeom()->SetPosition(p);
    vision->UpdateItem(item, index);
  };
  Frames(5);
  ASSERT_TRUE(Sees(guard, index));
  SightSink::log.clear();
  struct Step {
    const char* name;
    ZVec3 to;
    bool stillSeen;
  };
  // In z, 1400 is still in cell 5, where the item began, and 1600 is in cell 6, the edge of the
  // block and about 597 units away, just within range. 3500 is in cell 14, so this step alone
  // sends 2057, with no frame run in between.
  const Step steps[] = {
      {"within its cell", {1100.0f, 100.0f, 1400.0f}, true},
      {"into the next cell", {1100.0f, 100.0f, 1600.0f}, true},
      {"far, out of the seer's box", {3500.0f, 100.0f, 3500.0f}, false},
  };
  for (const Step& step : steps) {
    moveTo(step.to);
    EXPECT_EQ(Sees(guard, index), step.stillSeen) << step.name;
  }
  EXPECT_EQ(SightSink::log, (std::vector<SightEntry>{{"guard", 2057, ref, true}}));
  // Off the grid it is never scanned again: lost at once, even from the grid's last cell,
  // whose numbers differ from the no-cell marker's by one.
  ZGEOM* corner = MakeLooker("corner", ZVec3{3760.0f, 100.0f, 3600.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  vision->AddSeer(corner, kSeeableItem);
  vision->SetVisionCone(corner, 360.0f);
  moveTo(ZVec3{3900.0f, 100.0f, 3900.0f});
  Frames(70);
  ASSERT_TRUE(Sees(corner, index));
  moveTo(ZVec3{4100.0f, 100.0f, 4100.0f});
  EXPECT_FALSE(Sees(corner, index));
  EXPECT_EQ(vision->GetSeeableEntry(index).cell[0], 16);
  vision->RemoveItem(index);
  EXPECT_EQ(index, ZCheckVisible::kNone);
  EXPECT_EQ(vision->FindSeeable(item), ZCheckVisible::kNone);
}

TEST_F(ZCheckVisibleTest, ItemsComeAndGoThroughTheItemsVisionLink) {
  StartVision();
  IItemVision* link = FindItemVision();
  ASSERT_NE(link, nullptr);
  ZGEOM* guard = MakeLooker("guard", ZVec3{1010.0f, 100.0f, 1010.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  vision->AddSeer(guard, kSeeableItem);
  ZGEOM* other = MakeThing("other", {});
  const std::uint8_t otherIndex = vision->AddSeeable(other, ZVec3{1500.0f, 100.0f, 500.0f}, kSeeableItem);  // behind
  auto* item = static_cast<ZItem*>(MakeGeomOf(geomclass::ZItem.classConstant, "pistol"));
  ASSERT_NE(item, nullptr);
  root->AddChild(item->GetBaseGeom(), 0);
  item->GetBaseGeom()->SetPosition(ZVec3{1010.0f, 100.0f, 1300.0f});
  // A stale index naming another entry is not the item's: that entry stays where it is.
  item->SetVisionIndex(otherIndex);
  link->UpdateItem(*item);
  ASSERT_TRUE(item->IsInVision());
  const int index = item->GetVisionIndex();
  EXPECT_NE(index, otherIndex);
  EXPECT_EQ(vision->GetSeeableEntry(index).type, kSeeableItem);
  EXPECT_EQ(vision->GetSeeableEntry(index).word, Ref(item));
  EXPECT_FLOAT_EQ(vision->GetSeeableEntry(otherIndex).pos.x, 1500.0f);
  Frames(5);
  EXPECT_TRUE(vision->CanSee(guard, item));
  link->RemoveItem(*item);
  EXPECT_FALSE(item->IsInVision());
  EXPECT_EQ(vision->FindSeeable(item), ZCheckVisible::kNone);
  EXPECT_EQ(SightSink::log, (std::vector<SightEntry>{{"guard", 2056, Ref(item), true}, {"guard", 2057, Ref(item), true}}));
}

// Characters enter and leave the vision themselves through its characters' link: as bodies or
// as the player, at their heads, once.
TEST_F(ZCheckVisibleTest, CharactersComeAndGoThroughTheCharactersVisionLink) {
  LinkCharacterRegistrations();
  StartVision();
  ICharacterVision* link = FindCharacterVision();
  ASSERT_NE(link, nullptr);
  ZGEOM* guard = MakeLooker("guard", ZVec3{1010.0f, 100.0f, 1010.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  vision->AddSeer(guard, kSeeableBody | kSeeablePlayer);
  const struct {
    const char* name;
    std::uint16_t kind;
  } cases[] = {{"body", ICharacterVision::kKindBody}, {"player", ICharacterVision::kKindPlayer}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::SightSink::log.clear();
    auto* character = static_cast<ZCTRLIKLNKOBJ*>(MakeGeomOf(ZCTRLIKLNKOBJ::kClassConstant, c.name));
    ASSERT_NE(character, nullptr);
    root->AddChild(character->GetBaseGeom(), 0);
    character->GetBaseGeom()->SetPosition(ZVec3{1010.0f, 100.0f, 1300.0f});
    link->AddCharacter(*character, c.kind);
    const std::uint8_t index = character->m_nVisionIndex;
    ASSERT_NE(index, ZCheckVisible::kNone);
    EXPECT_EQ(vision->GetSeeableEntry(index).type, c.kind);
    EXPECT_EQ(vision->FindSeeable(character), index);
    // A repeated add keeps the index and also the first kind: in the player's round this call asks
    // for a body, yet the entry stays a player.
    link->AddCharacter(*character, ICharacterVision::kKindBody);
    EXPECT_EQ(character->m_nVisionIndex, index) << "a second entry";
    EXPECT_EQ(vision->GetSeeableEntry(index).type, c.kind);
    // An entry that takes a freed index waits out the countdown its seer kept for it.
    Frames(90);
    EXPECT_TRUE(vision->CanSee(guard, character));
    link->RemoveCharacter(*character);
    EXPECT_EQ(character->m_nVisionIndex, ZCheckVisible::kNone);
    EXPECT_EQ(vision->FindSeeable(character), ZCheckVisible::kNone);
    // By now the character's index is kNone, so the second removal finds nothing to do; the log
    // below would otherwise hold a second 2057.
    link->RemoveCharacter(*character);
    EXPECT_EQ(test::SightSink::log, (std::vector<test::SightEntry>{{"guard", 2056, Ref(character), true},
                                                                   {"guard", 2057, Ref(character), true}}));
  }
}

// The projected marks announce what characters may notice; the vision takes each as a mark.
TEST_F(ZCheckVisibleTest, AnnouncedMarksBecomeMarkSeeablesWhileTheVisionLives) {
  struct Counting final : ZMarksLinks {
    void Announce(const ZLineTest&, float, ZMarkAnnounceKind, float) override { ++announced; }
    int announced = 0;
  } before;
  // Installed before the vision starts, so that the vision finds these links in place, forwards
  // announcements to them and can restore them when it goes. The links that were there earlier are
  // kept and put back at the end, because the local object must not stay installed after it is
  // destroyed.
  ZMarksLinks* outer = SetMarksLinks(&before);
  StartVision();
  ZLineTest hit;
  hit.hitPoint = ZVec3{2000.0f, 0.0f, 2000.0f};
  hit.corners[0] = ZVec3{0.0f, 0.0f, 0.0f};
  hit.corners[1] = ZVec3{1.0f, 0.0f, 0.0f};
  hit.corners[2] = ZVec3{0.0f, 0.0f, 1.0f};
  GetMarksLinks().Announce(hit, 2.0f, kAnnounceBulletMark, 30.0f);
  hit.hitPoint.x += 20.0f;  // within the merge radius of the first
  GetMarksLinks().Announce(hit, 2.0f, kAnnounceBulletMark, 30.0f);
  EXPECT_EQ(before.announced, 2);  // the links installed before still hear everything
  // The second hit is 20 units from the first, inside the radius of 30, so it adds no entry. The
  // life of 2 seconds is stored in sixtieths, which gives 120.
  ASSERT_EQ(vision->GetSeeableCount(), 1);
  EXPECT_EQ(vision->GetSeeableEntry(0).type, kSeeableFloorMark);
  EXPECT_EQ(vision->GetSeeableEntry(0).DecalType(), kAnnounceBulletMark);
  EXPECT_EQ(vision->GetSeeableEntry(0).Time(), 120);
  // The vision gone, the links before it are back.
  ZGEOM::DeleteGeom(vision->GetOwnerGeom());
  EXPECT_EQ(&GetMarksLinks(), &before);
  SetMarksLinks(outer);
}

// A damaged saved game can attach the event to a geom that is no list: it still runs and
// sends from its owner (the sanitizer build catches an owner taken for a list).
TEST_F(ZCheckVisibleTest, AnEventOnAGeomThatIsNoListRuns) {
  ZGEOM* owner = MakeThing("not a list", ZVec3{});
  ASSERT_TRUE(root->RunInitStages());
  auto* event = static_cast<ZCheckVisible*>(FindRoutClass(GetRoutClassRegistry(), "CheckVisible")->Create());
  ASSERT_TRUE(owner->AttachEvent(event));
  vision = static_cast<ZCheckVisible*>(AdvanceEventToStage(event, 5, true));
  ASSERT_NE(vision, nullptr);
  // The scene has no rooms to derive a grid from, so the extent is set by hand; 4000 / 16 gives
  // cells of 250, and guard and item share column 4.
  vision->SetGridExtent(ZVec3{0.0f, -100.0f, 0.0f}, ZVec3{4000.0f, 400.0f, 4000.0f});
  ZGEOM* guard = MakeLooker("guard", ZVec3{1010.0f, 100.0f, 1010.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  vision->AddSeer(guard, kSeeableItem);
  ZGEOM* item = MakeThing("item", {});
  vision->AddSeeable(item, ZVec3{1010.0f, 100.0f, 1300.0f}, kSeeableItem);
  Frames(5);
  EXPECT_EQ(SightSink::log, (std::vector<SightEntry>{{"guard", 2056, Ref(item), true}}));
}

TEST_F(ZCheckVisibleTest, RangeConeSixthSenseAndKindLimits) {
  StartVision();
  ZGEOM* guard = MakeLooker("guard", ZVec3{2000.0f, 100.0f, 600.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  vision->AddSeer(guard, 0xFFFF);
  // The box of cells follows the range; the multiplier only shortens the sight.
  vision->SetVisionRange(guard, 2000.0f);
  // The effective range is 2000 x 0.75 = 1500 from z = 600, so 2100 is the last distance seen and
  // 2101 is beyond it.
  vision->m_fRangeMultiplier = 0.75f;
  struct Case {
    const char* name;
    ZVec3 at;
    std::uint16_t kind;
    bool seen;
  };
  // The default cone of 120 degrees reaches 60 to each side, so the points at 59 and 61 degrees
  // bracket its edge; both are about 800 units away, where range plays no part. The body behind is
  // 300 units off and the player behind only 50, which puts just the latter within the sixth sense
  // of 60.
  const Case cases[] = {
      {"at range x multiplier", {2000.0f, 100.0f, 2100.0f}, kSeeableBody, true},
      {"beyond it", {2000.0f, 100.0f, 2101.0f}, kSeeableBody, false},
      {"behind", {2000.0f, 100.0f, 300.0f}, kSeeableBody, false},
      {"inside the cone's edge", {2000.0f + 400.0f * std::tan(59.0f * 3.14159265f / 180.0f), 100.0f, 1000.0f},
       kSeeableBody, true},
      {"outside the cone's edge", {2000.0f + 400.0f * std::tan(61.0f * 3.14159265f / 180.0f), 100.0f, 1000.0f},
       kSeeableBody, false},
      {"behind, within the sixth sense", {2000.0f, 100.0f, 550.0f}, kSeeablePlayer, true},
      {"an item within 2000", {2000.0f, 100.0f, 2100.0f}, kSeeableItem, true},
  };
  vision->SetSixthSenseRange(guard, 60.0f);
  std::vector<std::uint8_t> index;
  for (const Case& c : cases) index.push_back(vision->AddSeeable(MakeThing(c.name, {}), c.at, c.kind));
  Frames(60);
  for (std::size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(Sees(guard, index[k]), cases[k].seen) << cases[k].name;
  // Beyond 2000 an item is not tested at all: a seen one stays seen.
  vision->m_fRangeMultiplier = 3.0f;
  // Range times multiplier now allows 9000 units, and 3000 / 250 = 12 cells covers the item's row.
  // At a distance of 2100 only the separate limit of 2000 for items can keep it unseen.
  vision->SetVisionRange(guard, 3000.0f);
  const std::uint8_t far = vision->AddSeeable(MakeThing("far item", {}), ZVec3{2000.0f, 100.0f, 2700.0f}, kSeeableItem);
  Frames(60);
  EXPECT_FALSE(Sees(guard, far));
}

TEST_F(ZCheckVisibleTest, MarksMergeOnlyWithCloserMarksOfTheirTypeAndAge) {
  StartVision();
  ZLineTest hit;
  hit.hitPoint = ZVec3{1000.0f, 0.0f, 1000.0f};
  hit.corners[0] = ZVec3{0.0f, 0.0f, 0.0f};
  hit.corners[1] = ZVec3{0.0f, 1.0f, 0.0f};
  hit.corners[2] = ZVec3{1.0f, 0.0f, 0.0f};  // a wall facing -z
  vision->AddDecal(hit, 1.0f, 4, 50.0f);
  ASSERT_EQ(vision->GetSeeableCount(), 1);
  EXPECT_EQ(vision->GetSeeableEntry(0).type, kSeeableWallMark);
  EXPECT_EQ(vision->GetSeeableEntry(0).Time(), 60);
  EXPECT_EQ(vision->GetSeeableEntry(0).DecalType(), 4);
  // Stored 10 units out along the normal: later searches measure from there.
  const ZVec3 stored = vision->GetSeeableEntry(0).pos;
  EXPECT_FLOAT_EQ(std::fabs(stored.z - 1000.0f), 10.0f);
  struct Case {
    const char* name;
    ZVec3 at;
    std::uint8_t type;
    float radius;
    bool added;
  };
  // The distance must be strictly less than the radius: 49 merges and 50 does not. It runs from
  // the raw hit point to the stored mark; had the new point first been moved out by 10, the first
  // case would measure about 50.01 and be added.
  const Case cases[] = {
      {"closer, same type", {stored.x + 49.0f, 0.0f, stored.z}, 4, 50.0f, false},
      {"closer, other type", {stored.x + 49.0f, 0.0f, stored.z}, 1, 50.0f, true},
      {"at the radius exactly", {stored.x + 50.0f, 0.0f, stored.z}, 4, 50.0f, true},
      {"radius -1: no search", {stored.x, 0.0f, stored.z}, 4, -1.0f, true},
  };
  for (const Case& c : cases) {
    const int before = vision->GetSeeableCount();
    hit.hitPoint = c.at;
    vision->AddDecal(hit, 1.0f, c.type, c.radius);
    EXPECT_EQ(vision->GetSeeableCount() > before, c.added) << c.name;
  }
  // FindSeeable never answers a mark, whatever its first word holds.
  ZGEOM* owner = MakeThing("owner", {});
  EXPECT_EQ(vision->FindSeeable(owner), ZCheckVisible::kNone);
  const int marks = vision->GetSeeableCount();
  hit.hitPoint = ZVec3{3000.0f, 0.0f, 3000.0f};
  ASSERT_LT(Ref(owner), 0x1000000u);
  // Builds a mark whose first word equals the owner's reference: the life in sixtieths fills the
  // low 16 bits and the type the next 8, hence the limit of 24 bits asserted above. A reference of
  // 0x12345 needs life 0x2345 = 9029 and type 1. The added half keeps rounding from turning 9029
  // into 9028 when the life is multiplied by 60 again.
  vision->AddDecal(hit, (float(Ref(owner) & 0xFFFF) + 0.5f) / 60.0f, std::uint8_t(Ref(owner) >> 16), -1.0f);
  EXPECT_EQ(vision->GetSeeableEntry(marks).word, Ref(owner));
  EXPECT_EQ(vision->FindSeeable(owner), ZCheckVisible::kNone);
  // A mark of no life and type 0 has a zero first word and is still no free entry.
  vision->AddDecal(hit, 0.0f, 0, -1.0f);
  EXPECT_EQ(vision->GetSeeableEntry(marks + 1).word, 0u);
  // A free entry is recognised by its type, not by an empty first word. If the word decided, the
  // owner would take over the mark's place at marks + 1.
  EXPECT_EQ(vision->AddSeeable(owner, ZVec3{}, kSeeableItem), marks + 2);

  // Marks age every tenth frame of the seers' update by that frame's length.
  ZGEOM* guard = MakeLooker("guard", ZVec3{100.0f, 100.0f, 100.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  // The visible types are 0, so this seer watches nothing; it is here because the ageing runs
  // inside the seers' update.
  vision->AddSeer(guard, 0);
  Frames(9, 30);
  EXPECT_EQ(vision->GetSeeableEntry(0).Time(), 60);
  Frame(30);  // 30 ticks: 1.76 units
  EXPECT_EQ(vision->GetSeeableEntry(0).Time(), 59);
  // Forty more ageing passes of about 1.76 units make some 70, more than the 59 left. Taking just
  // 1 each time would leave 19, so the fractions must count over time. An expired mark only gets
  // type 0, and the entries behind it keep their indices, as the owner's unchanged one confirms.
  Frames(10 * 40, 30);
  EXPECT_EQ(vision->GetSeeableEntry(0).type, 0);
  EXPECT_EQ(vision->FindSeeable(owner), marks + 2);
}

}  // namespace
}  // namespace vq
