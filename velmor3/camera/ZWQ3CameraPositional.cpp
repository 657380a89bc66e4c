/*
 * Places a scripted camera from a carrier geom, a look-at geom, a bone or plain world points,
 * whichever are set. GetMatrixAndPosition picks the case on each call and hands an animated
 * carrier to FollowBone, which takes due cuts and keeps the last bone pose in members. Those
 * members let the view stand still when the bone is not followed.
 */
#include "velmor3/camera/ZWQ3CameraPositional.h"

#include <iterator>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"

namespace vq {

namespace wq3positional {
using namespace wq3cameraprops;
using C = ZWQ3CameraPositional;
void Mat3Field(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), p.Member<ZMat3>(object)->Floats(), 9);
}
// The animation and cut pointers are absent here, so a loaded camera takes no cuts until
// SetAnimation is called; the follow flag and last pose do come back.
const RTP::cProperty kProperties[] = {
    {"m_rCarrier", kSave, OffsetOf<C>(&C::m_rCarrier), IntField, IntField},
    {"m_rLookAtGeom", kSave, OffsetOf<C>(&C::m_rLookAtGeom), IntField, IntField},
    {"m_nBone", kSave, OffsetOf<C>(&C::m_nBone), IntField, IntField},
    {"m_vPos", kSave, OffsetOf<C>(&C::m_vPos), Vec3Field, Vec3Field},
    {"m_vLookAt", kSave, OffsetOf<C>(&C::m_vLookAt), Vec3Field, Vec3Field},
    {"m_mLastBone", kSave, OffsetOf<C>(&C::m_mLastBone), Mat3Field, Mat3Field},
    {"m_vLastBone", kSave, OffsetOf<C>(&C::m_vLastBone), Vec3Field, Vec3Field},
    {"m_bFollowBone", kSave, OffsetOf<C>(&C::m_bFollowBone), BoolField, BoolField},
    {"m_bCollide", kSave, OffsetOf<C>(&C::m_bCollide), BoolField, BoolField},
};
}  // namespace wq3positional

ZWQ3CameraPositional::ZWQ3CameraPositional(ZWQ3Camera* camera) : ZWQ3CameraBase(camera) {
  ZMat3::SetIdentity(m_mLastBone);
}

const RTP::cDescriptor* ZWQ3CameraPositional::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZWQ3CameraBase::GetPropertyDescriptor(), wq3positional::kProperties,
                                           int(std::size(wq3positional::kProperties))};
  return &descriptor;
}

// Drops the borrowed animation and cut list too. The follow flag, the last bone pose and
// m_bCollide keep their values.
void ZWQ3CameraPositional::Exit() {
  m_rCarrier = 0;
  m_rLookAtGeom = 0;
  m_vPos = ZVec3{0.0f, 0.0f, 0.0f};
  m_vLookAt = ZVec3{0.0f, 0.0f, 0.0f};
  m_nBone = kNoBone;
  m_pAnimation = nullptr;
  m_pCuts = nullptr;
}

void ZWQ3CameraPositional::SetAnimation(std::int32_t bone, Animation::ActiveAnimation* animation,
                                        ZWQ3AnimCameraCuts* cuts) {
  m_nBone = bone;
  m_pAnimation = animation;
  m_pCuts = cuts;
}

void ZWQ3CameraPositional::FromTo(ZMat3& matrix, const ZVec3& from, const ZVec3& to) {
  ZVec3 direction;
  ZVec3::Sub(direction, to, from);
  ZVec3::Normalize(direction);
  ZMat3::SetFromDirection(matrix, &direction, nullptr);
}

void ZWQ3CameraPositional::FollowBone(ZGEOM* carrier, ZMat3& matrix, ZVec3& position) {
  // At most one cut is taken per call, from the end of the list, and the count in the borrowed
  // list itself goes down. With frames {90, 40} and kinds {8, 7}, frame 41 takes the entry at 40
  // and starts following; a later call at frame 90 or beyond freezes the view.
  if (m_pCuts && m_pCuts->count > 0 && m_pAnimation) {
    const int last = m_pCuts->count - 1;
    if (m_pAnimation->m_fFrame >= m_pCuts->frames[last]) {
      m_bFollowBone = m_pCuts->kinds[last] == kCutFollow;
      --m_pCuts->count;
    }
  }
  // m_nBone is the bone's number in the standard skeleton the animations are made for; the
  // carrier's skeleton says which of its own bones that is (none: the camera stays put).
  auto* character = static_cast<ZIKLNKOBJ*>(carrier);
  const ZSkeletonPrim* skeleton = character->GetSkeleton();
  const int own = skeleton ? skeleton->ChannelBone(m_nBone) : -1;
  ZMat3 bone;
  ZVec3 at;
  // If any of these tests fails, the stored pose is left alone and returned below.
  if (m_bFollowBone && own >= 0 && character->GetBoneTransform(own, bone, at)) {
    ZMat3 body;
    ZVec3 origin;
    carrier->GetWorldTransform(body, origin);
    ZVec3 view;
    // The view runs against the bone's row1, and the body's rotation takes it from the character's
    // frame into the world.
    ZVec3::NegateTo(view, bone.row1);
    ZMat3::RotateVec(view, view, body);
    ZMat3::SetFromDirection(m_mLastBone, &view, nullptr);
    ZMat3::RotateVec(m_vLastBone, at, body);
    ZVec3::AddTo(m_vLastBone, origin);
  }
  matrix = m_mLastBone;
  position = m_vLastBone;
}

void ZWQ3CameraPositional::GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) {
  ZGEOM* carrier = GetGeomFromRef(m_rCarrier);
  ZGEOM* lookAtGeom = GetGeomFromRef(m_rLookAtGeom);
  if (carrier && !lookAtGeom && m_nBone == kNoBone) {
    ZVec3 origin;
    carrier->GetWorldTransform(matrix, origin);
    ZMat3::RotateVec(position, m_vPos, matrix);
    ZVec3::AddTo(position, origin);
    return;
  }
  // The kind test must come before FollowBone, which casts the carrier without checking. A carrier
  // of another kind with a bone set falls through to the world-point case at the end.
  if (carrier && !lookAtGeom && carrier->IsKindOf<ZIKLNKOBJ>()) {
    FollowBone(carrier, matrix, position);
    return;
  }
  if (lookAtGeom) {
    // Works on copies, so m_vLookAt and m_vPos stay in their geoms' frames and can be converted
    // afresh on the next call.
    ZVec3 target = m_vLookAt;
    lookAtGeom->GetBaseGeom()->LocalToWorldPoint(target);
    ZVec3 eye = m_vPos;
    if (carrier) {
      carrier->GetBaseGeom()->LocalToWorldPoint(eye);
      FromTo(matrix, eye, target);
      ZMat3::Orthonormalize(matrix);
      // The eye moves along the line it already looks down, so the matrix stays valid: an eye 4
      // units from the target with a pulled-in distance of 1.5 ends 1.5 units from it.
      if (m_bCollide && m_Coli.Collide(target, eye)) {
        ZVec3 back;
        ZVec3::Sub(back, eye, target);
        ZVec3::Normalize(back);
        ZVec3::AddScaled(eye, target, back, m_Coli.GetPulledInDistance());
      }
    } else {
      FromTo(matrix, eye, target);
    }
    position = eye;
    return;
  }
  FromTo(matrix, m_vPos, m_vLookAt);
  position = m_vPos;
}

}  // namespace vq
