/*
 * Handles one hand's item, its reach and its saved state. Item changes run through AttachItem:
 * DetachItem calls it with 0, and it calls itself with 0 to clear the hand before taking another
 * item. GetItem answers only when m_bIKItemEnabled is set and m_rItem resolves to an item, so both
 * have to change together. The character is passed in rather than stored.
 */
#include "engine/geomsextend/hands/ZIKHAND.h"

#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

// Standard bone channels run from 0 to 63.
static constexpr std::int32_t kHandChannelLimit = 64;

// A load writes m_rItem and m_bIKItemEnabled before the final checks, so the caller loads into a
// copy and keeps it only on true, as ZLNKWHANDS::Exchange does. Each call stands before "&& ok",
// so one failure does not skip the later keys.
bool ZIKHAND::Serialize(ISerializerStream& stream, ZIKTargetOwner& owner, bool saving) {
  bool ok = ZTARGET::Serialize(stream, owner, saving);
  ok = SerializeKeyedUInt(stream, "m_rItem", m_rItem) && ok;
  ok = SerializeKeyedBool(stream, "m_bIKItemEnabled", m_bIKItemEnabled) && ok;
  std::uint32_t bone = static_cast<std::uint32_t>(m_lBoneId);
  ok = SerializeKeyedUInt(stream, "m_lBoneId", bone) && ok;
  ZVec3 offset = m_vItemOffset;
  stream.SerializeFloatArray(stream.GetKeyId("m_vItemOffset"), &offset.x, 3);
  if (saving) return ok && !stream.HasError();
  const std::int32_t channel = static_cast<std::int32_t>(bone);
  // A saved channel of 0xFFFFFFFF becomes -1 and is refused, as is 64; 63 passes.
  if (!ok || stream.HasError() || channel < 0 || channel >= kHandChannelLimit || !std::isfinite(offset.x) ||
      !std::isfinite(offset.y) || !std::isfinite(offset.z))
    return false;
  m_lBoneId = channel;
  m_vItemOffset = offset;
  return true;
}

ZGEOMREF ZIKHAND::AttachItem(ZLNKWHANDS& character, ZGEOMREF item) {
  if (item != 0 && item == m_rItem) return m_rItem;
  const ZGEOMREF previous = m_rItem;
  ZGEOM* geom = GetGeomFromRef(item);
  if (geom && geom->IsKindOf<ZItem>()) {
    ZItem* taken = static_cast<ZItem*>(geom);
    // A hand holds one item: one still on the hand bone lets go first, so it is not left
    // hanging on the bone with no hand that knows it.
    if (m_rItem != 0 && GetGeomFromRef(m_rItem)) {
      AttachItem(character, 0);
      // Letting go sends a message whose handlers may delete the new item, so the reference is
      // resolved again before the pointer is used.
      if (GetGeomFromRef(item) != geom) return previous;
    }
    m_bIKItemEnabled = true;
    ZSceneServices* scene = FindSceneServices();
    ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
    ZGROUP* rootGroup = root && root->IsKindOf<ZGROUP>() ? static_cast<ZGROUP*>(root) : nullptr;
    taken->SetHolder(GetRefFromGeom(&character), rootGroup, true, true);
    ZMat3 rotation;
    ZVec3 position;
    taken->GetHandAttachOffset(rotation, position, m_lBoneId);
    character.AttachGeomToBone(item, m_lBoneId, &position, &rotation);
    taken->GetBaseGeom()->SetExcluded(true);
    character.HandleMessage(m_InventoryMessage, item, &character);
    // Set only after the message, so a handler must take the new item from the data word, not from
    // GetItem.
    m_rItem = item;
    return previous;
  }
  ZGEOM* held = GetGeomFromRef(m_rItem);
  if (!held) {
    // A dead reference is no item: the hand is empty from here on.
    m_rItem = 0;
    m_bIKItemEnabled = false;
    return 0;
  }
  character.DetachGeomFromBone(m_rItem, m_lBoneId);
  held->GetBaseGeom()->SetExcluded(false);
  if (held->IsKindOf<ZItem>()) {
    ZMat3 rotation;
    ZVec3 position;
    const int bone = character.GetChannelBone(m_lBoneId);
    if (character.GetBoneTransform(bone, rotation, position)) {
      character.GetBaseGeom()->TransformToWorld(rotation, position);
      if (ZGROUP* parent = held->GetBaseGeom()->GetParentGroup()) parent->GetBaseGeom()->TransformToLocal(rotation, position);
      ZVec3 offset;
      // The offset turns with the hand, in the space of the item's parent group. With no rotation,
      // a hand at (10, 20, 30) and an offset of (0, -4, 0) lay the item at (10, 16, 30).
      ZMat3::RotateVec(offset, m_vItemOffset, rotation);
      ZVec3::AddTo(position, offset);
      static_cast<ZItem*>(held)->PlaceByAttachBox(rotation, position);
    }
  }
  // Cleared before the message, so GetItem already answers null in its handlers while m_rItem
  // still names the old item.
  m_bIKItemEnabled = false;
  character.HandleMessage(m_InventoryMessage, kReleasedData, &character);
  m_rItem = 0;
  return previous;
}

ZGEOMREF ZIKHAND::DetachItem(ZLNKWHANDS& character) {
  return m_rItem != 0 ? AttachItem(character, 0) : 0;
}

ZItem* ZIKHAND::GetItem() const {
  if (!m_bIKItemEnabled) return nullptr;
  ZGEOM* geom = GetGeomFromRef(m_rItem);
  return geom && geom->IsKindOf<ZItem>() ? static_cast<ZItem*>(geom) : nullptr;
}

std::int32_t ZIKHAND::GetItemCarryKind() const {
  const ZItem* item = GetItem();
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  return templ ? static_cast<std::int32_t>(templ->GetCarryKind()) : 0;
}

void ZIKHAND::Reset() {
  ZTARGET::Reset();
  // Only the reference goes: nothing is detached from the bone here and no inventory message is
  // sent.
  m_rItem = 0;
}

void ZIKHAND::Reach(ZLNKWHANDS& character, const ZMat3* rotation, const ZVec3* position, float seconds,
                    ZIKTargetOwner::Callback callback) {
  // Must come before SetCallback, which would otherwise replace a callback that has not run yet.
  RunPendingCallback(character);
  SetTarget(rotation, position, 0);
  SetCallback(callback);
  StartBlend(seconds, false);
  SetEnabled(true);
}

}  // namespace vq
