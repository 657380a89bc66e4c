#include "engine/drawing/_wintel/renderd3d/environment/ZRenderEntryReflectorD3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/drawing/lighting/ZClipTriangles.h"
#include "engine/drawing/visibility/ZDrawItemFilter.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/drawing/visibility/ZVisibleSet.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

namespace {

// The batches of custom draws seen in a reflection: taken and not drawn.
class UndrawnBatches final : public ZDrawBufferSimple {
 public:
  void AddBatch(std::uint32_t, const void*, const ZMat3&, const ZVec3&, int, int, int) override {}
};

}  // namespace

namespace reflection {

float FrustumCrossSection(const ZPlane sides[4]) {
  // Neighbours around the frustum: right, top, left, bottom.
  static constexpr int kRing[4] = {0, 2, 1, 3};
  ZVec3 corners[4];
  for (int i = 0; i < 4; ++i) {
    ZVec3 c;
    ZVec3::Cross(c, sides[kRing[i]].normal, sides[kRing[(i + 1) % 4]].normal);
    if (c.z == 0.0f) return 1e30f;  // an edge parallel to the view plane: unbounded
    corners[i] = ZVec3{c.x / c.z, c.y / c.z, 1.0f};
  }
  const auto triangle = [](const ZVec3& a, const ZVec3& b, const ZVec3& c) {
    const float abx = b.x - a.x, aby = b.y - a.y, acx = c.x - a.x, acy = c.y - a.y;
    return 0.5f * std::fabs(abx * acy - aby * acx);
  };
  return triangle(corners[0], corners[1], corners[2]) + triangle(corners[0], corners[2], corners[3]);
}

d3d9::Matrix ViewMatrix(const ZMatPos& worldToView) {
  d3d9::Matrix out;
  ZRenderWintelD3D::PackTransform(out, worldToView.rot, worldToView.pos);
  return out;
}

bool ApplyObliqueClip(d3d9::Matrix& projection, const d3d9::Matrix& view, const ZPlane& plane) {
  static_assert(sizeof(ZMat4) == sizeof(d3d9::Matrix));
  ZMat4 v, p, m, inverse;
  std::memcpy(v.m, view.m, sizeof v.m);
  std::memcpy(p.m, projection.m, sizeof p.m);
  ZMat4::Mul(m, v, p);
  ZMat4::Inverse(inverse, m);
  // Row vectors: a clip-space point is the world point times M, so the plane is M^-1 times
  // the world plane taken as a column.
  ZVec4 clip;
  ZMat4::TransformVec4(clip, inverse, ZVec4{plane.normal.x, plane.normal.y, plane.normal.z, plane.d});
  if (clip.w == 0.0f || !std::isfinite(clip.w)) return false;
  if (clip.w > 0.0f) clip = ZVec4{-clip.x, -clip.y, -clip.z, -clip.w};
  const float length = std::sqrt(clip.x * clip.x + clip.y * clip.y + clip.z * clip.z + clip.w * clip.w);
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  const float a = clip.x / length, b = clip.y / length, c = clip.z / length, d = clip.w / length;
  const float n[4][4] = {{1.0f, 0.0f, a, 0.0f}, {0.0f, 1.0f, b, 0.0f}, {0.0f, 0.0f, c, 0.0f}, {0.0f, 0.0f, d, 1.0f}};
  d3d9::Matrix out{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) out.m[i][j] += projection.m[i][k] * n[k][j];
  projection = out;
  return true;
}

}  // namespace reflection

namespace reflector_d3d {

using reflection::kClipOffset;

// Collects the clipped pieces of the mirror rectangle.
class PieceSink final : public IClipTriangleSink {
 public:
  static constexpr int kCapacity = 128;
  void AddTriangle(const ZClipTriangle& triangle) override {
    if (count < kCapacity) pieces[count++] = triangle;
  }
  ZClipTriangle pieces[kCapacity];
  int count = 0;
};

ZVec3 Add(const ZVec3& a, const ZVec3& b) { return ZVec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
ZVec3 Sub(const ZVec3& a, const ZVec3& b) { return ZVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
ZVec3 Scale(const ZVec3& a, float s) { return ZVec3{a.x * s, a.y * s, a.z * s}; }
// The direction with its component along the unit normal negated.
ZVec3 MirrorDirection(const ZVec3& v, const ZVec3& normal) {
  return Sub(v, Scale(normal, 2.0f * ZVec3::Dot(v, normal)));
}

// A plane through the view origin, x ≤ slope × z (sign +1) or x ≥ slope × z (sign -1) inside;
// the same for y when `vertical`.
ZPlane SidePlane(float slope, float sign, bool vertical) {
  ZPlane plane{vertical ? ZVec3{0.0f, sign, -sign * slope} : ZVec3{sign, 0.0f, -sign * slope}, 0.0f};
  ZVec3::Normalize(plane.normal);
  return plane;
}

// A settings record of the reflector: room-walk switch, fog colour, fog start and end factors.
constexpr std::uint32_t kSettingsBytes = 16;

}  // namespace reflector_d3d

ZRenderEntryReflectorD3D::ZRenderEntryReflectorD3D(const ZRenderEntryRequest& request) : ZRenderEntryGeomD3D(request) {
  m_nListMask |= entrylist::kEnvironment;
  const ZEntryPrim model = ViewEntryPrim(m_lPrim);
  if (!model || model.Type() != primdata::kTypeModel) return;
  const std::uint8_t flags = model.U8(primdata::model::kFlags);
  m_bPlanar = (flags & reflection::kFlagPlanar) != 0;
  m_bRefractive = (flags & reflection::kFlagRefractive) != 0;
  m_bTwoSided = (flags & reflection::kFlagTwoSided) != 0;
  if (!m_bPlanar) return;
  const ZEntryPrim link = ViewEntryPrim(model.U32(primdata::model::kBoneLink));
  if (!link.Has(primdata::model::kLinkReflector, 4)) return;
  const ZEntryPrim settings = ViewEntryPrim(link.U32(primdata::model::kLinkReflector));
  if (!settings.Has(0, reflector_d3d::kSettingsBytes)) return;
  m_bRoomWalk = settings.U32(0) != 0;
  m_lFogColour = settings.U32(4);
  m_fFogStart = settings.F32(8);
  m_fFogEnd = settings.F32(12);
}

bool ZRenderEntryReflectorD3D::BuildReflectionView(ZReflectionView& out, const ZCameraView& camera) const {
  using namespace reflector_d3d;
  out.view = camera;
  if (!m_pRecord) return false;
  // The mirror's frame: the normal, then the axes of the rectangle's half extents e1 and e2.
  ZMat3 rotation;
  ZVec3 position;
  m_pRecord->GetWorldTransform(rotation, position);
  ZVec3 centre;
  ZMat3::RotateVec(centre, m_pRecord->GetCenter(), rotation);
  centre = Add(centre, position);
  const ZVec3& half = m_pRecord->GetSize();
  ZVec3 normal, axis1, axis2;  // world directions of the frame's local z (normal), x (e1), y (e2)
  float e1, e2;
  if (half.z < std::min(half.x, half.y)) {
    normal = rotation.row0, axis1 = rotation.row2, axis2 = rotation.row1, e1 = half.x, e2 = half.y;
  } else if (half.y < half.x) {
    normal = rotation.row1, axis1 = rotation.row2, axis2 = rotation.row0, e1 = half.x, e2 = half.z;
  } else {
    normal = rotation.row2, axis1 = rotation.row0, axis2 = rotation.row1, e1 = half.z, e2 = half.y;
  }
  // The mirror faces the camera with its negative side; a camera behind it sees its back.
  if (ZVec3::Dot(Sub(camera.position, centre), normal) > 0.0f) {
    if (!m_bTwoSided) return false;
    normal = Scale(normal, -1.0f);
    axis1 = Scale(axis1, -1.0f);
  }
  // The camera mirrored about the surface.
  ZCameraView& view = out.view;
  view.position = Add(camera.position, Scale(normal, -2.0f * ZVec3::Dot(Sub(camera.position, centre), normal)));
  view.rotation.row0 = MirrorDirection(camera.rotation.row0, normal);
  view.rotation.row1 = MirrorDirection(camera.rotation.row1, normal);
  view.rotation.row2 = MirrorDirection(camera.rotation.row2, normal);
  // The near plane: the surface moved towards the camera, keeping the camera's side.
  const ZVec3 clipPoint = Sub(centre, Scale(normal, kClipOffset));
  out.clipPlane = ZPlane{Scale(normal, -1.0f), ZVec3::Dot(normal, clipPoint)};
  out.normal = normal;
  out.centre = centre;
  view.positionCopy = clipPoint;
  // The mirror rectangle in the reflected view's frame, clipped to its frustum.
  ZVec3 corners[4];
  const float signs[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    const ZVec3 world = Add(centre, Add(Scale(axis1, signs[i][0] * e1), Scale(axis2, signs[i][1] * e2)));
    ZMat3::InvRotateVec(corners[i], Sub(world, view.position), view.rotation);
  }
  PieceSink sink;
  const ZVec3 first[3] = {corners[0], corners[1], corners[2]};
  const ZVec3 second[3] = {corners[0], corners[2], corners[3]};
  ClipTriangleToPlanes(sink, first, view.planes, view.planeCount, first, false);
  ClipTriangleToPlanes(sink, second, view.planes, view.planeCount, second, false);
  if (sink.count == 0) return false;
  // Narrowing: the side planes through the outermost points of what is left.
  constexpr int kSides = 2;  // the four side planes follow the near and far planes
  if (view.planeCount >= kSides + 4) {
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    bool usable = true;
    for (int t = 0; t < sink.count && usable; ++t)
      for (const ZVec3& p : sink.pieces[t].v) {
        if (!(p.z > 0.0f)) {
          usable = false;
          break;
        }
        minX = std::min(minX, p.x / p.z), maxX = std::max(maxX, p.x / p.z);
        minY = std::min(minY, p.y / p.z), maxY = std::max(maxY, p.y / p.z);
      }
    if (usable) {
      const ZPlane narrowed[4] = {SidePlane(maxX, 1.0f, false), SidePlane(minX, -1.0f, false),
                                  SidePlane(maxY, 1.0f, true), SidePlane(minY, -1.0f, true)};
      if (reflection::FrustumCrossSection(narrowed) < reflection::FrustumCrossSection(view.planes + kSides))
        std::copy(narrowed, narrowed + 4, view.planes + kSides);
    }
  }
  // The clip plane becomes the near plane (view planes keep what lies on their negative side).
  ZPlane near{};
  ZMat3::InvRotateVec(near.normal, normal, view.rotation);
  near.d = ZVec3::Dot(normal, view.position) - ZVec3::Dot(normal, clipPoint);
  view.planes[0] = near;
  if (view.planeCount < 1) view.planeCount = 1;
  return true;
}

void ZRenderEntryReflectorD3D::RenderReflection(ZRenderCommandList& list, ZRenderEntry* requesting,
                                                const ZCameraView& camera, IView* view, ZRenderPassContext* context,
                                                std::uint32_t stencil) {
  (void)context;
  auto* render = view ? dynamic_cast<ZRenderWintelD3D*>(view->GetRenderer()) : nullptr;
  auto* draw = render ? dynamic_cast<ZRenderDrawD3D*>(render->GetDraw()) : nullptr;
  if (!render || !draw || !m_bPlanar) return;
  auto* requestingCamera = dynamic_cast<ZRenderEntryCameraD3D*>(requesting);
  const float lodScale = requestingCamera ? requestingCamera->GetLodScale() : 0.0f;
  ZReflectionView reflected;
  if (!BuildReflectionView(reflected, camera)) return;
  // The fog of the camera, or the reflector's own over the camera's far distance.
  float fogStart = camera.distances[0], fogEnd = camera.distances[1];
  std::uint32_t fogColour = camera.clearColor;
  if (HasCustomFog()) {
    fogStart = camera.farClip * m_fFogStart;
    fogEnd = camera.farClip * m_fFogEnd;
    fogColour = m_lFogColour;
  }
  // The reflected scene, walked from the camera's side of the mirror.
  auto space = std::make_unique<ZViewSpace>();
  space->BeginFrame();
  space->SetEntryTable(&draw->GetEntryTable());
  space->Setup(reflected.view);
  space->SetRoomSearchPoint(reflected.view.positionCopy);
  camerapass::ApplyRoomWalkSwitch(*space, m_bRoomWalk);
  ZVisibleSet visible;
  visible.Clear();
  space->RunCameraVisibility(visible, this, true);
  constexpr int kMaxEntries = 2048;
  ZRenderEntry* entries[kMaxEntries];
  const int count = draw->CollectEntries(entries, kMaxEntries, visible.GetItems(), visible.GetTotal(), nullptr, this);
  UndrawnBatches batches;
  camerapass::CallCustomDraws(entries, count, reflected.view, batches);
  ZLodRequest sortData;
  sortData.m_fScale = lodScale;
  sortData.m_vViewPosition = camera.position;
  sortData.m_nQuerySelector = 1;
  sortData.m_nQueryArgument = 0;
  ZRenderItem* items[ZRenderDrawD3D::kMaxSortedItems];
  const int itemCount = draw->BuildSortedDrawItems(items, 0, entries, count, sortData);
  // The reflected view with the mirror plane as its near plane.
  const ZMatPos world{reflected.view.rotation, reflected.view.position};
  ZSetViewPayload payload{};
  payload.view = camerapass::ViewTransform(world);
  const camerapass::ZPassViewport viewport = camerapass::CameraViewport(view->GetViewport(), camera.viewport);
  const float rect[4] = {float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height)};
  render->BuildProjection(payload.projection, reflected.view, rect, true, false);
  reflection::ApplyObliqueClip(payload.projection, reflection::ViewMatrix(payload.view), reflected.clipPlane);
  payload.fogStart = fogStart;
  payload.fogEnd = fogEnd;
  payload.fogColour = fogColour;
  payload.renderFlags = requestingCamera ? requestingCamera->GetRenderFlags() : 0u;
  camerapass::CameraPlane(payload.cameraPlane, world);
  list.SetView(view, payload, this);
  list.TestStencilRef(stencil);
  constexpr std::uint8_t kReflectedLayers = viewlayer::kReflection | viewlayer::kForeground;
  ZRenderDrawD3D::WriteLayerDrawList(list, items, itemCount, 1, kReflectedLayers, blendmask::kAll);
  ZRenderDrawD3D::WriteLayerDrawList(list, items, itemCount, 8, kReflectedLayers, blendmask::kAll);
  space->ResetWalk();
  space->ReleaseCache();
}

}  // namespace vq
