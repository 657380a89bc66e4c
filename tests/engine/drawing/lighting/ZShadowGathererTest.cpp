// The shadow list's writer and reader, the light and environment gatherers and the
// triangle-box overlap test.
#include "engine/drawing/lighting/ZShadowGatherer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/drawing/draw/ZRenderDrawBase.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqRangeLists.h"

namespace vq {
namespace {

namespace pl = primdata::light;

// --- The triangle-box test

// An independent answer: the triangle clipped by the six faces of the box keeps a point.
bool ClippedTriangleRemains(const ZVec3& half, const ZVec3& a, const ZVec3& b, const ZVec3& c) {
  std::vector<ZVec3> poly{a, b, c};
  const float h[3] = {half.x, half.y, half.z};
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {1.0f, -1.0f}) {
      std::vector<ZVec3> out;
      const auto dist = [&](const ZVec3& p) { return side * (&p.x)[axis] - h[axis]; };  // inside <= 0
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const ZVec3& p = poly[i];
        const ZVec3& q = poly[(i + 1) % poly.size()];
        const float dp = dist(p), dq = dist(q);
        if (dp <= 0.0f) out.push_back(p);
        if ((dp < 0.0f && dq > 0.0f) || (dp > 0.0f && dq < 0.0f)) {
          ZVec3 m;
          ZVec3::Lerp(m, p, q, dp / (dp - dq));
          out.push_back(m);
        }
      }
      poly = out;
      if (poly.empty()) return false;
    }
  return true;
}

TEST(TriBoxOverlapTest, CasesOfEachSeparatingTest) {
  const ZVec3 half{1.0f, 2.0f, 3.0f};
  struct Case {
    const char* name;
    ZVec3 t0, t1, t2;
    bool overlaps;
  };
  const Case cases[] = {
      {"inside the box", {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, true},
      {"around the box", {-100, -100, 0}, {100, -100, 0}, {0, 100, 0}, true},
      {"beyond x", {1.5f, 0, 0}, {3, 1, 0}, {3, 0, 1}, false},
      {"touching the x face", {1, -1, -1}, {4, 1, 0}, {4, 0, 1}, true},
      {"beyond y below", {0, -2.01f, 0}, {1, -5, 0}, {0, -5, 1}, false},
      // Every corner beyond a different face, no box axis separates: the plane does.
      {"plane beyond a corner", {3.1f, 0, 0}, {0, 6.1f, 0}, {0, 0, 9.1f}, false},
      {"plane through a corner region", {2.9f, 0, 0}, {0, 5.8f, 0}, {0, 0, 8.7f}, true},
      // A thin sliver passing the box's z edge diagonally: only an edge-cross axis separates.
      {"past the x-y edge", {2.2f, 0.0f, -10}, {0.0f, 4.4f, -10}, {0.0f, 4.4f, 10}, false},
      {"across the x-y edge", {1.8f, 0.0f, -10}, {0.0f, 3.6f, -10}, {0.0f, 3.6f, 10}, true},
      {"degenerate point inside", {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(TriBoxOverlap(half, c.t0, c.t1, c.t2), c.overlaps) << c.name;
}

TEST(TriBoxOverlapTest, AgreesWithClippingOnRandomTriangles) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> coord(-4.0f, 4.0f);
  std::uniform_real_distribution<float> size(0.2f, 2.0f);
  int overlapping = 0, separate = 0;
  for (int i = 0; i < 20000; ++i) {
    const ZVec3 half{size(rng), size(rng), size(rng)};
    const ZVec3 a{coord(rng), coord(rng), coord(rng)}, b{coord(rng), coord(rng), coord(rng)},
        c{coord(rng), coord(rng), coord(rng)};
    const bool expected = ClippedTriangleRemains(half, a, b, c);
    // Near-touching triangles are where float rounding may answer either way: left out by
    // checking that a slightly smaller and a slightly larger box agree with the clipper.
    ZVec3 smaller, larger;
    ZVec3::ScaleTo(smaller, half, 0.999f);
    ZVec3::ScaleTo(larger, half, 1.001f);
    if (ClippedTriangleRemains(smaller, a, b, c) != ClippedTriangleRemains(larger, a, b, c)) continue;
    EXPECT_EQ(TriBoxOverlap(half, a, b, c), expected) << "triangle " << i;
    (expected ? overlapping : separate)++;
  }
  EXPECT_GT(overlapping, 1000);
  EXPECT_GT(separate, 1000);
}

// --- Writing and reading the list

// A draw object whose answers the test sets.
class ShadowDraw final : public ZRenderDrawBase {
 public:
  IView* CreateViewObject(ZRender*, int, int) override { return nullptr; }
  bool IsShadowCaster(const ZBaseGeom* record) const override { return !refusedCasters.count(record); }
  bool IsShadowReceiver(const ZBaseGeom* record) const override { return !refusedReceivers.count(record); }
  std::set<const ZBaseGeom*> refusedCasters, refusedReceivers;
};

// The list as text: "source{caster[receiver receiver] caster[]}" per group, records by name,
// after checking that every group's end is where the reader stands after it.
std::string ReadList(const ZShadowSlot* buffer) {
  ZShadowListReader reader(buffer);
  std::string out;
  const auto name = [](const ZBaseGeom* r) { return r ? std::string(r->GetDisplayName()) : std::string("null"); };
  for (int g = 0; g < reader.GetGroupCount(); ++g) {
    const ZShadowGroup group = reader.ReadGroup();
    out += name(group.source) + "{";
    for (int s = 0; s < group.subjectCount; ++s) {
      const ZShadowSubject subject = reader.ReadSubject();
      const ZShadowSlot* receivers = reader.ReadReceivers(subject.receiverCount);
      out += (s ? " " : "") + name(subject.caster) + "[";
      for (int r = 0; r < subject.receiverCount; ++r) out += (r ? " " : "") + name(receivers[r].record);
      out += "]";
    }
    out += "}";
    EXPECT_EQ(group.end, reader.GetCursor()) << "the end of group " << g;
  }
  return out;
}

class ShadowListTest : public test::SceneTest {
 protected:
  ShadowListTest() {
    root = MakeRoot();
    for (const char* n : {"L", "C", "D", "r1", "r2", "r3"}) records[n] = MakeChild(n, root)->GetBaseGeom();
  }
  ~ShadowListTest() override { scene->SetRootGeom(nullptr); }

  // One group for L: subject C with r1 r2 r3, subject D with r1.
  void WriteTwoSubjects(ZShadowGatherer& g) {
    if (!g.BeginCasterGroup(records["L"])) return;
    if (g.BeginSubject(records["C"]))
      for (const char* r : {"r1", "r2", "r3"}) g.AddReceiver(records[r]);
    if (g.BeginSubject(records["D"])) g.AddReceiver(records["r1"]);
    g.EndCasterGroup();
  }

  ZGROUP* root = nullptr;
  std::map<std::string, ZBaseGeom*> records;
  ShadowDraw draw;
};

TEST_F(ShadowListTest, AFullBufferEndsTheListEarlyAndConsistently) {
  // Header 1 + group 3 + subject 2 + 3 receivers + subject 2 + 1 receiver = 12 slots.
  const struct {
    std::size_t slots;
    const char* list;
  } cases[] = {
      {12, "L{C[r1 r2 r3] D[r1]}"}, {11, "L{C[r1 r2 r3] D[]}"}, {10, "L{C[r1 r2 r3]}"},
      {8, "L{C[r1 r2]}"},           {6, "L{C[]}"},             {5, ""},
      {1, ""},
  };
  for (const auto& c : cases) {
    std::vector<ZShadowSlot> buffer(c.slots + 4);
    ZShadowGatherer gatherer(draw, 2);
    gatherer.BeginList(buffer.data(), c.slots);
    WriteTwoSubjects(gatherer);
    gatherer.EndList();
    EXPECT_EQ(ReadList(buffer.data()), c.list) << c.slots << " slots";
    EXPECT_LE(gatherer.GetUsedSlots(), c.slots);
  }
}

TEST_F(ShadowListTest, AGroupWithoutSubjectsIsTakenBack) {
  std::vector<ZShadowSlot> buffer(64);
  ZShadowGatherer gatherer(draw, 2);
  gatherer.BeginList(buffer.data(), buffer.size());
  WriteTwoSubjects(gatherer);
  ASSERT_TRUE(gatherer.BeginCasterGroup(records["D"]));
  gatherer.EndCasterGroup();
  WriteTwoSubjects(gatherer);
  EXPECT_EQ(gatherer.EndList(), 2);
  EXPECT_EQ(ReadList(buffer.data()), "L{C[r1 r2 r3] D[r1]}L{C[r1 r2 r3] D[r1]}");
}

// --- Gathering from lights


constexpr std::uint32_t kShadowed = entryrecord::kHasRenderEntry | entryrecord::kRenderable;
constexpr std::uint32_t kReceiving = entryrecord::kHasRenderEntry | entryrecord::kItemFlag3;

class GatherShadowsTest : public ShadowListTest {
 protected:
  GatherShadowsTest() { buffer.resize(shadowlist::kPassSlots); }
  ~GatherShadowsTest() override {
    for (PrimRef ref : prims) ReleaseDirectPrimRef(ref);
  }

  // A light of prim kind `kind` at `position` whose forward axis points straight down, with
  // its own range list. Kinds 0 and 2 are cones of `angle` radians.
  ZBaseGeom* Light(const char* name, std::uint8_t kind, ZVec3 position, float angle = 0.5f, float aspect = 1.0f) {
    auto* light = static_cast<ZLIGHT*>(MakeGeomOf(ZSPOTLIGHT::StaticClassEntry().classConstant, name));
    EXPECT_TRUE(root->AddChild(light->GetBaseGeom(), 0));
    ZBaseGeom* record = light->GetBaseGeom();
    ZMat3 down;
    down.row0 = {0, -1, 0};
    down.row1 = {0, 0, 1};
    down.row2 = {1, 0, 0};
    record->SetMatrixAndPosition(down, position);
    record->m_Flags |= kShadowed;
    record->m_LightWord = nextId;
    lists.lists[nextId++];
    auto& block = primBlocks.emplace_back(96, std::uint8_t(0));
    const std::uint16_t type = primdata::kTypeLight;
    std::memcpy(&block[primdata::kType], &type, 2);
    block[pl::kKind] = kind;
    std::memcpy(&block[pl::kOuter], &angle, 4);
    std::memcpy(&block[pl::kProjector], &aspect, 4);
    prims.push_back(AddDirectPrimRef(block.data(), std::uint32_t(block.size())));
    record->m_RenderPrim = prims.back();
    return record;
  }
  // A character at `position`, 180 units tall, 40 wide, standing on its origin.
  ZBaseGeom* Character(const char* name, ZVec3 position, std::int32_t controller = 0) {
    auto* object = static_cast<ZCTRLIKLNKOBJ*>(MakeGeomOf(ZCTRLIKLNKOBJ::StaticClassEntry().classConstant, name));
    EXPECT_TRUE(root->AddChild(object->GetBaseGeom(), 0));
    object->SetControllerType(controller);
    ZBaseGeom* record = object->GetBaseGeom();
    record->SetPosition(position);
    record->SetCenter(ZVec3{0, 90, 0});
    record->SetSize(ZVec3{20, 90, 20});
    record->m_Flags |= kShadowed;
    return record;
  }
  // A flat box (a floor tile, a wall) centred at `position`.
  ZBaseGeom* Receiver(const char* name, ZVec3 position, ZVec3 half) {
    ZBaseGeom* record = MakeChild(name, root)->GetBaseGeom();
    record->SetPosition(position);
    record->SetCenter(ZVec3{0, 0, 0});
    record->SetSize(half);
    record->m_Flags |= kReceiving;
    return record;
  }
  void InRange(ZBaseGeom* light, std::initializer_list<ZBaseGeom*> geoms) {
    auto& list = lists.lists[light->m_LightWord & kLightListIdMask];
    list.insert(list.end(), geoms);
  }
  std::string Gather(std::initializer_list<ZBaseGeom*> lights, int detail = 2) {
    ZShadowGatherer gatherer(draw, detail);
    gatherer.BeginList(buffer.data(), buffer.size());
    for (ZBaseGeom* light : lights) gatherer.GatherLightShadows(lists, light);
    gatherer.EndList();
    receiverCandidates = gatherer.GetReceiverCandidateCount();
    return ReadList(buffer.data());
  }

  test::RangeLists lists;
  std::uint32_t nextId = 5;
  std::vector<std::vector<std::uint8_t>> primBlocks;
  std::vector<PrimRef> prims;
  std::vector<ZShadowSlot> buffer;
  int receiverCandidates = 0;  // of the last light Gather looked at
};

TEST_F(GatherShadowsTest, ACasterListsTheReceiversItsShadowReaches) {
  ZBaseGeom* lamp = Light("lamp", pl::kKindPoint, ZVec3{0, 200, 0});
  ZBaseGeom* guard = Character("guard", ZVec3{100, 0, 0});
  // The shadow falls away from the lamp: onto the floor beside and beyond the guard and the
  // wall behind him, not onto the wall behind the lamp nor the ceiling above it.
  ZBaseGeom* floor = Receiver("floor", ZVec3{150, -5, 0}, ZVec3{100, 5, 100});
  ZBaseGeom* wall = Receiver("wall", ZVec3{400, 100, 0}, ZVec3{5, 100, 200});
  ZBaseGeom* behind = Receiver("behind", ZVec3{-300, 100, 0}, ZVec3{5, 100, 200});
  ZBaseGeom* ceiling = Receiver("ceiling", ZVec3{0, 600, 0}, ZVec3{500, 5, 500});
  InRange(lamp, {floor, guard, wall, behind, ceiling});
  EXPECT_EQ(Gather({lamp}), "lamp{guard[floor wall]}");
}

TEST_F(GatherShadowsTest, WhatALightGroupKeepsAndDrops) {
  ZBaseGeom* lamp = Light("lamp", pl::kKindPoint, ZVec3{0, 400, 0});
  ZBaseGeom* guard = Character("guard", ZVec3{100, 0, 0});
  ZBaseGeom* far = Receiver("far", ZVec3{-900, 0, 0}, ZVec3{5, 5, 5});
  InRange(lamp, {guard, far});
  // A caster whose shadow reaches nothing stays a subject of the light.
  EXPECT_EQ(Gather({lamp}), "lamp{guard[]}");
  // A light whose only caster the draw object refuses has no group.
  ZBaseGeom* other = Light("other", pl::kKindPoint, ZVec3{0, 400, 500});
  ZBaseGeom* hidden = Character("hidden", ZVec3{0, 0, 500});
  InRange(other, {hidden, far});
  draw.refusedCasters.insert(hidden);
  EXPECT_EQ(Gather({lamp, other}), "lamp{guard[]}");
  // A light switched off, not renderable or without a list id gathers nothing.
  for (auto spoil : std::initializer_list<void (*)(ZBaseGeom*)>{
           [](ZBaseGeom* r) { static_cast<ZLIGHT*>(r->GetGeom())->m_lLightFlags |= 0x2u; },
           [](ZBaseGeom* r) { r->m_Flags &= ~entryrecord::kRenderable; },
           [](ZBaseGeom* r) { r->m_Flags &= ~entryrecord::kHasRenderEntry; },
       }) {
    ZBaseGeom* spoilt = Light("spoilt", pl::kKindPoint, ZVec3{0, 400, 0});
    InRange(spoilt, {guard, far});
    spoil(spoilt);
    EXPECT_EQ(Gather({spoilt}), "");
  }
}

TEST_F(GatherShadowsTest, ShadowDetailOneLeavesOutControlledCharacters) {
  ZBaseGeom* lamp = Light("lamp", pl::kKindPoint, ZVec3{0, 400, 0});
  ZBaseGeom* player = Character("player", ZVec3{100, 0, 0}, 1);
  ZBaseGeom* guard = Character("guard", ZVec3{-100, 0, 0}, 0);
  ZBaseGeom* floor = Receiver("floor", ZVec3{0, -5, 0}, ZVec3{300, 5, 300});
  InRange(lamp, {player, guard, floor});
  EXPECT_EQ(Gather({lamp}, 2), "lamp{player[floor] guard[floor]}");
  EXPECT_EQ(Gather({lamp}, 1), "lamp{guard[floor]}");
}

TEST_F(GatherShadowsTest, AConeLeavesOutTheCharactersItMisses) {
  // Spot and projector lights 400 above the origin pointing down; a character right below is
  // in the cone, one 400 to the side is not (a 0.5 radian cone reaches about 220 at the floor),
  // nor is it a receiver of the light.
  for (std::uint8_t kind : {pl::kKindCone, pl::kKindProjector}) {
    ZBaseGeom* spot = Light("spot", kind, ZVec3{0, 400, 0}, 0.5f, kind == pl::kKindProjector ? 4.0f : 1.0f);
    ZBaseGeom* inside = Character("inside", ZVec3{50, 0, 0});
    ZBaseGeom* outside = Character("outside", ZVec3{0, 0, 400});
    outside->m_Flags |= kReceiving;
    ZBaseGeom* floor = Receiver("floor", ZVec3{0, -5, 0}, ZVec3{600, 5, 600});
    InRange(spot, {inside, outside, floor});
    EXPECT_EQ(Gather({spot}), "spot{inside[floor]}") << "kind " << int(kind);
    EXPECT_EQ(receiverCandidates, 1) << "kind " << int(kind);
  }
  // A projector four times as wide as high reaches further along its right axis (world x).
  ZBaseGeom* wide = Light("wide", pl::kKindProjector, ZVec3{0, 400, 0}, 0.5f, 4.0f);
  ZBaseGeom* side = Character("side", ZVec3{330, 0, 0});
  InRange(wide, {side});
  EXPECT_EQ(Gather({wide}), "wide{side[]}");
  ZBaseGeom* square = Light("square", pl::kKindProjector, ZVec3{0, 400, 0}, 0.5f, 1.0f);
  InRange(square, {side});
  EXPECT_EQ(Gather({square}), "");
}

TEST_F(GatherShadowsTest, CandidatesPastTheLimitOverwriteTheLastSlotUncounted) {
  ZBaseGeom* lamp = Light("lamp", pl::kKindPoint, ZVec3{0, 400, 0});
  // The same character listed 127 times fills the counted slots; a second one comes last.
  std::vector<ZBaseGeom*> crowd(ZShadowGatherer::kMaxCasters, Character("guard", ZVec3{0, 0, 0}));
  crowd.push_back(Character("late", ZVec3{10, 0, 0}));
  lists.lists[lamp->m_LightWord & kLightListIdMask] = crowd;
  ZShadowGatherer gatherer(draw, 2);
  gatherer.BeginList(buffer.data(), buffer.size());
  gatherer.GatherLightShadows(lists, lamp);
  gatherer.EndList();
  EXPECT_EQ(gatherer.GetCasterCandidateCount(), ZShadowGatherer::kMaxCasters);
  EXPECT_EQ(gatherer.GetCasterCandidate(ZShadowGatherer::kMaxCasters), crowd.back());
  ZShadowListReader reader(buffer.data());
  ASSERT_EQ(reader.GetGroupCount(), 1);
  const ZShadowGroup group = reader.ReadGroup();
  EXPECT_EQ(group.subjectCount, ZShadowGatherer::kMaxCasters);
  for (int s = 0; s < group.subjectCount; ++s) {
    const ZShadowSubject subject = reader.ReadSubject();
    EXPECT_NE(subject.caster, crowd.back());
    reader.ReadReceivers(subject.receiverCount);
  }
}


// --- Gathering under a room's environment light

// A collision world that puts every point in one room and answers every room query with the
// records the test gives, keeping the query's box.
class RoomWorld final : public ZCollisionBase {
 public:
  int FindRoomsAtPoint(const ZVec3&, ZROOM** out, int capacity) override {
    if (capacity < 1 || !room) return 0;
    out[0] = room;
    return 1;
  }
  int QueryRoomRecords(ZBaseGeom** out, int capacity, ZGROUP* queried, const ZMat3&, const ZVec3& c,
                       const ZVec3& h) override {
    ++queries;
    centre = c, half = h;
    int n = 0;
    if (queried == room)
      for (ZBaseGeom* r : answers)
        if (n < capacity) out[n++] = r;
    return n;
  }
  ZROOM* room = nullptr;
  std::vector<ZBaseGeom*> answers;
  int queries = 0;
  ZVec3 centre{}, half{};
};

class SkinnedEntry final : public ZRenderEntry {
 public:
  explicit SkinnedEntry(ZBaseGeom* record) : ZRenderEntry(ZRenderEntryRequest{}), m_pCharacter(record) {}
  int GetKind() const override { return kRenderEntryGeom; }
  ZBaseGeom* GetBaseGeom() const override { return m_pCharacter; }

 private:
  ZBaseGeom* m_pCharacter;
};

class EnvironmentShadowsTest : public GatherShadowsTest {
 protected:
  EnvironmentShadowsTest() {
    previousWorld = SetCollisionWorld(&world);
    room = static_cast<ZROOM*>(MakeGroup("hall", root, geomclass::ZROOM.classConstant));
    world.room = room;
    auto* environment = static_cast<ZENVIRONMENT*>(MakeGeomOf(ZENVIRONMENT::StaticClassEntry().classConstant, "env"));
    EXPECT_TRUE(room->AddChild(environment->GetBaseGeom(), 0));
    env = environment->GetBaseGeom();
    env->m_Flags |= entryrecord::kRenderable;
    room->m_pEnvironment = env;
    guard = Character("guard", ZVec3{0, 0, 0});
    guard->m_RenderEntry = 1;
    guard->SetDynamic(true);
    ZROOM::UpdateRoomsOf(guard);
    floor = Receiver("floor", ZVec3{0, -5, 0}, ZVec3{300, 5, 300});
    world.answers = {floor, guard};
    entry = std::make_unique<SkinnedEntry>(guard);
    entries.m_nCount = 1;
    entries.m_pEntries[0] = entry.get();
  }
  ~EnvironmentShadowsTest() override { SetCollisionWorld(previousWorld); }
  // The environment light shines along `forward` (unit).
  void Shine(ZVec3 forward) {
    ZMat3 rotation;
    rotation.row0 = forward;
    ZVec3 up = std::fabs(forward.y) > 0.99f ? ZVec3{0, 0, 1} : ZVec3{0, 1, 0};
    ZVec3::Cross(rotation.row2, up, forward);
    ZVec3::Normalize(rotation.row2);
    ZVec3::Cross(rotation.row1, forward, rotation.row2);
    env->SetMatrixAndPosition(rotation, ZVec3{0, 300, 0});
  }
  std::string Gather() {
    ZShadowGatherer gatherer(draw, 2);
    gatherer.BeginList(buffer.data(), buffer.size());
    gatherer.GatherEnvironmentShadows(entries);
    gatherer.EndList();
    return ReadList(buffer.data());
  }

  RoomWorld world;
  ZCollisionBase* previousWorld = nullptr;
  ZROOM* room = nullptr;
  ZBaseGeom* env = nullptr;
  ZBaseGeom* guard = nullptr;
  ZBaseGeom* floor = nullptr;
  std::unique_ptr<SkinnedEntry> entry;
  ZRenderEntryLists::List entries;
};

TEST_F(EnvironmentShadowsTest, ACharacterCastsAlongItsRoomsEnvironmentLight) {
  ASSERT_EQ(ZROOM::GetRoomsOf(guard, std::vector<ZROOM*>(6).data(), 6), 1);
  // Down at 53 degrees: the box reaches k = 1.6 x 20 / 0.8 = 40 along the light, centred
  // k - 50 = -10 along it from the character's centre (0, 90, 0). The character itself is
  // no receiver (flags).
  Shine(ZVec3{0.6f, -0.8f, 0.0f});
  EXPECT_EQ(Gather(), "env{guard[floor]}");
  EXPECT_NEAR(world.centre.x, -6.0f, 1e-4f);
  EXPECT_NEAR(world.centre.y, 98.0f, 1e-4f);
  EXPECT_NEAR(world.half.z, 40.0f, 1e-4f);
  EXPECT_NEAR(world.half.x, 20.0f, 1e-4f);
  EXPECT_NEAR(world.half.y, 90.0f, 1e-4f);
  // A subject that reaches no receiver goes, and with it its group.
  draw.refusedReceivers.insert(floor);
  EXPECT_EQ(Gather(), "");
}

TEST_F(EnvironmentShadowsTest, WhatCastsNoEnvironmentShadow) {
  // A horizontal light would stretch the query box without end: no query, no group.
  Shine(ZVec3{1.0f, 0.0f, 0.0f});
  world.queries = 0;
  EXPECT_EQ(Gather(), "");
  EXPECT_EQ(world.queries, 0);
  Shine(ZVec3{0.6f, -0.8f, 0.0f});
  ASSERT_NE(Gather(), "");
  // The switching record not renderable, the room without environment, the character not a
  // caster, or without a render entry.
  const std::vector<std::pair<const char*, std::function<void()>>> spoils = {
      {"environment off", [&] { env->m_Flags &= ~entryrecord::kRenderable; }},
      {"no environment", [&] { room->m_pEnvironment = nullptr; }},
      {"refused caster", [&] { draw.refusedCasters.insert(guard); }},
      {"no entry", [&] { guard->m_Flags &= ~entryrecord::kHasRenderEntry; }},
      {"not in a room", [&] { guard->SetDynamic(false); }},
  };
  for (const auto& [name, spoil] : spoils) {
    spoil();
    EXPECT_EQ(Gather(), "") << name;
  }
}

}  // namespace
}  // namespace vq
