#include "engine/geomsbase/buffers/ZMessagePayload.h"

#include "common/basic/ZLog.h"

namespace vq::payload_detail {

namespace {

constexpr std::uint32_t kGenerations = 0x0FFFFFFFu;

}  // namespace

std::uint32_t Acquire(const void* object, const void* typeTag) {
  Slot* slots = s_Slots;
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
  Slot& s = s_Slots[slot];
  return (handle - 1) / kMaxPayloads == s.generation && s.object ? &s : nullptr;
}

void ReleaseHandle(std::uint32_t handle) {
  Slot* s = SlotOf(handle);
  if (!s) return;
  s->object = nullptr;
  s->typeTag = nullptr;
  // Handles are 32 bits wide: the last slot's last generation would make handle 0, which names
  // no payload, so that slot starts again at generation 0 instead.
  std::uint32_t next = (s->generation + 1) & kGenerations;
  if ((handle - 1) % kMaxPayloads + next * kMaxPayloads + 1 == 0) next = 0;
  s->generation = next;
}

}  // namespace vq::payload_detail
