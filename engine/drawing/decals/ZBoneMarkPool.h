// ZBoneMarkPool: the marks hits leave on skinned characters (blood, scorch marks), which must
// follow the skin as it animates. A mark keeps its character, the standard bone channel it hit
// and the hit point and direction in the model space of the character's default pose; the
// character's bones entry turns each mark into decal meshes skinned with the character.
//
// 128 records in a fixed pool. Every used mark is in exactly one bucket chain (the bucket the
// character's mark byte names; characters may share a bucket) and in the age list, newest to
// oldest. A full pool is no error: the 129th mark takes the oldest one's record. A character's
// record carries the has-marks flag (the has-decals flag of geom records) while it has a mark;
// whenever a character's marks change its render entry is told to rebuild its items.
#pragma once

#include <cstdint>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZBaseGeom;
class ZLNKOBJ;
class ZPrimAccess;

// What the pool (and the decal controller) asks of the draw object: that the render entry of a
// record, when it has one, rebuild its decal items.
class IDecalEntryHost {
 public:
  virtual ~IDecalEntryHost() = default;
  virtual void MarkDecalsChanged(ZBaseGeom* record) = 0;
};

// A hit on one bone of a character, as AddBoneMark reads it.
struct ZBoneMarkHit {
  ZBaseGeom* record = nullptr;  // the character's
  std::uint8_t bucket = 0;      // the character's mark bucket byte
  ZMatPos world;                // the character's world transform
  ZMatPos bone;                 // the bone now, in the character's model space
  ZMatPos defaultBone;          // the bone in the default pose
};

class ZBoneMarkPool {
 public:
  static constexpr int kMarks = 128;
  static constexpr int kBuckets = 256;
  static constexpr int kMeshes = 4;
  static constexpr std::uint16_t kNone = 0xFFFF;

  struct Mark {
    ZBaseGeom* record = nullptr;  // the character's
    ZVec3 position{0, 0, 0};      // default-pose model space
    ZVec3 direction{0, 0, 0};     // unit, or zero for a hit without direction
    float size = 0.0f;
    float angle = 0.0f;  // radians, 0 to 2 pi
    std::int32_t channel = 0;
    PrimRef decalPrim = 0;
    ZPrimAccess* meshes[kMeshes] = {};  // made by the bones entry, released with the mark
    Mark* bucketNext = nullptr;
    Mark* older = nullptr;
    Mark* newer = nullptr;
    std::uint16_t nextFree = kNone;
  };

  explicit ZBoneMarkPool(IDecalEntryHost* host = nullptr) : m_pHost(host) { Reset(); }
  ~ZBoneMarkPool();
  ZBoneMarkPool(const ZBoneMarkPool&) = delete;
  ZBoneMarkPool& operator=(const ZBoneMarkPool&) = delete;

  void SetHost(IDecalEntryHost* host) { m_pHost = host; }
  // Every mark goes (its meshes released); free list 0, 1, ..., 127.
  void Reset();
  // Adds a mark of the hit at world point `point` along world direction `direction`; `angle`
  // is its rotation (radians). The mark that was added.
  Mark* AddBoneMark(const ZBoneMarkHit& hit, const ZVec3& point, const ZVec3& direction, float size,
                    std::int32_t channel, PrimRef decalPrim, float angle);
  // The same for a character: its transform, the channel's bone now and in the default pose,
  // and a random angle. Nothing (null) for a character without bone state or a channel that
  // names no bone of it.
  Mark* AddBoneMark(ZLNKOBJ& character, const ZVec3& point, const ZVec3& direction, float size,
                    std::int32_t channel, PrimRef decalPrim);
  // Unlinks the oldest mark and returns its record for reuse (the used count is unchanged).
  Mark* EvictOldestBoneMark();
  // Every mark of the character goes back to the free list; its record loses the flag.
  void RemoveBoneMarksOfGeom(ZBaseGeom* record, std::uint8_t bucket);
  // Every mark of a record that is gone goes back to the free list, the record untouched.
  void ForgetDeadRecords(bool (*isLive)(const ZBaseGeom* record));
  // The first mark of the bucket (null when empty); the chain may hold other characters'.
  Mark* GetBoneMarkBucket(std::uint8_t bucket) const { return m_Buckets[bucket]; }

  int GetUsedCount() const { return m_nUsed; }
  Mark* GetNewest() const { return m_pNewest; }
  Mark* GetOldest() const { return m_pOldest; }
  int IndexOf(const Mark* mark) const { return int(mark - m_Marks); }

 private:
  void UnlinkFromBucket(Mark* mark, std::uint8_t bucket);
  void Free(Mark* mark);
  void UnlinkFromAgeList(Mark* mark);
  void ReleaseMeshes(Mark* mark);
  bool BucketHolds(std::uint8_t bucket, const ZBaseGeom* record) const;

  IDecalEntryHost* m_pHost;
  Mark* m_pNewest = nullptr;
  Mark* m_pOldest = nullptr;
  Mark* m_Buckets[kBuckets] = {};
  std::uint8_t m_MarkBuckets[kMarks] = {};  // the bucket each used mark sits in
  Mark m_Marks[kMarks];
  std::uint16_t m_nUsed = 0;
  std::uint16_t m_nFirstFree = 0;
};

}  // namespace vq
