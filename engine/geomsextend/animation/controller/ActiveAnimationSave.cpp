// Saving and loading one animation channel: "Mode", and for a channel in use its play state,
// its owner and its callbacks in key order, each with the id its call target's class gives
// the function.
#include <cstdint>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/system/memory/ZPoolAllocRefTab.h"

namespace vq {
namespace Animation {

namespace active_animation_save {

// The most callbacks one channel can hold when it has the whole pool.
constexpr std::int32_t kMaxLoadedCallbacks = ActiveAnimation::kPoolTables * ActiveAnimation::kCallbacksPerBlock;

}  // namespace active_animation_save

using namespace active_animation_save;

void ActiveAnimation::SaveCallbacks(ISerializerStream& stream) {
  for (RefWord* element = m_pCallbacks->GetElementAtInList(0); element; element = m_pCallbacks->NextInList(element)) {
    const RefWord* words = element + 1;
    float key = m_pCallbacks->GetKey(element);
    std::uint32_t type = static_cast<std::uint32_t>(words[CallbackWords::kType]);
    std::uint32_t reference = static_cast<std::uint32_t>(words[CallbackWords::kReference]);
    std::uint32_t target = static_cast<std::uint32_t>(words[CallbackWords::kCallTarget]);
    std::int32_t id = static_cast<std::int32_t>(words[CallbackWords::kCallbackId]);
    VQ_ASSERT_MSG(id >= 0, "an animation callback without a callback id cannot be saved");
    SerializeKeyedFloat(stream, "fSortValue", key);
    SerializeKeyedUInt(stream, "lType", type);
    SerializeKeyedUInt(stream, "rGeomRef", reference);
    SerializeKeyedUInt(stream, "rCallReference", target);
    SerializeKeyedInt(stream, "lCallBackId", id);
  }
}

bool ActiveAnimation::LoadCallbacks(ISerializerStream& stream, std::int32_t count) {
  // The pool is shared by every channel: a count it cannot take now fails the load instead of
  // failing an insertion half-way.
  if (!CallbackPoolCanTake(count)) {
    Log("Saved animation channel: %d callbacks do not fit the callback pool; the load fails", count);
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    float key = 0.0f;
    std::uint32_t type = 0, reference = 0, target = 0;
    std::int32_t id = -1;
    const bool complete = SerializeKeyedFloat(stream, "fSortValue", key) && SerializeKeyedUInt(stream, "lType", type) &&
                          SerializeKeyedUInt(stream, "rGeomRef", reference) && SerializeKeyedUInt(stream, "rCallReference", target) &&
                          SerializeKeyedInt(stream, "lCallBackId", id);
    if (!complete || stream.HasError() || id < 0) {
      ClearCallbacks(false);
      return false;
    }
    // The function must be one the resolved target's class offers: a saved game is outside
    // data, and an id no class offers fails the load instead of being called later.
    ZGEOM* geom = ResolveCallTarget(target);
    if (!geom || geom->GetCallbackById(id) == nullptr) {
      ClearCallbacks(false);
      return false;
    }
    AddCallback(key, id, reference, type, target);
  }
  return true;
}

bool ActiveAnimation::Serialize(ISerializerStream& stream, bool saving) {
  if (!saving) ClearCallbacks(false);
  std::int32_t mode = static_cast<std::int32_t>(m_Mode);
  if (!SerializeKeyedInt(stream, "Mode", mode)) return false;
  m_Mode = static_cast<std::uint32_t>(mode);
  if (GetState() == kStateFree) return !stream.HasError();

  std::int32_t index = saving && m_pHeader ? GetHeaderIndex(m_pHeader) : -1;
  ZGEOMREF owner = saving ? GetRefFromGeom(m_pOwner) : 0;
  std::int32_t count = saving ? GetCallbackCount() : 0;
  const bool complete = SerializeKeyedInt(stream, "Id", index) && SerializeKeyedFloat(stream, "Frame", m_fFrame) &&
                        SerializeKeyedFloat(stream, "StartFrame", m_fStartFrame) && SerializeKeyedFloat(stream, "EndFrame", m_fEndFrame) &&
                        SerializeKeyedFloat(stream, "Blend", m_fBlend) && SerializeKeyedFloat(stream, "DFrame", m_fDFrame) &&
                        SerializeKeyedInt(stream, "SequenceId", m_iPlayId) && SerializeKeyedUInt(stream, "lnk ref", owner) &&
                        SerializeKeyedFloat(stream, "m_fRemCallBackFrame", m_fRemCallBackFrame) &&
                        SerializeKeyedInt(stream, "lNrCallBacks", count);
  if (saving) {
    if (count > 0) SaveCallbacks(stream);
    return !stream.HasError();
  }

  if (!complete || stream.HasError()) return false;
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  const int headers = db ? db->GetHeaderCount() : 0;
  if (index < -1 || index >= headers) return false;
  m_pHeader = index >= 0 ? db->GetHeader(index) : nullptr;
  m_pOwner = owner ? GetGeomFromRef(owner) : nullptr;
  if (count < 0 || count > kMaxLoadedCallbacks) return false;
  return LoadCallbacks(stream, count);
}

}  // namespace Animation
}  // namespace vq
