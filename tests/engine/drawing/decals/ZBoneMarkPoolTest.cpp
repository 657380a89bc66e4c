#include "engine/drawing/decals/ZBoneMarkPool.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {
namespace {

struct MarkHost final : IDecalEntryHost {
  std::vector<ZBaseGeom*> changed;
  void MarkDecalsChanged(ZBaseGeom* record) override { changed.push_back(record); }
};

ZMatPos Identity() {
  ZMatPos t;
  ZMat3::SetIdentity(t.rot);
  t.pos = ZVec3{0, 0, 0};
  return t;
}

ZBoneMarkHit HitOn(ZBaseGeom* record, std::uint8_t bucket) {
  ZBoneMarkHit hit;
  hit.record = record;
  hit.bucket = bucket;
  hit.world = hit.bone = hit.defaultBone = Identity();
  return hit;
}

bool HasMarks(const ZBaseGeom& record) { return (record.GetFlags() & entryrecord::kHasDecals) != 0; }

int MarksOf(const ZBoneMarkPool& pool, std::uint8_t bucket, const ZBaseGeom* record) {
  int n = 0;
  for (const ZBoneMarkPool::Mark* m = pool.GetBoneMarkBucket(bucket); m; m = m->bucketNext)
    if (m->record == record) ++n;
  return n;
}

// The hit is kept in the bone's default pose: the same point on the bone gives the same mark
// whatever pose the character and its bone stood in when hit.
TEST(BoneMarkPool, AMarkIsKeptInTheDefaultPoseOfItsBone) {
  ZBaseGeom record;
  ZBoneMarkPool pool;
  const ZVec3 onBone{1.0f, 0.0f, 0.0f}, alongBone{0.0f, 0.0f, 2.0f};  // bone space
  ZBoneMarkHit hit = HitOn(&record, 3);
  ZMat3::SetAxisAngle(hit.defaultBone.rot, 0.5f, ZVec3{0, 1, 0});
  hit.defaultBone.pos = ZVec3{0, 10, 0};
  ZVec3 expectedPosition, expectedDirection;
  ZMat3::RotateVec(expectedPosition, onBone, hit.defaultBone.rot);
  ZVec3::AddTo(expectedPosition, hit.defaultBone.pos);
  ZMat3::RotateVec(expectedDirection, alongBone, hit.defaultBone.rot);
  ZVec3::Normalize(expectedDirection);

  struct Pose {
    const char* name;
    float worldAngle, boneAngle;
    ZVec3 worldPosition, bonePosition;
  };
  const Pose poses[] = {{"at rest", 0, 0, {0, 0, 0}, {0, 10, 0}},
                        {"moved and turned", 1.2f, -0.7f, {100, 0, -40}, {3, 12, 1}}};
  for (const Pose& p : poses) {
    SCOPED_TRACE(p.name);
    ZMat3::SetAxisAngle(hit.world.rot, p.worldAngle, ZVec3{0, 1, 0});
    hit.world.pos = p.worldPosition;
    ZMat3::SetAxisAngle(hit.bone.rot, p.boneAngle, ZVec3{1, 0, 0});
    hit.bone.pos = p.bonePosition;
    // The world point and direction of the bone-space hit in this pose.
    ZVec3 model, world, direction;
    ZMat3::RotateVec(model, onBone, hit.bone.rot);
    ZVec3::AddTo(model, hit.bone.pos);
    ZMat3::RotateVec(world, model, hit.world.rot);
    ZVec3::AddTo(world, hit.world.pos);
    ZMat3::RotateVec(direction, alongBone, hit.bone.rot);
    ZMat3::RotateVec(direction, direction, hit.world.rot);
    const ZBoneMarkPool::Mark* mark = pool.AddBoneMark(hit, world, direction, 8.0f, 7, 55, 0.0f);
    ASSERT_NE(mark, nullptr);
    EXPECT_NEAR(mark->position.x, expectedPosition.x, 1e-4f);
    EXPECT_NEAR(mark->position.y, expectedPosition.y, 1e-4f);
    EXPECT_NEAR(mark->position.z, expectedPosition.z, 1e-4f);
    EXPECT_NEAR(mark->direction.x, expectedDirection.x, 1e-5f);
    EXPECT_NEAR(mark->direction.z, expectedDirection.z, 1e-5f);
    EXPECT_EQ(mark->channel, 7);
    EXPECT_EQ(mark->decalPrim, 55u);
  }
  // A hit without direction keeps a zero one.
  const ZBoneMarkPool::Mark* still = pool.AddBoneMark(hit, ZVec3{0, 0, 0}, ZVec3{0, 0, 0}, 8.0f, 7, 55, 0.0f);
  EXPECT_EQ(still->direction.x, 0.0f);
  EXPECT_EQ(still->direction.y, 0.0f);
  EXPECT_EQ(still->direction.z, 0.0f);
}

// The 129th mark takes the oldest one's record; its character keeps the has-marks flag while it
// has another mark in its bucket and loses it with its last.
TEST(BoneMarkPool, TheOldestMarkMakesRoomAndItsCharacterKeepsItsFlagWhileItHasMarks) {
  ZBaseGeom first, second, third;
  MarkHost host;
  ZBoneMarkPool pool(&host);
  pool.AddBoneMark(HitOn(&first, 1), {}, {}, 1.0f, 0, 1, 0.0f);   // mark 0
  pool.AddBoneMark(HitOn(&second, 1), {}, {}, 1.0f, 0, 1, 0.0f);  // mark 1
  pool.AddBoneMark(HitOn(&first, 1), {}, {}, 1.0f, 0, 1, 0.0f);   // mark 2
  for (int i = 3; i < ZBoneMarkPool::kMarks; ++i) pool.AddBoneMark(HitOn(&third, 2), {}, {}, 1.0f, 0, 1, 0.0f);
  ASSERT_EQ(pool.GetUsedCount(), 128);

  host.changed.clear();
  const ZBoneMarkPool::Mark* added = pool.AddBoneMark(HitOn(&third, 2), {}, {}, 1.0f, 0, 1, 0.0f);
  EXPECT_EQ(pool.IndexOf(added), 0) << "the oldest record is taken";
  EXPECT_EQ(pool.GetUsedCount(), 128);
  EXPECT_TRUE(HasMarks(first)) << "first still has mark 2 in its bucket";
  EXPECT_EQ(MarksOf(pool, 1, &first), 1);
  EXPECT_EQ(host.changed.front(), &first);

  pool.AddBoneMark(HitOn(&third, 2), {}, {}, 1.0f, 0, 1, 0.0f);  // evicts mark 1
  EXPECT_FALSE(HasMarks(second));
  pool.AddBoneMark(HitOn(&third, 2), {}, {}, 1.0f, 0, 1, 0.0f);  // evicts mark 2
  EXPECT_FALSE(HasMarks(first));
  EXPECT_EQ(MarksOf(pool, 1, &first), 0);
  EXPECT_EQ(pool.IndexOf(pool.GetOldest()), 3);
}

// Removing one character's marks frees exactly its records, leaves those of a character
// sharing its bucket, and the next marks come from the free list before anything is evicted.
TEST(BoneMarkPool, RemovingACharactersMarksFreesItsRecordsOnly) {
  ZBaseGeom a, b, c;
  ZBoneMarkPool pool;
  for (int i = 0; i < 3; ++i) pool.AddBoneMark(HitOn(&a, 9), {}, {}, 1.0f, 0, 1, 0.0f);
  pool.AddBoneMark(HitOn(&b, 9), {}, {}, 1.0f, 0, 1, 0.0f);
  while (pool.GetUsedCount() < ZBoneMarkPool::kMarks) pool.AddBoneMark(HitOn(&c, 4), {}, {}, 1.0f, 0, 1, 0.0f);

  pool.RemoveBoneMarksOfGeom(&a, 9);
  EXPECT_EQ(pool.GetUsedCount(), 125);
  EXPECT_FALSE(HasMarks(a));
  EXPECT_TRUE(HasMarks(b));
  EXPECT_EQ(MarksOf(pool, 9, &b), 1);
  EXPECT_EQ(pool.GetOldest(), pool.GetBoneMarkBucket(9)) << "b's mark is now the oldest";

  const ZBoneMarkPool::Mark* keptOldest = pool.GetOldest();
  for (int i = 0; i < 3; ++i) pool.AddBoneMark(HitOn(&c, 4), {}, {}, 1.0f, 0, 1, 0.0f);
  EXPECT_EQ(pool.GetUsedCount(), 128);
  EXPECT_EQ(pool.GetOldest(), keptOldest) << "nothing was evicted";
  EXPECT_EQ(MarksOf(pool, 9, &b), 1);
}

}  // namespace
}  // namespace vq
