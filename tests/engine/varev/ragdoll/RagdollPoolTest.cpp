#include <gtest/gtest.h>

#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/varev/ragdoll/RagdollPool.h"
#include "tests/engine/varev/ragdoll/RagdollTestScene.h"

namespace vq::test {
namespace {

// Gives the ragdoll back when the pool asks, as the bone state does.
struct User final : IRagdollUser {
  explicit User(RagdollPool& p) : pool(p) {}
  void StopRagdoll(IRagdoll& ragdoll) override {
    ++stops;
    pool.Release(&ragdoll);
  }
  RagdollPool& pool;
  int stops = 0;
};

TEST(RagdollPool, OrdinaryRagdollsRunOutAndComeBack) {
  RagdollPool pool;
  EXPECT_EQ(pool.SlotCount(), 12);
  EXPECT_EQ(pool.CountFree(), 12);
  CRagdoll2* taken[12];
  for (int i = 0; i < 12; ++i) {
    taken[i] = pool.Acquire(false);
    ASSERT_NE(taken[i], nullptr) << i;
    EXPECT_FALSE(taken[i]->IsReserved());
    EXPECT_FALSE(pool.IsSlotFree(i));
  }
  EXPECT_EQ(pool.Acquire(false), nullptr);  // the character stays animated
  EXPECT_EQ(pool.CountFree(), 0);
  pool.Release(taken[5]);
  EXPECT_TRUE(pool.IsSlotFree(5));
  EXPECT_EQ(pool.CountFree(), 1);
  EXPECT_EQ(pool.Acquire(false), taken[5]);
  EXPECT_FALSE(pool.IsSlotFree(12));
  EXPECT_FALSE(pool.IsSlotFree(-1));
  // The reserved ragdoll is apart from the twelve.
  CRagdoll2* reserved = pool.Acquire(true);
  ASSERT_NE(reserved, nullptr);
  EXPECT_TRUE(reserved->IsReserved());
  EXPECT_EQ(pool.GetDraggedRagdoll(), reserved);
}

TEST_F(RagdollTest, TheReservedRagdollIsHandedOnOnlyOnceSettled) {
  StepLevel level;
  ZLNKOBJ* character = Stand({0.0f, 0.0f, -300.0f}, 0.0f);
  RagdollPool pool;
  User user(pool);
  CRagdoll2* reserved = pool.Acquire(true);
  ASSERT_NE(reserved, nullptr);
  reserved->Bind(character, records.data(), int(records.size() / 12), &user);
  reserved->StartFromBones();
  ASSERT_TRUE(reserved->IsActive());
  // Falling, it is still settling: nobody else gets it.
  ASSERT_TRUE(Frame(*reserved, 0.025f));
  ASSERT_TRUE(reserved->IsSettling());
  EXPECT_EQ(pool.Acquire(true), nullptr);
  EXPECT_EQ(user.stops, 0);
  // Lying still on the floor it has settled (while still in use): its user stops it first.
  reserved->SetLimitedLifetime(false);
  int frames = 0;
  while (reserved->IsSettling() && frames < 1000) {
    ASSERT_TRUE(Frame(*reserved, 0.025f));
    ++frames;
  }
  ASSERT_FALSE(reserved->IsSettling());
  ASSERT_TRUE(reserved->IsActive());
  EXPECT_EQ(reserved->GetState(), 2);
  EXPECT_EQ(pool.Acquire(true), reserved);
  EXPECT_EQ(user.stops, 1);
  EXPECT_FALSE(reserved->IsActive());
  EXPECT_EQ(reserved->GetUser(), nullptr);
  // Released, the next one has it at once.
  pool.Release(reserved);
  EXPECT_EQ(pool.Acquire(true), reserved);
  EXPECT_EQ(user.stops, 1);
}

// The whole path: a linked object's bones collapse into a pooled ragdoll, follow it frame by
// frame and keep its pose once it has come to rest.
TEST_F(RagdollTest, ACharactersBonesCollapseIntoAPooledRagdoll) {
  StepLevel level;
  ZLNKOBJ* character = Stand({0.0f, 0.0f, -300.0f}, 0.0f);
  RagdollPool pool;
  IRagdollPool* previous = SetRagdollPool(&pool);
  ZBones& bones = *character->GetBones();
  ASSERT_TRUE(bones.SetRagdoll(*character, true, 1, false));
  EXPECT_TRUE(bones.IsRagdollActive());
  EXPECT_EQ(pool.CountFree(), 11);
  auto* ragdoll = static_cast<CRagdoll2*>(bones.GetRagdoll());
  EXPECT_EQ(ragdoll->GetCharacter(), character);
  EXPECT_FLOAT_EQ(ragdoll->GetParticleSystem()->GetDamping(), 0.01f);
  const int head = character->GetSkeleton()->BoneOfChannel(7);
  const float standingHead = records[12 * head + 10];
  int frame = 0;
  std::int32_t ticks = 0;
  bool passive = false;
  while (!passive && frame < 2000) {
    ++frame;
    ticks += 26;  // about 0.025 s
    scene->now += 26;
    ZMat3 rotation;
    ZVec3 offset;
    bones.UpdateRagdoll(*character, frame, ticks, rotation, offset);
    passive = bones.IsPassive();
  }
  ASSERT_TRUE(passive);
  EXPECT_EQ(bones.GetRagdoll(), nullptr);
  EXPECT_EQ(pool.CountFree(), 12);
  // The held pose is the body's: the head lies low.
  std::vector<float> held(records.size(), 0.0f);
  ASSERT_TRUE(character->UnpackPose(held.data(), int(held.size() / 12)));
  EXPECT_LT(held[12 * head + 10], standingHead - 60.0f);
  SetRagdollPool(previous);
}

}  // namespace
}  // namespace vq::test
