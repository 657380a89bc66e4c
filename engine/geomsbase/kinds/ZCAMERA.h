// ZCAMERA, the geom through which a view sees the level. Its place and direction come from
// its record; the camera adds the projection (field of view, clip distances, perspective or
// orthographic mode, viewport and view rectangle), the frustum's clip planes and up to two
// extra user clip plane ids, the geom the view draws from, the geom it follows, a clear colour
// and a level-of-detail value, and the render view it is bound to.
//
// View space: x right, y up, z forward (the record's rows right, up, forward). Screen space:
// x right, y down, the view's centre at 0 and its width 1 (±0.5). Angles are radians inside,
// degrees at the Set/GetFov interfaces. A plane (n, d) has p inside when n·p + d >= 0.
//
// Changing a projection value marks the projection out of date (kCameraProjectionStale) until
// the next SetupProjection. Geoms the camera follows and draws from are held by reference and
// resolved on use, so a deleted one is simply gone.
#pragma once

#include <cstdint>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZRenderView;

// Aspect property values.
enum ZCamAspectParms : std::int32_t {
  CAMERA_ASPECT_NORMAL = 0,
  CAMERA_ASPECT_WIDESCREEN = 1,
  CAMERA_ASPECT_PANAVISION = 2,
  CAMERA_ASPECT_FORCE_4_3 = 3,
};

// m_lCameraFlags bits.
constexpr std::uint32_t kCameraOrthographic = 0x1u;
constexpr std::uint32_t kCameraProjectionStale = 0x2u;
constexpr std::uint32_t kCameraActive = 0x20u;
constexpr std::uint32_t kCameraFlag10000 = 0x10000u;
constexpr std::uint32_t kCameraFlag80000 = 0x80000u;
constexpr std::uint32_t kCameraControllerFlag = 0x2000000u;  // set by camera controllers

constexpr int kMaxExtraClipPlanes = 2;

// What the aspect property reads of the output besides the camera: the render device's
// wide-screen output, the shared "WideScreen" setting, the system's aspect correction and
// the screen size in pixels.
struct ZCamAspectContext {
  bool deviceWideScreen = false;
  bool sharedWideScreen = false;
  bool aspectCorrection = false;
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
};

// What a pick test through the camera found: the hit point and geom, or the end of the ray
// and no geom.
struct ZCameraPick {
  ZVec3 point{0.0f, 0.0f, 0.0f};
  ZGEOMREF geom = 0;
};

class ZCAMERA : public ZGEOM {
  VQ_GEOM_CLASS(ZCAMERA)

 public:
  ZCAMERA();

  // The near clip is raised to 1.0 when a save held less. A camera bound to a render view
  // refreshes the scene root's background colour from the level (ZROOM::ReadBackgroundColor).
  bool PostLoad(ISerializerStream* stream) override;
  // The geom's fields, then the clip-plane set: "m_lNrActiveClipPlanes", "m_ActiveClipPlanes"
  // (used count and 12 indices), "m_ClipPlanes" (12 planes, normal and distance). A loaded
  // set whose counts or indices are out of range is dropped (empty) with a log line.
  void Exchange(ISerializerStream* stream, bool writing) override;
  // Control bit 0 clear: an empty box. Else a box around the view: x ±max(b, 30), y ±max(b, 20),
  // z from -80 to the view distance, b = tan(fov / 2) × view distance.
  void UpdateBounds() override;
  bool IsExcludedFromBounds() const override { return true; }
  // From another camera: view rectangle, aspect, field of view, view distance, clear colour,
  // view mode, render root, level of detail, flags, clip distances, parameter words; then the
  // events.
  void CopyFrom(ZGEOM* other) override;

  // --- Projection values (each change marks the projection out of date)
  virtual void SetNearClip(float distance);  // at least 1.0
  virtual void SetFarClip(float distance);
  virtual void SetClearColor(std::uint32_t rgb) { m_lClearColor = rgb; }
  virtual void SetViewParam(float viewDistance);
  virtual void SetFov(float degrees);
  virtual float GetFov() const;
  // Must not exceed the field of view.
  virtual void SetFov2(float degrees);
  virtual float GetFov2() const;
  virtual void CameraHook126() {}
  virtual void CameraHook127() {}
  // The viewport size from the view's size in pixels.
  virtual void SetViewportFromView(const ZRenderView& view);
  // Fractions of the screen; the aspect becomes h / w (kept when w is not positive).
  virtual void SetViewRect(float x, float y, float w, float h);
  virtual void GetViewRect(float& x, float& y, float& w, float& h) const;
  virtual void SetAspect(float aspect) { m_fAspect = aspect; }
  virtual float GetAspect() const { return m_fAspect; }
  // The geom of m_rRenderRoot, or the scene root when it does not resolve.
  virtual ZGEOM* GetRenderRoot() const;
  // Switch the camera on or off, telling the render device when the state changes.
  virtual void Activate();
  virtual void Deactivate();
  virtual bool IsActive() const { return (m_lCameraFlags & kCameraActive) != 0; }
  // The slot of the id among the active extra clip plane ids, appended when new (at most two).
  virtual int ActivateClipPlane(std::uint32_t id);
  // The last active id takes the removed one's slot; true when the id was active.
  virtual bool DeactivateClipPlane(std::uint32_t id);
  virtual void CameraHook139(std::uint32_t) {}
  // Turns the camera towards a point of its parent's frame; a point at the camera's own
  // position leaves the rotation as it is.
  virtual void LookAt(const ZVec3& point);
  // Stores the viewport and field of view and rebuilds scales, focal length and the six
  // frustum planes (near, far, right, left, upper, lower). fov in radians, width and height
  // in pixels, pixelAspect the shape of a pixel. False, with nothing changed, for a viewport
  // or pixel aspect that is not positive or a field of view outside (0, pi).
  virtual bool SetupProjection(float fov, float nearClip, float farClip, float width, float height,
                               float pixelAspect);
  // View space to screen; a point at or behind the eye is taken at depth 0.001.
  virtual void ProjectToScreen(ZVec2& out, const ZVec3& viewPoint) const;
  // The view-space x and y of a screen point at the depth point.z.
  virtual void UnprojectFromScreen(ZVec3& point, const ZVec2& screen) const;
  // In: point.x, point.y a screen point. Out: the ray's origin in point, its direction. The
  // screen y is taken as growing upwards here, unlike the two calls above.
  virtual void ScreenToViewRay(ZVec3& point, ZVec3& direction) const;
  virtual void SetRenderRoot(ZGEOMREF ref) { m_rRenderRoot = ref; }
  // Truncated to an integer; every render view that draws through the camera is told.
  virtual void SetLodValue(float value);
  virtual void SetTrackedGeom(ZGEOM* geom) { m_rTrackedGeom = GetRefFromGeom(geom); }
  // Null when none or when the geom has been deleted.
  virtual ZGEOM* GetTrackedGeom() const;
  // Tests a ray against the scene through the root's world line test: node type 0, the
  // records and prims sharing a bit with `filter`, the rooms' static geoms and the dynamic
  // ones alike. The ray runs from `distance` beyond the near clip straight ahead, one far-clip
  // length along the camera's world forward direction. True, with the hit point and geom, when
  // it hits a geom that exists; else false with the ray's end point.
  virtual bool MakePickTest(ZCameraPick& out, std::uint32_t filter, float distance);
  // The field of view becomes 81 degrees (true) or 67 degrees (false).
  virtual void SetWideScreen(bool on);
  // One geom: it becomes the target. Else the tracked geom when listed, else the current
  // target when listed, else the first of a non-empty list. Returns the target.
  virtual ZGEOM* SelectTarget(ZGEOM* const* geoms, int count);

  // --- Property values
  // The target (null when it was deleted; the scene root while none was chosen).
  ZGEOM* GetTarget() const;
  // Clear colour from three bytes: red × 65536 + green × 256 + blue.
  void SetClearColorRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  // 1-based number in the render device's view list (past the end: the last view; 0: none).
  void SelectRenderView(int number);
  ZRenderView* GetRenderView() const { return m_pRenderView; }
  // The level-of-detail value, passed on to the bound render view.
  void SetLodProperty(std::int32_t lod);
  // Letterbox and pillarbox rectangles for the aspect modes; other values change nothing.
  void ApplyAspectMode(std::int32_t mode, const ZCamAspectContext& context);
  // Narrows the view rectangle to a sub-rectangle of itself.
  void ApplySubRect(float x, float y, float w, float h);
  bool GetFlag10000Property() const { return (m_lCameraFlags & kCameraFlag10000) != 0; }
  void SetFlag10000Property(bool on);
  // Reads true while the bit is clear; false sets it.
  bool GetFlag80000Property() const { return (m_lCameraFlags & kCameraFlag80000) == 0; }
  void SetFlag80000Property(bool on);
  // The values a render view is built from (world transform included).
  void FillCameraSource(ZCameraSource& out) const;

  // --- Always-drawn geoms: records the camera keeps drawn whatever its culling decides (a
  // character whose animation carries the camera, a number display over the view). At most
  // kMaxAlwaysDrawGeoms, keyed by geom reference; not saved (their owners register again).
  static constexpr int kMaxAlwaysDrawGeoms = 2;
  // The key's slot: a listed key keeps its slot; -1 for key 0 or, with a log line, a full list.
  int AddAlwaysDrawGeom(ZGEOMREF key);
  // The last entry takes the removed one's slot; false when the key was not listed.
  bool RemoveAlwaysDrawGeom(ZGEOMREF key);
  int GetAlwaysDrawCount() const { return m_nAlwaysDrawGeoms; }
  // The key in the slot; 0 outside the list.
  ZGEOMREF GetAlwaysDrawGeom(int slot) const {
    return slot >= 0 && slot < m_nAlwaysDrawGeoms ? m_aAlwaysDrawGeoms[slot] : 0;
  }

  std::uint32_t m_ExtraClipPlaneIds[kMaxExtraClipPlanes] = {0, 0};
  std::uint32_t m_lNrExtraClipPlanes = 0;
  std::int32_t m_lViewMode = 0;  // 4 for the letterbox aspect modes
  float m_fScaleX = 1.0f;        // orthographic: world to screen
  float m_fScaleY = 1.0f;
  float m_fProjectionScale = 1.0f;
  std::uint32_t m_lCameraFlags = kCameraActive;
  std::int32_t m_lLodValue = 0;
  float m_fViewportWidth = 0.0f;  // pixels
  float m_fViewportHeight = 0.0f;
  float m_fFocal = 1.0f;       // perspective 0.5 / tan(fov / 2); orthographic 2^-13
  float m_fFov = 1.1693706f;   // radians (67 degrees)
  float m_fFov2 = 0.5235988f;  // radians, never above m_fFov
  float m_fViewDistance = 400.0f;
  float m_fNearClip = 5.0f;  // at least 1.0
  float m_fFarClip = 20000.0f;
  std::uint32_t m_lClearColor = 0;  // 0xRRGGBB
  std::int32_t m_lCameraParamA = 0;
  std::int32_t m_lCameraParamB = 0;
  ZClipPlaneSet m_ClipPlanes{};
  ZGEOMREF m_rTarget = 0;      // 0: the scene root
  ZGEOMREF m_rRenderRoot = 0;  // 0: the scene root
  float m_fViewX = 0.0f;
  float m_fViewY = 0.0f;
  float m_fViewW = 1.0f;
  float m_fViewH = 1.0f;
  float m_fAspect = 1.0f;  // height / width of the view rectangle
  float m_fViewScaleA = 1.0f;
  float m_fViewScaleB = 1.0f;
  ZGEOMREF m_rTrackedGeom = 0;
  bool m_bWideScreen = false;
  ZRenderView* m_pRenderView = nullptr;  // owned by the render device
  std::int32_t m_lRenderPriority = 0;     // the renderer's camera-list priority, truncated
  // Where fog starts and where it is full, as fractions of the far clip; the level's camera
  // event sets them (0 until one does).
  float m_fFogBegin = 0.0f;
  float m_fFogFull = 0.0f;

 private:
  ZGEOMREF m_aAlwaysDrawGeoms[kMaxAlwaysDrawGeoms] = {0, 0};
  int m_nAlwaysDrawGeoms = 0;

  void MarkStale() { m_lCameraFlags |= kCameraProjectionStale; }
};

// Sets up `camera`, or a new child "DefaultCam" of the scene root when null, as the camera a
// scene without one is seen through: flags 0x410000 added, clear colour 0x404040, identity
// rotation at (0, 50, -200), the "ZCAMERA_PreviewCamera" event, level of detail 0x40000000.
// Null when there is no root or the camera cannot be made.
ZCAMERA* CreateDefaultCamera(ZCAMERA* camera);

}  // namespace vq
