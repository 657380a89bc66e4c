// The weapons control's laser sight: the beams a held weapon's sight sends to the level's laser
// aim each frame, and the dot the aim reads back.
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3WeaponsControl.h"
#include "velmor3/items/ZLaserAim.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace weaponslaser {

// The point `local` of the frame (rotation, origin) in the world.
ZVec3 InFrame(const ZMat3& rotation, const ZVec3& origin, const ZVec3& local) {
  ZVec3 out;
  ZMat3::RotateVec(out, local, rotation);
  ZVec3::Add(out, out, origin);
  return out;
}

// The beam of a weapon's sight along its muzzle: from the muzzle, kLaserLength along its axis.
void MuzzleBeam(ZItemWeapon& weapon, ZVec3& start, ZVec3& end) {
  ZMat3 rotation;
  weapon.GetShotTransform(rotation, start);
  end = InFrame(rotation, start, ZVec3{0.0f, 0.0f, ZWQ3WeaponsControl::kLaserLength});
}

}  // namespace weaponslaser

bool ZWQ3WeaponsControl::HasLaserOutsideScope(const ZItemWeapon* weapon) const {
  const ZItemTemplateWeapon* templ = weapon ? weapon->GetWeaponTemplate() : nullptr;
  if (!templ || !templ->IsKindOf<ZWQ3ItemTemplateWeapon>() ||
      !static_cast<const ZWQ3ItemTemplateWeapon*>(templ)->HasLaserSight())
    return false;
  const ZVelmor3& player = *m_pPlayer;
  return !(player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_SCOPE);
}

void ZWQ3WeaponsControl::UpdateLaserBeams(ZItemWeapon* weapon) {
  using weaponslaser::InFrame;
  if (!weapon || !HasLaserOutsideScope(weapon)) return;
  ZVelmor3& player = *m_pPlayer;
  ZLaserAim* laser = player.FindLaserAim();
  if (!laser) return;
  laser->SetShooter(GetRefFromGeom(&player));
  ZCAMERA* camera = player.m_pCamera ? player.m_pCamera->GetOwnerGeom() : nullptr;
  ZMat3 view;
  ZVec3 eye;
  if (camera) {
    camera->GetWorldTransform(view, eye);
  } else {
    ZMat3::SetIdentity(view);
    eye = ZVec3{0.0f, 0.0f, 0.0f};
  }
  const float k = player.m_fRecoil * kLaserRecoilTilt;
  const bool pair = player.IsDualWieldingPistols();
  ZItemWeapon* left = pair ? player.GetLeftHandWeapon() : nullptr;
  const bool firstPerson = player.m_pCamera && player.m_pCamera->GetCurrentMode() == WQ3CAM_FIRSTPERSON;
  ZVec3 start, end;
  if (!player.IsAiming() || firstPerson || !camera) {
    weaponslaser::MuzzleBeam(*weapon, start, end);
    if (firstPerson && pair && camera && k == 0.0f) end = InFrame(view, start, ZVec3{0.0f, 0.0f, kLaserLength});
    laser->AddBeam(start, end);
    if (!left) return;
    weaponslaser::MuzzleBeam(*left, start, end);
    if (firstPerson && camera && k == 0.0f) end = InFrame(view, eye, ZVec3{0.0f, 0.0f, kLaserFocus});
    laser->AddBeam(start, end);
    return;
  }
  // Aiming in third person the beams run from the camera's axis, level with the player.
  ZVec3 position, toPlayer, forward;
  player.GetWorldPosition(position);
  ZVec3::Sub(toPlayer, position, eye);
  ZMat3::RotateVec(forward, ZVec3{0.0f, 0.0f, 1.0f}, view);
  const float along = ZVec3::Dot(toPlayer, forward);
  const ZVec3 onAxis{0.0f, 0.0f, along};
  laser->AddBeam(InFrame(view, eye, onAxis), InFrame(view, eye, ZVec3{-k, k, kLaserLength}));
  if (left)
    laser->AddBeam(InFrame(view, eye, ZVec3{kLaserPairSide, 0.0f, along}),
                   InFrame(view, eye, ZVec3{k, k - kLaserPairSide, kLaserLength}));
}

bool ZWQ3WeaponsControl::GetLaserPoint(ZItemWeapon* weapon, ZVec3& out) {
  ZVelmor3& player = *m_pPlayer;
  if (!weapon || !player.IsLaserSightOn(weapon)) return false;
  ZLaserAim* laser = player.FindLaserAim();
  return laser && laser->GetDotPosition(out, 0);
}

}  // namespace vq
