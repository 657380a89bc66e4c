// The player uses a computer (see the header).
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorUseComputer.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/levelobjects/ZVelmorDeviceApproach.h"

namespace vq {

ZLnkAction* MakeUseComputerAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorUseComputer(&player);
  if (!action) return nullptr;
  action->m_rComputer = player.m_ActionStart.geoms[0];
  action->m_pAnimation = player.m_ActionStart.anims[0];
  // Only an exact zero asks for the short use; 0.5 or -1 plays the whole animation.
  action->m_bFull = player.m_ActionStart.values[0] != 0.0f ? 1 : 0;
  return action;
}

bool ZVelmorUseComputer::FindStandTransform(ZMat3& rotation, ZVec3& position) const {
  if (!m_pPlayer) return false;
  ZVec3 feet;
  m_pPlayer->GetWorldPosition(feet);
  // A missing computer is passed on as null, which StandBeforeDevice answers with false, so he is
  // not moved.
  return StandBeforeDevice(m_rComputer ? GetGeomFromRef(m_rComputer) : nullptr, feet, kStandDistance, rotation,
                           position);
}

bool ZVelmorUseComputer::Begin() {
  if (!m_pPlayer || !m_rComputer || !GetGeomFromRef(m_rComputer) || !m_pAnimation) {
    Log("Player: a computer is used without the computer or the animation; nothing starts\n");
    return false;
  }
  const float last = float(m_pAnimation->m_nFrames - 1);
  // The smaller end keeps a short use inside a brief animation: 100 frames stop at 69, but 50
  // frames stop at 49. It plays before the controls are held, so a failure leaves nothing to
  // release.
  if (!PlayAnimation(m_pAnimation, 0.0f, m_bFull ? last : std::min(last, kShortEndFrame))) return false;
  // From here the base class takes over: its animation's end finishes the action and its OnEnd
  // frees the controls.
  HoldAndApproach(kArrivalFrames);
  return true;
}

}  // namespace vq
