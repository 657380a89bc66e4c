// The character with hands: aiming and recoil, hit-reaction names, talking, speech, facial
// pose, footsteps, the vision refresh and the saved bone records.
#include "engine/geomsextend/hands/ZLNKWHANDS.h"

#include <algorithm>

#include "engine/geomsextend/items/ZItemWeapon.h"

namespace vq {

bool ZLNKWHANDS::IsAimTargetInLineOfFire() { return false; }

ZGEOMREF ZLNKWHANDS::GetLineOfFireHit() { return 0; }

void ZLNKWHANDS::SetAimHold(bool on) {
  if (on)
    m_Mask1 |= kMaskAimHold;
  else
    m_Mask1 &= static_cast<std::uint8_t>(~kMaskAimHold);
}

const char* ZLNKWHANDS::GetHitAnimationName(const ZHitZoneRecord* hit, bool, ZItemTemplateWeapon*) {
  return hit && hit->front ? "*Hit*FrontSmall" : "*Hit*BackSmall";
}

const Animation::Header* ZLNKWHANDS::GetHoldAnimation(const Animation::Header*& recoil, std::uint32_t& holdFlags) {
  recoil = nullptr;
  holdFlags = 0;
  return nullptr;
}

void ZLNKWHANDS::UpdateFacialPose(std::uint32_t, std::uint32_t) {}

void ZLNKWHANDS::SetPoseLayer(std::int32_t, const ZVec3*, float) {}

bool ZLNKWHANDS::UpdateAimIK() {
  if (!m_AimTarget.IsEnabled()) {
    SetAimHold(false);
    m_fRecoil = 0.0f;
    return false;
  }
  if (m_AimTarget.GetWeight() == 1.0f) SetAimHold(true);
  m_AimTarget.CheckCompletion(*this);
  return (m_Mask1 & kMaskAimHold) != 0;
}

void ZLNKWHANDS::StartAim(ZGEOMREF geom, const ZVec3* point, float seconds, Callback callback,
                          std::int32_t boneChannel) {
  if (m_Mask1 & kMaskAimDisabled) return;
  m_AimTarget.SetTarget(nullptr, point, geom);
  m_AimTarget.SetBoneId(boneChannel);
  m_AimTarget.SetCallback(callback);
  if (!m_AimTarget.IsEnabled()) m_AimTarget.StartBlend(seconds, false);
  m_AimTarget.SetEnabled(true);
}

void ZLNKWHANDS::StartAimAtPoint(const ZVec3* point, float seconds, Callback callback) {
  StartAim(0, point, seconds, callback, 4);
}

void ZLNKWHANDS::StopAim(float seconds, Callback callback) {
  if (m_Mask1 & kMaskAimDisabled) return;
  m_AimTarget.SetCallback(callback);
  m_AimTarget.StartBlend(seconds, true);
}

bool ZLNKWHANDS::FreezeAim() { return m_AimTarget.IsEnabled(); }

void ZLNKWHANDS::DisableAim() {
  StopAim(0.0f, nullptr);
  m_Mask1 |= kMaskAimDisabled;
}

void ZLNKWHANDS::EnableAim() { m_Mask1 &= static_cast<std::uint8_t>(~kMaskAimDisabled); }

ZGEOMREF ZLNKWHANDS::GetAimTargetGeom() { return m_AimTarget.GetGeom(); }

bool ZLNKWHANDS::GetAimTargetGeomRef(ZGEOMREF& out) {
  out = m_AimTarget.GetGeom();
  return out != 0;
}

bool ZLNKWHANDS::GetAimTargetPosition(ZVec3& out) { return m_AimTarget.GetTargetPosition(out); }

bool ZLNKWHANDS::IsAiming() { return m_AimTarget.IsEnabled(); }

void ZLNKWHANDS::KickRecoil() {
  if (m_fRecoil < 0.3f) m_fRecoil = 1.0f;
}

void ZLNKWHANDS::SetTalking(bool on) {
  if (on)
    m_Mask1 |= kMaskTalking;
  else
    m_Mask1 &= static_cast<std::uint8_t>(~kMaskTalking);
}

bool ZLNKWHANDS::IsTalking() { return (m_Mask1 & kMaskTalking) != 0; }

std::int32_t ZLNKWHANDS::PlayListenAnimation(std::int32_t) { return 0; }

std::int32_t ZLNKWHANDS::PlayTalkAnimation(std::int32_t) { return 0; }

ZSoundInstanceHandle ZLNKWHANDS::PlaySpeechByIndex(std::int32_t, std::int32_t, std::uint32_t) { return 0; }

ZSoundInstanceHandle ZLNKWHANDS::PlayFootstepSound(std::int32_t) { return 0; }

void ZLNKWHANDS::OnRagdollStarted() {}

void ZLNKWHANDS::OnBonesPassive() {}

}  // namespace vq
