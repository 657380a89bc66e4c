// The character with hands: aiming and recoil, hit-reaction names, talking, speech, facial
// pose, footsteps, the vision refresh and the saved bone records.
//
// Aim target: disabled -> StartAim enables it and blends it in -> fully blended (weight 1)
// sets the aim hold -> StopAim blends it out -> at weight 0 the target disables itself and
// runs its completion callback. A frozen aim (m_Active 0x400000) holds until the next
// StartAim. Recoil is raised to 1 by each shot (KickRecoil) and decays to 0 in UpdateAimIK.
// Speech: one sound at a time; starting another stops the first. Every sound operation does
// nothing while no sound engine runs.
#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace handsaim {

constexpr std::uint32_t kActiveAimFrozen = 0x400000;
constexpr std::uint32_t kAimChannelMode = 0x10802;       // priority 1, aim, pose
constexpr std::uint32_t kHoldKeepsAimOrigin = 0x2000000;  // hold flag: the camera does not aim
constexpr std::int32_t kActionReloadRight = 13;
constexpr float kRecoilDecayPerSecond = 23.999998f;
constexpr float kLineOfFireLength = 10000.0f;
// The root's scene segment test of the line of fire: every layer, mode 2, flag 1.
constexpr std::uint32_t kLineOfFireFirst = 0xFFFFFFFFu;
constexpr int kLineOfFireMode = 2;
constexpr std::uint32_t kLineOfFireFlag = 1;
// The saved bone records sit on the hand prop bones of the skeleton (standard ids 58 and 59).
constexpr int kSavedBoneStandardIds[2] = {58, 59};
constexpr int kFacialIdLimit = 126;
constexpr float kFacialValueLimit = 5.0f;

constexpr std::uint32_t kMaterialValueType = 5;

// Null when no system is running or its database is not a ZEngineDataBase; GetFootstepMaterial
// then answers 0, no material.
const ZMaterialDescriptionDB* SceneMaterialTable() {
  if (!g_pSys) return nullptr;
  auto* db = dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase());
  return db ? db->GetMaterialDescriptions() : nullptr;
}

float GameSeconds() {
  // Game time counts 1024 to the second, so a count of 2560 gives 2.5. Without a scene the clock
  // reads 0, so time differences taken from it are 0 as well.
  const ZSceneServices* scene = FindSceneServices();
  return scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
}

ZTreeGroup* SceneRoot() {
  const ZSceneServices* scene = FindSceneServices();
  ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
  return root && root->IsKindOf<ZTreeGroup>() ? static_cast<ZTreeGroup*>(root) : nullptr;
}

// The geom the segment from `start` along `delta` hits first, 0 when none.
ZGEOMREF LineOfFireHit(const ZVec3& start, const ZVec3& delta) {
  ZTreeGroup* root = SceneRoot();
  if (!root) return 0;
  ZLineTest test;
  test.start = start;
  test.segment = delta;
  if (!root->LineTestWorld(test, kLineOfFireFirst, kLineOfFireMode, kLineOfFireFlag, 0)) return 0;
  return test.hitGeom;
}

// The muzzle box's origin in world space.
ZVec3 MuzzlePosition(ZGEOM* muzzle) {
  ZVec3 position{0.0f, 0.0f, 0.0f};
  // The zero vector is the box's own origin; the call turns it into world space in place.
  muzzle->m_pBaseGeom->LocalToWorldPoint(position);
  return position;
}

// The hit pattern of a zone (0-9) for a big or small hit from the front or the back; null
// above 9. The small hits on the right arm are crossed over (front gives the back pattern):
// the animation sets were named that way.
const char* HitPattern(int zone, bool big, bool front) {
  struct Row {
    const char* bigFront;
    const char* bigBack;
    const char* smallFront;
    const char* smallBack;
  };
  // The columns are big front, big back, small front and small back. The two head rows repeat one
  // name, so size and side make no difference there, and zones 4 and 5 share their patterns.
  static const Row kRows[10] = {
      {"*HitShoulderLeftFrontBig", "*HitShoulderLeftBackBig", "*HitShoulderLeftFrontSmall",
       "*HitShoulderLeftBackSmall"},
      {"*HitTorsoFrontBig", "*HitTorsoBackBig", "*HitTorsoFrontSmall", "*HitTorsoBackSmall"},
      {"*HitHeadFrontSmall", "*HitHeadFrontSmall", "*HitHeadFrontSmall", "*HitHeadFrontSmall"},
      {"*HitHeadFrontSmall", "*HitHeadFrontSmall", "*HitHeadFrontSmall", "*HitHeadFrontSmall"},
      {"*HitShoulderLeftFrontBig", "*HitShoulderLeftBackBig", "*HitShoulderLeftFront", "*HitShoulderLeftBack"},
      {"*HitShoulderLeftFrontBig", "*HitShoulderLeftBackBig", "*HitShoulderLeftFront", "*HitShoulderLeftBack"},
      {"*HitLegLeftFrontBig", "*HitLegLeftBackBig", "*HitLegLeftFrontSmall", "*HitLegLeftBackSmall"},
      {"*HitShoulderRightFrontBig", "*HitShoulderRightBackBig", "*HitShoulderRightBack", "*HitShoulderRightfRONT"},
      {"*HitShoulderRightFrontBig", "*HitShoulderRightBackBig", "*HitShoulderRightBack", "*HitShoulderRightfRONT"},
      {"*HitLegRightFrontBig", "*HitLegRightBackBig", "*HitLegRightFrontSmall", "*HitLegRightBackSmall"},
  };
  // The range is tested before the table is read, so a zone of 10 or more gives null instead of
  // reading past the last row.
  if (zone < 0 || zone > 9) return nullptr;
  const Row& row = kRows[zone];
  return big ? (front ? row.bigFront : row.bigBack) : (front ? row.smallFront : row.smallBack);
}

}  // namespace handsaim

// --- Aiming

bool ZLNKWHANDS::IsAimTargetInLineOfFire() {
  // The segment runs from the muzzle of the right hand's weapon to the target geom's origin,
  // whatever bone channel the aim uses. It ends there, so geoms behind the target cannot answer,
  // while one in front makes this false. A missing weapon, muzzle or target geom also gives false.
  ZItemWeapon* weapon = GetRightHandItem() ? GetRightHandWeapon() : nullptr;
  ZGEOM* muzzle = weapon ? weapon->GetMuzzleBox() : nullptr;
  ZGEOM* target = GetGeomFromRef(m_AimTarget.GetGeom());
  if (!muzzle || !target) return false;
  const ZVec3 start = handsaim::MuzzlePosition(muzzle);
  ZVec3 end{0.0f, 0.0f, 0.0f};
  target->m_pBaseGeom->LocalToWorldPoint(end);
  ZVec3 delta;
  ZVec3::Sub(delta, end, start);
  const ZGEOMREF hit = handsaim::LineOfFireHit(start, delta);
  return hit != 0 && hit == m_AimTarget.GetGeom();
}

ZGEOMREF ZLNKWHANDS::GetLineOfFireHit() {
  ZItemWeapon* weapon = GetRightHandItem() ? GetRightHandWeapon() : nullptr;
  ZVec3 point;
  if (!weapon || !m_AimTarget.GetTargetPosition(point)) return 0;
  m_pBaseGeom->LocalToWorldPoint(point);
  weapon->SetShotOffset(point);
  ZGEOM* muzzle = weapon->GetMuzzleBox();
  if (!muzzle) return 0;
  const ZVec3 start = handsaim::MuzzlePosition(muzzle);
  ZVec3 delta;
  ZVec3::Sub(delta, point, start);
  const float length = ZVec3::Length(delta);
  // A target exactly at the muzzle gives no direction, and the division below would be by zero.
  if (length <= 0.0f) return 0;
  // The segment is stretched to the full length, so it runs on past the target: with the target
  // 250 units away the factor is 40. This is why the geom hit can be one behind the aimed point.
  ZVec3::Scale(delta, handsaim::kLineOfFireLength / length);
  return handsaim::LineOfFireHit(start, delta);
}

void ZLNKWHANDS::SetAimHold(bool on) {
  if (on)
    m_Mask1 |= kMaskAimHold;
  else
    m_Mask1 &= static_cast<std::uint8_t>(~kMaskAimHold);
}

void ZLNKWHANDS::StartAim(ZGEOMREF geom, const ZVec3* point, float seconds, Callback callback,
                          std::int32_t boneChannel) {
  // While aiming is disabled the request is dropped whole: the callback is neither stored nor run.
  if (m_Mask1 & kMaskAimDisabled) return;
  if (ZBones* bones = GetBones()) bones->SetAimBlendSpeed(seconds);
  // Aiming again at the same geom only lifts a freeze. The blend speed set above is taken over,
  // but the new point, bone channel and callback are not.
  if (IsAiming() && geom != 0 && m_AimTarget.GetGeom() == geom) {
    m_Active &= ~handsaim::kActiveAimFrozen;
    return;
  }
  // The caller's point is in the character's space and is handed on in world space. A missing
  // point is passed as null, so the target can tell it from a point at the origin.
  ZVec3 world{0.0f, 0.0f, 0.0f};
  if (point) {
    world = *point;
    m_pBaseGeom->LocalToWorldPoint(world);
  }
  m_Active &= ~handsaim::kActiveAimFrozen;
  m_AimTarget.SetTarget(nullptr, point ? &world : nullptr, geom);
  m_AimTarget.SetBoneId(boneChannel);
  m_AimTarget.SetCallback(callback);
  // Read before SetEnabled below, because the choice of blend depends on whether the aim was
  // already running.
  const bool wasEnabled = m_AimTarget.IsEnabled();
  if (!wasEnabled) m_AimTarget.StartBlend(seconds, false);
  // A running aim restarts its blend in only if it was fading out or the new target is a geom. At
  // weight 1 nothing restarts, so changing targets at full aim keeps full weight; a new point
  // given during a blend in leaves that blend running.
  if ((!wasEnabled || m_AimTarget.IsBlendingOut() || geom != 0) && m_AimTarget.GetWeight() != 1.0f)
    m_AimTarget.StartBlend(seconds, false);
  m_AimTarget.SetEnabled(true);
}

void ZLNKWHANDS::StartAimAtPoint(const ZVec3* point, float seconds, Callback callback) {
  // The bone channel matters only for a target that resolves to a geom, so with geom 0 the value 4
  // has no influence on the point aimed at.
  StartAim(0, point, seconds, callback, 4);
}

void ZLNKWHANDS::StopAim(float seconds, Callback callback) {
  if (m_Mask1 & kMaskAimDisabled) return;
  if (ZItemWeapon* weapon = GetRightHandWeapon()) weapon->SetShotOffset(ZVec3{0.0f, 0.0f, 0.0f});
  // The newest callback replaces the earlier one even when the aim is already fading out.
  m_AimTarget.SetCallback(callback);
  if (seconds == 0.0f) {
    // With no time to blend, the update runs inside this call, so an aim that is not frozen can
    // complete now instead of at the next frame's update. A callback may therefore run before
    // StopAim returns.
    m_AimTarget.StartBlend(0.0f, true);
    UpdateAimIK();
  } else if (!m_AimTarget.IsBlendingOut()) {
    // Reached only when no fade out is running, so repeated stops do not start the fade again.
    m_AimTarget.StartBlend(seconds, true);
  }
}

bool ZLNKWHANDS::FreezeAim() {
  // Only an enabled aim can be frozen, and the result tells the caller whether it was.
  const bool enabled = m_AimTarget.IsEnabled();
  if (enabled) m_Active |= handsaim::kActiveAimFrozen;
  return enabled;
}

void ZLNKWHANDS::DisableAim() {
  // The stop must come before the bit is set, since StopAim returns at once when aiming is
  // disabled. The null callback also drops the one given by an earlier StartAim.
  StopAim(0.0f, nullptr);
  m_Mask1 |= kMaskAimDisabled;
}

// This only lets later StartAim and StopAim calls through; it does not bring back the aim that
// DisableAim stopped.
void ZLNKWHANDS::EnableAim() { m_Mask1 &= static_cast<std::uint8_t>(~kMaskAimDisabled); }

ZGEOMREF ZLNKWHANDS::GetAimTargetGeom() { return m_AimTarget.GetGeom(); }

bool ZLNKWHANDS::GetAimTargetGeomRef(ZGEOMREF& out) {
  out = m_AimTarget.GetGeom();
  return out != 0;
}

bool ZLNKWHANDS::GetAimTargetPosition(ZVec3& out) {
  // A target geom that still resolves wins over the stored point, and its position is worked out
  // afresh on each call, without the sway that UpdateAimIK adds.
  if (ZGEOM* geom = GetGeomFromRef(m_AimTarget.GetGeom())) {
    ZVec3 offset{0.0f, 0.0f, 0.0f};
    out = GetAimPoint(geom, m_AimTarget.GetBoneId(), offset);
    return true;
  }
  return m_AimTarget.GetTargetPosition(out);
}

bool ZLNKWHANDS::IsAiming() { return m_AimTarget.IsEnabled(); }

void ZLNKWHANDS::KickRecoil() {
  // Recoil restarts only once it has mostly decayed. A shot at 0.5 leaves the running recoil
  // alone, while one at 0.2 sets it back to 1.
  if (m_fRecoil < 0.3f) m_fRecoil = 1.0f;
}

ZVec3 ZLNKWHANDS::GetAimPoint(ZGEOM* geom, std::int32_t boneChannel, const ZVec3& offset) {
  // Until the end of the character branch this holds the offset in the bone's frame; for another
  // geom it is a point in that geom's space.
  ZVec3 result = offset;
  if (geom->IsKindOf<ZIKLNKOBJ>()) {
    ZIKLNKOBJ* body = static_cast<ZIKLNKOBJ*>(geom);
    ZMat3 rotation;
    ZVec3 position;
    const int bone = body->GetChannelBone(boneChannel);
    if (bone < 0 || !body->GetBoneTransform(bone, rotation, position)) {
      body->GetLocalTransform(rotation, position);
      // The raise is made before the change to world space, so it follows the parent's y axis when
      // there is a parent.
      position.y += 30.0f;
      // The object's own transform is already in its parent's space.
      if (ZBaseGeom* parent = body->m_pBaseGeom->GetParent()) {
        parent->LocalToWorldPoint(position);
        parent->RotateToWorld(rotation);
      }
    } else {
      body->m_pBaseGeom->LocalToWorldPoint(position);
      body->m_pBaseGeom->RotateToWorld(rotation);
    }
    // The offset is turned by the world rotation first and then moved to the world position. A
    // zero offset gives the bone's origin itself.
    ZMat3::RotateVec(result, result, rotation);
    ZVec3::Add(result, result, position);
    return result;
  }
  geom->m_pBaseGeom->LocalToWorldPoint(result);
  return result;
}

const Animation::Header* ZLNKWHANDS::GetHoldAnimation(const Animation::Header*& recoil, std::uint32_t& holdFlags) {
  // Both outputs are set before any early return, so the caller can read them whatever the result.
  // Here they stay null and 0, which makes UpdateAimIK decay the recoil at its fixed rate.
  recoil = nullptr;
  holdFlags = 0;
  ZItemWeapon* right = GetRightHandWeapon();
  ZItemWeapon* left = GetLeftHandWeapon();
  const ZItemTemplateWeapon* rightTemplate = right ? right->GetWeaponTemplate() : nullptr;
  const ZItemTemplateWeapon* leftTemplate = left ? left->GetWeaponTemplate() : nullptr;
  if (!rightTemplate || !leftTemplate) return nullptr;
  const WEAPONTYPE type = rightTemplate->GetWeaponType();
  // Both hands must hold the same kind of handgun: two pistols or two revolvers qualify, a pistol
  // with a revolver does not.
  if ((type != WT_PISTOL && type != WT_REVOLVER) || leftTemplate->GetWeaponType() != type) return nullptr;
  return GetAnimation(s_SharedAnims.twoWeaponHold);
}

// Works out the aim point, gives it to the weapon, decays the recoil, then passes the aim to the
// bones and the animation controller. Completion is checked last. StopAim also calls this
// directly, so it must not count on running once a frame.
bool ZLNKWHANDS::UpdateAimIK() {
  if (!m_AimTarget.IsEnabled()) {
    SetAimHold(false);
    m_fRecoil = 0.0f;
    return false;
  }
  // A frozen aim skips everything below, including the completion check. The weapon's offset and
  // the controller's aim record keep their last values, and a pending callback waits until
  // StartAim clears the flag.
  if (m_Active & handsaim::kActiveAimFrozen) {
    m_fRecoil = 0.0f;
    return (m_Mask1 & kMaskAimHold) != 0;
  }
  const float weight = m_AimTarget.GetWeight();
  // The hold is set at exactly full weight and is not cleared here as the weight falls again. It
  // goes with the first update that finds the target disabled, so it outlasts the whole fade out.
  if (weight == 1.0f) SetAimHold(true);

  ZVec3 aim{0.0f, 0.0f, 0.0f};
  if (ZGEOM* target = GetGeomFromRef(m_AimTarget.GetGeom())) {
    const ZVec3 zero{0.0f, 0.0f, 0.0f};
    aim = GetAimPoint(target, m_AimTarget.GetBoneId(), zero);
    // A slow sway around a point above the target: 2 radians a second of game time.
    const float s = 2.0f * handsaim::GameSeconds();
    // The sway runs from -10 to 10 across and from -20 to 40 in height, centred 10 units up. At
    // time 0 it is (10, 10, 0), and one round takes about 3.14 seconds.
    ZVec3 sway{10.0f * std::cos(s), 30.0f * std::sin(s) + 10.0f, 0.0f};
    // The sway is made along the axes of the target's parent group and has to be turned into world
    // axes before it is added to the world point.
    if (ZGROUP* group = target->m_pBaseGeom->GetParentGroup()) {
      ZMat3 rotation;
      group->m_pBaseGeom->GetMatrix(rotation);
      ZVec3::RotateByMat3(sway, rotation);
    }
    ZVec3::Add(aim, aim, sway);
  } else {
    // A plain point gets no sway, so the aim at it is steady.
    m_AimTarget.GetTargetPosition(aim);
  }
  // The left weapon gets the point only when the right hand holds no weapon.
  if (ZItemWeapon* weapon = GetRightHandWeapon())
    weapon->SetShotOffset(aim);
  else if (ZItemWeapon* leftWeapon = GetLeftHandWeapon())
    leftWeapon->SetShotOffset(aim);

  const Animation::Header* recoilAnim = nullptr;
  std::uint32_t holdFlags = 0;
  const Animation::Header* hold = GetHoldAnimation(recoilAnim, holdFlags);

  // The kick uses the recoil as it stood before this frame's decay, so the frame after a shot gets
  // it in full. A spread factor of 2 with recoil 1 gives 0.2. Only the right hand's weapon counts.
  float kick = 0.0f;
  if (m_fRecoil != 0.0f) {
    if (ZItemWeapon* weapon = GetRightHandWeapon())
      if (const ZItemTemplateWeapon* weaponTemplate = weapon->GetWeaponTemplate())
        kick = weaponTemplate->GetSpreadFactor() * m_fRecoil * 0.1f;
    const float dt = m_fIKFrameSeconds;
    if (recoilAnim) {
      // A recoil animation of one frame has no length to decay over: it ends at once.
      const float frames = float(recoilAnim->m_nFrames) - 1.0f;
      // The decay is linear and lasts as long as the animation: with 11 frames there are 10 steps,
      // so each animation frame of elapsed time takes 0.1 off the recoil.
      m_fRecoil = frames > 0.0f ? m_fRecoil - dt * ZLNKOBJ::kFramesPerSecond / frames : 0.0f;
      if (m_fRecoil < 0.0f) m_fRecoil = 0.0f;
    } else {
      // Without an animation each update takes a share of what is left. At 60 updates a second the
      // factor is about 0.6: 1, 0.6, 0.36, 0.216, 0.13, then below 0.1 and so 0. An update longer
      // than 1/24 second makes the factor negative, which the next line also turns into 0.
      m_fRecoil *= 1.0f - dt * handsaim::kRecoilDecayPerSecond;
      if (m_fRecoil < 0.1f) m_fRecoil = 0.0f;
    }
  }

  ZBones* bones = GetBones();
  if (!IsInCutSequence() && bones) {
    // The bones take the aim in the character's space. A copy is converted because the
    // controller's record further down is filled from the world point.
    ZVec3 local = aim;
    m_pBaseGeom->WorldToLocalPoint(local);
    bones->SetAimOverride(weight, local);
  }

  ZLnkAnimController* controller = GetController();
  // While the right hand reloads, the hold pose stays off so that it does not compete with the
  // reload. Without a hold animation the controller's aim record is not written either, and only
  // the bones' override above carries the aim.
  if (GetCurrentActionId() != handsaim::kActionReloadRight && hold && controller) {
    Animation::ActiveAnimation* channel = nullptr;
    for (Animation::ActiveAnimation& candidate : controller->m_Channels) {
      // The first channel that is free or already plays the hold is taken. If there is none, the
      // records below are still filled but no hold pose is set.
      if (candidate.GetState() == Animation::kStateFree || candidate.m_pHeader == hold) {
        channel = &candidate;
        break;
      }
    }
    if (channel) {
      channel->m_pHeader = hold;
      channel->m_fFrame = 0.0f;
      channel->m_Mode = holdFlags | handsaim::kAimChannelMode;
      channel->m_fDFrame = ZLNKOBJ::kFramesPerSecond * (bones ? bones->GetAimBlendSpeed() : 0.0f);
    }
    controller->m_Records[ZLnkAnimController::kLimbLayerRecord][8] = 0.0f;
    if (IsKindOf<ZPlayer>() && !(holdFlags & handsaim::kHoldKeepsAimOrigin)) {
      // The player aims from its camera.
      ZMat3 camera;
      ZVec3 aimVector{0.0f, 0.0f, 0.0f};
      ZMat3::SetIdentity(camera);
      static_cast<ZPlayer*>(this)->GetCameraAimTarget(camera, aimVector);
      // The aim origin is the camera matrix's first row, negated; a matrix left at identity would
      // give (-1, 0, 0).
      controller->m_AimOrigin = ZVec3{-camera.row0.x, -camera.row0.y, -camera.row0.z};
    }
    float* record = controller->m_Records[ZLnkAnimController::kAimRecord];
    record[ZLnkAnimController::kAimPoint + 0] = aim.x;
    record[ZLnkAnimController::kAimPoint + 1] = aim.y;
    record[ZLnkAnimController::kAimPoint + 2] = aim.z;
    record[ZLnkAnimController::kAimYawOffset] = kick;
    record[ZLnkAnimController::kAimPitchOffset] = 0.0f;
    record[ZLnkAnimController::kAimMode] = IsInFirstPersonCamera() ? ZLnkAnimController::kAimModeNone : 0.0f;
    if (channel) {
      // The hold is a still pose, so it is put back to its first frame on every update.
      channel->m_fFrame = 0.0f;
      if (m_fRecoil != 0.0f && recoilAnim) {
        // The recoil runs backwards from its end as the recoil decays.
        channel->m_pHeader = recoilAnim;
        // With 11 frames, recoil 1 gives frame 0, 0.5 gives frame 5 and a value near 0 comes close
        // to frame 10. Once the recoil is 0 this branch is skipped and the hold pose returns.
        channel->m_fFrame = (float(recoilAnim->m_nFrames) - 1.0f) * (1.0f - m_fRecoil);
      }
    }
  }

  // Completion comes after the weight has been applied, so the last step of a fade still reaches
  // the bones. The callback may change the aim, which is why the hold bit is read again for the
  // result.
  m_AimTarget.CheckCompletion(*this);
  return (m_Mask1 & kMaskAimHold) != 0;
}

// --- Hit reactions

const char* ZLNKWHANDS::GetHitAnimationName(const ZHitZoneRecord* hit, bool heavy, ZItemTemplateWeapon* weapon) {
  const WEAPONTYPE type = weapon ? weapon->GetWeaponType() : WT_PISTOL;
  // The weapon cases come before the test for a missing hit, so a death by this weapon type gets
  // its name even without a hit record.
  if (weapon && type == WT_PIANO) {
    const char* name = weapon->GetName();
    if (!name || !*name) name = "<NONAME>";
    return WildcardCompare(name, "*Poison*") == 0 ? "Die_Poison" : "Die_Carrot";
  }
  // The player never counts as hit hard, so the knife case below cannot apply to it.
  const bool big = heavy && !IsKindOf<ZPlayer>();
  if (weapon && type == WT_KNIFE && big) return "Die_Carrot";
  if (!hit) return nullptr;
  // The pattern serves only as a check of the zone. Zone 6 from the front finds a leg pattern and
  // the answer is "*Hit*FrontSmall"; zone 12 finds none and the answer is null.
  const char* pattern = handsaim::HitPattern(hit->zone, big, hit->front);
  if (!pattern) return nullptr;
  // No character of this system has animations matched by pattern, so the general small hit
  // of the side stands in for the zone's own.
  return hit->front ? "*Hit*FrontSmall" : "*Hit*BackSmall";
}

const char* ZLNKWHANDS::GetHitPattern(std::uint8_t zone, bool big, bool front) {
  return handsaim::HitPattern(zone, big, front);
}

// --- Talking and animation layers

void ZLNKWHANDS::SetTalking(bool on) {
  if (on)
    m_Mask1 |= kMaskTalking;
  else
    m_Mask1 &= static_cast<std::uint8_t>(~kMaskTalking);
}

bool ZLNKWHANDS::IsTalking() { return (m_Mask1 & kMaskTalking) != 0; }

std::int32_t ZLNKWHANDS::PlayListenAnimation(std::int32_t index) {
  const ZAnimSlotId id = std::clamp(index, 0, 1) == 0 ? s_SharedAnims.listen1 : s_SharedAnims.listen2;
  return PlayAnimationGetId(GetAnimation(id), 5, 0.0f, -1.0f, 1.0f);
}

std::int32_t ZLNKWHANDS::PlayTalkAnimation(std::int32_t index) {
  const ZAnimSlotId id = std::clamp(index, 0, 1) == 0 ? s_SharedAnims.talk1 : s_SharedAnims.talk2;
  return PlayAnimationGetId(GetAnimation(id), 5, 0.0f, -1.0f, 1.0f);
}

void ZLNKWHANDS::SetPoseLayer(std::int32_t layer, const ZVec3* vector, float weight) {
  ZLnkAnimController* controller = GetController();
  // The layer is added to a record index below, so anything outside 0 to 3 would write into other
  // records.
  if (!controller || layer < 0 || layer > 3) return;
  float* record = controller->m_Records[ZLnkAnimController::kLimbLayerRecord + layer];
  // A null vector keeps the layer's direction and changes only its weight, which lets a caller
  // fade a layer without knowing where it points.
  if (vector) {
    record[0] = vector->x;
    record[1] = vector->y;
    record[2] = vector->z;
  }
  record[ZLnkAnimController::kLimbLayerWeight] = weight;
}

void ZLNKWHANDS::UpdateFacialPose(std::uint32_t, std::uint32_t) {
  ZLipSyncPlayer* lips = GetLipSync();
  ZLnkAnimController* controller = GetController();
  if (!lips || !controller || !controller->m_pFacialWeights || !controller->m_pFacialRemap) return;
  const float now = handsaim::GameSeconds();
  for (int channel = lips->m_nFirstChannel; channel < lips->GetChannelCount(); ++channel) {
    const int id = lips->GetChannelId(channel);
    const float value = lips->GetChannelValue(channel, now);
    // Written as a negated range test so that a NaN is skipped too. A skipped channel keeps the
    // weight it had.
    if (!(value > -handsaim::kFacialValueLimit && value < handsaim::kFacialValueLimit)) continue;
    if (id < 0 || id >= handsaim::kFacialIdLimit) continue;
    const int facial = controller->m_pFacialRemap[id];
    // The remap table can give an index the face does not have, so its answer is checked before it
    // is used to write.
    if (facial < 0 || facial >= controller->m_nFacialChannels) continue;
    // Weights are half the lip-sync value: 1.2 becomes 0.6, and with the limit above they stay
    // between -2.5 and 2.5.
    controller->m_pFacialWeights[facial] = value * 0.5f;
  }
}

// --- Speech

ZSoundInstanceHandle ZLNKWHANDS::PlaySpeech(std::int32_t soundId, std::int32_t flags) {
  ZGeomSoundEngine* sound = FindGeomSoundEngine();
  if (!sound) return m_rSpeechSound;
  // The running speech ends before the sound id is looked at, so a call with id 0 works as a stop.
  // Its notify lists are left in place, unlike in StopSpeech with `dropNotifications`.
  if (m_rSpeechSound) {
    StopLipSync(0, true);
    sound->ReleaseInstance(m_rSpeechSound);
    m_rSpeechSound = 0;
  }
  if (soundId == 0) return m_rSpeechSound;
  ZMat3 rotation;
  ZVec3 position{0.0f, 0.0f, 0.0f};
  ZMat3::SetIdentity(rotation);
  const int head = GetHeadBone();
  // Identity is set again because the failed call was handed the same matrix and may have written
  // to it.
  if (head < 0 || !GetBoneTransform(head, rotation, position)) ZMat3::SetIdentity(rotation);
  // The bone transform is in the object's space; the parent group plays it in its own.
  ZGEOM* player = this;
  // Turning the point to the parent's axes and adding the character's own position takes it into
  // the group's space. Without a group the character plays the sound itself and the point stays in
  // its own space.
  if (ZGROUP* group = m_pBaseGeom->GetParentGroup()) {
    m_pBaseGeom->RotateToParent(position);
    ZVec3 own;
    m_pBaseGeom->GetPosition(own);
    ZVec3::Add(position, position, own);
    player = group;
  }
  m_rSpeechSound = player->PlaySound(&rotation, position, soundId, std::uint32_t(flags), m_SelfRef, 0);
  if (m_rSpeechSound) {
    sound->SetInstancePitch(m_rSpeechSound, std::int32_t(std::lround(m_fSpeechPitch)));
    sound->AddStartNotify(m_rSpeechSound, m_SelfRef);
    sound->AddStopNotify(m_rSpeechSound, m_SelfRef);
  }
  return m_rSpeechSound;
}

ZSoundInstanceHandle ZLNKWHANDS::PlaySpeechByIndex(std::int32_t index, std::int32_t flags, std::uint32_t) {
  // Without a sound engine this gives 0, whereas PlaySpeech would return the handle it still
  // holds.
  if (!FindGeomSoundEngine()) return 0;
  return PlaySpeech(std::int32_t(m_SpeechTrigger.GetSound(index)), flags);
}

void ZLNKWHANDS::StopSpeech(bool dropNotifications) {
  ZGeomSoundEngine* sound = FindGeomSoundEngine();
  std::uint32_t flags = 0;
  // Asking for the flags tests whether the engine still knows the instance; the flags themselves
  // are not used.
  if (sound && m_rSpeechSound && sound->GetInstanceFlags(m_rSpeechSound, flags)) {
    StopLipSync(0, true);
    // The lists have to go before the release, which would otherwise be what reports the stop.
    if (dropNotifications) sound->ReleaseNotifyLists(m_rSpeechSound);
    const ZSoundInstanceHandle instance = m_rSpeechSound;
    // The member is cleared first, so anything that runs during the release already finds no
    // current speech.
    m_rSpeechSound = 0;
    sound->ReleaseInstance(instance);
  }
  m_rSpeechSound = 0;
}

bool ZLNKWHANDS::IsSpeaking() const {
  const ZGeomSoundEngine* sound = FindGeomSoundEngine();
  std::uint32_t flags = 0;
  // A handle that is not 0 does not prove the sound still plays, so the engine must recognise the
  // instance as well.
  return sound && m_rSpeechSound && sound->GetInstanceFlags(m_rSpeechSound, flags);
}

// --- Footsteps

ZSoundInstanceHandle ZLNKWHANDS::PlayFootstepSound(std::int32_t foot) {
  ZGeomSoundEngine* sound = FindGeomSoundEngine();
  if (!sound) return 0;
  ZMat3 rotation;
  ZVec3 position{0.0f, 0.0f, 0.0f};
  bool fromBone = false;
  if (foot == 0 || foot == 1) {
    // Foot 0 goes with GetFootBone2 and foot 1 with GetFootBone1. Any other value places a
    // footprint and plays the sound from the character's own position, which is also used when the
    // bone has no transform.
    const int bone = foot == 0 ? GetFootBone2() : GetFootBone1();
    fromBone = bone >= 0 && GetBoneTransform(bone, rotation, position);
  } else {
    PlaceFootprint(handsaim::GameSeconds(), -1);
  }
  if (fromBone) {
    // From the object's space to its parent group's, where the sound is played.
    m_pBaseGeom->RotateToParent(position);
    ZVec3 own;
    m_pBaseGeom->GetPosition(own);
    ZVec3::Add(position, position, own);
    ZMat3 own3;
    m_pBaseGeom->GetMatrix(own3);
    ZMat3 turned = rotation;
    ZMat3::RotateRowsByMat3(turned, own3);
    rotation = turned;
  } else {
    m_pBaseGeom->GetTransform(rotation, position);
  }
  // The sound is placed 10 units along the first axis of the foot's or character's rotation, not
  // at the bone itself.
  ZVec3 ahead = rotation.row0;
  ZVec3::Scale(ahead, 10.0f);
  ZVec3::Add(position, position, ahead);

  const std::int32_t soundSet = m_SceneValue;
  const std::int32_t column = SoundMaterialColumn();
  // Column 0 counts as missing just like -1, and a character without a sound set is silent.
  if (soundSet == 0 || column <= 0) return 0;
  const std::int32_t soundId = sound->MapSound(soundSet, GetFootstepMaterial(column));
  // A material without a sound ends the step here, so no footstep event is sent for it either.
  if (soundId == 0) return 0;
  ZGEOM* parent = this;
  if (ZGROUP* group = m_pBaseGeom->GetParentGroup()) parent = group;
  ZGEOM* player = GetFootstepSoundGeom();
  if (!player) player = parent;
  if (player != parent) {
    // The point goes from the parent group's space to the space of the geom that plays it.
    if (parent != this) parent->GetBaseGeom()->LocalToWorldPoint(position);
    // The point is in world space by now: converted from the parent group's space just above, or
    // taken as such when there is no group.
    player->GetBaseGeom()->WorldToLocalPoint(position);
  }
  // With sounds off the call is still made with id 0, so an enabled footstep event can go out
  // without a sound of its own.
  return player->PlaySound(&rotation, position, m_bFootStepSoundsEnabled ? soundId : 0,
                           m_bFootStepEventsEnabled ? m_lFootStepEvent : 0, m_SelfRef, 0);
}

std::int32_t ZLNKWHANDS::GetFootstepMaterial(std::int32_t column) const {
  // A table whose column holds another type of value is the scene's fault: no material.
  if (m_ContactMaterialDescID == 0) return 0;
  const ZMaterialDescriptionDB* db = handsaim::SceneMaterialTable();
  // The type is checked first because the value comes back as an untyped pointer and is read below
  // as a 32-bit integer.
  if (!db || db->GetPropertyType(column) != handsaim::kMaterialValueType) return 0;
  const void* value = db->GetValue(handsaim::kMaterialValueType, m_ContactMaterialDescID, column);
  return value ? *static_cast<const std::int32_t*>(value) : 0;
}

// --- Vision refresh

void ZLNKWHANDS::OnRagdollStarted() {
  // Index 255 means the character has no vision entry, so there is nothing to keep current.
  // Otherwise the time is noted, and the first refresh in motion follows half a second later.
  if (m_nVisionIndex == 255) return;
  m_bInMotion = 1;
  m_fLastUpdatedPosition = handsaim::GameSeconds();
}

void ZLNKWHANDS::OnBonesPassive() {
  if (m_nVisionIndex == 255) return;
  // One last refresh records where the body came to rest; clearing the flag then ends the timed
  // refreshes of UpdateVisionEntry.
  if (ICharacterVision* vision = FindCharacterVision()) vision->UpdateCharacter(*this);
  m_bInMotion = 0;
}

void ZLNKWHANDS::UpdateVisionEntry() {
  if (m_nVisionIndex == 255) return;
  ICharacterVision* vision = FindCharacterVision();
  const float now = handsaim::GameSeconds();
  // While in motion the entry is refreshed at most every half second: after one at 10.0 the next
  // comes on the first frame past 10.5. The time moves on even without a vision service.
  if (m_bInMotion && now - m_fLastUpdatedPosition > 0.5f) {
    if (vision) vision->UpdateCharacter(*this);
    m_fLastUpdatedPosition = now;
  }
  // A character carried up or down by an elevator refreshes its entry as well; no class of
  // this system rides elevators yet (the linked object answers that it is on none).
}

// --- Saved bone records
// A saved record holds the rotation quaternion in floats 0-3 and the position in 4-6; a bone
// of the renderer's array before composition the quaternion in 0-3 and the position in 4-6
// and again in 9-11 (the copy composition reads).

void ZLNKWHANDS::ApplySavedBoneRecords(std::uint32_t flags) {
  float* bones = GetRenderBoneSet();
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!bones || !skeleton) return;
  for (int i = 0; i < 2; ++i) {
    if (!(flags & (1u << i))) continue;
    const int bone = skeleton->ChannelBone(handsaim::kSavedBoneStandardIds[i]);
    // A skeleton may lack the prop bone or map it beyond the bones in use; that record is skipped
    // and the other is still handled.
    if (bone < 0 || bone >= GetBoneCount()) continue;
    const float* saved = m_SavedBones[std::size_t(i)].words.data();
    // Each bone takes 12 floats, so bone 5 starts at float 60.
    float* record = bones + bone * 12;
    std::copy_n(saved, 4, record);
    std::copy_n(saved + 4, 3, record + 4);
    // The position goes into both places so that they agree. Words 7 and 8, the blend frames and
    // the packed animation id, keep what the renderer has there.
    std::copy_n(saved + 4, 3, record + 9);
  }
}

void ZLNKWHANDS::CaptureSavedBoneRecords(std::uint32_t flags) {
  const float* bones = GetRenderBoneSet();
  const ZSkeletonPrim* skeleton = GetSkeleton();
  if (!bones || !skeleton) return;
  for (int i = 0; i < 2; ++i) {
    // Flags 1 and 2 pick one record each and 3 picks both; a record not picked keeps its earlier
    // contents.
    if (!(flags & (1u << i))) continue;
    const int bone = skeleton->ChannelBone(handsaim::kSavedBoneStandardIds[i]);
    if (bone < 0 || bone >= GetBoneCount()) continue;
    float* saved = m_SavedBones[std::size_t(i)].words.data();
    const float* record = bones + bone * 12;
    std::copy_n(record, 4, saved);
    // The position is read from words 9-11, the copy that composition uses, and stored in words
    // 4-6, where ApplySavedBoneRecords looks for it.
    std::copy_n(record + 9, 3, saved + 4);
  }
}

}  // namespace vq
