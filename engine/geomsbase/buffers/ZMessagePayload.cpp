#include "engine/geomsbase/buffers/ZMessagePayload.h"

#include "common/basic/ZLog.h"

namespace vq::payload_detail {

namespace {

// A handle is slot + generation × kMaxPayloads + 1; the generation moves on at every release,
// so a handle kept past its payload's life never resolves again.
struct Slot {
  const void* object = nullptr;
  const void* typeTag = nullptr;
  std::uint32_t generation = 0;
};

Slot* Slots() {
  static Slot slots[kMaxPayloads];
  return slots;
}

constexpr std::uint32_t kGenerations = 0x0FFFFFFFu;

}  // namespace

std::uint32_t Acquire(const void* object, const void* typeTag) {
  Slot* slots = Slots();
  for (int i = 0; i < kMaxPayloads; ++i) {
    if (slots[i].object) continue;
    slots[i].object = object;
    slots[i].typeTag = typeTag;
    return std::uint32_t(i) + slots[i].generation * kMaxPayloads + 1;
  }
  Log("Message payload: more than %d payloads alive at once; this one is not delivered", kMaxPayloads);
  return 0;
}

static Slot* SlotOf(std::uint32_t handle) {
  if (handle == 0) return nullptr;
  const std::uint32_t slot = (handle - 1) % kMaxPayloads;
  Slot& s = Slots()[slot];
  return (handle - 1) / kMaxPayloads == s.generation && s.object ? &s : nullptr;
}

void ReleaseHandle(std::uint32_t handle) {
  Slot* s = SlotOf(handle);
  if (!s) return;
  s->object = nullptr;
  s->typeTag = nullptr;
  s->generation = (s->generation + 1) & kGenerations;
}

const void* Find(std::uint32_t handle, const void* typeTag) {
  const Slot* s = SlotOf(handle);
  return s && s->typeTag == typeTag ? s->object : nullptr;
}

}  // namespace vq::payload_detail
