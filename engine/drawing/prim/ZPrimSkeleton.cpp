/*
 * Converts between a skeleton block, which has nine sections behind an offset and size table, and
 * the seven arrays of a bone record. Both directions pass through the block form, so the
 * skeleton's own writer and reader define the encoding. AddSkinnedModel takes the writing
 * direction and adds arrays, bone record, link and model in that order, because each stores
 * handles of those before it.
 */
#include "engine/drawing/prim/ZPrimSkeleton.h"

#include <algorithm>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"

namespace vq {

namespace prim_skeleton {

// Skeleton block sections (ZSkeletonPrim.h order).
enum Section { kDefs, kRest, kPose, kChannels, kParents, kOrient, kConstraints, kFacial, kRemap, kSectionCount };
// Bone record array of each of the first six sections.
constexpr int kArrayOfSection[6] = {0, 2, 1, 4, 5, 3};
// Packs the last three sections, kConstraints to kRemap, which is why the table above stops at
// six.
constexpr int kArrayC = 6;

}  // namespace prim_skeleton

using namespace prim_skeleton;

ZPrimDataWriter::BoneRecordDesc BoneRecordOfSkeleton(const ZSkeletonPrim& skeleton) {
  const std::vector<std::uint8_t> block = WriteSkeletonBlock(skeleton);
  ZPrimDataWriter::BoneRecordDesc d;
  d.boneCount = std::uint32_t(skeleton.BoneCount());
  // Entry s of the section table has its offset at 12 + 8s and its size at 16 + 8s; for kPose (2)
  // these are bytes 28 and 32.
  auto section = [&](int s) {
    const std::uint32_t at = LoadLE32(block.data() + 12 + 8 * s), size = LoadLE32(block.data() + 16 + 8 * s);
    return std::vector<std::uint8_t>(block.begin() + at, block.begin() + at + size);
  };
  for (int s = 0; s < 6; ++s) d.arrays[kArrayOfSection[s]] = section(s);
  std::vector<std::uint8_t>& c = d.arrays[kArrayC];
  for (int s = kConstraints; s <= kRemap; ++s) {
    const std::vector<std::uint8_t> bytes = section(s);
    const std::size_t at = c.size();
    c.resize(at + 4);
    // An empty part still writes its size word, since the reader finds parts by position alone.
    // Parts of 10, 0 and 6 bytes give 14 + 4 + 10 = 28 bytes.
    StoreLE32(c.data() + at, std::uint32_t(bytes.size()));
    c.insert(c.end(), bytes.begin(), bytes.end());
  }
  return d;
}

bool ReadPrimSkeleton(std::uint32_t count, const std::uint8_t* const arrays[7], const std::uint32_t sizes[7],
                      ZSkeletonPrim& out, std::string& error) {
  const std::uint8_t* data[kSectionCount] = {};
  std::uint32_t length[kSectionCount] = {};
  for (int s = 0; s < 6; ++s) {
    data[s] = arrays[kArrayOfSection[s]];
    // The size given for a null array is ignored, so the copy below never reads through null.
    length[s] = data[s] ? sizes[kArrayOfSection[s]] : 0;
  }
  // Array C: three sized parts, each inside the array.
  std::uint64_t at = 0;
  for (int s = kConstraints; s <= kRemap; ++s) {
    // Without array C the three optional sections keep length 0.
    if (!arrays[kArrayC]) break;
    // `at` never passes the array's size, so the subtraction cannot wrap. With 10 bytes and `at`
    // 8, 2 remain and the size word does not fit.
    if (sizes[kArrayC] - at < 4) {
      error = "bone array C ends inside its part sizes";
      return false;
    }
    const std::uint32_t n = LoadLE32(arrays[kArrayC] + at);
    at += 4;
    // Compared with the bytes left, so a huge part size is refused before `at` moves.
    if (n > sizes[kArrayC] - at) {
      error = "bone array C: a part of " + std::to_string(n) + " bytes runs past the array";
      return false;
    }
    data[s] = arrays[kArrayC] + at;
    length[s] = n;
    at += n;
  }
  // Assemble the skeleton block and let the skeleton reader check every rule.
  std::uint64_t total = ZSkeletonPrim::kHeaderBytes;
  for (int s = 0; s < kSectionCount; ++s) total += length[s];
  // The sum is 64-bit and cannot wrap; this limit of 64 MiB also keeps the total and each offset
  // within the 32-bit fields written below.
  if (total > (64u << 20)) {
    error = "bone arrays too large";
    return false;
  }
  std::vector<std::uint8_t> block(std::size_t(total), 0);
  StoreLE32(block.data(), ZSkeletonPrim::kMagic);
  StoreLE32(block.data() + 4, std::uint32_t(total));
  StoreLE32(block.data() + 8, count);
  std::uint32_t offset = ZSkeletonPrim::kHeaderBytes;
  for (int s = 0; s < kSectionCount; ++s) {
    // Sections lie end to end behind the header; an empty one is written with offset 0 and does
    // not move the next.
    StoreLE32(block.data() + 12 + 8 * s, length[s] ? offset : 0);
    StoreLE32(block.data() + 16 + 8 * s, length[s]);
    if (length[s]) std::copy(data[s], data[s] + length[s], block.begin() + offset);
    offset += length[s];
  }
  return ReadSkeletonBlock(block.data(), block.size(), out, error);
}

PrimRef AddSkinnedModel(ZPrimControlWintel& prims, const ZSkeletonPrim* skeleton, int detailLevels) {
  using namespace primdata;
  if (!prims.Data().IsInstalled()) {
    const std::vector<std::uint8_t> empty = ZPrimDataWriter().Write();
    prims.InstallPrimData(empty, empty.size() + kDynamicReserve);
  }
  auto add = [&](const std::vector<std::uint8_t>& bytes) {
    // An empty array takes no block and is recorded as handle 0.
    return bytes.empty() ? PrimRef(0) : prims.AddPrimData(bytes.data(), std::uint32_t(bytes.size()), true);
  };
  ZPrimRecord model = ZPrimRecord::Prim(kTypeModel, model::kRecordSize);
  model.U8(kLayerMask, 1);
  if (skeleton) {
    const ZPrimDataWriter::BoneRecordDesc d = BoneRecordOfSkeleton(*skeleton);
    ZPrimRecord record(bones::kRecordSize);
    record.U32(bones::kCount, d.boneCount);
    for (int i = 0; i < 7; ++i) record.U32(bones::kDefinitions + 4 * std::uint32_t(i), add(d.arrays[i]));
    // Counts fill from the last entry down: two levels set entries 7 and 6 and leave the other six
    // at 0. A request outside 1 to 8 is clamped.
    for (int k = 0; k < std::clamp(detailLevels, 1, 8); ++k) record.U16(bones::kLodCounts + 2 * std::uint32_t(7 - k), std::uint16_t(d.boneCount));
    const PrimRef r = add(record.bytes);
    const PrimRef link = add(ZPrimRecord(model::kLinkSize).U32(model::kLinkBoneRecord, r).bytes);
    if (!r || !link) return 0;
    model.U32(model::kFlags, model::kFlagBones).U32(model::kBoneLink, link);
  }
  return add(model.bytes);
}

}  // namespace vq
