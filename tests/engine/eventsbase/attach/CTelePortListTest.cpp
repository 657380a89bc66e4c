#include "engine/eventsbase/attach/CTelePortList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "tests/engine/eventsbase/attach/AttachTestScene.h"

namespace vq {
namespace {

constexpr std::int32_t kTestPlayerConstant = 0x7E200051;
constexpr std::int32_t kTestActorConstant = 0x7E200052;

// Linked objects of classes registered below the player and the actor, recording how they
// were moved.
class TeleportPlayer : public ZLNKOBJ {
  VQ_GEOM_CLASS(TeleportPlayer)
 public:
  void PlaceAt(const ZMat3& rotation, const ZVec3& position) override {
    moves.push_back("place");
    ZLNKOBJ::PlaceAt(rotation, position);
  }
  std::vector<std::string> moves;
};

class TeleportActor : public ZLNKOBJ {
  VQ_GEOM_CLASS(TeleportActor)
 public:
  void PlaceAt(const ZMat3& rotation, const ZVec3& position) override {
    moves.push_back("place");
    ZLNKOBJ::PlaceAt(rotation, position);
  }
  void SetWorldTransform(const ZMat3& matrix, const ZVec3& position) override {
    moves.push_back("world");
    ZLNKOBJ::SetWorldTransform(matrix, position);
  }
  std::vector<std::string> moves;
};

ZGeomClassEntry s_TeleportPlayer(kTestPlayerConstant,
                                 ZGeomClassInfo("TeleportPlayer", sizeof(TeleportPlayer), "ZPlayer", kTestPlayerConstant),
                                 &CreateGeomOfClass<TeleportPlayer>);
ZGeomClassEntry s_TeleportActor(kTestActorConstant,
                                ZGeomClassInfo("TeleportActor", sizeof(TeleportActor), "ZActor", kTestActorConstant),
                                &CreateGeomOfClass<TeleportActor>);

}  // namespace

ZGeomClassEntry& TeleportPlayer::StaticClassEntry() { return s_TeleportPlayer; }
ZGeomClassEntry& TeleportActor::StaticClassEntry() { return s_TeleportActor; }

namespace {

class TeleportListTest : public test::AttachEventTest {
 protected:
  TeleportListTest() { LinkCharacterRegistrations(); }

  // A list "Spots" of `count` markers "Spot0".. at x = 100, 200, ..., and the teleport list
  // on it moving `moved`.
  CTelePortList* StartList(ZGEOM* moved, int count = 3) {
    list = MakeGeomOf(ZLIST::StaticClassEntry().classConstant, "Spots");
    EXPECT_TRUE(root->AddChild(list->GetBaseGeom(), 0));
    for (int i = 0; i < count; ++i) {
      const std::string name = "Spot" + std::to_string(i);
      test::TestGeom* spot = MakeChild(name.c_str(), root);
      spot->SetPosition(ZVec3{100.0f * float(i + 1), 0.0f, 0.0f});
      static_cast<ZLIST*>(list)->AddGeom(spot);
    }
    root->RunInitStages();
    auto* event = Start<CTelePortList>(list, "TeleportList");
    if (event) event->m_rTeleportGeom = Ref(moved);
    return event;
  }
  static float X(ZGEOM* geom) {
    ZMat3 m;
    ZVec3 p;
    geom->GetWorldTransform(m, p);
    return p.x;
  }
  template <class T>
  T* MakeCharacterOf(std::int32_t constant, const char* name) {
    ZGEOM* geom = MakeGeomOf(constant, name);
    EXPECT_TRUE(geom && geom->IsKindOf<T>());
    EXPECT_TRUE(root->AddChild(geom->GetBaseGeom(), 0));
    geom->GetBaseGeom()->SetRenderPrim(skeletonPrim);
    return static_cast<T*>(geom);
  }

  ZGEOM* list = nullptr;
};

// Steps wrap both ways, remainders keeping the sign of the step: -1 from 0 in three goes to 2.
TEST_F(TeleportListTest, StepsWrapBothWays) {
  test::TestGeom* box = MakeChild("Box", root);
  CTelePortList* event = StartList(box);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->m_iCurrent, 0u);
  const struct {
    std::int32_t step;
    std::uint32_t index;
  } steps[] = {{-1, 2}, {1, 0}, {1, 1}, {4, 2}, {-5, 0}, {0, 0}, {-3, 0}, {-4, 2}, {2147483647, 0}, {-2147483647 - 1, 1}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    event->TeleportNext(s.step);
    EXPECT_EQ(event->m_iCurrent, s.index);
    EXPECT_FLOAT_EQ(X(box), 100.0f * float(s.index + 1));
  }
}

// The level value names the event; it is taken back when the event stops.
TEST_F(TeleportListTest, PublishesItselfAsTheLevelsTeleportList) {
  CTelePortList* event = StartList(MakeChild("Box", root));
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(GetLevelTeleportList(), event);
  std::int32_t value = 0;
  ASSERT_EQ(levelValues.GetIntKind("rTeleportList", &value), sizeof value);
  EXPECT_EQ(ZEVENTREF(value), event->GetRef());
  event->Stop();
  Frame();
  EXPECT_EQ(GetLevelTeleportList(), nullptr);
}

// A player is placed as a linked object places itself; an actor and any other geom through
// their world transform (an actor's own override).
TEST_F(TeleportListTest, PlayersArePlacedOthersMoved) {
  auto* player = MakeCharacterOf<TeleportPlayer>(kTestPlayerConstant, "Player");
  auto* actor = MakeCharacterOf<TeleportActor>(kTestActorConstant, "Actor");
  CTelePortList* event = StartList(player);
  ASSERT_NE(event, nullptr);
  event->TeleportNext(1);
  EXPECT_EQ(player->moves, std::vector<std::string>{"place"});
  EXPECT_FLOAT_EQ(X(player), 200.0f);

  event->m_rTeleportGeom = Ref(actor);
  event->TeleportNext(1);
  EXPECT_EQ(actor->moves, std::vector<std::string>{"world"});
  EXPECT_FLOAT_EQ(X(actor), 300.0f);
}

// Nothing moves without destinations, with a destination or a geom that is gone; an index
// from a damaged save, or left past the end by a list that shrank, is brought into the list.
TEST_F(TeleportListTest, MissingPiecesAndOutOfRangeIndexes) {
  test::TestGeom* box = MakeChild("Box", root);
  box->SetPosition(ZVec3{-5.0f, 0.0f, 0.0f});
  CTelePortList* empty = StartList(box, 0);
  ASSERT_NE(empty, nullptr);
  empty->TeleportNext(1);
  EXPECT_EQ(empty->m_iCurrent, 0u);
  EXPECT_FLOAT_EQ(X(box), -5.0f);
  empty->Stop();

  CTelePortList* event = StartList(box, 3);
  ASSERT_NE(event, nullptr);
  ZGEOM::DeleteGeom(GetGeomFromRef(static_cast<ZLIST*>(list)->GetRefAt(1)));
  event->TeleportNext(1);
  EXPECT_EQ(event->m_iCurrent, 1u);
  EXPECT_FLOAT_EQ(X(box), -5.0f) << "moved to a destination that is gone";

  const struct {
    std::uint32_t saved;
    std::int32_t step;
    std::uint32_t index;
  } rows[] = {{7, 1, 2}, {0xFFFFFFFFu, 1, 1}, {0x80000000u, -1, 1}, {3, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.saved);
    event->m_iCurrent = r.saved;
    event->TeleportNext(r.step);
    EXPECT_EQ(event->m_iCurrent, r.index);
  }
  event->m_rTeleportGeom = 0;
  event->TeleportNext(1);  // no geom to move: the index steps, nothing else
  EXPECT_EQ(event->m_iCurrent, 1u);
}

// A saved game keeps the index, the reserved number and the moved geom.
TEST_F(TeleportListTest, SavedStateRoundTrips) {
  test::TestGeom* box = MakeChild("Box", root);
  CTelePortList* event = StartList(box);
  ASSERT_NE(event, nullptr);
  event->m_iReserved = -42;
  event->TeleportNext(2);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*event);
  event->m_iCurrent = 0;
  event->m_iReserved = 0;
  event->m_rTeleportGeom = 0;
  ASSERT_TRUE(test::LoadObjectState(*event, saved));
  EXPECT_EQ(event->m_iCurrent, 2u);
  EXPECT_EQ(event->m_iReserved, -42);
  EXPECT_EQ(event->m_rTeleportGeom, Ref(box));
}

}  // namespace
}  // namespace vq
