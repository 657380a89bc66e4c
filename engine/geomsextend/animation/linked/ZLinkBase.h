// ZLinkBase: a linked object that other geoms ride on (vehicles derive from it). Its physics
// part (PPart) is filled from its skeleton at init stage 0. A geom attached at one of its bones
// moves under the link base's parent group and follows the bone; a character rides as a whole:
// its parent group moves, not the linked object inside it. Detaching hands the geom back to the
// nearest tree group that takes dynamic geoms, free to roam.
#pragma once

#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/varev/parts/PPart.h"

namespace vq {

class ZLinkBase : public ZLNKOBJ, public PPart {
  VQ_GEOM_CLASS(ZLinkBase)

 public:
  static constexpr std::int32_t kClassConstant = 0x200007;

  ZLinkBase() = default;

  // The linked object's stage, then the physics part from the skeleton, then OnLinkBaseReady.
  void OnInitStage0() override;
  void CopyFrom(ZGEOM* other) override { ZLNKOBJ::CopyFrom(other); }
  bool IsLinkBase() const override { return true; }

  virtual void OnLinkBaseReady() {}
  // After the physics part has had the local or the model pose (PPart::OnLocalPose,
  // OnModelPose). A link base's pose is its part's to finish: the skeleton update does not
  // finish it as it finishes other linked objects'.
  virtual void AfterLocalPose() {}
  virtual void AfterModelPose() {}
  // The part's pose hooks, then the link base's own: what the skeleton update calls.
  void TakeLocalPose(float* records, int bones) {
    OnLocalPose(records, bones);
    AfterLocalPose();
  }
  void TakeModelPose(float* records, int bones) {
    OnModelPose(records, bones);
    AfterModelPose();
  }
  virtual void ReservedA() {}
  virtual void ReservedB() {}
  virtual void ReservedC() {}
  virtual void ReservedD() {}

  // Attaches `geom` at the bone of definition `boneIndex` with an offset (identity: AttachGeom).
  // A bone index outside the skeleton is a programming error.
  void AttachGeomAt(ZGEOM* geom, int boneIndex, const ZMat3& offsetRotation, const ZVec3& offsetPosition);
  void AttachGeom(ZGEOM* geom, int boneIndex);
  void DetachGeom(ZGEOM* geom, int boneIndex);

 private:
  // The record that moves for `geom` (its parent group's for a linked object) and the standard
  // bone channel of definition `boneIndex` (-1 when it has none).
  ZBaseGeom* RidingRecord(ZGEOM* geom) const;
  int StandardBoneOf(int boneIndex) const;
};

}  // namespace vq
