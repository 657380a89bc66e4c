/*
 * Holds a camera geom's viewing values, turns them into scales, a focal length and six frustum
 * planes, and converts points between view space and the screen. Most projection setters only
 * store a value and mark the projection stale; SetupProjection does the rebuilding and clears the
 * mark. The projection calls and FillCameraSource use whatever the last rebuild left, so it has to
 * run before them. Target, tracked geom and render root are kept as references and looked up at
 * each use. The render device is told when the camera switches on or off and is asked for its
 * views.
 */
#include "engine/geomsbase/kinds/ZCAMERA.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/modules/ZRenderDevice.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/math/ZLineTest.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

ZGeomClassEntry& ZCAMERA::StaticClassEntry() { return geomclass::ZCAMERA; }

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kFov67 = 1.1693706f;
constexpr float kFov81 = 1.4137168f;
constexpr float kFov2Reset = 67.5f * kDegToRad;
constexpr float kOrthoFocal = 0.00012207031f;  // 2^-13
// The ratio of a 16:9 picture to a 4:3 one: (16/9) / (4/3) = 4/3.
constexpr float kWideScreenWidening = 1.3333334f;
constexpr float kMinNearClip = 1.0f;
// Keeps the perspective divide away from zero and from negative depths, which would mirror the
// point.
constexpr float kMinProjectDepth = 0.001f;
// The pick looks for what the player sees: the scene layer of the collision world (node type
// 0), its rooms and its moving geoms. The filter is the collision world's record and prim
// filter; as the node type it would name no layer, and with the trees left out of the search
// the pick could never hit.
constexpr std::uint32_t kPickNodeType = 0;

// Null while there is no render module, so callers test the result before using it.
ZRenderDevice* FindRenderDevice() { return g_pRenderModule ? g_pRenderModule->GetRenderDevice() : nullptr; }

ZGEOM* SceneRoot() {
  ZSceneServices* services = FindSceneServices();
  return services ? services->GetRootGeom() : nullptr;
}

ZSerializerKey s_NrActiveClipPlanes("m_lNrActiveClipPlanes");
ZSerializerKey s_ActiveClipPlanes("m_ActiveClipPlanes");
ZSerializerKey s_ClipPlanes("m_ClipPlanes");

}  // namespace

// The plane set starts empty; the frustum planes appear with the first SetupProjection or a loaded
// state.
ZCAMERA::ZCAMERA() { m_ClipPlanes.Reset(); }

bool ZCAMERA::PostLoad(ISerializerStream* stream) {
  (void)stream;
  if (m_fNearClip < kMinNearClip) m_fNearClip = kMinNearClip;
  if (m_pRenderView) {
    // The root is cast to a room only after its kind is checked; with another kind of root, or
    // none, the background colour is left alone.
    if (ZGEOM* root = SceneRoot(); root && root->IsKindOf(&geomclass::ZROOM)) {
      static_cast<ZROOM*>(root)->ReadBackgroundColor();
    }
  }
  return true;
}

bool ZCAMERA::MakePickTest(ZCameraPick& out, std::uint32_t filter, float distance) {
  // With a near clip of 5 and a distance of 10 the ray starts 15 ahead of the camera.
  ZVec3 start{0.0f, 0.0f, distance + m_fNearClip};
  m_pBaseGeom->LocalToWorldPoint(start);
  ZVec3 forward{0.0f, 0.0f, 1.0f};
  m_pBaseGeom->LocalToWorldDirection(forward);
  ZLineTest test;
  test.start = start;
  // The segment is an offset from the start, not an end point. Its length is the whole far clip,
  // so a ray starting 15 ahead with a far clip of 20000 ends 20015 ahead.
  test.segment = forward;
  ZVec3::Scale(test.segment, m_fFarClip);
  ZGEOM* root = SceneRoot();
  if (root && root->IsKindOf(&geomclass::ZTreeGroup) &&
      static_cast<ZTreeGroup*>(root)->LineTestWorld(test, kPickNodeType, int(filter), 1, 1)) {
    // The line test reports a reference; one that no longer resolves to a geom counts as a miss.
    if (GetGeomFromRef(test.hitGeom)) {
      out.point = test.hitPoint;
      out.geom = test.hitGeom;
      return true;
    }
  }
  // A miss still fills the result, so the caller has a point to use either way.
  ZVec3::Add(out.point, start, test.segment);
  out.geom = 0;
  return false;
}

// Saving and loading make the same stream calls in the same order, through local buffers filled
// from the current set. On loading, the members change only after the whole set has been read and
// checked, so a damaged one never ends up half applied.
void ZCAMERA::Exchange(ISerializerStream* stream, bool writing) {
  ZGEOM::Exchange(stream, writing);
  std::int32_t count = m_ClipPlanes.count;
  stream->BeginField(s_NrActiveClipPlanes.Id(stream), kFieldInt);
  stream->SerializeInt(count);
  stream->EndField(kFieldInt);

  std::uint32_t active[kMaxClipPlanes + 1];
  // Slot 0 carries the used count and the indices follow from slot 1, hence the one extra element.
  active[0] = std::uint32_t(m_ClipPlanes.usedCount);
  for (int i = 0; i < kMaxClipPlanes; ++i) active[i + 1] = std::uint32_t(m_ClipPlanes.indices[i]);
  SerializeU32Array(stream, s_ActiveClipPlanes.Id(stream), active, kMaxClipPlanes + 1);

  // Four floats a plane, normal then distance: plane 2 takes elements 8 to 11.
  float planes[kMaxClipPlanes * 4];
  for (int i = 0; i < kMaxClipPlanes; ++i) {
    planes[i * 4 + 0] = m_ClipPlanes.planes[i].normal.x;
    planes[i * 4 + 1] = m_ClipPlanes.planes[i].normal.y;
    planes[i * 4 + 2] = m_ClipPlanes.planes[i].normal.z;
    planes[i * 4 + 3] = m_ClipPlanes.planes[i].d;
  }
  stream->SerializeFloatArray(s_ClipPlanes.Id(stream), planes, kMaxClipPlanes * 4);
  if (writing) return;

  // The used count is compared as unsigned, so a stored -1 becomes 4294967295 and fails. This test
  // must come before the loop below, which uses that count to index the buffer.
  bool valid = !stream->HasError() && count >= 0 && count <= kMaxClipPlanes &&
               active[0] <= std::uint32_t(kMaxClipPlanes);
  // Only the used indices are checked, each against the plane count: with six planes an index of 6
  // is refused.
  for (std::uint32_t i = 0; valid && i < active[0]; ++i) valid = active[i + 1] < std::uint32_t(count);
  if (!valid) {
    Log("Scene state: the clip planes of camera \"%s\" are damaged; dropped", m_pBaseGeom->GetDisplayName());
    m_ClipPlanes.Reset();
    return;
  }
  m_ClipPlanes.count = count;
  m_ClipPlanes.usedCount = std::int32_t(active[0]);
  for (int i = 0; i < kMaxClipPlanes; ++i) {
    m_ClipPlanes.indices[i] = std::int32_t(active[i + 1]);
    m_ClipPlanes.planes[i].normal = ZVec3{planes[i * 4 + 0], planes[i * 4 + 1], planes[i * 4 + 2]};
    m_ClipPlanes.planes[i].d = planes[i * 4 + 3];
  }
}

void ZCAMERA::UpdateBounds() {
  ZBaseGeom* record = m_pBaseGeom;
  // The stored bounds are replaced by an empty box, so nothing from an earlier call remains.
  if (!(m_GeomControl & 1)) {
    record->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
    record->SetSize(ZVec3{0.0f, 0.0f, 0.0f});
    record->SetRadius(0.0f);
    return;
  }
  // At 67 degrees and a view distance of 400, b is about 265. The box then runs from -80 to 400 in
  // z, giving centre 160 and half size 240 on that axis. At a distance of 30, b is about 19.9 and
  // the minimums 30 and 20 take over.
  const float b = std::tan(m_fFov * 0.5f) * m_fViewDistance;
  const ZVec3 hi{std::max(b, 30.0f), std::max(b, 20.0f), m_fViewDistance};
  const ZVec3 lo{-hi.x, -hi.y, -80.0f};
  ZVec3 center;
  ZVec3::Add(center, lo, hi);
  ZVec3::Scale(center, 0.5f);
  record->SetCenter(center);
  ZVec3 size;
  ZVec3::Sub(size, hi, center);
  record->SetSize(size);
  record->SetRadius(ZVec3::Length(size) + 1.0f);
}

// Takes the settings only. Scales, focal length, clip planes, target, tracked geom and bound
// render view keep this camera's own values.
void ZCAMERA::CopyFrom(ZGEOM* other) {
  if (other->IsKindOf(&geomclass::ZCAMERA)) {
    const auto* cam = static_cast<const ZCAMERA*>(other);
    m_fViewX = cam->m_fViewX;
    m_fViewY = cam->m_fViewY;
    m_fViewW = cam->m_fViewW;
    m_fViewH = cam->m_fViewH;
    m_fAspect = cam->m_fAspect;
    m_fFov = cam->m_fFov;
    m_fViewDistance = cam->m_fViewDistance;
    m_lClearColor = cam->m_lClearColor;
    m_lViewMode = cam->m_lViewMode;
    m_rRenderRoot = cam->m_rRenderRoot;
    m_lLodValue = cam->m_lLodValue;
    m_lCameraFlags = cam->m_lCameraFlags;
    m_fNearClip = cam->m_fNearClip;
    m_fFarClip = cam->m_fFarClip;
    m_lCameraParamA = cam->m_lCameraParamA;
    m_lCameraParamB = cam->m_lCameraParamB;
  }
  ZGEOM::CopyFrom(other);
}

// Used slots stay packed from 0 to the count, which the lookup by slot relies on.
int ZCAMERA::AddAlwaysDrawGeom(ZGEOMREF key) {
  if (key == 0) return -1;
  for (int i = 0; i < m_nAlwaysDrawGeoms; ++i)
    if (m_aAlwaysDrawGeoms[i] == key) return i;
  if (m_nAlwaysDrawGeoms >= kMaxAlwaysDrawGeoms) {
    Log("Camera \"%s\": no room for a third always-drawn geom; it is drawn as any other",
        m_pBaseGeom->GetDisplayName());
    return -1;
  }
  m_aAlwaysDrawGeoms[m_nAlwaysDrawGeoms] = key;
  return m_nAlwaysDrawGeoms++;
}

bool ZCAMERA::RemoveAlwaysDrawGeom(ZGEOMREF key) {
  for (int i = 0; i < m_nAlwaysDrawGeoms; ++i) {
    if (m_aAlwaysDrawGeoms[i] != key) continue;
    // Removing the first of two keys moves the second to slot 0, so a slot number obtained earlier
    // may no longer fit its key. When the removed key is the last one it is copied onto itself and
    // then cleared below.
    m_aAlwaysDrawGeoms[i] = m_aAlwaysDrawGeoms[--m_nAlwaysDrawGeoms];
    m_aAlwaysDrawGeoms[m_nAlwaysDrawGeoms] = 0;
    return true;
  }
  return false;
}

void ZCAMERA::SetNearClip(float distance) {
  // Clamping before the comparison means that asking for 0.5 on a camera already at 1 does not
  // mark the projection stale.
  distance = std::max(distance, kMinNearClip);
  if (distance != m_fNearClip) {
    m_fNearClip = distance;
    MarkStale();
  }
}

void ZCAMERA::SetFarClip(float distance) {
  if (distance != m_fFarClip) {
    m_fFarClip = distance;
    MarkStale();
  }
}

void ZCAMERA::SetViewParam(float viewDistance) {
  if (viewDistance != m_fViewDistance) {
    m_fViewDistance = viewDistance;
    MarkStale();
  }
}

void ZCAMERA::SetFov(float degrees) {
  const float fov = degrees * kDegToRad;
  if (fov != m_fFov) {
    m_fFov = fov;
    MarkStale();
  }
}

float ZCAMERA::GetFov() const { return m_fFov * kRadToDeg; }

void ZCAMERA::SetFov2(float degrees) {
  const float fov2 = degrees * kDegToRad;
  // The check uses the current field of view, so when both angles grow, SetFov has to be called
  // before SetFov2.
  VQ_ASSERT_MSG(fov2 <= m_fFov, "the second angle of a camera may not exceed its field of view");
  if (fov2 != m_fFov2) {
    m_fFov2 = fov2;
    MarkStale();
  }
}

float ZCAMERA::GetFov2() const { return m_fFov2 * kRadToDeg; }

void ZCAMERA::SetViewportFromView(const ZRenderView& view) {
  m_fViewportWidth = view.GetWidth();
  m_fViewportHeight = view.GetHeight();
}

void ZCAMERA::SetViewRect(float x, float y, float w, float h) {
  m_fViewX = x;
  m_fViewY = y;
  m_fViewW = w;
  m_fViewH = h;
  // A full-width band 0.75 high gives an aspect of 0.75. SetupProjection uses it for the upper and
  // lower planes, so the rectangle has to be set before that call.
  if (w > 0.0f) m_fAspect = h / w;
}

void ZCAMERA::GetViewRect(float& x, float& y, float& w, float& h) const {
  x = m_fViewX;
  y = m_fViewY;
  w = m_fViewW;
  h = m_fViewH;
}

ZGEOM* ZCAMERA::GetRenderRoot() const {
  ZGEOM* geom = m_rRenderRoot ? GetGeomFromRef(m_rRenderRoot) : nullptr;
  return geom ? geom : SceneRoot();
}

void ZCAMERA::Activate() {
  // The device hears only of real changes. A new camera starts with the active bit set, so
  // Activate does nothing on it until it has been deactivated.
  if (IsActive()) return;
  if (ZRenderDevice* device = FindRenderDevice()) device->OnCameraChanged(GetRefFromGeom(this), true);
  m_lCameraFlags |= kCameraActive;
}

void ZCAMERA::Deactivate() {
  if (!IsActive()) return;
  if (ZRenderDevice* device = FindRenderDevice()) device->OnCameraChanged(GetRefFromGeom(this), false);
  m_lCameraFlags &= ~kCameraActive;
}

int ZCAMERA::ActivateClipPlane(std::uint32_t id) {
  for (std::uint32_t i = 0; i < m_lNrExtraClipPlanes; ++i) {
    if (m_ExtraClipPlaneIds[i] == id) return int(i);
  }
  // The caller must not add a new id to a full list; an id already listed returned its slot above
  // and is fine.
  VQ_ASSERT_MSG(m_lNrExtraClipPlanes < kMaxExtraClipPlanes, "a camera takes at most two extra clip planes");
  m_ExtraClipPlaneIds[m_lNrExtraClipPlanes] = id;
  return int(m_lNrExtraClipPlanes++);
}

bool ZCAMERA::DeactivateClipPlane(std::uint32_t id) {
  for (std::uint32_t i = 0; i < m_lNrExtraClipPlanes; ++i) {
    if (m_ExtraClipPlaneIds[i] != id) continue;
    // The id left behind the shortened list is not cleared, which is harmless to the searches
    // because they stop at the count.
    m_ExtraClipPlaneIds[i] = m_ExtraClipPlaneIds[--m_lNrExtraClipPlanes];
    return true;
  }
  return false;
}

void ZCAMERA::LookAt(const ZVec3& point) {
  ZBaseGeom* record = m_pBaseGeom;
  ZMat3 m;
  if (record->m_pParent) {
    record->m_pParent->GetMatrix(m);
  } else {
    record->GetMatrix(m);
  }
  ZVec3 forward;
  ZVec3::Sub(forward, point, record->m_vPosition);
  // The point coincides with the camera, so there is no direction to turn to; the record has not
  // been written yet.
  if (ZVec3::Normalize(forward) == 0.0f) return;
  m.row0 = forward;
  // A direction parallel to row1 would make the cross product zero. Tilting row1, for instance
  // from (0, 1, 0) to (1, 1, 0), gives it a usable length again.
  if (std::fabs(ZVec3::Dot(m.row1, forward)) == 1.0f) m.row1.x += 1.0f;
  ZVec3 right;
  ZVec3::Cross(right, m.row1, forward);
  // Still needed after the tilt: a row1 of (1, 0, 0) only becomes (2, 0, 0) and stays parallel to
  // the direction.
  if (ZVec3::Normalize(right) == 0.0f) return;
  m.row2 = right;
  // Recomputed from the two unit vectors so that row1 is at right angles to both; the starting
  // row1 was only a hint.
  ZVec3::Cross(m.row1, forward, right);
  SetMatrix(m);
}

// nearClip and farClip go into the planes only; m_fNearClip and m_fFarClip are not written. The
// checks come first, so a refused call also leaves the stale flag as it was.
bool ZCAMERA::SetupProjection(float fov, float nearClip, float farClip, float width, float height,
                              float pixelAspect) {
  // Negated tests also refuse NaN.
  if (!(width > 0.0f) || !(height > 0.0f) || !(pixelAspect > 0.0f) || !(fov > 0.0f) || !(fov < 3.1415926f)) {
    Log("Camera \"%s\": projection refused (fov %g, viewport %g x %g, pixel aspect %g)",
        m_pBaseGeom->GetDisplayName(), double(fov), double(width), double(height), double(pixelAspect));
    return false;
  }
  if (m_fFov2 != kFov2Reset) m_fFov2 = kFov2Reset;
  m_lCameraFlags &= ~kCameraProjectionStale;
  m_fViewportWidth = width;
  m_fViewportHeight = height;
  // Height over width as seen, with the pixel shape counted in: 640 x 480 with square pixels gives
  // 0.75.
  const float a = height * pixelAspect / width;
  const float h = std::tan(fov * 0.5f);
  m_fFov = fov;

  ZPlane sides[4];
  if (m_lCameraFlags & kCameraOrthographic) {
    // A scale of exactly 1 counts as not yet chosen. At 67 degrees and a view distance of 400 it
    // becomes about 1/1059, and dx below about 530. Later orthographic calls keep that scale even
    // for another angle, while a perspective setup puts it back to 1.
    if (m_fScaleX == 1.0f) m_fScaleX = 1.0f / (h * m_fViewDistance * 4.0f);
    m_fFocal = kOrthoFocal;
    m_fScaleY = m_fScaleX / a;
    const float dx = 0.5f / m_fScaleX;
    const float dy = 0.5f / m_fScaleY;
    // Reads as x <= dx, and dx × m_fScaleX is 0.5, the right edge of the screen.
    sides[0] = ZPlane{ZVec3{-1.0f, 0.0f, 0.0f}, dx};
    sides[1] = ZPlane{ZVec3{1.0f, 0.0f, 0.0f}, dx};
    sides[2] = ZPlane{ZVec3{0.0f, -1.0f, 0.0f}, dy};
    sides[3] = ZPlane{ZVec3{0.0f, 1.0f, 0.0f}, dy};
  } else {
    m_fScaleX = 1.0f;
    m_fScaleY = 1.0f / a;
    // Chosen so that a point on the edge of the field of view, x = h × z, lands at 0.5 on the
    // screen. At 67 degrees the focal length is about 0.755.
    m_fFocal = 0.5f / h;
    ZRenderDevice* device = FindRenderDevice();
    // Wide-screen output moves only the left and right planes outwards; the focal length, and with
    // it the screen position of a point, stays the same.
    const float w = (device && device->IsWideScreenOutput()) ? h * kWideScreenWidening : h;
    // The division by m_fScaleY multiplies by a: with a full view rectangle and a = 0.75 the
    // vertical slope is 0.75 × h.
    const float v = h * m_fAspect / m_fScaleY;
    // The side planes pass through the eye, so their distance is 0. Their normals are not of unit
    // length here, so n·p + d gives the side of a point but not its distance.
    sides[0] = ZPlane{ZVec3{-1.0f, 0.0f, w}, 0.0f};
    sides[1] = ZPlane{ZVec3{1.0f, 0.0f, w}, 0.0f};
    sides[2] = ZPlane{ZVec3{0.0f, -1.0f, v}, 0.0f};
    sides[3] = ZPlane{ZVec3{0.0f, 1.0f, v}, 0.0f};
  }
  // Emptied first so that a repeated setup replaces the six planes and does not add to them.
  m_ClipPlanes.Reset();
  m_ClipPlanes.Add(ZPlane{ZVec3{0.0f, 0.0f, 1.0f}, -nearClip}, 0);
  m_ClipPlanes.Add(ZPlane{ZVec3{0.0f, 0.0f, -1.0f}, farClip}, 1);
  for (int i = 0; i < 4; ++i) m_ClipPlanes.Add(sides[i], 2 + i);
  m_fProjectionScale = 1.0f;
  return true;
}

void ZCAMERA::ProjectToScreen(ZVec2& out, const ZVec3& p) const {
  if (m_lCameraFlags & kCameraOrthographic) {
    out.x = p.x * m_fScaleX;
    out.y = -(m_fScaleY * p.y);
    return;
  }
  // With focal 0.755 and m_fScaleY 1.333, the point (10, 5, 100) gives s = 0.00755 and lands at
  // about (0.0755, -0.0503).
  const float s = m_fFocal / std::max(p.z, kMinProjectDepth);
  out.x = p.x * s;
  out.y = -(s * m_fScaleY * p.y);
}

// In perspective the caller must put the wanted depth in point.z beforehand. Orthographic mode
// does not read it, and neither mode changes it.
void ZCAMERA::UnprojectFromScreen(ZVec3& point, const ZVec2& screen) const {
  if (m_lCameraFlags & kCameraOrthographic) {
    point.x = screen.x / m_fScaleX;
    point.y = -(screen.y / m_fScaleY);
    return;
  }
  const float k = point.z / m_fFocal;
  point.x = k * screen.x;
  point.y = -(k * screen.y / m_fScaleY);
}

void ZCAMERA::ScreenToViewRay(ZVec3& point, ZVec3& direction) const {
  // Saved first because point is both the input and the output.
  const float sx = point.x;
  const float sy = point.y;
  if (m_lCameraFlags & kCameraOrthographic) {
    point = ZVec3{sx / m_fScaleX, sy / m_fScaleY, 0.0f};
    direction = ZVec3{0.0f, 0.0f, 1.0f};
    return;
  }
  point = ZVec3{0.0f, 0.0f, 0.0f};
  // Not normalised: z is 1, so the origin plus t times the direction lies at depth t.
  direction = ZVec3{sx / m_fFocal, (sy / m_fScaleY) / m_fFocal, 1.0f};
}

// Float to integer by truncation, saturated so that no value is out of range.
static std::int32_t TruncateToInt(float value) {
  // Only NaN differs from itself.
  if (!(value == value)) return 0;
  // 2147483520 is the largest float below 2^31. Converting a float beyond the integer range is
  // undefined in C++, so both ends are caught before the cast.
  if (value >= 2147483520.0f) return 2147483647;
  if (value <= -2147483648.0f) return std::int32_t(-2147483647 - 1);
  return std::int32_t(value);
}

void ZCAMERA::SetLodValue(float value) {
  m_lLodValue = TruncateToInt(value);
  ZRenderDevice* device = FindRenderDevice();
  if (!device) return;
  const ZGEOMREF self = GetRefFromGeom(this);
  // Reaches every view that uses this camera, whereas SetLodProperty tells only the bound one.
  for (int i = 0; i < device->GetViewCount(); ++i) {
    ZRenderView* view = device->GetView(i);
    if (view && view->UsesCamera(self)) view->SetLodValue(m_lLodValue);
  }
}

ZGEOM* ZCAMERA::GetTrackedGeom() const { return m_rTrackedGeom ? GetGeomFromRef(m_rTrackedGeom) : nullptr; }

void ZCAMERA::SetWideScreen(bool on) {
  m_bWideScreen = on;
  m_fFov = on ? kFov81 : kFov67;
}

ZGEOM* ZCAMERA::SelectTarget(ZGEOM* const* geoms, int count) {
  const auto listed = [&](const ZGEOM* geom) {
    // Null is never listed, so a missing or deleted tracked geom cannot match a null entry in the
    // list.
    return geom && std::find(geoms, geoms + count, geom) != geoms + count;
  };
  // A single candidate wins even over a tracked geom that is not in the list. An empty list falls
  // through every branch and leaves the target unchanged.
  if (count == 1) {
    m_rTarget = GetRefFromGeom(geoms[0]);
  } else if (ZGEOM* tracked = GetTrackedGeom(); listed(tracked)) {
    m_rTarget = m_rTrackedGeom;
  } else if (listed(GetTarget())) {
    // The current target stays.
  } else if (count > 0) {
    m_rTarget = GetRefFromGeom(geoms[0]);
  }
  return GetTarget();
}

// A target that was chosen and then deleted gives null; only the absence of a choice falls back to
// the scene root. GetRenderRoot differs, as it falls back in both cases.
ZGEOM* ZCAMERA::GetTarget() const { return m_rTarget ? GetGeomFromRef(m_rTarget) : SceneRoot(); }

void ZCAMERA::SetClearColorRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // Red 255, green 128 and blue 0 give 0xFF8000.
  m_lClearColor = std::uint32_t(red) * 65536u + std::uint32_t(green) * 256u + blue;
}

void ZCAMERA::SelectRenderView(int number) {
  // Unbinds first, so a number of 0 or less, a missing device or an empty view list leaves the
  // camera without a view.
  m_pRenderView = nullptr;
  ZRenderDevice* device = FindRenderDevice();
  if (number <= 0 || !device) return;
  const int count = device->GetViewCount();
  // With two views, number 3 is cut to 2 and picks index 1, the last one.
  if (count > 0) m_pRenderView = device->GetView(std::min(number, count) - 1);
}

void ZCAMERA::SetLodProperty(std::int32_t lod) {
  m_lLodValue = lod;
  if (m_pRenderView) m_pRenderView->SetLodValue(lod);
}

void ZCAMERA::ApplyAspectMode(std::int32_t mode, const ZCamAspectContext& context) {
  const bool wide = context.deviceWideScreen || context.sharedWideScreen;
  switch (mode) {
    case CAMERA_ASPECT_WIDESCREEN: {
      float b = context.deviceWideScreen ? 0.01f : 0.125f;
      // The size test prevents a division by zero. On a 1280 x 720 screen the factor is 1.3333 /
      // 1.7778 = 0.75, so a bar of 0.125 shrinks to 0.09375 and the picture height becomes 0.8125.
      if (context.aspectCorrection && context.screenWidth > 0.0f && context.screenHeight > 0.0f)
        b *= 1.3333334f / (context.screenWidth / context.screenHeight);
      SetViewRect(0.0f, b, 1.0f, 1.0f - 2.0f * b);
      m_lViewMode = 4;
      break;
    }
    case CAMERA_ASPECT_PANAVISION: {
      // The bars leave a picture height of 0.756 on a wide screen and 0.568 otherwise.
      const float b = wide ? 0.122f : 0.216f;
      SetViewRect(0.0f, b, 1.0f, 1.0f - 2.0f * b);
      m_lViewMode = 4;
      break;
    }
    case CAMERA_ASPECT_FORCE_4_3: {
      // On a wide screen the picture keeps 0.75 of the width, and 0.75 × 16/9 = 4/3. m_lViewMode
      // is not changed in this mode.
      const float c = wide ? 0.125f : 0.0f;
      SetViewRect(c, 0.0f, 1.0f - 2.0f * c, 1.0f);
      break;
    }
    default:
      break;
  }
}

void ZCAMERA::ApplySubRect(float x, float y, float w, float h) {
  SetViewRect(m_fViewX * w + m_fViewW * x, m_fViewY * h + m_fViewH * y, m_fViewW * w, m_fViewH * h);
}

void ZCAMERA::SetFlag10000Property(bool on) {
  if (on) {
    m_lCameraFlags |= kCameraFlag10000;
  } else {
    m_lCameraFlags &= ~kCameraFlag10000;
  }
}

void ZCAMERA::SetFlag80000Property(bool on) {
  if (on) {
    m_lCameraFlags &= ~kCameraFlag80000;
  } else {
    m_lCameraFlags |= kCameraFlag80000;
  }
}

// Copies the values as they stand and rebuilds nothing. A projection that is out of date goes out
// with its stale bit still set in cameraFlags.
void ZCAMERA::FillCameraSource(ZCameraSource& out) const {
  m_pBaseGeom->GetWorldTransform(out.worldRotation, out.worldPosition);
  out.clipPlanes = m_ClipPlanes;
  out.cameraFlags = m_lCameraFlags;
  out.paramA = m_lCameraParamA;
  out.paramB = m_lCameraParamB;
  out.clearColor = m_lClearColor;
  out.nearClip = m_fNearClip;
  out.farClip = m_fFarClip;
  out.fov = m_fFov;
  out.fov2 = m_fFov2;
  out.focal = m_fFocal;
  out.scaleX = m_fScaleX;
  out.scaleY = m_fScaleY;
  out.viewRect[0] = m_fViewX;
  out.viewRect[1] = m_fViewY;
  out.viewRect[2] = m_fViewW;
  out.viewRect[3] = m_fViewH;
  out.aspect = m_fAspect;
  out.renderRoot = m_rRenderRoot;
}

ZCAMERA* CreateDefaultCamera(ZCAMERA* camera) {
  if (!camera) {
    ZGEOM* root = SceneRoot();
    // Only a group can create the child, so the root's kind is checked before the cast.
    if (!root || !root->IsKindOf(&geomclass::ZGROUP)) return nullptr;
    ZGEOM* made =
        static_cast<ZGROUP*>(root)->CreateChildGeom("DefaultCam", geomclass::ZCAMERA.classConstant, 1);
    if (!made) return nullptr;
    camera = static_cast<ZCAMERA*>(made);
  }
  // Added to the flags already there, so a new camera keeps its active bit.
  camera->m_lCameraFlags |= 0x410000u;
  camera->m_lClearColor = 0x404040u;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  camera->SetMatrixAndPosition(identity, ZVec3{0.0f, 50.0f, -200.0f});
  camera->AddEvent("ZCAMERA_PreviewCamera");
  // Written straight to the field: unlike SetLodValue, this tells no render view.
  camera->m_lLodValue = 0x40000000;
  return camera;
}

}  // namespace vq
