// Message data larger than a word. A geom message carries one 32-bit data word, too small for a
// pointer on a 64-bit machine, so a sender with more to say parks the data with the scene and
// sends the handle it gets; each receiver reads the data back by that handle (a message sent
// to a group reaches every geom below it, so reading leaves the data in place). Slots are
// reused in ring order and every reuse moves the slot's generation on, so an old handle goes
// stale: reading it fails instead of giving another message's data.
// Handles are slot + generation x kSlots + 1; 0 is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vq {

class ZMessageData {
 public:
  static constexpr std::uint32_t kSlots = 16;
  static constexpr std::size_t kMaxBytes = 32;

  // The handle of a copy of `size` bytes; 0 when size is 0 or above kMaxBytes.
  std::uint32_t Park(const void* data, std::size_t size) {
    if (!data || size == 0 || size > kMaxBytes) return 0;
    const std::uint32_t slot = m_next;
    m_next = (m_next + 1) % kSlots;
    Slot& s = m_slots[slot];
    s.generation = (s.generation + 1) & 0x0FFFFFFFu;
    s.size = std::uint32_t(size);
    std::memcpy(s.bytes, data, size);
    return slot + s.generation * kSlots + 1;
  }
  // Copies the parked data out when the handle is live and holds exactly `size` bytes. False for
  // 0, a stale or foreign handle or another size.
  bool Read(std::uint32_t handle, void* out, std::size_t size) const {
    if (handle == 0 || !out) return false;
    const std::uint32_t slot = (handle - 1) % kSlots;
    const std::uint32_t generation = (handle - 1) / kSlots;
    const Slot& s = m_slots[slot];
    if (s.size == 0 || s.generation != generation || s.size != size) return false;
    std::memcpy(out, s.bytes, size);
    return true;
  }

 private:
  struct Slot {
    std::uint32_t generation = 0;
    std::uint32_t size = 0;  // 0 = free
    unsigned char bytes[kMaxBytes] = {};
  };
  Slot m_slots[kSlots];
  std::uint32_t m_next = 0;
};

}  // namespace vq
