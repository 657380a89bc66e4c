/*
 * Plays one animation on the player and, from a frame callback, empties his right hand and hides
 * the item he held. Begin starts the animation and registers the callback at frame 10, and
 * OnAnimationEvent then does the release. When no channel starts, Begin calls OnAnimationEvent
 * itself, so the release does not depend on the animation.
 */
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorActionSuitcase.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/hands/ZIKHAND.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

ZVelmorActionSuitcase::ZVelmorActionSuitcase(ZVelmor3* player, ZGEOMREF suitcase, const Animation::Header* anim,
                                             std::int32_t value)
    : ZLnkAction(kActionId), m_pPlayer(player), m_rSuitcase(suitcase), m_pAnim(anim), m_nValue(value) {
  VQ_ASSERT_MSG(player != nullptr && suitcase != 0 && anim != nullptr,
                "ZVelmorActionSuitcase: the player, the suitcase and the animation are required");
}

bool ZVelmorActionSuitcase::Begin() {
  // Frames count from 0, so an animation of 30 frames plays from 0 to 29.
  m_pChannel = m_pPlayer->ZLNKOBJ::PlayAnimation(m_pAnim, playflags::kStopSameKind, 0.0f,
                                                  float(m_pAnim->m_nFrames - 1), 1.0f);
  if (!m_pChannel) {
    // No frame 10 will come: the suitcase is stowed at once.
    OnAnimationEvent();
    return false;
  }
  m_pChannel->AddFrameCallback(kStowFrame, ZIKLNKOBJ::kCallbackActionAnimEvent, 0);
  return true;
}

bool ZVelmorActionSuitcase::OnAnimationEvent() {
  ZVelmor3& player = *m_pPlayer;
  ZIKHAND* hand = player.GetRightHandIK();
  hand->BlendOut(player, 0.0f, nullptr);
  hand->DetachItem(player);
  ZGEOM* geom = GetGeomFromRef(m_rSuitcase);
  // The hand is emptied first and without this test, so a suitcase that is gone by now still
  // leaves the hand free.
  if (geom && geom->IsKindOf<ZItem>()) static_cast<ZItem*>(geom)->SetState(IS_HIDE);
  return false;
}

}  // namespace vq
