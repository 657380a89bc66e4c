// Camera view record and clip plane set.
#include "engine/zstdlib/math/ZCameraView.h"

#include <algorithm>

#include "common/basic/ZAssert.h"

namespace vq {

// Unit normal; the distance scaled with it so the plane stays where it was.
static void NormalizePlane(ZPlane& p) {
  // The vector's former length also divides d, so normal (0,0,2) with d 6 becomes (0,0,1) with d
  // 3. A zero normal skips the division and leaves d as it was.
  const float len = ZVec3::Normalize(p.normal);
  if (len != 0.0f) p.d /= len;
}

// The plane slots keep their old contents. With usedCount at 0, CopyPlanes reads none of them
// until Add overwrites a slot and lists it.
void ZClipPlaneSet::Reset() {
  count = 0;
  usedCount = 0;
  for (std::int32_t& i : indices) i = 0;
}

int ZClipPlaneSet::Add(const ZPlane& plane, int index) {
  // Both counters are checked because count indexes planes while usedCount indexes the index
  // table.
  VQ_ASSERT(index == count && count < kMaxClipPlanes && usedCount < kMaxClipPlanes);
  ZPlane p = plane;
  NormalizePlane(p);
  planes[count] = p;
  indices[usedCount++] = index;
  return ++count;
}

int ZClipPlaneSet::CopyPlanes(ZPlane out[kMaxClipPlanes]) const {
  int n = 0;
  // Bounded by the array size as well as usedCount, which may come from saved data. Skipped
  // entries leave no gap in out, so the result can be smaller than usedCount.
  for (int i = 0; i < usedCount && i < kMaxClipPlanes; ++i) {
    const int index = indices[i];
    if (index < 0 || index >= kMaxClipPlanes) continue;  // saved data names no such plane
    out[n++] = planes[index];
  }
  return n;
}

void ZCameraView::SetFromCamera(const ZCameraSource& camera) {
  rotation = camera.worldRotation;
  position = camera.worldPosition;
  planeCount = camera.clipPlanes.CopyPlanes(planes);
  // Negating both normal and distance keeps the plane in place and swaps its sides: (0,0,1) with d
  // -1 becomes (0,0,-1) with d 1, both at z = 1.
  for (int i = 0; i < planeCount; ++i) {
    ZVec3::Negate(planes[i].normal);
    planes[i].d = -planes[i].d;
    NormalizePlane(planes[i]);
  }
  const float far = camera.farClip;
  if (camera.cameraFlags & kCameraFlagDoubleFar) {
    distances[0] = far;
    distances[1] = 2.0f * far;
  } else {
    distances[0] = far * static_cast<float>(camera.paramA);
    distances[1] = far * static_cast<float>(camera.paramB);
    // A zero paramB falls back to the far distance, while a zero paramA leaves distances[0] at 0.
    // With far 100, parameters 1 and 3 give 100 and 300.
    if (distances[1] == 0.0f) distances[1] = far;
  }
  clearColor = camera.clearColor;
  nearClip = camera.nearClip;
  farClip = camera.farClip;
  fov = camera.fov;
  fov2 = camera.fov2;
  focal = camera.focal;
  scaleX = camera.scaleX;
  scaleY = camera.scaleY;
  if (camera.cameraFlags & kCameraFlagFullViewport) {
    viewport[0] = 0.0f;
    viewport[1] = 0.0f;
    viewport[2] = 1.0f;
    viewport[3] = 1.0f;
    viewportAspect = 1.0f;
  } else {
    std::copy(camera.viewRect, camera.viewRect + 4, viewport);
    viewportAspect = camera.aspect;
  }
  positionCopy = camera.worldPosition;
  renderRoot = camera.renderRoot;
  flags[0] = (camera.cameraFlags & 1u) ? 1 : 0;
  flags[1] = (camera.cameraFlags & (1u << 26)) ? 1 : 0;
  // The last two entries are inverted: they hold 1 while their camera bit is clear.
  flags[2] = (camera.cameraFlags & (1u << 16)) ? 0 : 1;
  flags[3] = (camera.cameraFlags & (1u << 21)) ? 0 : 1;
}

void ZCameraView::CameraToScreen(float out[2], const ZVec3& p) const {
  // The clamp prevents division by zero and keeps points behind the camera from being mirrored
  // through it.
  const float z = std::max(p.z, 0.001f);
  out[0] = p.x * focal / z;
  out[1] = -p.y * focal * scaleY / z;
}

// The caller must set p.z first, since it is the depth to unproject at; focal and scaleY must be
// non-zero. With focal 2 and depth 10, screen x 0.4 gives p.x = 2.
void ZCameraView::ScreenToCamera(ZVec3& p, const float screen[2]) const {
  const float k = p.z / focal;
  p.x = k * screen[0];
  p.y = -k * (viewportAspect / scaleY) * screen[1];
}

int ZCameraView::PlanesToWorld(ZPlane* out, int capacity) const {
  VQ_ASSERT(capacity >= planeCount);
  ZVec3 localPos;
  // The camera position is taken into the camera frame once, so each distance needs only a dot
  // product with the unrotated normal. With identity rotation and position (0,0,10), plane (0,0,1)
  // with d -1 gets d -11, which is z = 11. The outputs keep the negated sides stored by
  // SetFromCamera.
  ZMat3::InvRotateVec(localPos, position, rotation);
  for (int i = 0; i < planeCount; ++i) {
    ZMat3::RotateVec(out[i].normal, planes[i].normal, rotation);
    out[i].d = planes[i].d - ZVec3::Dot(planes[i].normal, localPos);
  }
  return planeCount;
}

}  // namespace vq
