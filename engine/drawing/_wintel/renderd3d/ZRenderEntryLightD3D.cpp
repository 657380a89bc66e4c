#include "engine/drawing/_wintel/renderd3d/ZRenderEntryLightD3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/draw/IDraw.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/drawing/lighting/ZShadowProjection.h"
#include "engine/drawing/visibility/ZDrawItemFilter.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/drawing/visibility/ZVisibleSet.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/math/ZCameraView.h"

namespace vq {

namespace lightpass {

void SphereScissorPoints(ZVec3 out[4], const ZVec3& p, float r) {
  const float x = p.x, y = p.y, z = p.z;
  const float d = std::sqrt(x * x + z * z);
  if (r < d) {
    const float a = std::atan(x / z), b = std::acos(r / d);
    out[0] = ZVec3{x - r * std::cos(b - a), y, z - r * std::sin(b - a)};
    out[1] = ZVec3{x + r * std::cos(a + b), y, z - r * std::sin(a + b)};
  } else {
    out[0] = ZVec3{-kUnbounded, y, z};
    out[1] = ZVec3{kUnbounded, y, z};
  }
  const float e = std::sqrt(y * y + z * z);
  if (r < e) {
    const float a = std::atan(y / z), b = std::acos(r / e);
    out[2] = ZVec3{x, y - r * std::cos(b - a), z - r * std::sin(b - a)};
    out[3] = ZVec3{x, y + r * std::cos(a + b), z - r * std::sin(a + b)};
  } else {
    out[2] = ZVec3{x, kUnbounded, z};
    out[3] = ZVec3{x, -kUnbounded, z};
  }
}

void PyramidVolume(ZVec3 points[5], ZPlane planes[5], const ZMatPos& light, float halfX, float halfY, float range) {
  const ZVec3 local[5] = {{0.0f, 0.0f, 0.0f},
                          {-halfX, -halfY, range},
                          {-halfX, halfY, range},
                          {halfX, halfY, range},
                          {halfX, -halfY, range}};
  for (int i = 0; i < 5; ++i) {
    ZMat3::RotateVec(points[i], local[i], light.rot);
    ZVec3::AddTo(points[i], light.pos);
  }
  static constexpr int kFaces[5][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 3, 2}};
  for (int f = 0; f < 5; ++f) {
    const ZVec3& p0 = points[kFaces[f][0]];
    const ZVec3& p1 = points[kFaces[f][1]];
    const ZVec3& p2 = points[kFaces[f][2]];
    const ZVec3 a{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const ZVec3 b{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
    ZVec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const float length = std::sqrt(ZVec3::Dot(n, n));
    if (length > 0.0f) n = ZVec3{n.x / length, n.y / length, n.z / length};
    planes[f] = ZPlane{n, -ZVec3::Dot(n, p0)};
  }
}

void CubeVolume(ZPlane planes[6], const ZMatPos& light, float range) {
  const ZVec3* axes[3] = {&light.rot.row2, &light.rot.row1, &light.rot.row0};
  for (int i = 0; i < 3; ++i) {
    const ZVec3& axis = *axes[i];
    const float at = ZVec3::Dot(axis, light.pos);
    planes[2 * i] = ZPlane{axis, -at - range};
    planes[2 * i + 1] = ZPlane{ZVec3{-axis.x, -axis.y, -axis.z}, at - range};
  }
}

}  // namespace lightpass

namespace light_entry_d3d {

using namespace lightpass;
namespace pd = primdata::light;

float PlaneValue(const ZPlane& plane, const ZVec3& p) { return ZVec3::Dot(plane.normal, p) + plane.d; }

// Device matrices take row vectors, the fitting math column vectors: each is the other's
// transpose.
ZMat4 ToColumns(const d3d9::Matrix& m) {
  ZMat4 out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[4 * i + j] = m.m[j][i];
  return out;
}

d3d9::Matrix ToRows(const ZMat4& m) {
  d3d9::Matrix out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[j][i] = m.m[4 * i + j];
  return out;
}

ZMat4 WorldToSpace(const ZMatPos& t) {
  ZMat4 toWorld, out;
  ZMat4::FromMatPos(toWorld, t);
  ZMat4::Inverse(out, toWorld);
  return out;
}

// The projector's aspect (a float in the projector field); 1 when it holds none.
float ProjectorAspect(const ZEntryPrim& prim) {
  const float aspect = prim.F32(pd::kProjector);
  return aspect > 0.0f && std::isfinite(aspect) ? aspect : 1.0f;
}

// Walks the view space as it stands and collects what it sees.
int Collect(ZRenderEntry** out, ZViewSpace& space, ZRenderDrawD3D& draw, ZRenderEntry* parent) {
  ZVisibleSet visible;
  visible.Clear();
  space.RunVisibility(visible, false);
  return draw.CollectEntries(out, kMaxCollected, visible.GetItems(), visible.GetTotal(), nullptr, parent);
}

}  // namespace light_entry_d3d

void ZRenderEntryLightD3D::Render(ZRenderCommandList* commands, ZRenderEntry* requesting, ZViewSpace* viewSpace,
                                  IView* view, ZRenderPassContext* context) {
  using namespace light_entry_d3d;
  (void)context;
  // 1. Only for a camera whose light passes are on, a per-pixel light and shaders of quality
  // 2 or more.
  auto* camera = dynamic_cast<ZRenderEntryCameraD3D*>(requesting);
  if (!commands || !viewSpace || !view || !camera || (camera->GetRenderFlags() & 2u)) return;
  const PrimRef primRef = *GetLightPrimField();
  const ZEntryPrim prim = ViewEntryPrim(primRef);
  if (!prim || !prim.Has(pd::kRange, 4) || !(prim.U16(pd::kLightFlags) & kPerPixelLight)) return;
  const ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  if (!shared || shared->m_lShaderQuality < 2) return;
  auto* render = dynamic_cast<ZRenderWintelD3D*>(view->GetRenderer());
  auto* draw = render ? dynamic_cast<ZRenderDrawD3D*>(render->GetDraw()) : nullptr;
  if (!render || !draw) return;

  // 2. What the camera pass left on its entry; whether this light casts a shadow map.
  ZBaseGeom* cameraRecord = camera->GetBaseGeom();
  ZGEOM* cameraGeom = cameraRecord ? cameraRecord->GetGeom() : nullptr;
  const ZCAMERA* cameraOfGeom =
      cameraGeom && cameraGeom->IsKindOf<ZCAMERA>() ? static_cast<const ZCAMERA*>(cameraGeom) : nullptr;
  ZCameraView cameraView{};
  if (cameraOfGeom) {
    ZCameraSource source;
    cameraOfGeom->FillCameraSource(source);
    cameraView.SetFromCamera(source);
  }
  // The camera's own frustum planes in the view space (flag 3: the view clips with planes).
  const int cameraPlanes = cameraOfGeom && cameraView.flags[3] ? std::min(cameraView.planeCount, kCameraPlanes) : 0;
  const bool castShadows = g_pSys && g_pSys->m_iShadowDetail > 0 &&
                           (!m_pRecord || (m_pRecord->GetFlags() & kRecordCastsShadows));
  ZLodRequest sortData;
  sortData.m_fScale = camera->GetLodScale();
  sortData.m_vViewPosition = camera->GetTransform().pos;

  // 3, 4. The light's transform; unbounded lights stand far behind the camera.
  const std::uint8_t kind = prim.U8(pd::kKind);
  const bool unbounded = kind == pd::kKindUnbounded || kind == pd::kKindUnboundedRanged;
  const ZMatPos& cameraWorld = camera->GetTransform();
  ZMatPos light = GetTransform();
  const ZVec3 forward = light.rot.row0;
  if (unbounded)
    light.pos = ZVec3{cameraWorld.pos.x - forward.x * kUnboundedDistance,
                      cameraWorld.pos.y - forward.y * kUnboundedDistance,
                      cameraWorld.pos.z - forward.z * kUnboundedDistance};
  ZVec3 p;
  ZMat3::InvRotateVec(p, ZVec3{light.pos.x - cameraWorld.pos.x, light.pos.y - cameraWorld.pos.y,
                               light.pos.z - cameraWorld.pos.z},
                      cameraWorld.rot);
  const float range = prim.F32(pd::kRange);
  const float cone = prim.F32(pd::kOuter);

  // 5. Volume, screen rectangle, scissor.
  ZPlane volume[6];
  int volumePlanes = 0;
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool scissor = true;
  const auto onScreen = [&](const ZVec3* points, int count) {
    return cameraOfGeom && ZRenderDrawD3D::ComputeScreenRect(rect, points, count, *cameraOfGeom, *view, *render);
  };
  if (kind == pd::kKindPoint) {
    if (p.z + range < 0.0f) return;
    CubeVolume(volume, light, range);
    volumePlanes = 6;
    ZVec3 points[4];
    SphereScissorPoints(points, p, range);
    if (!onScreen(points, 4)) return;
  } else if (kind == pd::kKindCone || kind == pd::kKindProjector) {
    float halfX = range * std::tan(cone), halfY = halfX;
    if (kind == pd::kKindProjector) {
      const float root = std::sqrt(ProjectorAspect(prim));
      halfX *= root;
      halfY /= root;
    }
    ZVec3 points[5];
    PyramidVolume(points, volume, light, halfX, halfY, range);
    volumePlanes = 5;
    bool inside = true;
    for (int i = 0; i < 5 && inside; ++i) inside = PlaneValue(volume[i], cameraWorld.pos) < 0.0f;
    if (inside) {
      scissor = false;
    } else {
      ZVec3 cameraPoints[5];
      for (int i = 0; i < 5; ++i)
        ZMat3::InvRotateVec(cameraPoints[i],
                            ZVec3{points[i].x - cameraWorld.pos.x, points[i].y - cameraWorld.pos.y,
                                  points[i].z - cameraWorld.pos.z},
                            cameraWorld.rot);
      if (!onScreen(cameraPoints, 5)) return;
    }
  } else {
    scissor = false;
  }

  // 6. The light is the eye; its volume clips.
  const ZVec3 savedEye = viewSpace->GetEye();
  const ZVec3 savedSearchPoint = viewSpace->GetRoomSearchPoint();
  viewSpace->SetEye(light.pos);
  viewSpace->SetRoomSearchPoint(cameraWorld.pos);
  for (int i = 0; i < ZViewSpace::kMaxPlanes - kVolumePlaneSlot; ++i) {
    if (i < volumePlanes) viewSpace->SetPlane(kVolumePlaneSlot + i, volume[i]);
    viewSpace->SetPlaneActive(kVolumePlaneSlot + i, i < volumePlanes);
  }
  // The camera planes that can hold this light's casters: those the light lies inside.
  const auto keepPlanesHoldingTheLight = [&] {
    for (int i = 0; i < cameraPlanes; ++i)
      viewSpace->SetPlaneActive(i, PlaneValue(viewSpace->GetPlane(i), light.pos) < 0.0f);
  };

  // 7. Casters, and the box they fill.
  ZRenderEntry* casters[kMaxCollected];
  int casterCount = 0;
  ZVec3 boxMin{1e38f, 1e38f, 1e38f}, boxMax{-1e38f, -1e38f, -1e38f};
  if (castShadows) {
    keepPlanesHoldingTheLight();
    casterCount = Collect(casters, *viewSpace, *draw, camera);
    for (int i = 0; i < casterCount; ++i) {
      const ZBaseGeom* record = casters[i]->GetBaseGeom();
      if (!record || !(record->GetFlags() & kRecordCastsShadows) || !record->IsKindOf(&ZSTDOBJ::StaticClassEntry()))
        continue;
      ZVec3 centre, half;
      record->GetWorldBox(centre, half);
      boxMin = ZVec3{std::min(boxMin.x, centre.x - std::fabs(half.x) - 1.0f),
                     std::min(boxMin.y, centre.y - std::fabs(half.y) - 1.0f),
                     std::min(boxMin.z, centre.z - std::fabs(half.z) - 1.0f)};
      boxMax = ZVec3{std::max(boxMax.x, centre.x + std::fabs(half.x) + 1.0f),
                     std::max(boxMax.y, centre.y + std::fabs(half.y) + 1.0f),
                     std::max(boxMax.z, centre.z + std::fabs(half.z) + 1.0f)};
    }
  }

  // 8. Receivers: inside the camera's frustum and the light's volume.
  for (int i = 0; i < cameraPlanes; ++i) viewSpace->SetPlaneActive(i, true);
  ZRenderEntry* receivers[kMaxCollected];
  const int receiverCount = Collect(receivers, *viewSpace, *draw, camera);

  // 9, 10. The light's view and projection; with shadows the projection fitted to the casters.
  const ZMatPos lightView = camerapass::ViewTransform(light);
  const float far = unbounded ? kUnboundedFar : range;
  std::uint8_t header[pd::kProjectorSize] = {};
  std::memcpy(header, prim.m_pData, std::min<std::uint32_t>(prim.m_nSize, sizeof header));
  d3d9::Matrix projection;
  ZRenderDrawD3D::BuildLightProjection(projection, header, kUnboundedFar);
  // The light keeps its own projection, whose frustum is its volume (the lit entries' cone
  // attenuation reads it); a fitted one serves its shadow map only.
  const d3d9::Matrix lightProjection = projection;
  const bool casterBox = boxMin.x <= boxMax.x && boxMin.y <= boxMax.y && boxMin.z <= boxMax.z;
  if (castShadows && casterBox) {
    ZShadowFitInput in;
    in.nearDistance = cameraView.nearClip;
    in.farDistance = cameraView.farClip;
    in.cameraProjection = ToColumns(camera->GetProjection());
    in.cameraView = WorldToSpace(cameraWorld);
    in.lightView = WorldToSpace(light);
    in.lightProjection = ToColumns(projection);
    in.lightType = kind;
    in.sceneMin = boxMin;
    in.sceneMax = boxMax;
    ZShadowFit fit;
    FitShadowProjection(fit, in);
    if (fit.bodyPoints > 0) {
      // World to clip, its depth rescaled, back in the light's space: the fitted projection.
      ZMat4 depth{};
      depth.m[0] = depth.m[5] = depth.m[15] = 1.0f;
      depth.m[10] = fit.depthScale;
      depth.m[11] = fit.depthBias;
      ZMat4 toWorld, scaled, fitted;
      ZMat4::FromMatPos(toWorld, light);
      ZMat4::Mul(scaled, depth, fit.matrix);
      ZMat4::Mul(fitted, scaled, toWorld);
      projection = ToRows(fitted);
    }
  }

  // 11. Scissor and light.
  commands->SetScissor(rect[0], rect[1], rect[2], rect[3], scissor);
  ZSetLightPayload setLight{};
  setLight.enable = castShadows ? 1u : 0u;
  setLight.prim = primRef;
  setLight.first[0] = forward.x;
  setLight.first[1] = forward.y;
  setLight.first[2] = forward.z;
  setLight.second[0] = kShadowNear;
  setLight.second[1] = far;
  setLight.light = lightView;
  setLight.projection = lightProjection;
  commands->SetLight(setLight, false, this);
  ZSetShadowMatrixPayload shadow{};
  shadow.view = lightView;
  shadow.projection = projection;
  shadow.channel = 0;

  // 12. The shadow map of the casters; the camera planes left as this light chose them.
  if (castShadows) {
    keepPlanesHoldingTheLight();
    commands->SetShadowMatrix(shadow, this);
    commands->BeginShadowMap(primRef, false, this);
    draw->WriteEntryDrawList(*commands, view, casters, casterCount, sortData, 2, viewlayer::kMain, blendmask::kOpaque);
    commands->Begin(ZRenderOp::UseShadowMap, this);
    // The shadow map's target took the scissor with it (a new target resets the rectangle, the
    // way back turns it off): the lit entries get the light's rectangle again, else they would
    // shade every pixel of their meshes, in reach of the light or not.
    commands->SetScissor(rect[0], rect[1], rect[2], rect[3], scissor);
  } else {
    commands->SetShadowMatrix(shadow, this);
  }

  // 13. The lit entries.
  draw->WriteEntryDrawList(*commands, view, receivers, receiverCount, sortData, 5, viewlayer::kMain, blendmask::kAll);
  commands->Begin(ZRenderOp::EndLight, this);
  commands->SetScissor(0.0f, 0.0f, 0.0f, 0.0f, false);

  // 14. The camera's eye and search point again.
  viewSpace->SetEye(savedEye);
  viewSpace->SetRoomSearchPoint(savedSearchPoint);
}

}  // namespace vq
