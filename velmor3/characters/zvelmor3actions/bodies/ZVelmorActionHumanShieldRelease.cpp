// The player knocks his hostage out and lets him go (see the header).
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionHumanShieldRelease.h"

#include "common/basic/ZLog.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionHumanShield.h"

namespace vq {

// Plays the knock-out on the player and his hostage, then frees the hostage. The hostage's ref is
// taken at construction and resolved again at each use, so one who disappears midway is skipped.
// The frame callback and OnEnd both go through Release, whose flag lets the knock-out message out
// once.
ZVelmorActionHumanShieldRelease::ZVelmorActionHumanShieldRelease(ZVelmor3* player)
    : ZVelmorAction(kActionId, player), m_rHostage(m_pPlayer ? GetRefFromGeom(m_pPlayer->m_pHostage) : 0) {}

ZLnkAction* MakeHumanShieldReleaseAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionHumanShieldRelease(&player);
  if (!action) return nullptr;
  action->m_pAnimation = player.FindStarterAnimation(ZVelmorActionHumanShieldRelease::kKnockOutAnimation);
  return action;
}

bool ZVelmorActionHumanShieldRelease::Begin() {
  if (!m_pPlayer || !m_pAnimation) {
    Log("Player: the knock-out of the hostage has no animation; he is let go at once\n");
    return false;
  }
  // The callback sits on the last frame, counted from zero: a 30-frame animation calls back at 29.
  if (PlayAnimation(m_pAnimation, 0.0f, -1.0f)) AddFrameCallback(float(m_pAnimation->m_nFrames - 1), 0);
  ZGEOM* geom = GetGeomFromRef(m_rHostage);
  if (geom && geom->IsKindOf<ZWQ3Actor>()) {
    auto* hostage = static_cast<ZWQ3Actor*>(geom);
    if (hostage->GetController()) {
      hostage->StopAnimations(false);
      if (const Animation::Header* knockOut = hostage->GetAnimationByName(kKnockOutAnimation))
        hostage->PlayAnimationDefault(knockOut, playflags::kStopSameKind);
    }
  }
  return true;
}

void ZVelmorActionHumanShieldRelease::Release() {
  if (m_bReleased) return;
  // Set before the message goes out, so a call back into Release while it is handled sends nothing
  // more.
  m_bReleased = 1;
  if (ZGEOM* hostage = GetGeomFromRef(m_rHostage)) hostage->HandleMessage(kMsgKnockedOut, 0, nullptr);
}

bool ZVelmorActionHumanShieldRelease::OnAnimationEvent() {
  Release();
  return false;
}

void ZVelmorActionHumanShieldRelease::OnEnd() {
  if (!m_pPlayer) return;
  ZGEOM* geom = GetGeomFromRef(m_rHostage);
  // Undoes the zero weight the grab gave him.
  if (geom && geom->IsKindOf<ZWQ3Actor>()) static_cast<ZWQ3Actor*>(geom)->SetBoidWeight(1.0f);
  m_pPlayer->m_nStanceFlags &= ~ZVelmorActionHumanShield::kStanceHostage;
  m_pPlayer->SetHumanShieldHostage(nullptr);
  // Sends the message only if the animation's callback has not; by now the player no longer holds
  // him.
  Release();
}

}  // namespace vq
