/*
 * Turns look input into a view from a fixed eye point, with yaw and pitch held inside set limits.
 * UpdateInput changes the two angles; GetMatrixAndPosition only reads them, together with the eye
 * frame, to build the camera transform. The frame and the limits go into saved games through the
 * property table.
 */
#include "velmor3/camera/ZWQ3CameraObservation.h"

#include <algorithm>
#include <iterator>

#include "velmor3/camera/ZWQ3CameraProperties.h"

namespace vq {

namespace wq3observation {
using namespace wq3cameraprops;
using C = ZWQ3CameraObservation;

void Mat3Field(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), p.Member<ZMat3>(object)->Floats(), 9);
}

const RTP::cProperty kProperties[] = {
    {"m_vFrame", kSave, OffsetOf<C>(&C::m_vFrame), Vec3Field, Vec3Field},
    {"m_mFrame", kSave, OffsetOf<C>(&C::m_mFrame), Mat3Field, Mat3Field},
    {"m_fPitchMin", kSave, OffsetOf<C>(&C::m_fPitchMin), FloatField, FloatField},
    {"m_fPitchMax", kSave, OffsetOf<C>(&C::m_fPitchMax), FloatField, FloatField},
    {"m_fYawMin", kSave, OffsetOf<C>(&C::m_fYawMin), FloatField, FloatField},
    {"m_fYawMax", kSave, OffsetOf<C>(&C::m_fYawMax), FloatField, FloatField},
};
}  // namespace wq3observation

ZWQ3CameraObservation::ZWQ3CameraObservation(ZWQ3Camera* camera) : ZWQ3CameraBase(camera) {
  ZMat3::SetIdentity(m_mFrame);
}

const RTP::cDescriptor* ZWQ3CameraObservation::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZWQ3CameraBase::GetPropertyDescriptor(), wq3observation::kProperties,
                                           int(std::size(wq3observation::kProperties))};
  return &descriptor;
}

// Enter does nothing, so clearing the angles here lets the next entry start straight along the eye
// frame. Frame and limits stay.
void ZWQ3CameraObservation::Exit() {
  m_fAngleYaw = 0.0f;
  m_fAnglePitch = 0.0f;
}

void ZWQ3CameraObservation::UpdateInput() {
  ZVec2 look;
  GetLookInput(look);
  // With the default limits, a yaw of 0.3 and a look.x of -5 give 0.5, which is held at
  // 0.43633232.
  m_fAngleYaw = std::clamp(m_fAngleYaw - look.x * kLookFactor, m_fYawMin, m_fYawMax);
  m_fAnglePitch = std::clamp(m_fAnglePitch + look.y * kLookFactor, m_fPitchMin, m_fPitchMax);
}

void ZWQ3CameraObservation::GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) {
  ZVec3 view;
  AnglesToDirection(view, m_fAngleYaw, m_fAnglePitch, 0.0f);
  // The angles are relative to the eye frame, so the direction is built first and then turned into
  // the world.
  ZMat3::RotateVec(view, view, m_mFrame);
  ZVec3::Scale(view, -1.0f);
  ZMat3::SetFromDirection(matrix, &view, nullptr);
  position = m_vFrame;
}

}  // namespace vq
