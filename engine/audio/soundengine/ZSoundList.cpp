/*
 * Reads and edits handle arrays directly in the bytes of the definition block, and picks the next
 * variation of a sound list. The array's constructor does the validation once and leaves
 * m_pStorage null on failure; the counts then read as 0, which keeps the other methods off the
 * null pointer. ChooseVariation draws a random number, lets ChooseIndex pick and update the list's
 * stored state, then reads the id at that index.
 */
#include "engine/audio/soundengine/ZSoundList.h"

#include <algorithm>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

ZSoundHandleArray::ZSoundHandleArray(const ZSoundBlockView& block, std::uint8_t* record, std::uint32_t field)
    : m_Block(block) {
  const std::uint32_t id = block.IdOf(record);
  if (id == 0 || field > block.GetSize()) return;
  m_pHeader = block.At(id + field, 8);
  if (!m_pHeader) return;
  const std::uint32_t capacity = LoadLE16(m_pHeader + snd::kArrayCapacity);
  // A count of 5 with a capacity of 4 is refused, and so is a capacity of 0; the storage pointer
  // then stays null.
  if (LoadLE16(m_pHeader + snd::kArrayCount) > capacity || capacity == 0) return;
  m_pStorage = block.At(LoadLE32(m_pHeader + snd::kArrayStorage), 4 * capacity);
}

int ZSoundHandleArray::GetCount() const { return m_pStorage ? LoadLE16(m_pHeader + snd::kArrayCount) : 0; }

int ZSoundHandleArray::GetCapacity() const { return m_pStorage ? LoadLE16(m_pHeader + snd::kArrayCapacity) : 0; }

// Writes without a check: callers get here only with valid storage and a count within the
// capacity.
void ZSoundHandleArray::SetCount(int count) { StoreLE16(m_pHeader + snd::kArrayCount, std::uint16_t(count)); }

std::uint32_t ZSoundHandleArray::Get(int index) const {
  // The mask wraps the index: 256 reads element 0, and -1 asks for element 255.
  const int i = index & 0xFF;
  return i < GetCount() ? LoadLE32(m_pStorage + 4 * i) : 0;
}

std::uint8_t* ZSoundHandleArray::GetResolved(int index) const { return m_Block.At(Get(index), 4); }

int ZSoundHandleArray::Find(std::uint32_t handle) const {
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    if (LoadLE32(m_pStorage + 4 * i) == handle) return i;
  }
  return -1;
}

bool ZSoundHandleArray::Append(std::uint32_t handle) {
  const int count = GetCount();
  if (!m_pStorage || count >= GetCapacity()) return false;
  StoreLE32(m_pStorage + 4 * count, handle);
  SetCount(count + 1);
  return true;
}

bool ZSoundHandleArray::Remove(std::uint32_t handle) {
  const int at = Find(handle);
  if (at < 0) return false;
  const int count = GetCount();
  // The ranges overlap, hence memmove. Removing index 1 of 5 moves three handles, 12 bytes;
  // removing the last moves none.
  std::memmove(m_pStorage + 4 * at, m_pStorage + 4 * (at + 1), 4 * std::size_t(count - at - 1));
  SetCount(count - 1);
  return true;
}

bool ZSoundHandleArray::Replace(std::uint32_t old, std::uint32_t replacement) {
  const int at = Find(old);
  if (at < 0) return false;
  StoreLE32(m_pStorage + 4 * at, replacement);
  return true;
}

bool ZSoundHandleArray::Contains(std::uint32_t handle) const { return Find(handle) >= 0; }

int ZSoundList::ChooseIndex(const ZSoundBlockView& block, std::uint8_t* list, float random) {
  const ZSoundHandleArray variations(block, list, snd::kListVariations);
  const int n = variations.GetCount();
  // The array lies inside the block, and the list's state and mode words come before it ends.
  if (n == 0 || !block.At(block.IdOf(list), snd::kListPlayMode + 4)) return -1;
  std::uint8_t* state = list + snd::kListChoice;
  std::uint8_t* modeField = list + snd::kListPlayMode;
  std::uint32_t mode = LoadLE32(modeField);
  // The mask has 32 bits, so a longer list cannot be tracked and becomes random; a single
  // variation becomes sequential. The new mode is stored in the record, so the change lasts.
  if (mode == kModeNoRepeat && (n == 1 || n > kNoRepeatLimit)) {
    mode = n == 1 ? kModeSequential : kModeRandom;
    StoreLE32(modeField, mode);
  }
  const float r = std::clamp(random, 0.0f, 1.0f);
  int index = 0;
  if (mode == kModeRandom) {
    index = int(r * float(n));
  } else if (mode == kModeNoRepeat) {
    std::uint32_t used = LoadLE32(state);
    int unused[kNoRepeatLimit] = {};
    int m = 0;
    for (int i = 0; i < n; ++i) {
      if ((used & (1u << i)) == 0) unused[m++] = i;
    }
    if (m == 0) {
      // A full mask never arises from choosing; a stored one starts a fresh cycle.
      used = 0;
      for (int i = 0; i < n; ++i) unused[m++] = i;
    }
    index = unused[std::min(int(r * float(m)), m - 1)];
    // With three variations and mask 011, only index 2 is left. The mask is cleared and then set
    // to 100, so the next cycle cannot start with 2.
    if (m == 1) used = 0;
    used |= 1u << index;
    StoreLE32(state, used);
  } else {
    // Any mode other than 1 and 2 lands here. Three variations give 0, 1, 2, 0; a stored position
    // past the end plays the last one and restarts.
    const std::uint32_t at = LoadLE32(state);
    index = int(std::min<std::uint32_t>(at, std::uint32_t(n)));
    StoreLE32(state, at + 1 >= std::uint32_t(n) ? 0 : at + 1);
  }
  // A random value of exactly 1 gives index n in random mode, which is brought back to the last
  // variation.
  return std::min(index, n - 1);
}

std::uint32_t ZSoundList::ChooseVariation(const ZSoundBlockView& block, std::uint8_t* list) {
  const int index = ChooseIndex(block, list, MathRandomUnit());
  return index < 0 ? 0 : ZSoundHandleArray(block, list, snd::kListVariations).Get(index);
}

}  // namespace vq
