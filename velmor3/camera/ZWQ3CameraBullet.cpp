/*
 * Builds the view of a bullet ride by measuring the bullet's move between two looks and using that
 * move as the look direction. SetBullet comes first, then Enter, which seeds the last position and
 * keeps the clock's scale for Exit to put back. Each fresh look replaces m_vLastPosition, so the
 * next one measures from there. A zero move ends the ride, and the request is passed to the mode
 * then on top.
 */
#include "velmor3/camera/ZWQ3CameraBullet.h"

#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace wq3bullet {
using namespace wq3cameraprops;
using C = ZWQ3CameraBullet;
const RTP::cProperty kProperties[] = {
    {"m_rBullet", kSave, OffsetOf<C>(&C::m_rBullet), IntField, IntField},
    {"m_vLastPosition", kSave, OffsetOf<C>(&C::m_vLastPosition), Vec3Field, Vec3Field},
    {"m_fSavedTimeScale", kSave, OffsetOf<C>(&C::m_fSavedTimeScale), FloatField, FloatField},
    {"m_tStartTime", kSave, OffsetOf<C>(&C::m_tStartTime), IntField, IntField},
};
}  // namespace wq3bullet

ZWQ3CameraBullet::ZWQ3CameraBullet(ZWQ3Camera* camera) : ZWQ3CameraBase(camera) {}

const RTP::cDescriptor* ZWQ3CameraBullet::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZWQ3CameraBase::GetPropertyDescriptor(), wq3bullet::kProperties,
                                           int(std::size(wq3bullet::kProperties))};
  return &descriptor;
}

void ZWQ3CameraBullet::SetBullet(ZGEOM* bullet) { m_rBullet = bullet ? GetRefFromGeom(bullet) : 0; }

// The player's position serves as the bullet's previous one, so the first look points from him to
// the bullet. The clock's scale must be read before the slow motion starts, or Exit would restore
// a slowed clock.
void ZWQ3CameraBullet::Enter() {
  ZVelmor3* player = GetPlayer();
  if (player) {
    ZMat3 rotation;
    player->ZGEOM::GetWorldTransform(rotation, m_vLastPosition);
  }
  m_fSavedTimeScale = g_pSys ? g_pSys->GetTimeScale() : 1.0f;
  if (player) player->StartTimeMultEffect(kSlowScale, kRampIn, kRampOut);
  m_tStartTime = SceneGameTime();
  m_bSampled = false;
}

void ZWQ3CameraBullet::Exit() {
  if (g_pSys) g_pSys->SetTimeScale(m_fSavedTimeScale);
  if (ZVelmor3* player = GetPlayer()) player->StopTimeMultEffect();
}

void ZWQ3CameraBullet::GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) {
  ZGEOM* bullet = GetGeomFromRef(m_rBullet);
  ZVec3 moved{0.0f, 0.0f, 0.0f};
  ZVec3 at{0.0f, 0.0f, 0.0f};
  const EngineTicks now = SceneGameTime();
  if (bullet && m_bSampled && now == m_tSampleTime) {
    // The frame's look again: the bullet has had no time to move.
    at = m_vLastPosition;
    moved = m_vSampleDirection;
  } else if (bullet) {
    ZMat3 rotation;
    bullet->GetWorldTransform(rotation, at);
    // Subtract before storing the new position; the other way round every move would be zero and
    // end the ride.
    ZVec3::Sub(moved, at, m_vLastPosition);
    m_vLastPosition = at;
    m_bSampled = true;
    m_tSampleTime = now;
    m_vSampleDirection = moved;
  }
  if (!bullet || ZVec3::IsZero(moved)) {
    // The ride is over: back to the mode below, whose view this frame shows.
    ZWQ3Camera* camera = s_pCamera;
    if (camera && camera->GetCurrentModeObject() == this && !camera->IsChangingMode()) {
      Log("Camera: the bullet %s; the bullet view ends", bullet ? "stopped" : "is gone");
      camera->PopCameraMode(WQ3CAM_BULLET);
      ZWQ3CameraBase* next = camera->GetCurrentModeObject();
      // The test against this keeps the view from calling itself without end if the pop left this
      // mode on top.
      if (next && next != this) {
        next->GetMatrixAndPosition(matrix, position);
        return;
      }
    }
    if (ZCAMERA* geom = GetCameraGeom()) geom->GetWorldTransform(matrix, position);
    return;
  }
  ZMat3::SetFromDirection(matrix, &moved, nullptr);
  const float angle = float(now - m_tStartTime) * kRollRate;
  ZMat3 roll;
  // The turn is about row0, the look direction, so the aim stays put. The sine keeps it within 0.5
  // radians, about 29 degrees, either way.
  ZMat3::SetAxisAngle(roll, kRollAmplitude * std::sin(angle), matrix.row0);
  ZMat3 rolled;
  ZMat3::MulRotateVec(rolled, matrix, roll);
  matrix = rolled;
  position = at;
  position.y += kHeight;
}

}  // namespace vq
