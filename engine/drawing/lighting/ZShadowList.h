// The shadow list: which characters cast a dynamic shadow from which light, and which geoms
// receive it. The gatherer (ZShadowGatherer) writes it front to back into a caller's buffer
// once per camera pass; the shadow passes walk it with ZShadowListReader. In memory only.
//
// The buffer is an array of 64-bit slots (ZShadowSlot), each holding one record pointer, one
// end pointer or one count, so the list holds the same number of records whatever the width
// of a pointer. Layout:
//   header            1 slot:  caster-group count
//   caster group      3 slots: source (a light record or an environment light record), end
//                              (the slot after the group's last record), subject count
//     subject         2 slots: caster record, receiver count
//       receivers     receiver count slots: receiver records
// Groups follow one another; each is followed by its subjects, each subject by its receivers.
// A list whose buffer ran out ends early but stays consistent: every count matches the records
// written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

class ZBaseGeom;

union ZShadowSlot {
  ZBaseGeom* record;
  const ZShadowSlot* end;
  std::uint64_t count;
};
static_assert(sizeof(ZShadowSlot) == 8, "a shadow-list slot is 64 bits wide");

namespace shadowlist {
constexpr std::size_t kHeaderSlots = 1;
constexpr std::size_t kGroupSlots = 3;
constexpr std::size_t kSubjectSlots = 2;
// The camera pass's list: 4,096 slots.
constexpr std::size_t kPassSlots = 4096;
}  // namespace shadowlist

// A caster group as read: its light (or environment light) record, the slot after its last
// record and its subject count.
struct ZShadowGroup {
  ZBaseGeom* source = nullptr;
  const ZShadowSlot* end = nullptr;
  int subjectCount = 0;
};

// A subject as read: the caster record and the number of receiver slots that follow.
struct ZShadowSubject {
  ZBaseGeom* caster = nullptr;
  int receiverCount = 0;
};

class ZShadowListReader {
 public:
  // The buffer a gatherer wrote; null is a programming error. The cursor starts after the
  // header.
  explicit ZShadowListReader(const ZShadowSlot* buffer);

  int GetGroupCount() const { return int(m_pStart[0].count); }
  // Each read returns the record at the cursor and steps past it: a group's 3 slots, a
  // subject's 2, `count` receivers' slots (ReadReceivers returns the first receiver's slot).
  ZShadowGroup ReadGroup();
  ZShadowSubject ReadSubject();
  const ZShadowSlot* ReadReceivers(int count);
  const ZShadowSlot* GetCursor() const { return m_pCursor; }

 private:
  const ZShadowSlot* m_pStart;
  const ZShadowSlot* m_pCursor;
};

}  // namespace vq
