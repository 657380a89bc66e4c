/*
 * Turns a slot number into one animation index, chosen at random among weighted variants. Bind
 * must succeed first: it walks the variant lists to find the slot table behind them, checks both,
 * and stores two pointers into the caller's memory, which must outlive the binding. GetVariantList
 * then goes through GetEntry to reach a slot's list, and PickVariant walks that list. PickVariant
 * takes no size, so it relies on Bind having proved that the list ends.
 */
#include "engine/geomsextend/animation/database/ZAnimSetTable.h"

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"

namespace vq {

// Offsets start at m_pTable[1], behind the count, so index 2 reads m_pTable[3]. On false *entry is
// left untouched.
bool ZAnimSetTable::GetEntry(void** entry, const short* index) const {
  if (!m_pTable || !m_pBase || !index) return false;
  const std::int32_t count = m_pTable[0];
  if (*index < 0 || *index >= count) return false;
  const std::int32_t offset = m_pTable[1 + *index];
  if (offset == -1) return false;
  *entry = const_cast<std::uint8_t*>(m_pBase) + offset;
  return true;
}

namespace animsettable {

constexpr std::size_t kEntryBytes = 8;

// Offset one past the end of the list starting at `at`, or 0 when it runs past `end`.
std::size_t ListEnd(const std::uint8_t* data, std::size_t at, std::size_t end) {
  // Checking for a whole entry before loading its word keeps the read inside the data; 0 can mean
  // failure because a real end is at least 8.
  while (at + kEntryBytes <= end) {
    const std::uint32_t word = LoadLE32(data + at);
    at += kEntryBytes;
    if (word == 0) return at;
  }
  return 0;
}

}  // namespace animsettable

bool ZAnimSetTable::Bind(const std::uint8_t* data, std::size_t size) {
  Unbind();
  // The slot table is later read in place as int32 values, hence the 4-byte alignment.
  if (!data || size < 4 || (reinterpret_cast<std::uintptr_t>(data) & 3) != 0) return false;
  const std::uint32_t lists = LoadLE32(data);
  std::size_t at = 4;
  for (std::uint32_t i = 0; i < lists; ++i) {
    at = animsettable::ListEnd(data, at, size);
    if (at == 0) return false;
  }
  const std::size_t listsEnd = at;
  if (at + 4 > size) return false;
  const std::uint32_t slots = LoadLE32(data + at);
  // Slots are addressed by a short, so the count may not pass 0x7fff. Dividing the bytes left by 4
  // avoids a multiplication that could overflow.
  if (slots > 0x7fffu || (size - at - 4) / 4 < slots) return false;
  for (std::uint32_t i = 0; i < slots; ++i) {
    const std::int32_t offset = std::int32_t(LoadLE32(data + at + 4 + 4 * i));
    if (offset == -1) continue;
    // Offsets are relative to `data`, whose first 4 bytes are the list count. With no lists
    // listsEnd is 4, so -1 is the only offset accepted.
    if (offset < 4 || std::size_t(offset) >= listsEnd || offset % 4 != 0 ||
        animsettable::ListEnd(data, std::size_t(offset), listsEnd) == 0)
      return false;
  }
  Set(data, reinterpret_cast<const std::int32_t*>(data + at));
  return true;
}

const std::uint8_t* ZAnimSetTable::GetVariantList(short slot) const {
  void* entry = nullptr;
  return GetEntry(&entry, &slot) ? static_cast<const std::uint8_t*>(entry) : nullptr;
}

std::int32_t ZAnimSetTable::PickVariant(const std::uint8_t* list, std::uint32_t flags, float random,
                                        int maxCandidates) {
  VQ_ASSERT_MSG(random >= 0.0f && random <= 1.0f, "a variant's random value lies outside [0, 1]");
  VQ_ASSERT(maxCandidates > 0 && maxCandidates <= 16);
  const std::uint32_t allowed = flags & ~7u;
  std::int32_t candidates[16];
  float weights[16];
  int count = 0;
  bool fixed = false;
  std::uint32_t fixedBits = 0;
  float total = 0.0f;
  for (const std::uint8_t* entry = list;; entry += animsettable::kEntryBytes) {
    const std::uint32_t word = LoadLE32(entry);
    const std::uint32_t bits = word & ~7u;
    // With flags 0x18 and words 0x08, 0x10, 0x09, 0, the first fixes 0x08, 0x10 is passed over,
    // 0x09 joins at weight 0.5, and the end entry no longer matches. Had nothing qualified
    // earlier, the end entry would, as its bits are 0.
    const bool qualifies = fixed ? bits == fixedBits : (bits & ~allowed) == 0;
    if (qualifies && count < maxCandidates) {
      if (!fixed) fixed = true, fixedBits = bits;
      float weight = 1.0f;
      if (word & 4u) weight *= 0.1f;
      if (word & 2u) weight *= 0.33f;
      if (word & 1u) weight *= 0.5f;
      candidates[count] = std::int32_t(LoadLE32(entry + 4));
      weights[count] = weight;
      total += weight;
      ++count;
    }
    if (word == 0) break;
  }
  VQ_ASSERT_MSG(count > 0, "a variant list without candidates");
  if (count == 1) return candidates[0];
  // Weights 1.0 and 0.5 total 1.5: random 0.5 gives target 0.75 and the first candidate, random
  // 0.8 gives 1.2 and the second.
  const float target = random * total;
  float sum = 0.0f;
  for (int i = 0; i < count; ++i) {
    sum += weights[i];
    if (sum >= target) return candidates[i];
  }
  return candidates[count - 1];
}

}  // namespace vq
