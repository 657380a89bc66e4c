/*
 * Checks a cut-sequence chunk once and then serves its shots and keys from the caller's bytes.
 * Bind walks the shot records in order, decodes each into m_Shots and adds up key lengths to find
 * where that shot's keys start, which goes into m_FirstKeys at the same index. GetKey later
 * decodes one key from that address on demand. The bytes given to Bind must therefore stay alive
 * and unmoved until Clear or the next Bind.
 */
#include "engine/eventsbase/cutsequence/ZCutSequenceTrack.h"

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"

namespace vq {

// Reads up to offset 45 without a size check, so the caller must have made sure that a whole
// record is there.
ZCutSequenceShot DecodeCutSequenceShot(const std::uint8_t* r) {
  ZCutSequenceShot shot;
  shot.keyCount = LoadLE32(r + 0);
  shot.fadeIn = LoadLE32(r + 4);
  shot.fadeOut = LoadLE32(r + 8);
  shot.fadeInColour = LoadLE32(r + 12);
  shot.fadeOutColour = LoadLE32(r + 16);
  shot.clearColour = LoadLE32(r + 20);
  shot.nearClip = LoadLEFloat(r + 28);
  shot.farClip = LoadLEFloat(r + 32);
  shot.valueA = LoadLEFloat(r + 36);
  shot.valueB = LoadLEFloat(r + 40);
  shot.flagC = r[44];
  shot.flagD = r[45];
  return shot;
}

bool ZCutSequenceTrack::Bind(const std::uint8_t* data, std::size_t size, const char* owner) {
  Clear();
  if (!data || size < 8) {
    Log("\"%s\": the cut-sequence track is shorter than its header; the camera does not run", owner);
    return false;
  }
  const std::uint32_t version = LoadLE32(data);
  if (version != kCutsVersion) {
    Log("\"%s\": the cut-sequence track is version %u, not %u; the camera does not run", owner, unsigned(version),
        unsigned(kCutsVersion));
    return false;
  }
  const std::uint64_t shots = LoadLE32(data + 4);
  // Worked out in 64 bits because a damaged count could wrap a 32-bit product and pass the test
  // below. Three shots put the first key at 8 + 3 * 52 = 164.
  const std::uint64_t table = 8 + shots * kCutsShotBytes;
  if (table > size) {
    Log("\"%s\": the cut-sequence track claims %llu shots, more than it holds; the camera does not run", owner,
        static_cast<unsigned long long>(shots));
    return false;
  }
  std::uint64_t keyAt = table;
  for (std::uint64_t s = 0; s < shots; ++s) {
    const ZCutSequenceShot shot = DecodeCutSequenceShot(data + 8 + s * kCutsShotBytes);
    if (shot.keyCount < 2) {
      Log("\"%s\": shot %llu of the cut-sequence track has %u keys (at least 2 are needed); the camera does not run",
          owner, static_cast<unsigned long long>(s), unsigned(shot.keyCount));
      // Earlier shots are already stored by now; dropping them keeps a refused track empty instead
      // of half bound.
      Clear();
      return false;
    }
    const std::uint64_t end = keyAt + std::uint64_t(shot.keyCount) * kCutsKeyBytes;
    if (end > size) {
      Log("\"%s\": the keys of shot %llu run past the cut-sequence track; the camera does not run", owner,
          static_cast<unsigned long long>(s));
      Clear();
      return false;
    }
    m_Shots.push_back(shot);
    m_FirstKeys.push_back(data + keyAt);
    keyAt = end;
  }
  return true;
}

void ZCutSequenceTrack::Clear() {
  m_Shots.clear();
  m_FirstKeys.clear();
}

ZCutSequenceKey ZCutSequenceTrack::GetKey(int shot, std::uint32_t key) const {
  // Neither index is checked here: shot must be below GetShotCount() and key below that shot's
  // keyCount.
  const std::uint8_t* k = m_FirstKeys[std::size_t(shot)] + std::size_t(key) * kCutsKeyBytes;
  ZCutSequenceKey out;
  out.frame = LoadLE32(k);
  out.position = ZVec3{LoadLEFloat(k + 4), LoadLEFloat(k + 8), LoadLEFloat(k + 12)};
  ZVec3* rows[3] = {&out.rotation.row0, &out.rotation.row1, &out.rotation.row2};
  for (int r = 0; r < 3; ++r) {
    // The rows start at offsets 16, 28 and 40, which leaves the field of view at 52.
    const std::uint8_t* row = k + 16 + 12 * r;
    *rows[r] = ZVec3{LoadLEFloat(row), LoadLEFloat(row + 4), LoadLEFloat(row + 8)};
  }
  out.fov = LoadLEFloat(k + 52);
  return out;
}

}  // namespace vq
