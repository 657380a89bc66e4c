// The player hides his weapon in a container (see the header).
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionHideWeapon.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/hands/ZIKHAND.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

// The bounds are strict, so a height of exactly 80 falls into the second segment. A grip 65 above
// the pelvis gives frames 46 to 76; anything at -60 or lower gives the last and longest one.
ZVelmorActionHideWeapon::Segment ZVelmorActionHideWeapon::SegmentForHeight(float height) {
  if (height > 80.0f) return {0.0f, 31.0f};
  if (height > 50.0f) return {46.0f, 76.0f};
  if (height > 20.0f) return {91.0f, 121.0f};
  if (height > -60.0f) return {136.0f, 166.0f};
  return {181.0f, 228.0f};
}

// Takes the grip bone's world position into the player's frame and subtracts the pelvis height
// there: a grip at 95 with the pelvis at 40 gives 55. A missing container gives 0.
float ZVelmorActionHideWeapon::ContainerHeight() const {
  ZGEOM* container = GetGeomFromRef(m_rContainer);
  if (!container) return 0.0f;
  const ZVec3 grip = ZLNKWHANDS::GetAimPoint(container, kContainerBone, ZVec3{0.0f, 0.0f, 0.0f});
  ZMat3 rotation;
  ZVec3 origin, local;
  m_pPlayer->GetBaseGeom()->GetWorldTransform(rotation, origin);
  ZVec3::Sub(local, grip, origin);
  // Undoing the player's rotation makes y his own up axis, the frame the pelvis height is
  // subtracted in.
  ZMat3::InvRotateVec(local, local, rotation);
  ZMat3 pelvisRotation;
  ZVec3 pelvis{0.0f, 0.0f, 0.0f};
  m_pPlayer->GetChannelBoneTransform(kPelvisChannel, pelvisRotation, pelvis);
  return local.y - pelvis.y;
}

bool ZVelmorActionHideWeapon::Begin() {
  VQ_ASSERT_MSG(m_pPlayer && GetGeomFromRef(m_rContainer) && GetGeomFromRef(m_rWeapon) && m_pAnim,
                "ZVelmorActionHideWeapon: container, weapon and animation must be set");
  if (!m_pPlayer || !GetGeomFromRef(m_rContainer) || !GetGeomFromRef(m_rWeapon) || !m_pAnim) return false;
  const Segment segment = SegmentForHeight(ContainerHeight());
  // The qualified name calls ZLNKOBJ's version directly, past any override in the player's class.
  Animation::ActiveAnimation* channel =
      m_pPlayer->ZLNKOBJ::PlayAnimation(m_pAnim, itemaction::kPlayFlags, segment.start, segment.end, 1.0f);
  // The callback counts from the segment's first frame: at frame 5 of the whole animation it
  // would lie before every segment but the first.
  itemaction::AddActionCallback(channel, segment.start + kHandOverFrames);
  return true;
}

// Runs once, at the hand-over frame, and returns false on each path. The right hand must let go of
// the item before it can take the container.
bool ZVelmorActionHideWeapon::OnAnimationEvent() {
  ZGEOM* geom = GetGeomFromRef(m_rContainer);
  if (!geom || !geom->IsKindOf<ZItemContainer>()) return false;
  auto* container = static_cast<ZItemContainer*>(geom);
  // Someone may have picked the container up since Begin; then the item stays in the player's
  // hand.
  if (container->GetHolderRef() != 0) return false;
  ZVelmor3& player = *m_pPlayer;
  ZIKHAND* hand = player.GetRightHandIK();
  hand->BlendOut(player, 0.0f, nullptr);
  hand->DetachItem(player);
  if (ZGEOM* weaponGeom = GetGeomFromRef(m_rWeapon); weaponGeom && weaponGeom->IsKindOf<ZItem>()) {
    auto* weapon = static_cast<ZItem*>(weaponGeom);
    // The item loses its holder and is hidden before it goes in, so it no longer counts as held by
    // the player.
    weapon->SetHolder(0, nullptr, false, false);
    weapon->SetState(IS_HIDE);
    container->Insert(m_rWeapon, true);
  }
  container->RemoveEventByName("QRigidBody");
  ZMat3 rotation;
  ZVec3 position;
  container->GetBaseGeom()->GetWorldTransform(rotation, position);
  // The hand reaches for the container where it stands now, over 0.3 seconds, and is then attached
  // to it.
  hand->Reach(player, &rotation, &position, kReachSeconds, nullptr);
  hand->AttachItem(player, m_rContainer);
  return false;
}

}  // namespace vq
