// The picture-in-picture camera's framing of its shown view, by view type, once a frame; and the
// end of the views that end by themselves (an explosion after 4 s, a falling geom that has come
// down or after 10 s, a close-up after 10 s) or whose geom has gone.
#include <algorithm>
#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"

namespace vq {

namespace wq3eventframe {
constexpr float kHeadRise = 50.0f;
constexpr float kHeadSide = 35.0f;
constexpr float kFaceTarget = 100.0f;
constexpr float kFaceEase = 0.25f;
constexpr float kBehindTarget = 50.0f;
constexpr float kBehindEase = 0.75f;
constexpr float kFallenHeight = 75.0f;
constexpr float kCloseUpDistance = 25.0f;
// Below this a length counts as zero: heads this close give no direction for a top-down view, and
// a triangle normal this short is not scaled to 1.
constexpr float kSameHead = 1.0f / 8192.0f;
// The explosion's three stages: pitch, yaw, distance at its start and its growth per second.
constexpr float kBlastPitch1 = 1.2566371f, kBlastDistance1 = 50.0f;
constexpr float kBlastPitch2 = 1.0471976f, kBlastYaw2 = 0.3926991f, kBlastDistance2 = 75.0f;
constexpr float kBlastAngle3 = 0.7853982f, kBlastDistance3 = 100.0f;
constexpr float kBlastGrowth = 2.0f;
// Pushing an orbit camera out of walls.
constexpr float kWallNear = 50.0f;
constexpr int kWallTries = 3;
constexpr float kWallPush = -2.1f;
constexpr float kWallPullIn = 0.9f;
constexpr std::uint32_t kOrbitMask = 2;
constexpr std::uint32_t kExplosionMask = 255;

ZVec3 OriginOf(ZGEOM* geom) {
  ZMat3 rotation;
  ZVec3 origin;
  geom->GetWorldTransform(rotation, origin);
  return origin;
}

// The neck bone of a character in world space, else 50 above the origin.
ZVec3 HeadOf(ZGEOM* geom) {
  ZMat3 rotation;
  ZVec3 origin;
  geom->GetWorldTransform(rotation, origin);
  if (geom->IsKindOf<ZLNKWHANDS>()) {
    auto* character = static_cast<ZLNKWHANDS*>(geom);
    ZMat3 boneRotation;
    ZVec3 bone;
    const int neck = character->GetNeckBone();
    // Without a usable neck bone the code falls through to the origin raised by 50. The bone's
    // position is in the geom's frame, so it is rotated and then shifted by the origin.
    if (neck >= 0 && character->GetBoneTransform(neck, boneRotation, bone)) {
      ZVec3 world;
      ZMat3::RotateVec(world, bone, rotation);
      ZVec3::AddTo(world, origin);
      return world;
    }
  }
  origin.y += kHeadRise;
  return origin;
}

// The world normal of the triangle a line test hit (its corners are in the hit geom's frame).
bool HitNormal(const ZCollisionHit& hit, ZVec3& out) {
  ZVec3 a, b;
  ZVec3::Sub(a, hit.corners[1], hit.corners[0]);
  ZVec3::Sub(b, hit.corners[2], hit.corners[0]);
  ZVec3 local;
  ZVec3::Cross(local, a, b);
  if (ZVec3::Length(local) < kSameHead) return false;
  ZVec3::Scale(local, 1.0f / ZVec3::Length(local));
  ZMat3 rotation;
  ZVec3 origin;
  ZMat3::SetIdentity(rotation);
  if (hit.record && hit.record->m_pGeom) hit.record->m_pGeom->GetWorldTransform(rotation, origin);
  ZMat3::RotateVec(out, local, rotation);
  return true;
}

}  // namespace wq3eventframe

// Places the camera for one view and returns false when that view is over, leaving the stack to
// the caller: Step removes the view, while ShowView just stops.
bool ZWQ3CameraEventCameraClass::Frame(ZWQ3EventView& view, float seconds) {
  using namespace wq3eventframe;
  ZGEOM* geom = GetGeomFromRef(view.m_pGeom);
  if (!geom) return false;
  const float now = Now();
  const bool timed = view.m_eType == kExplosion || view.m_eType == kFallingObject || view.m_eType == kCloseUp;
  if (timed && now >= view.EventDeactivateTime) return false;
  ZMat3 rotation;
  ZVec3 origin;
  geom->GetWorldTransform(rotation, origin);
  switch (view.m_eType) {
    case kTopDown:
      TopDownFraming(view, geom, GetGeomFromRef(view.m_pGeom2));
      break;
    case kFace:
      FaceFraming(view, geom, false, seconds);
      break;
    case kBehindHead:
      FaceFraming(view, geom, true, seconds);
      break;
    case kOrbit: {
      ZVec3 centre = origin;
      if (geom->IsKindOf<ZItem>()) {
        ZMat3 carry;
        static_cast<ZItem*>(geom)->GetCarryTransform(carry, centre);
      }
      OrbitFraming(view, centre, geom);
      break;
    }
    case kOnBone: {
      ZMat3 local;
      ZVec3 at{0.0f, 0.0f, 0.0f};
      ZMat3::SetIdentity(local);
      if (view.m_iBoneId != kBoneNone && geom->IsKindOf<ZIKLNKOBJ>())
        static_cast<ZIKLNKOBJ*>(geom)->GetBoneTransform(view.m_iBoneId, local, at);
      ZMat3 world;
      // The bone's rotation is combined with the geom's, and its position is rotated and shifted
      // likewise. With no bone, the identity and the zero offset leave the camera at the geom's
      // origin, looking along its first row.
      ZMat3::MulRotateVec(world, local, rotation);
      ZVec3 position;
      ZMat3::RotateVec(position, at, rotation);
      ZVec3::AddTo(position, origin);
      ZMat3 look;
      ZMat3::SetFromDirection(look, &world.row0, nullptr);
      SetWorldTransform(look, position);
      break;
    }
    case kGeomTransform:
      SetWorldTransform(rotation, origin);
      break;
    case kGeomToGeom: {
      ZGEOM* other = GetGeomFromRef(view.m_pGeom2);
      if (!other) return false;
      ZMat3 look;
      ZVec3 target = OriginOf(other), direction;
      ZVec3::Sub(direction, target, origin);
      ZMat3::SetFromDirection(look, &direction, nullptr);
      SetWorldTransform(look, origin);
      break;
    }
    case kExplosion: {
      // The stages are cut, not blended: at 0.5 s the distance is 51 at a pitch of 72 degrees, at
      // 1.5 s it is 76 at 60 degrees, and from 2 s on it stays 100 at 45. The 250 from
      // SetViewDefaults is replaced on the first call.
      const float t = now - view.EventActivateTime;
      if (t < 1.0f) {
        view.m_fAnglePitch = kBlastPitch1;
        view.m_fAngleYaw = 0.0f;
        view.m_fCurDist = kBlastDistance1 + kBlastGrowth * t;
      } else if (t < 2.0f) {
        view.m_fAnglePitch = kBlastPitch2;
        view.m_fAngleYaw = kBlastYaw2;
        view.m_fCurDist = kBlastDistance2 + kBlastGrowth * (t - 1.0f);
      } else {
        view.m_fCurDist = kBlastDistance3;
        view.m_fAnglePitch = view.m_fAngleYaw = kBlastAngle3;
      }
      OrbitFraming(view, origin, geom);
      break;
    }
    case kFallingObject: {
      // With the watching point at height 100, the view ends once the geom is at 175 or lower,
      // even if its ten seconds are not over.
      if (origin.y <= view.m_vPosition.y + kFallenHeight) return false;
      ZMat3 look;
      ZVec3 direction;
      ZVec3::Sub(direction, origin, view.m_vPosition);
      ZMat3::SetFromDirection(look, &direction, nullptr);
      SetWorldTransform(look, view.m_vPosition);
      break;
    }
    case kCloseUp: {
      // In front of the geom, looking back at it.
      ZVec3 position;
      ZVec3::AddScaled(position, origin, rotation.row0, -kCloseUpDistance);
      ZMat3 look;
      ZMat3::SetFromDirection(look, &rotation.row0, nullptr);
      SetWorldTransform(look, position);
      break;
    }
    default:  // kOrbitOrigin
      OrbitFraming(view, origin, geom);
      break;
  }
  return true;
}

void ZWQ3CameraEventCameraClass::OrbitFraming(const ZWQ3EventView& view, const ZVec3& centre, ZGEOM* geom) {
  using namespace wq3eventframe;
  ZVec3 direction;
  AnglesToDirection(direction, view.m_fAngleYaw, view.m_fAnglePitch, 0.0f);
  ZVec3 position;
  ZVec3::AddScaled(position, centre, direction, view.m_fCurDist);
  const std::uint32_t mask = view.m_eType == kExplosion ? kExplosionMask : kOrbitMask;
  // The geom itself is no wall.
  ZBaseGeom* record = geom->GetBaseGeom();
  const std::uint32_t own = record->m_Flags & mask;
  // Clearing the mask bits keeps the geom out of the line test. Only the bits that were set before
  // go back after the loop, and each way out of the loop leads there.
  record->m_Flags &= ~mask;
  for (int tries = 0;; ++tries) {
    ZVec3 delta;
    ZVec3::Sub(delta, position, centre);
    ZCollisionHit hit;
    if (!GetCollisionWorld().LineTest(0, centre, delta, 1, int(mask), 1, 1, hit)) break;
    // With the camera 150 away and a hit at fraction 0.8, 30 units lie behind the wall, under 50,
    // so the camera is pushed out and tested again. After three pushes, or from deeper behind, it
    // is pulled in instead.
    const float toCamera = (1.0f - hit.fraction) * ZVec3::Length(delta);
    ZVec3 normal;
    if (tries < kWallTries && toCamera < kWallNear && HitNormal(hit, normal)) {
      ZVec3 fromSurface;
      ZVec3::Sub(fromSurface, position, hit.point);
      // The normal enters twice, so its sign, and with it the order of the triangle's corners,
      // does not matter.
      ZVec3::AddScaledTo(position, normal, kWallPush * ZVec3::Dot(fromSurface, normal));
      continue;
    }
    // Measured from the centre: a hit at fraction 0.5 puts the camera at 0.45 of the way, short of
    // the wall.
    ZVec3::AddScaled(position, centre, delta, hit.fraction * kWallPullIn);
    break;
  }
  record->m_Flags |= own;
  ZMat3 look;
  ZVec3 back;
  ZVec3::Sub(back, centre, position);
  ZMat3::SetFromDirection(look, &back, nullptr);
  SetWorldTransform(look, position);
}

void ZWQ3CameraEventCameraClass::FaceFraming(ZWQ3EventView& view, ZGEOM* geom, bool behind, float seconds) {
  using namespace wq3eventframe;
  const float target = behind ? kBehindTarget : kFaceTarget;
  const float ease = behind ? kBehindEase : kFaceEase;
  // The step is proportional to the distance left: for a face view at 150, a frame of 0.04 s moves
  // 50 times 0.04 times 0.25, or 0.5, to 149.5. The max and min below stop a long frame at the
  // target, and 0 seconds moves nothing.
  const float step = std::fabs(view.m_fCurDist - target) * seconds * ease;
  view.m_fCurDist = view.m_fCurDist > target ? std::max(target, view.m_fCurDist - step)
                                             : std::min(target, view.m_fCurDist + step);
  ZMat3 rotation;
  ZVec3 origin;
  geom->GetWorldTransform(rotation, origin);
  ZVec3 eye = HeadOf(geom);
  if (!behind) ZVec3::AddScaledTo(eye, rotation.row2, kHeadSide);
  ZVec3 position;
  ZVec3::AddScaled(position, eye, rotation.row0, behind ? -view.m_fCurDist : view.m_fCurDist);
  ZMat3 look;
  ZVec3 direction;
  ZVec3::Sub(direction, eye, position);
  ZMat3::SetFromDirection(look, &direction, nullptr);
  SetWorldTransform(look, position);
}

void ZWQ3CameraEventCameraClass::TopDownFraming(ZWQ3EventView& view, ZGEOM* geom, ZGEOM* geom2) {
  using namespace wq3eventframe;
  // When the second geom is gone the first is used for both, the line has no length and the view
  // becomes an orbit around the first.
  if (!geom2) geom2 = geom;
  const ZVec3 head1 = HeadOf(geom), head2 = HeadOf(geom2);
  ZVec3 line;
  ZVec3::Sub(line, head2, head1);
  line.y = 0.0f;
  if (ZVec3::Length(line) < kSameHead) {
    OrbitFraming(view, OriginOf(geom), geom);
    return;
  }
  // Computed once: the camera stays put while the two move.
  if (ZVec3::LengthSq(view.m_vCamera) == 0.0f) {
    const ZVec3 down{0.0f, -1.0f, 0.0f};
    // Looking straight down leaves the turn of the picture open; the level line from the first
    // head to the second settles it. The camera then sits m_fCurDist above the second head, 200 by
    // default.
    ZMat3::SetFromDirection(view.m_mCamera, &down, &line);
    view.m_vCamera = head2;
    view.m_vCamera.y += view.m_fCurDist;
  }
  SetWorldTransform(view.m_mCamera, view.m_vCamera);
}

}  // namespace vq
