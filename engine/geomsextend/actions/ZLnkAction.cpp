/*
 * Gives link actions their storage, a pool over one fixed static block, and the checks they share:
 * whether a saved id matches the object, whether id and name fit the class, and whether a time has
 * come.
 */
#include "engine/geomsextend/actions/ZLnkAction.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace lnk_action {

// Rounds the largest action up to whole granules, then adds the block header. With a granule of
// 16, for example, 250 bytes would take 256 plus the header.
constexpr std::size_t kSlotBytes =
    (ZLnkAction::kMaxActionBytes + ZPoolAllocator::kGranule - 1) / ZPoolAllocator::kGranule * ZPoolAllocator::kGranule +
    ZPoolAllocator::kHeaderSize;
// One granule more: the pool aligns its start up to 16 bytes.
constexpr std::size_t kPoolBytes = ZLnkAction::kPoolSlots * kSlotBytes + ZPoolAllocator::kGranule;

alignas(16) unsigned char s_ActionPoolBlock[kPoolBytes];

}  // namespace lnk_action

ZPoolAllocator ZLnkAction::s_LinkActionPool(lnk_action::s_ActionPoolBlock, sizeof lnk_action::s_ActionPoolBlock,
                                            "ZLnkAction::s_LinkActionPool");

void* ZLnkAction::operator new(std::size_t size) noexcept {
  VQ_ASSERT_MSG(size <= kMaxActionBytes, "an action class larger than an action pool slot");
  return s_LinkActionPool.Alloc(size);
}

void ZLnkAction::operator delete(void* memory) noexcept {
  if (memory) s_LinkActionPool.Free(memory);
}

bool ZLnkAction::Serialize(ISerializerStream& stream, bool saving) {
  // The stream works on a local copy, so a mismatching id in a save cannot overwrite the action's
  // own.
  std::int32_t id = m_lActionId;
  if (!SerializeKeyedInt(stream, "m_lActionId", id)) return false;
  if (!saving && id != m_lActionId) {
    Log("Saved action: the action saved as type %d holds the type %d", m_lActionId, id);
    return false;
  }
  return true;
}

bool ZLnkAction::IsConsistentWith(const char* className, std::initializer_list<std::int32_t> ids) const {
  bool known = false;
  // An empty id list matches nothing, so the answer is then false.
  for (std::int32_t id : ids) known = known || id == GetActionId();
  const char* name = GetName();
  return known && name && className && std::strcmp(name, className) == 0;
}

bool TimeReached(float seconds, const EngineTicks* ticks) {
  // Truncation makes a time count from the start of its tick: 1.5 seconds is 1536 ticks, and
  // 1.0009 seconds is about 1024.9, reached at tick 1024.
  const double time = std::trunc(double(seconds) * 1024.0);
  return time <= double(*ticks);  // false for a time that is not a number
}

}  // namespace vq
