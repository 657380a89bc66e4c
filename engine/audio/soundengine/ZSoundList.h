// Handle arrays and sound lists of the loaded "snd" block.
//
// A handle array is 8 bytes inside a record: the id of its storage (an array of 32-bit handles
// in the block), its count and its capacity (unsigned 16-bit each). Records are mutated in
// place: groups append and remove the handles of their members, lists store their choice state.
// An array whose storage does not lie inside the block, or whose count is above its capacity,
// is damaged: it reads as empty and takes nothing.
//
// A sound list (kind 2) chooses which of its variations plays next: in order (mode 0), at random
// (mode 1), or at random without repeating until every variation has played (mode 2; at most 32
// variations, each cycle starting with a variation other than the last one played).
#pragma once

#include <cstdint>

#include "engine/audio/soundengine/ZSoundBlockView.h"

namespace vq {

class ZSoundHandleArray {
 public:
  // The array at byte `field` of `record` (a record of `block`).
  ZSoundHandleArray(const ZSoundBlockView& block, std::uint8_t* record, std::uint32_t field);

  // The element storage; null with no block, or when the array is damaged.
  std::uint8_t* GetStorage() const { return m_pStorage; }
  int GetCount() const;
  int GetCapacity() const;
  // The element at index mod 256 when below the count, else 0.
  std::uint32_t Get(int index) const;
  // That element resolved as a record of the block; null when it does not resolve.
  std::uint8_t* GetResolved(int index) const;
  // False when the array is full (or damaged); else stores at the end and counts it.
  bool Append(std::uint32_t handle);
  // Removes the first equal element, moving the following ones down; false when absent.
  bool Remove(std::uint32_t handle);
  // Overwrites the first element equal to `old`; false when absent.
  bool Replace(std::uint32_t old, std::uint32_t replacement);
  bool Contains(std::uint32_t handle) const;

 private:
  int Find(std::uint32_t handle) const;
  void SetCount(int count);

  const ZSoundBlockView& m_Block;
  std::uint8_t* m_pHeader = nullptr;   // the 8 bytes in the record; null when outside the block
  std::uint8_t* m_pStorage = nullptr;  // null when damaged
};

class ZSoundList {
 public:
  static constexpr std::uint32_t kModeSequential = 0;
  static constexpr std::uint32_t kModeRandom = 1;
  static constexpr std::uint32_t kModeNoRepeat = 2;
  static constexpr int kNoRepeatLimit = 32;  // variations a no-repeat list can track

  // The index of the variation to play next and the list's state updated, or -1 when the list has
  // no variations. `random` is uniform in [0, 1].
  static int ChooseIndex(const ZSoundBlockView& block, std::uint8_t* list, float random);
  // The chosen variation's id (0 when the list has none), chosen with the math random source.
  static std::uint32_t ChooseVariation(const ZSoundBlockView& block, std::uint8_t* list);
};

}  // namespace vq
