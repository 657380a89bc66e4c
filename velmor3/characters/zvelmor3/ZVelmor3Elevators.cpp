// The player in elevators (the car he stands in, and whether he is on its roof or below its
// hatch) and the animations that carry their own camera.
#include <cmath>
#include <cstdint>

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraPositional.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3elevators {

ZMessageId GetElevBound("GETELEVBOUND");
ZMessageId GetHatchGeom("GetHatchGeom");

// Elevators farther than this from him are not looked at.
constexpr float kElevatorSearchRadius = 1000.0f;
// The bound geom's box reaches this much higher and lower than the bound itself...
constexpr float kBoundHeightMargin = 50.0f;
// ...and an elevator without bound but with a roof hatch this much, so that its roof counts.
constexpr float kHatchHeightMargin = 100.0f;
// He is away from the floor beyond this height difference to the elevator's origin.
constexpr float kAwayFromFloorHeight = 150.0f;

// The geom the elevator answers `message` with; null when it names none.
ZGEOM* AskElevatorForGeom(ZVelmor3& player, ZGEOM* elevator, std::uint16_t message) {
  if (!message) return nullptr;
  ZGEOMREF answer = 0;
  ZGEOMREF* out = &answer;
  ZMessagePayload<ZGEOMREF*> payload(out);
  player.SendMessageTo(elevator, message, payload.Handle());
  return answer ? GetGeomFromRef(answer) : nullptr;
}

}  // namespace velmor3elevators

void ZVelmor3::UpdateElevatorHatch() {
  using namespace velmor3elevators;
  m_bAwayFromElevatorFloor = false;
  ZWQ3GameData* data = ZWQ3GameData::Get();
  const ZGEOMREF found = data ? data->FindNearestElevator(GetRefFromGeom(this), kElevatorSearchRadius) : 0;
  ZGEOM* elevator = found ? GetGeomFromRef(found) : nullptr;
  if (!elevator) {
    m_rElevator = 0;
    return;
  }
  ZMat3 rotation;
  ZVec3 centre, half;
  ZGEOM* bound = AskElevatorForGeom(*this, elevator, GetElevBound.Id());
  if (bound) {
    ZVec3 origin;
    bound->GetWorldTransform(rotation, origin);
    centre = bound->GetBaseGeom()->GetCenter();
    bound->GetBaseGeom()->LocalToWorldPoint(centre);
    half = bound->GetBaseGeom()->GetSize();
    half.y += kBoundHeightMargin;
  } else {
    elevator->GetWorldTransform(rotation, centre);
    half = elevator->GetBaseGeom()->GetSize();
    centre.y += half.y;
  }
  if (AskElevatorForGeom(*this, elevator, GetHatchGeom.Id()) && !bound) half.y += kHatchHeightMargin;

  ZVec3 feet;
  GetWorldPosition(feet);
  ZVec3 offset, local;
  ZVec3::Sub(offset, feet, centre);
  ZMat3::InvRotateVec(local, offset, rotation);
  if (std::fabs(local.x) > half.x || std::fabs(local.y) > half.y || std::fabs(local.z) > half.z) {
    m_rElevator = 0;
    return;
  }
  m_rElevator = found;
  ZVec3 floor;
  elevator->GetWorldPosition(floor);
  m_bAwayFromElevatorFloor = std::fabs(feet.y - floor.y) > kAwayFromFloorHeight;
}

Animation::ActiveAnimation* ZVelmor3::PlayAnimWithAnimCamera(const Animation::Header* animation, std::uint32_t flags,
                                                             float startFrame, float endFrame, float speed) {
  Animation::ActiveAnimation* played = PlayAnimation(animation, flags, startFrame, endFrame, speed);
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (played && animation && db && m_pCamera && animation->HasBoneTrack(db, ZWQ3CameraPositional::kCameraBone))
    m_pCamera->StartAnimCamera(this, played);
  return played;
}

void ZVelmor3::OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t recordFlags) {
  if (!(m_nStanceFlags & kStanceHidden) && m_pCamera && channel && channel->m_iPlayId != 0 &&
      m_pCamera->m_iAnimCameraAnim == channel->m_iPlayId)
    m_pCamera->PopCameraMode(0);
  ZPlayer::OnAnimationEnded(channel, recordFlags);
}

}  // namespace vq
