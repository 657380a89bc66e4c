// Camera view record and the camera's clip plane set.
//
// Planes are (unit normal, distance) with n.p + d >= 0 on the inside. The view record is
// built from a camera geom's values (ZCameraSource, filled by the camera) and converts
// between camera space (x right, y up, z forward) and the screen (y grows downwards).
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

constexpr int kMaxClipPlanes = 12;

// Saved by the camera field by field: count, used count, 12 indices, 12 planes.
struct ZClipPlaneSet {
  std::int32_t count;
  std::int32_t usedCount;
  std::int32_t indices[kMaxClipPlanes];
  ZPlane planes[kMaxClipPlanes];

  // Zeroes the counts and the index table.
  void Reset();
  // Normalises the plane (the distance follows the normal's scale), stores it at the next
  // slot and marks it in use; index must equal the count. Returns the new count.
  int Add(const ZPlane& plane, int index);
  // Copies the planes named by the index table, in table order; returns their number.
  int CopyPlanes(ZPlane out[kMaxClipPlanes]) const;
};

// Camera flag bits the view reads.
constexpr std::uint32_t kCameraFlagDoubleFar = 0x80000;      // derived distances F and 2F
constexpr std::uint32_t kCameraFlagFullViewport = 0x800000;  // viewport (0,0,1,1), aspect 1

// The camera values a view is built from.
struct ZCameraSource {
  ZMat3 worldRotation;
  ZVec3 worldPosition;
  ZClipPlaneSet clipPlanes;
  std::uint32_t cameraFlags;
  std::int32_t paramA, paramB;
  std::uint32_t clearColor;
  float nearClip, farClip;
  float fov, fov2;
  float focal;
  float scaleX, scaleY;
  float viewRect[4];
  float aspect;
  std::uint32_t renderRoot;  // geom reference, 0 = scene root
};

struct ZCameraView {
  ZMat3 rotation;
  ZVec3 position;
  ZPlane planes[kMaxClipPlanes];  // camera frame, negated
  float distances[2];
  std::uint32_t clearColor;
  float nearClip, farClip;
  float fov, fov2;  // radians: the field of view, and the foreground pass's
  float focal;
  // Screen units per view-space unit, across and down; of an orthographic view these are its
  // orthographic width and height values (the view sees 1 / scaleX across).
  float scaleX, scaleY;
  float viewport[4];
  float viewportAspect;  // the view rectangle's height over its width
  ZVec3 positionCopy;
  std::int32_t planeCount;
  std::uint32_t renderRoot;
  std::uint8_t flags[4];  // flag bit 0, bit 26, !bit 16, !bit 21

  void SetFromCamera(const ZCameraSource& camera);
  // (x*f/z', -y*f*s/z') with z' = max(z, 0.001).
  void CameraToScreen(float out[2], const ZVec3& p) const;
  // Writes x and y of the camera-space point at depth p.z for a screen point.
  void ScreenToCamera(ZVec3& p, const float screen[2]) const;
  const float* GetViewport() const { return viewport; }
  bool GetFlag0() const { return flags[0] != 0; }
  // Flag bit 0: the camera projects orthographically.
  bool IsOrthographic() const { return GetFlag0(); }
  float GetOrthoWidthValue() const { return scaleX; }
  float GetOrthoHeightValue() const { return scaleY; }
  float GetForegroundFov() const { return fov2; }
  // The planes in the world frame; capacity must hold planeCount. Returns the count.
  int PlanesToWorld(ZPlane* out, int capacity) const;
};

}  // namespace vq
