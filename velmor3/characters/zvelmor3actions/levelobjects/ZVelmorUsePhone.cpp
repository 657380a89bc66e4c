// The player answers a phone (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorUsePhone.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

ZLnkAction* MakeUsePhoneAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorUsePhone(&player);
  if (!action) return nullptr;
  // The use's item, animation and phone are copied out of the player's m_ActionStart here, so the
  // action keeps its own values if that start data changes later.
  action->m_rPhoneItem = player.m_ActionStart.item;
  action->m_pAnimation = player.m_ActionStart.anims[0];
  action->m_rPhone = player.m_ActionStart.geoms[0];
  return action;
}

bool ZVelmorUsePhone::Begin() {
  if (!m_pPlayer || !m_pAnimation) {
    Log("Player: a phone is answered without its animation; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  player.LockControlsForView(false);
  player.PushMovementBlock();
  // Set as soon as both holds are taken and before PlayAnimation can fail, so OnEnd after a failed
  // start still gives back the lock and the block.
  m_bBegun = true;
  ZItem* right = player.GetRightHandItem();
  ZGEOM* phone = m_rPhone ? GetGeomFromRef(m_rPhone) : nullptr;
  if (phone && right && m_rPhoneItem && GetRefFromGeom(right) == m_rPhoneItem)
    player.SendMessageTo(phone, kMsgPickedUp, 0);
  return PlayAnimation(m_pAnimation, 0.0f, -1.0f) != nullptr;
}

bool ZVelmorUsePhone::OnAnimationEnded(Animation::ActiveAnimation* channel) {
  // The null test matters: without it a null channel would equal an m_pActiveAnimation that is
  // null too.
  return channel != nullptr && channel == m_pActiveAnimation;
}

void ZVelmorUsePhone::OnEnd() {
  // The flag pairs the releases with Begin's holds, so a second call does nothing.
  if (!m_pPlayer || !m_bBegun) return;
  m_pPlayer->PopMovementBlock();
  m_pPlayer->UnlockControls();
  m_bBegun = false;
}

}  // namespace vq
