/*
 * Keeps a fixed number of marks on characters and reuses the oldest once all are taken. A mark in
 * use sits in two lists, its bucket's chain and the age list from newest to oldest; a free one is
 * linked by index in the free list that Reset builds. Adding a mark moves the hit from the world
 * through the bone's current pose into the default pose, so the stored position stays valid
 * however the character moves. Removal has to unlink a mark from both lists and release its meshes
 * before its fields are cleared, because the links are stored in the mark itself.
 */
#include "engine/drawing/decals/ZBoneMarkPool.h"

#include "common/basic/ZAssert.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZPrimAccess.h"

namespace vq {

namespace bone_marks {

// A record is 12 floats, three rotation rows and then the position, so bone 2 starts at float 24.
ZMatPos RecordTransform(const float* records, int bone) {
  const float* r = records + 12 * bone;
  ZMatPos t;
  t.rot.row0 = ZVec3{r[0], r[1], r[2]};
  t.rot.row1 = ZVec3{r[3], r[4], r[5]};
  t.rot.row2 = ZVec3{r[6], r[7], r[8]};
  t.pos = ZVec3{r[9], r[10], r[11]};
  return t;
}

}  // namespace bone_marks

ZBoneMarkPool::~ZBoneMarkPool() {
  for (Mark& mark : m_Marks) ReleaseMeshes(&mark);
}

// Meshes are released before each mark is overwritten, as the mark holds the pointers to them. The
// geoms' decal flags are not changed here.
void ZBoneMarkPool::Reset() {
  for (int i = 0; i < kMarks; ++i) {
    ReleaseMeshes(&m_Marks[i]);
    m_Marks[i] = Mark{};
    m_Marks[i].nextFree = i + 1 < kMarks ? std::uint16_t(i + 1) : kNone;
  }
  m_nUsed = 0;
  m_nFirstFree = 0;
  m_pNewest = m_pOldest = nullptr;
  for (Mark*& head : m_Buckets) head = nullptr;
}

ZBoneMarkPool::Mark* ZBoneMarkPool::AddBoneMark(const ZBoneMarkHit& hit, const ZVec3& point,
                                                const ZVec3& direction, float size, std::int32_t channel,
                                                PrimRef decalPrim, float angle) {
  // Into the bone's frame as it stands now, then out into the default pose.
  ZVec3 p, d;
  // With no rotations, a world position of (100,0,0), the bone at (0,50,0) and its default at
  // (0,60,0), the point (103,52,0) becomes (3,52,0), then (3,2,0) in the bone's frame and (3,62,0)
  // in the default pose.
  ZVec3::Sub(p, point, hit.world.pos);
  ZMat3::InvRotateVec(p, p, hit.world.rot);
  ZVec3::SubFrom(p, hit.bone.pos);
  ZMat3::InvRotateVec(p, p, hit.bone.rot);
  // A direction takes the same rotations but none of the offsets.
  ZMat3::InvRotateVec(d, direction, hit.world.rot);
  ZMat3::InvRotateVec(d, d, hit.bone.rot);
  ZMat3::RotateVec(p, p, hit.defaultBone.rot);
  ZVec3::AddTo(p, hit.defaultBone.pos);
  ZMat3::RotateVec(d, d, hit.defaultBone.rot);
  const float length = ZVec3::Length(d);
  // A zero direction is left at zero; MarkAxes has fixed axes for it.
  if (length > 0.0f) ZVec3::Scale(d, 1.0f / length);

  Mark* mark;
  if (m_nUsed >= kMarks) {
    // The evicted mark goes straight to the new hit without passing through the free list, so
    // m_nUsed stays at kMarks.
    mark = EvictOldestBoneMark();
  } else {
    mark = &m_Marks[m_nFirstFree];
    m_nFirstFree = mark->nextFree;
    ++m_nUsed;
  }
  *mark = Mark{};
  mark->record = hit.record;
  mark->position = p;
  mark->direction = d;
  mark->size = size;
  mark->angle = angle;
  mark->channel = channel;
  mark->decalPrim = decalPrim;
  mark->nextFree = kNone;

  mark->bucketNext = m_Buckets[hit.bucket];
  m_Buckets[hit.bucket] = mark;
  // The bucket is stored beside the marks, and removal reads it from here to find the right chain.
  m_MarkBuckets[IndexOf(mark)] = hit.bucket;
  mark->older = m_pNewest;
  if (m_pNewest) m_pNewest->newer = mark;
  m_pNewest = mark;
  if (!m_pOldest) m_pOldest = mark;

  if (hit.record) {
    // ChangeFlags takes the bits to set first and the bits to clear second.
    hit.record->ChangeFlags(entryrecord::kHasDecals, 0);
    if (m_pHost) m_pHost->MarkDecalsChanged(hit.record);
  }
  return mark;
}

ZBoneMarkPool::Mark* ZBoneMarkPool::AddBoneMark(ZLNKOBJ& character, const ZVec3& point, const ZVec3& direction,
                                                float size, std::int32_t channel, PrimRef decalPrim) {
  ZBones* bones = character.GetBones();
  const ZSkeletonPrim* skeleton = character.GetSkeleton();
  if (!bones || !skeleton) return nullptr;
  // A channel the model maps to no bone would index past the bone arrays: no mark.
  const int bone = skeleton->BoneOfChannel(channel);
  const float* current = ZBones::GetBoneMatrices(bones, character);
  const float* rest = skeleton->DefaultRecords();
  if (bone < 0 || bone >= skeleton->BoneCount() || bone >= bones->GetBoneCount() || !current || !rest)
    return nullptr;
  ZBoneMarkHit hit;
  hit.record = character.GetBaseGeom();
  // The bucket is the serial of the bones object, so RemoveBoneMarksOfGeom finds these marks when
  // given that same serial.
  hit.bucket = bones->GetSerial();
  static_cast<IBonesObject&>(character).GetWorldTransform(hit.world.rot, hit.world.pos);
  hit.bone = bone_marks::RecordTransform(current, bone);
  hit.defaultBone = bone_marks::RecordTransform(rest, bone);
  // The random value is scaled to a full turn in radians; without a system interface the angle is
  // 0.
  const float angle = g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) * 6.2831855f : 0.0f;
  return AddBoneMark(hit, point, direction, size, channel, decalPrim, angle);
}

ZBoneMarkPool::Mark* ZBoneMarkPool::EvictOldestBoneMark() {
  Mark* mark = m_pOldest;
  VQ_ASSERT_MSG(mark, "no bone mark to evict");
  const std::uint8_t bucket = m_MarkBuckets[IndexOf(mark)];
  ZBaseGeom* record = mark->record;
  // Unlinking comes before BucketHolds, which would otherwise find this very mark and leave the
  // flag set. The flag is cleared when no other mark in the bucket belongs to the same geom.
  UnlinkFromBucket(mark, bucket);
  if (record && !BucketHolds(bucket, record)) record->ChangeFlags(0, entryrecord::kHasDecals);
  UnlinkFromAgeList(mark);
  ReleaseMeshes(mark);
  if (record && m_pHost) m_pHost->MarkDecalsChanged(record);
  *mark = Mark{};
  return mark;
}

void ZBoneMarkPool::RemoveBoneMarksOfGeom(ZBaseGeom* record, std::uint8_t bucket) {
  Mark* mark = m_Buckets[bucket];
  while (mark) {
    // The next link is read first because Free clears the mark.
    Mark* next = mark->bucketNext;
    if (mark->record == record) Free(mark);
    mark = next;
  }
  if (record) {
    if (m_pHost) m_pHost->MarkDecalsChanged(record);
    record->ChangeFlags(0, entryrecord::kHasDecals);
  }
}

// The record may already be destroyed, so its pointer is handed to isLive but not followed here:
// no flag is changed and the host is not told.
void ZBoneMarkPool::ForgetDeadRecords(bool (*isLive)(const ZBaseGeom* record)) {
  for (Mark* mark = m_pNewest; mark;) {
    Mark* older = mark->older;
    if (mark->record && !isLive(mark->record)) Free(mark);
    mark = older;
  }
}

void ZBoneMarkPool::Free(Mark* mark) {
  // Leaves the geom's flag and the host to the caller, as ForgetDeadRecords must not touch either.
  // The freed mark goes to the head of the free list and is the next one handed out.
  UnlinkFromBucket(mark, m_MarkBuckets[IndexOf(mark)]);
  UnlinkFromAgeList(mark);
  ReleaseMeshes(mark);
  *mark = Mark{};
  mark->nextFree = m_nFirstFree;
  m_nFirstFree = std::uint16_t(IndexOf(mark));
  --m_nUsed;
}

void ZBoneMarkPool::UnlinkFromBucket(Mark* mark, std::uint8_t bucket) {
  // Walking the links instead of the marks lets the head and a middle entry be removed by the same
  // assignment.
  Mark** link = &m_Buckets[bucket];
  while (*link && *link != mark) link = &(*link)->bucketNext;
  VQ_ASSERT_MSG(*link == mark, "a bone mark missing from its bucket");
  *link = mark->bucketNext;
  mark->bucketNext = nullptr;
}

void ZBoneMarkPool::UnlinkFromAgeList(Mark* mark) {
  // With A oldest, then B and C, removing B joins A and C; removing the last mark left sets both
  // ends to null.
  if (m_pOldest == mark) m_pOldest = mark->newer;
  if (m_pNewest == mark) m_pNewest = mark->older;
  if (mark->newer) mark->newer->older = mark->older;
  if (mark->older) mark->older->newer = mark->newer;
  mark->newer = mark->older = nullptr;
}

void ZBoneMarkPool::ReleaseMeshes(Mark* mark) {
  for (ZPrimAccess*& mesh : mark->meshes) {
    if (mesh) mesh->Release();
    // The slot is emptied after the release, so a repeated call does not release the same mesh
    // twice.
    mesh = nullptr;
  }
}

bool ZBoneMarkPool::BucketHolds(std::uint8_t bucket, const ZBaseGeom* record) const {
  for (const Mark* m = m_Buckets[bucket]; m; m = m->bucketNext)
    if (m->record == record) return true;
  return false;
}

}  // namespace vq
