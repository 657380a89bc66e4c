// The player takes a body up to drag it (see the header).
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionStartDragBody.h"

#include "common/basic/ZLog.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace startdragbody {

int EventFrame(const Animation::Header* anim, std::int32_t key) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (!anim || !db) return -1;
  int it = 0;
  return db->FindEvent(anim->m_EventOffset, key, &it);
}

}  // namespace startdragbody

ZLnkAction* MakeStartDragBodyAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionStartDragBody(&player);
  if (!action) return nullptr;
  action->m_rBody = player.m_ActionStart.geoms[0];
  action->m_pAnimation = player.m_ActionStart.anims[0];
  return action;
}

float ZVelmorActionStartDragBody::TakeUpFrame(const Animation::Header* anim) {
  if (!anim) return -1.0f;
  const int reach = startdragbody::EventFrame(anim, kKeyReach);
  const int grip = startdragbody::EventFrame(anim, kKeyGrip);
  // Both events must be there for their span to count.
  if (reach >= 0 && grip >= 0 && grip - reach > 0) return float(grip - reach);
  return float(anim->m_nFrames - 1) * 0.5f;
}

bool ZVelmorActionStartDragBody::Begin() {
  if (!m_pPlayer) return false;
  ZGEOM* body = GetGeomFromRef(m_rBody);
  if (!body) {
    Log("Player: the body to drag is gone; it is not taken up\n");
    return false;
  }
  if (!body->IsKindOf<ZActor>() ||
      (body->IsKindOf<ZWQ3Actor>() && static_cast<ZWQ3Actor*>(body)->m_eActorSpecies != 0)) {
    Log("Player: \"%s\" is no human body; it is not taken up\n", body->GetName());
    return false;
  }
  if (!m_pAnimation) {
    Log("Player: the take-up animation \"%s\" is missing; the body is not taken up\n", kTakeUpAnimation);
    return false;
  }
  // Without a channel the callback would never come and the take-up would never end.
  if (!PlayAnimation(m_pAnimation, 0.0f, -1.0f)) return false;
  AddFrameCallback(TakeUpFrame(m_pAnimation), 0);
  // A drag that runs holds the forced view already; it goes on holding it for the new body.
  if (m_pPlayer->IsNotDragging()) {
    m_bCameraForced = true;
    m_pPlayer->BeginForcedConsoleCamera();
  }
  return true;
}

bool ZVelmorActionStartDragBody::OnAnimationEvent() {
  ZGEOM* body = GetGeomFromRef(m_rBody);
  if (!body) {
    Log("Player: the body to drag went away during the take-up; nothing is dragged\n");
    return false;
  }
  m_bTakenUp = true;
  m_pPlayer->EndDrag(body);
  return false;
}

void ZVelmorActionStartDragBody::OnEnd() {
  if (!m_pPlayer || m_bTakenUp) return;
  // Taken off before the hands closed on the body: the view the drag would have kept comes
  // back, and the callback does not reach whatever action runs next.
  if (m_bCameraForced) m_pPlayer->EndForcedConsoleCamera();
  if (m_pActiveAnimation && m_pActiveAnimation->m_pHeader == m_pAnimation) m_pActiveAnimation->ClearCallbacks(false);
}

}  // namespace vq
