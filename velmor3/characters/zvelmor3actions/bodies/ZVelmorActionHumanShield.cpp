// The player takes a hostage as a human shield (see the header).
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionHumanShield.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace humanshieldaction {

constexpr int kShieldPelvisChannel = 2;
constexpr float kShieldPelvisHeight = 90.0f;
// The two characters' records are left out by clearing their category bits, so the test asks
// for records that share a category bit: asked for every flag bit, the high flag bits a
// character's record carries would keep the hostage in, and his own body, where the test
// starts, would always be in the way.
constexpr std::uint32_t kShieldLineFilter = 0xFFu;

// Whether the segment meets nothing but the two characters' own records.
bool ShieldSegmentFree(ZGEOM& a, ZGEOM& b, const ZVec3& from, const ZVec3& to) {
  ZBaseGeom* records[2] = {a.GetBaseGeom(), b.GetBaseGeom()};
  std::uint32_t saved[2];
  for (int i = 0; i < 2; ++i) {
    saved[i] = records[i]->m_Flags & 0xFFu;
    records[i]->m_Flags &= ~0xFFu;  // a record with a clear low flag byte collides with nothing
  }
  ZVec3 delta;
  ZVec3::Sub(delta, to, from);
  ZCollisionHit hit{};
  const bool struck = GetCollisionWorld().LineTest(0, from, delta, 1, int(kShieldLineFilter), 1, 1, hit);
  for (int i = 0; i < 2; ++i) records[i]->m_Flags |= saved[i];
  return !struck;
}

}  // namespace humanshieldaction

using namespace humanshieldaction;

ZLnkAction* MakeHumanShieldAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorActionHumanShield(&player);
  if (!action) return nullptr;
  action->m_rHostage = player.m_ActionStart.geoms[0];
  action->m_pAnimation = player.m_ActionStart.anims[0];
  return action;
}

ZWQ3Actor* ZVelmorActionHumanShield::Hostage() const {
  ZGEOM* geom = GetGeomFromRef(m_rHostage);
  return geom && geom->IsKindOf<ZWQ3Actor>() ? static_cast<ZWQ3Actor*>(geom) : nullptr;
}

bool ZVelmorActionHumanShield::Begin() {
  ZWQ3Actor* hostage = Hostage();
  if (!m_pPlayer || !hostage || !m_pAnimation) {
    Log("Player: a human shield needs a character of the game and the grab animation; nothing starts\n");
    return false;
  }
  ZVelmor3& player = *m_pPlayer;
  if (PlayAnimation(m_pAnimation, 0.0f, -1.0f)) AddFrameCallback(float(m_pAnimation->m_nFrames - 1), 0);
  hostage->PrepareHostage();
  player.SetHumanShieldHostage(hostage);
  hostage->HandleMessage(ZWQ3Actor::kMsgTakenHostage, 0, nullptr);
  if (hostage->GetController())
    if (const Animation::Header* grab = hostage->GetAnimationByName(kGrabAnimation))
      hostage->PlayAnimation(grab, playflags::kStopSameKind, 0.0f, -1.0f, 1.0f);
  hostage->ResetReaction();

  // He is drawn in front of the player when nothing stands between.
  ZMat3 rotation, bone;
  ZVec3 origin, pelvis{0.0f, kShieldPelvisHeight, 0.0f};
  player.GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZMat3 hostageRotation;
  ZVec3 hostageOrigin;
  hostage->GetBaseGeom()->GetWorldTransform(hostageRotation, hostageOrigin);
  ZMat3::SetIdentity(bone);
  if (!hostage->GetChannelBoneTransform(kShieldPelvisChannel, bone, pelvis)) pelvis = ZVec3{0.0f, kShieldPelvisHeight, 0.0f};
  ZVec3 pelvisWorld = hostageOrigin;
  ZVec3::AddScaledTo(pelvisWorld, hostageRotation.row2, pelvis.x);
  ZVec3::AddScaledTo(pelvisWorld, hostageRotation.row1, pelvis.y);
  ZVec3::AddScaledTo(pelvisWorld, hostageRotation.row0, pelvis.z);
  ZVec3 place = origin;
  ZVec3::AddScaledTo(place, rotation.row0, -kHoldDistance);
  // Tested at his pelvis's height, so the floor he will stand on does not count as in the way.
  ZVec3 target = place;
  target.y = pelvisWorld.y;
  if (ShieldSegmentFree(player, *hostage, pelvisWorld, target)) hostage->SetWorldTransform(rotation, place);

  player.BeginForcedConsoleCamera();
  if (player.m_pCamera) m_bDistancePushed = player.m_pCamera->PushConsoleDistance(kFollowDistance);
  hostage->SetBoidWeight(0.0f);
  if (ZOSD* hud = CurrentHud()) hud->SetHostageMode(true);
  return true;
}

bool ZVelmorActionHumanShield::OnAnimationEvent() {
  m_pPlayer->m_nStanceFlags |= kStanceHostage;
  if (ZWQ3LevelControl* level = CurrentLevelControl()) level->OnHumanShieldTaken(Hostage());
  return false;
}

bool ZVelmorActionHumanShield::Update() {
  ZVelmor3& player = *m_pPlayer;
  ZWQ3Actor* hostage = Hostage();
  if (hostage && (!player.m_pHostage || hostage->GetActorState() == ZActor::kStateAlive)) return true;
  // Gone, dead or down: the grab ends without him.
  player.m_nStanceFlags &= ~kStanceHostage;
  player.SetHumanShieldHostage(nullptr);
  if (ZOSD* hud = CurrentHud()) hud->SetHostageMode(false);
  return false;
}

void ZVelmorActionHumanShield::OnEnd() {
  if (m_bDistancePushed && m_pPlayer && m_pPlayer->m_pCamera) m_pPlayer->m_pCamera->PopConsoleDistance();
  m_bDistancePushed = false;
}

}  // namespace vq
