#include "engine/varev/rigidbody/ZRigidBodyPoolManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/varev/rigidbody/CRigidBody.h"
#include "tests/engine/eventsbase/EventTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZRigidBodyPoolManagerTest : public test::EventSceneTest {
 protected:
  // Bodies handed out join a running scene.
  void SetUp() override {
    LinkRigidBody();
    scene->SetEventStage(5);
  }
  // A group of `n` standard objects under the root.
  ZGROUP* Pile(int n) {
    auto* group = static_cast<ZGROUP*>(MakeGeomOf(geomclass::ZGROUP.classConstant, "Pile"));
    root->AddChild(group->GetBaseGeom(), 0);
    for (int i = 0; i < n; ++i) {
      ZGEOM* c = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Shard");
      group->AddChild(c->GetBaseGeom(), 0);
      c->GetBaseGeom()->SetSize(ZVec3{5, 5, 5});
    }
    EXPECT_TRUE(root->RunInitStages());
    return group;
  }
  static std::vector<ZGEOM*> Children(ZGROUP* g) {
    std::vector<ZGEOM*> out;
    for (ZBaseGeom* c = g->GetFirstChild(); c; c = c->GetNextSibling()) out.push_back(c->GetGeom());
    return out;
  }
  static CRigidBody* BodyOf(ZGEOM* g) { return static_cast<CRigidBody*>(g->GetEventByName("QRigidBody")); }
  ZRigidBodyPoolManager manager;
};

TEST_F(ZRigidBodyPoolManagerTest, PoolsAreMadeOnceByNameAndSizedOnce) {
  EXPECT_EQ(ZRigidBodyPoolManager::Instance(), &manager);
  ZRigidBodyPool* shards = manager.CreatePool("ShardPool");
  ASSERT_NE(shards, nullptr);
  EXPECT_EQ(manager.CreatePool("ShardPool"), shards);
  EXPECT_EQ(manager.GetPoolCount(), 1);
  EXPECT_EQ(manager.FindPool("ShardPool"), shards);
  EXPECT_EQ(manager.FindPool("shardpool"), nullptr);
  EXPECT_EQ(shards->GetCapacity(), 0u);
  EXPECT_TRUE(shards->SizePool(4));
  EXPECT_FALSE(shards->SizePool(8));
  EXPECT_EQ(shards->GetCapacity(), 4u);
  shards->FreePool();
  EXPECT_TRUE(shards->SizePool(8));

  // Names too long for the table and a fourth pool are refused.
  EXPECT_EQ(manager.CreatePool(std::string(64, 'x').c_str()), nullptr);
  ASSERT_NE(manager.CreatePool(std::string(63, 'y').c_str()), nullptr);
  ASSERT_NE(manager.CreatePool("Third"), nullptr);
  EXPECT_EQ(manager.CreatePool("Fourth"), nullptr);
  EXPECT_EQ(manager.GetPoolCount(), 3);
  EXPECT_EQ(manager.FindPool("Third")->GetId(), 2);
}

TEST_F(ZRigidBodyPoolManagerTest, SlotsHandOutBodiesWithHandlesAndComeBack) {
  manager.CreatePool("First");
  ZRigidBodyPool* pool = manager.CreatePool("Second");
  ASSERT_TRUE(pool->SizePool(2));
  ZGROUP* pile = Pile(3);
  const auto kids = Children(pile);
  ASSERT_TRUE(pool->TakeSlot(kids[0]));
  ASSERT_TRUE(pool->TakeSlot(kids[1]));
  EXPECT_FALSE(pool->TakeSlot(kids[2]));
  auto* body = static_cast<CRigidBody*>(kids[1]->GetEventByName("QRigidBody"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetPoolHandle(), 1 * 4096 + 1);
  EXPECT_EQ(pool->GetFreeCount(), 0u);

  EXPECT_FALSE(manager.ReleaseSlot(0xFFFF));     // pool 15 does not exist
  EXPECT_FALSE(manager.ReleaseSlot(4096 + 2));   // slot beyond the capacity
  EXPECT_TRUE(manager.ReleaseSlot(body->GetPoolHandle()));
  EXPECT_EQ(pool->GetFreeCount(), 1u);
  EXPECT_TRUE(pool->TakeSlot(kids[2]));

  // A body removed by its own "Remove" gives its slot back.
  auto* third = static_cast<CRigidBody*>(kids[2]->GetEventByName("QRigidBody"));
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(third->IsReady());
  EXPECT_EQ(third->GetPoolHandle(), 4096 + 1);
  kids[2]->HandleMessage(Id("Remove"), 0, nullptr);
  EXPECT_EQ(pool->GetFreeCount(), 1u);
  // One deleted with its event gives its slot back too: eviction then never meets it.
  ASSERT_TRUE(pool->TakeSlot(kids[2]));
  DeleteEvent(kids[0]->GetEventByName("QRigidBody"));
  EXPECT_EQ(pool->GetFreeCount(), 1u);
  EXPECT_FALSE(pool->IsUsed(0));
  EXPECT_TRUE(pool->EvictSlots(1));
  EXPECT_EQ(pool->GetFreeCount(), 2u);
}

TEST_F(ZRigidBodyPoolManagerTest, BodiesOfAFreedPoolNeverFreeASlotOfItsNextSizing) {
  ZRigidBodyPool* pool = manager.CreatePool("ShardPool");
  ASSERT_TRUE(pool->SizePool(2));
  const auto kids = Children(Pile(3));
  ASSERT_TRUE(pool->TakeSlot(kids[0]));
  auto* old = static_cast<CRigidBody*>(kids[0]->GetEventByName("QRigidBody"));
  ASSERT_NE(old, nullptr);
  pool->FreePool();
  EXPECT_EQ(old->GetPoolHandle(), CRigidBody::kNotPooled);
  ASSERT_TRUE(pool->SizePool(2));
  ASSERT_TRUE(pool->TakeSlot(kids[1]));
  DeleteEvent(old);
  EXPECT_EQ(pool->GetFreeCount(), 1u);
  EXPECT_TRUE(pool->IsUsed(0));
}

TEST_F(ZRigidBodyPoolManagerTest, TakingFromAGroupEvictsOnlyWhenAllowed) {
  ZRigidBodyPool* pool = manager.CreatePool("ShardPool");
  ASSERT_TRUE(pool->SizePool(5));
  ZGROUP* old = Pile(2);
  ASSERT_TRUE(pool->TakeFromGroup(old, 2, nullptr, nullptr, false));
  EXPECT_EQ(pool->GetFreeCount(), 3u);

  // Five wanted, three free: without eviction it fails, with eviction two older bodies go.
  ZGROUP* fresh = Pile(7);
  std::vector<ZGEOM*> taken, left;
  EXPECT_FALSE(pool->TakeFromGroup(fresh, 5, &taken, &left, false));
  EXPECT_TRUE(taken.empty());
  ASSERT_TRUE(pool->TakeFromGroup(fresh, 5, &taken, &left, true));
  EXPECT_EQ(taken.size(), 5u);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(pool->GetFreeCount(), 0u);
  for (ZGEOM* g : Children(old)) {
    EXPECT_EQ(g->GetEventByName("QRigidBody"), nullptr);
    EXPECT_NE(g->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u);
  }
  for (ZGEOM* g : taken) EXPECT_NE(g->GetEventByName("QRigidBody"), nullptr);
  for (ZGEOM* g : left) EXPECT_EQ(g->GetEventByName("QRigidBody"), nullptr);

  // A group whose children all carry bodies offers none and succeeds with nothing taken.
  ZRigidBodyPool* other = manager.CreatePool("Other");
  ASSERT_TRUE(other->SizePool(3));
  taken.clear();
  ASSERT_TRUE(other->TakeFromGroup(old, 0, &taken, nullptr, false));
  ZGROUP* bodied = Pile(1);
  ASSERT_TRUE(other->TakeSlot(Children(bodied)[0]));
  EXPECT_TRUE(other->TakeFromGroup(bodied, 1, &taken, nullptr, false));
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(other->GetFreeCount(), 2u);
}

// Bodies of a saved game hold the slots they held when it was saved: the pool (freed with the
// scene that was left) is sized again as it was, the same slots are used and the cursor is
// where it was, so that releasing and eviction go on as they would have.
TEST_F(ZRigidBodyPoolManagerTest, BodiesOfASavedGameTakeTheirSlotsBack) {
  manager.CreatePool("First");
  ZRigidBodyPool* pool = manager.CreatePool("Second");
  ASSERT_TRUE(pool->SizePool(5));
  const auto kids = Children(Pile(4));
  for (ZGEOM* k : kids) ASSERT_TRUE(pool->TakeSlot(k));
  // Slot 1 given back: the cursor stays on slot 3, the last taken.
  BodyOf(kids[1])->Deactivate(true);
  ASSERT_EQ(pool->GetFreeCount(), 2u);
  ASSERT_EQ(pool->GetCursor(), 3u);
  std::vector<std::vector<std::uint8_t>> saved;
  for (int i : {0, 2, 3}) saved.push_back(test::SaveObjectState(*BodyOf(kids[std::size_t(i)])));
  pool->FreePool();

  // The loaded scene: fresh bodies on fresh geoms read the saved states.
  const auto twins = Children(Pile(3));
  for (std::size_t i = 0; i < twins.size(); ++i) {
    auto* body = static_cast<CRigidBody*>(twins[i]->AddEvent("ZGEOM_QRigidBody"));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(test::LoadObjectState(*body, saved[i]));
  }
  EXPECT_EQ(pool->GetCapacity(), 5u);
  EXPECT_EQ(pool->GetFreeCount(), 2u);
  EXPECT_EQ(pool->GetCursor(), 3u);
  const std::uint16_t slots[3] = {0, 2, 3};
  for (std::size_t i = 0; i < twins.size(); ++i) {
    EXPECT_EQ(BodyOf(twins[i])->GetPoolHandle(), 1 * 4096 + slots[i]) << i;
    EXPECT_EQ(pool->GetBody(slots[i]), BodyOf(twins[i])) << i;
  }
  // A second save of the loaded game holds the same.
  EXPECT_EQ(test::SaveObjectState(*BodyOf(twins[1])), saved[1]);

  // Eviction runs from the cursor: slot 3's body goes first, then slot 0's.
  ASSERT_TRUE(pool->EvictSlots(1));
  EXPECT_EQ(BodyOf(twins[2]), nullptr);
  EXPECT_NE(twins[2]->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u);
  EXPECT_NE(BodyOf(twins[0]), nullptr);
  // A body that comes to rest gives its own slot back.
  BodyOf(twins[1])->Deactivate(true);
  EXPECT_FALSE(pool->IsUsed(2));
  EXPECT_EQ(pool->GetFreeCount(), 4u);

  // A slot that another body holds is not taken back: the loaded body runs in no pool.
  const auto late = Children(Pile(2));
  auto* clash = static_cast<CRigidBody*>(late[0]->AddEvent("ZGEOM_QRigidBody"));
  ASSERT_TRUE(test::LoadObjectState(*clash, saved[0]));
  EXPECT_EQ(clash->GetPoolHandle(), CRigidBody::kNotPooled);
  EXPECT_EQ(pool->GetBody(0), BodyOf(twins[0]));
  // Nor is one beyond a pool that the new level sized smaller; such a body frees no slot.
  pool->FreePool();
  ASSERT_TRUE(pool->SizePool(2));
  auto* beyond = static_cast<CRigidBody*>(late[1]->AddEvent("ZGEOM_QRigidBody"));
  ASSERT_TRUE(test::LoadObjectState(*beyond, saved[2]));
  EXPECT_EQ(beyond->GetPoolHandle(), CRigidBody::kNotPooled);
  ASSERT_TRUE(pool->TakeSlot(Children(Pile(1))[0]));
  DeleteEvent(beyond);
  EXPECT_EQ(pool->GetFreeCount(), 1u);
}

}  // namespace
}  // namespace vq
