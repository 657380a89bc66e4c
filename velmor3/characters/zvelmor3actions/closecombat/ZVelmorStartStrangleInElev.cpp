// The player strangles a character in an elevator car (see the header).
#include "velmor3/characters/zvelmor3actions/closecombat/ZVelmorStartStrangleInElev.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace strangleinelev {

using Strangle = ZVelmorStartStrangleInElev;

// A left-hand item held like a case.
constexpr std::int32_t kCaseHoldClass = 1;

// Rotates first and then adds the origin, so local is a point in the car's own frame. The local
// point is copied into out before origin is read, so out must not be the same object as origin.
void ToWorld(const ZMat3& rotation, const ZVec3& origin, const ZVec3& local, ZVec3& out) {
  out = local;
  ZVec3::RotateByMat3(out, rotation);
  ZVec3::Add(out, out, origin);
}

// Gives 0 for no item, an item without a template, or a template that is not a
// ZWQ3ItemTemplateWeapon; the cast is made only after the kind check.
std::int32_t HoldClassOf(const ZItem* item) {
  const ZItemTemplate* templ = item ? item->GetTemplate() : nullptr;
  return templ && templ->IsKindOf<ZWQ3ItemTemplateWeapon>() ? static_cast<const ZWQ3ItemTemplateWeapon*>(templ)->m_lHoldClass
                                                             : 0;
}

}  // namespace strangleinelev

// Reads the player's m_ActionStart, which must be filled before this call: geoms[0] is the victim
// and geoms[1] the car. Nothing is checked here; Begin refuses whatever does not resolve.
ZLnkAction* MakeStartStrangleInElevAction(ZVelmor3& player, std::int32_t) {
  auto* action = new ZVelmorStartStrangleInElev(&player);
  if (!action) return nullptr;
  action->m_pAnimation = player.m_ActionStart.anims[0];
  action->m_rVictim = player.m_ActionStart.geoms[0];
  action->m_rCar = player.m_ActionStart.geoms[1];
  return action;
}

void ZVelmorStartStrangleInElev::StandPoint(ZGEOM& car, const ZVec3& feet, ZMat3& rotation, ZVec3& position) {
  using namespace strangleinelev;
  ZMat3 carRotation;
  ZVec3 origin;
  car.GetBaseGeom()->GetWorldTransform(carRotation, origin);
  // The order decides ties, since a later axis must be strictly nearer to win. With the player
  // exactly at the centre and all sides free, each candidate is 90 away and the first, +Z, is
  // taken.
  const ZVec3 axes[4] = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
  ZVec3 from;
  ToWorld(carRotation, origin, ZVec3{0.0f, kProbeHeight, 0.0f}, from);
  int best = -1;
  float bestDistance = 0.0f;
  bool anyFree = false;
  for (int i = 0; i < 4; ++i) {
    ZVec3 to;
    ToWorld(carRotation, origin, ZVec3{axes[i].x * kProbeReach, kProbeHeight, axes[i].z * kProbeReach}, to);
    ZVec3 delta;
    ZVec3::Sub(delta, to, from);
    ZCollisionHit hit;
    // The fraction runs along the 135-unit probe, so a hit at 0.5 is a wall 67.5 units from the
    // centre. A hit at the very end (1.0) leaves the side free.
    const bool walled = GetCollisionWorld().LineTest(0, from, delta, 1, int(kWallKind), 1, 1, hit) && hit.fraction < 1.0f;
    anyFree = anyFree || !walled;
    // A walled side stays in the ranking but is pushed far out. For a player 80 units along +X, a
    // free +X scores (90 - 80)² = 100; walled, it scores 1920² = 3686400 and loses to a free +Z at
    // 80² + 90² = 14500.
    const float reach = walled ? kWalledOff : kStandOff;
    ZVec3 candidate;
    ToWorld(carRotation, origin, ZVec3{axes[i].x * reach, 0.0f, axes[i].z * reach}, candidate);
    const float distance = ZVec3::DistanceSq(candidate, feet);
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  // Without this exit a walled side would be chosen, as best is set on the first pass whatever the
  // probes say.
  if (!anyFree) {
    position = origin;
    rotation = carRotation;
    return;
  }
  ToWorld(carRotation, origin, ZVec3{axes[best].x * kStandOff, 0.0f, axes[best].z * kStandOff}, position);
  // The height is dropped before normalizing, so the player stays upright even if the car's axes
  // are tilted.
  ZVec3 away{position.x - origin.x, 0.0f, position.z - origin.z};
  ZVec3::Normalize(away);
  ZMat3::SetFromDirection(rotation, &away, nullptr);
}

bool ZVelmorStartStrangleInElev::Begin() {
  if (!m_pPlayer) return false;
  ZVelmor3& player = *m_pPlayer;
  ZGEOM* victim = GetGeomFromRef(m_rVictim);
  ZGEOM* car = GetGeomFromRef(m_rCar);
  if (!m_pAnimation) {
    Log("Player: the animation \"%s\" is missing; he strangles nobody in the elevator\n", kAnimation);
    return false;
  }
  if (!victim || !victim->IsKindOf<ZWQ3Actor>()) {
    Log("Player: the one to strangle in the elevator is gone or no character of the game; nothing starts\n");
    return false;
  }
  if (!car) {
    Log("Player: there is no elevator car to strangle \"%s\" in; nothing starts\n", victim->GetName());
    return false;
  }
  // Without a channel the callback would never come and the controls would stay locked.
  if (!PlayAnimation(m_pAnimation, 0.0f, -1.0f)) return false;
  // Set only once the animation plays. OnEnd checks it, so a refused start neither unlocks
  // controls it never locked nor kills the victim.
  m_bBegun = true;
  player.LockControlsForView(false);
  // Frames count from 0: a 60-frame animation calls back at frame 59.
  AddFrameCallback(float(m_pAnimation->m_nFrames - 1), 0);
  ZVec3 feet;
  player.GetWorldPosition(feet);
  ZMat3 rotation;
  ZVec3 stand;
  StandPoint(*car, feet, rotation, stand);
  // If the root motion does not accept the alignment, the player is put on the stand point at
  // once.
  if (!player.AdvanceRootMotion(rotation, stand, kAlignFrames)) player.SetForcedTransform(rotation, stand);
  PutDownLeftItem();
  player.BeginForcedConsoleCamera();
  return true;
}

// Called from Begin after the alignment is requested. It leaves m_rLeftItem at 0 when nothing is
// put down, which tells OnEnd that there is nothing to give back.
void ZVelmorStartStrangleInElev::PutDownLeftItem() {
  ZVelmor3& player = *m_pPlayer;
  ZItem* left = player.GetLeftHandItem();
  if (!left) return;
  if (!player.IsCarryingSuitcase(false) && strangleinelev::HoldClassOf(left) != strangleinelev::kCaseHoldClass) return;
  player.StoreSecondHandItem(left);
  // Remembered before the car is looked up, so the item returns to the hand even when the player
  // is in no elevator and it was only stored.
  m_rLeftItem = GetRefFromGeom(left);
  // This is the elevator the player is in, taken from the player and not from m_rCar. Only a group
  // can take the item as a child.
  ZGEOM* car = GetGeomFromRef(player.m_rElevator);
  if (!car || !car->IsKindOf<ZGROUP>()) return;
  // On the car's floor where he stands, its box resting on it, riding with the car.
  ZMat3 carRotation;
  ZVec3 origin;
  car->GetBaseGeom()->GetWorldTransform(carRotation, origin);
  ZVec3 feet;
  player.GetWorldPosition(feet);
  ZBaseGeom* record = left->GetBaseGeom();
  record->m_Flags &= ~kGeomDynamic;
  // The item leaves its old group before the car adopts it, so it is never a child of two groups.
  if (ZGROUP* parent = record->GetParentGroup()) parent->RemoveChild(record, false);
  static_cast<ZGROUP*>(car)->AddChild(record, 0);
  // Size counts as a half extent here. With a centre at 5 and a size of 12 the bottom lies at -7,
  // so the item's origin goes 7 above the car's origin.
  const float bottom = record->GetCenter().y - record->GetSize().y;
  record->SetWorldTransform(carRotation, ZVec3{feet.x, origin.y - bottom, feet.z});
}

// Both references are resolved again, because the victim or the item may have gone while the
// animation ran; the camera and the controls are given back in either case.
void ZVelmorStartStrangleInElev::OnEnd() {
  if (!m_bBegun) return;
  ZVelmor3& player = *m_pPlayer;
  player.EndForcedConsoleCamera();
  ZGEOM* victim = GetGeomFromRef(m_rVictim);
  if (victim && victim->IsKindOf<ZWQ3Actor>()) static_cast<ZWQ3Actor*>(victim)->DieInElevator(m_rCar);
  player.UnlockControls();
  ZGEOM* left = GetGeomFromRef(m_rLeftItem);
  if (left && left->IsKindOf<ZItem>()) player.TakeItemInSecondHand(static_cast<ZItem*>(left));
}

}  // namespace vq
