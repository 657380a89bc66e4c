/*
 * Fills the physics part from the skeleton at init, and moves geoms between the scene and the link
 * base's parent group as they are attached and detached. Both directions first resolve which
 * record moves and which standard bone it hangs on, then change the group tree, the flags and the
 * bone attachment. Detaching needs the same geom and bone index as attaching, because both are
 * resolved again rather than stored here.
 */
#include "engine/geomsextend/animation/linked/ZLinkBase.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"

namespace vq {

ZGeomClassEntry& ZLinkBase::StaticClassEntry() { return geomclass::ZLinkBase; }

void ZLinkBase::OnInitStage0() {
  ZLNKOBJ::OnInitStage0();
  // An object that is leaving after the base stage gets neither a physics part nor the
  // OnLinkBaseReady call.
  if (IsLeavingAfterInitStage()) return;
  if (const ZSkeletonPrim* skeleton = GetSkeleton()) {
    SetBoneDefinitions(skeleton->definitions.data());
    SetDefaultBoneMatrices(skeleton->restTransforms.data());
    SetBoneCounts(skeleton->BoneCount());
  }
  // Called without a skeleton too, so an override cannot count on the physics part being filled.
  OnLinkBaseReady();
}

ZBaseGeom* ZLinkBase::RidingRecord(ZGEOM* geom) const {
  ZBaseGeom* record = geom->GetBaseGeom();
  if (geom->IsKindOf<ZLNKOBJ>() && record->m_pParent) record = record->m_pParent;
  return record;
}

int ZLinkBase::StandardBoneOf(int boneIndex) const {
  const ZSkeletonPrim* skeleton = GetSkeleton();
  VQ_ASSERT_MSG(skeleton && boneIndex >= 0 && boneIndex < skeleton->BoneCount(),
                "ZLinkBase: a bone index outside the skeleton");
  return skeleton->ChannelOfBone(boneIndex);
}

void ZLinkBase::AttachGeomAt(ZGEOM* geom, int boneIndex, const ZMat3& offsetRotation,
                             const ZVec3& offsetPosition) {
  VQ_ASSERT_MSG(geom != nullptr, "ZLinkBase: attaching no geom");
  geom->SetLinkData(GetRefFromGeom(this));
  ZBaseGeom* record = RidingRecord(geom);
  const int bone = StandardBoneOf(boneIndex);
  record->SetDynamic(false);
  if (ZGROUP* group = m_pBaseGeom->GetParentGroup()) group->AddChild(record, 1);
  record->SetExcluded(true);
  // The attachment names the riding record's geom, which for a character is its parent group and
  // not the geom passed in. DetachGeom has to look up the same one.
  AttachGeomToBone(GetRefFromGeom(record->GetGeom()), bone, &offsetPosition, &offsetRotation);
}

void ZLinkBase::AttachGeom(ZGEOM* geom, int boneIndex) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  AttachGeomAt(geom, boneIndex, identity, ZVec3{0.0f, 0.0f, 0.0f});
}

void ZLinkBase::DetachGeom(ZGEOM* geom, int boneIndex) {
  VQ_ASSERT_MSG(geom != nullptr, "ZLinkBase: detaching no geom");
  geom->SetLinkData(0);
  ZBaseGeom* record = RidingRecord(geom);
  const int bone = StandardBoneOf(boneIndex);
  if (ZGROUP* group = m_pBaseGeom->GetParentGroup()) group->RemoveChild(record, false);
  // The geom goes back into the scene's spatial index, or to the root without one.
  ZGROUP* home = m_pBaseGeom->GetOwningTreeGroup();
  if (!home) {
    ZSceneServices* scene = FindSceneServices();
    ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
    home = root && root->IsKindOf<ZGROUP>() ? static_cast<ZGROUP*>(root) : nullptr;
  }
  if (home) home->AddChild(record, 1);
  // Reverses the state set by AttachGeomAt: dynamic again and no longer excluded, and roaming as
  // well.
  record->ChangeFlags(kGeomDynamic | kGeomRoaming, kGeomExcluded);
  DetachGeomFromBone(GetRefFromGeom(record->GetGeom()), bone);
}

}  // namespace vq
