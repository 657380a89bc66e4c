#include "velmor3/camera/ZWQ3CameraColi.h"

#include <algorithm>
#include <iterator>

#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"

namespace vq {

namespace wq3cameracoli {
using namespace wq3cameraprops;
using C = ZWQ3CameraColi;
const RTP::cProperty kProperties[] = {
    {"m_fHeldDistance", kSave, OffsetOf<C>(&C::m_fHeldDistance), FloatField, FloatField},
    {"m_tHeldChanged", kSave, OffsetOf<C>(&C::m_tHeldChanged), IntField, IntField},
};
}  // namespace wq3cameracoli

const RTP::cDescriptor* ZWQ3CameraColi::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{nullptr, wq3cameracoli::kProperties,
                                           int(std::size(wq3cameracoli::kProperties))};
  return &descriptor;
}

static EngineTicks ColiNow() {
  return SceneGameTime();
}

bool ZWQ3CameraColi::Collide(const ZVec3& pivot, const ZVec3& camera) {
  // Ray 0 runs through the camera position to `radius` beyond it. Its direction comes from the
  // view rotation, whose forward row is the normalised pivot-to-camera line (+z when the camera
  // sits on the pivot), so a camera on its pivot still casts finite rays.
  ZVec3 toCamera;
  ZVec3::Sub(toCamera, camera, pivot);
  const float length = ZVec3::Length(toCamera);
  const ZVec3 up{0.0f, 1.0f, 0.0f};
  ZMat3 view;
  ZMat3::SetFromDirection(view, &toCamera, &up);
  m_aRays[0].start = pivot;
  ZVec3::ScaleTo(m_aRays[0].direction, view.row0, length + m_fRadius);

  const float r = m_fRadius;
  const ZVec3 corners[4] = {{r, r, 0.0f}, {-r, r, 0.0f}, {-r, -r, 0.0f}, {r, -r, 0.0f}};
  for (int i = 0; i < 4; ++i) {
    ZVec3 point;
    ZMat3::RotateVec(point, corners[i], view);
    ZVec3::AddTo(point, camera);
    m_aRays[i + 1].start = pivot;
    ZVec3::Sub(m_aRays[i + 1].direction, point, pivot);
  }

  // One query for all five rays, its box just around them.
  ZVec3 lo = pivot, hi = pivot;
  for (const Ray& ray : m_aRays) {
    ZVec3 end;
    ZVec3::Add(end, ray.start, ray.direction);
    ZVec3::Min(lo, end);
    ZVec3::Max(hi, end);
  }
  ZVec3 centre, half;
  ZVec3::Add(centre, lo, hi);
  ZVec3::Scale(centre, 0.5f);
  ZVec3::Sub(half, hi, lo);
  ZVec3::Scale(half, 0.5f);

  ZVec3 directions[kRayCount];
  for (int i = 0; i < kRayCount; ++i) directions[i] = m_aRays[i].direction;
  ZCollisionBase& world = GetCollisionWorld();
  ZCollisionQuery* query = world.BeginQuery(std::size_t(kQueryBufferBytes));
  if (query) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    query->SetBox(identity, centre, half);
  }
  // Only the rays are cast: of the box's triangles those along them are enough, and the five
  // rays share their start, so one pass over them answers each as a ray cast of its own would.
  // One-sided: a ray meets a solid through a face turned toward it, and a single-sided
  // surface seen from behind hides nothing from the camera.
  ZCollisionHit hits[kRayCount];
  const std::uint32_t hitBits =
      query ? query->CastFanAlong(hits, kCollectFlags, pivot, directions, kRayCount, false) : 0u;
  for (int i = 0; i < kRayCount; ++i) {
    Ray& ray = m_aRays[i];
    if (hitBits & (1u << i)) {
      ray.hitFraction = hits[i].fraction;
      ZVec3::AddScaled(ray.hitPoint, ray.start, ray.direction, hits[i].fraction);
      ray.hitDistance = ZVec3::Distance(ray.hitPoint, ray.start);
      ray.hitRecord = hits[i].record;
      ray.hit = true;
    } else {
      ray.hitFraction = 1.0f;
      ray.hitPoint = ZVec3{0.0f, 0.0f, 0.0f};
      ray.hitDistance = kNoHit;
      ray.hitRecord = nullptr;
      ray.hit = false;
    }
  }
  if (query) world.EndQuery(query);

  m_fNearestDistance = kNoHit;
  m_bAnyHit = false;
  m_nNearestRay = -1;
  if (m_aRays[0].hitDistance < kNoHit) {
    m_fNearestDistance = m_aRays[0].hitDistance;
    m_nNearestRay = 0;
    m_bAnyHit = true;
  }
  for (int i = 1; i < kRayCount; ++i) {
    if (!m_aRays[i].hit) continue;
    m_bAnyHit = true;
    if (m_aRays[i].hitDistance < m_fNearestDistance - kTie) {
      m_fNearestDistance = m_aRays[i].hitDistance;
      m_nNearestRay = i;
    }
  }

  const EngineTicks now = ColiNow();
  if (m_fNearestDistance + kTie <= m_fHeldDistance) {
    m_fHeldDistance = m_fNearestDistance;
    m_tHeldChanged = now;
  } else if (m_fNearestDistance > m_fHeldDistance && now - m_tHeldChanged >= kHoldTicks) {
    m_fHeldDistance = m_fNearestDistance;
    m_tHeldChanged = now;
  }
  return m_bAnyHit;
}

float ZWQ3CameraColi::GetPulledInDistance() const { return std::max(0.0f, m_fNearestDistance - m_fRadius); }

}  // namespace vq
