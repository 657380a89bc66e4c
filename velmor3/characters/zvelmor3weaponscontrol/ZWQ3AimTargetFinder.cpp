// The auto-aim's target search (see the header).
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3AimTargetFinder.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/math/ZMat.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"

namespace vq {

namespace {

// All 32 bits are set, so the sight test leaves out no collision category.
constexpr std::uint32_t kSightFilter = 0xFFFFFFFFu;

// Climbs the parent chain from the struck record, so a hit on something attached below the target
// counts as a hit on the target. A null record gives false.
bool IsWithin(const ZBaseGeom* record, const ZBaseGeom* target) {
  for (; record; record = record->GetParent())
    if (record == target) return true;
  return false;
}

// Whether a drawn geom may be aimed at by the player's auto-aim.
bool IsCandidate(ZGEOM* geom, const ZWQ3AimTargetFinder::Context& context) {
  // The kind test has to come first: the static cast to ZWQ3Actor below relies on it.
  if (!geom->IsKindOf<ZWQ3Actor>()) return false;
  const ZGEOMREF ref = GetRefFromGeom(geom);
  if (ref == context.player || ref == context.hostage) return false;
  if (geom->GetBaseGeom()->GetFlags() & (kGeomHidden | kGeomDisabled)) return false;
  const auto* actor = static_cast<const ZWQ3Actor*>(geom);
  return actor->IsAlive() && actor->m_nInteractionBlock == 0 && !actor->m_bExcluded;
}

}  // namespace

// Keeps the camera as a ref, which Update resolves anew for each search, while the view stays a
// borrowed pointer. Both lists and the last result are left as they are; Reset clears those.
void ZWQ3AimTargetFinder::Init(ZRenderStackEntry* view, ZGEOM* camera) {
  VQ_ASSERT_MSG(view != nullptr, "ZWQ3AimTargetFinder::Init: no render view");
  VQ_ASSERT_MSG(camera && camera->IsKindOf<ZCAMERA>(), "ZWQ3AimTargetFinder::Init: the camera is no ZCAMERA");
  m_pView = view;
  m_rCamera = camera ? GetRefFromGeom(camera) : 0;
}

// m_rCamera keeps its value, but Update returns on the null view before reading it and Init
// overwrites it.
void ZWQ3AimTargetFinder::Reset() {
  m_pView = nullptr;
  m_rBestTarget = 0;
  m_fBestScreenDistance = kNoDistance;
  m_vBestScreen = ZVec3{0.0f, 0.0f, 0.0f};
  m_nExcluded = 0;
  m_nExtra = 0;
}

// Duplicates are not filtered and take a slot each. With 16 entries stored, the next call changes
// nothing and returns false.
bool ZWQ3AimTargetFinder::AddExcluded(ZGEOMREF target) {
  if (m_nExcluded >= kMaxListed) return false;
  m_aExcluded[m_nExcluded++] = target;
  return true;
}

// An extra target skips IsCandidate, so it need not be a character or alive; exclusion, projection
// and sight still apply to it.
bool ZWQ3AimTargetFinder::AddExtra(ZGEOMREF target) {
  if (m_nExtra >= kMaxListed) return false;
  m_aExtra[m_nExtra++] = target;
  return true;
}

bool ZWQ3AimTargetFinder::IsExcluded(ZGEOMREF ref) const {
  return std::find(m_aExcluded, m_aExcluded + m_nExcluded, ref) != m_aExcluded + m_nExcluded;
}

// For a geom without hands the box centre is in the geom's own frame, so it must be transformed
// before it can be compared with the camera's position.
ZVec3 ZWQ3AimTargetFinder::SightPoint(ZGEOM* geom) {
  if (geom->IsKindOf<ZLNKWHANDS>()) {
    ZVec3 point = ZLNKWHANDS::GetAimPoint(geom, kAimBoneChannel, ZVec3{0.0f, 0.0f, 0.0f});
    point.y -= kBoneAimDrop;
    return point;
  }
  ZBaseGeom* record = geom->GetBaseGeom();
  ZVec3 centre = record->GetCenter();
  record->LocalToWorldPoint(centre);
  return centre;
}

// Works from the geom's origin, not from SightPoint. With a 90 degree field of view scale is 100,
// so a camera-space offset of (2, 1, 10) gives x 20, y 10 and a screen distance of about 22.4.
bool ZWQ3AimTargetFinder::Project(ZGEOM* target, const ZVec3& cameraPos, const ZMat3& cameraRotation, float scale,
                                  Candidate& out) const {
  ZVec3 offset;
  ZMat3 rotation;
  target->GetWorldTransform(rotation, offset);
  ZVec3::Sub(offset, offset, cameraPos);
  ZVec3 local;
  ZMat3::InvRotateVec(local, offset, cameraRotation);
  // The depth test guards the divisions below, and its negated form also rejects a NaN depth.
  if (!(local.z > 0.0f) || ZVec3::Length(offset) > kMaxDistance) return false;
  const float x = local.x * scale / local.z;
  const float y = local.y * scale / local.z;
  if (!(std::fabs(x) <= kMaxScreenX) || !(std::fabs(y) <= kMaxScreenY)) return false;
  out.ref = GetRefFromGeom(target);
  out.screenDistance = std::sqrt(x * x + y * y);
  out.screen = ZVec3{x, y, local.z};
  return true;
}

bool ZWQ3AimTargetFinder::CanSee(const Context& context, ZGEOM* target, const ZVec3& cameraPos) const {
  const ZGEOMREF ref = GetRefFromGeom(target);
  if (context.aimedGeom != 0 && context.aimedGeom == ref) return true;
  ZVec3 delta;
  ZVec3::Sub(delta, SightPoint(target), cameraPos);
  const float length = ZVec3::Length(delta);
  // The test stops 50 units short: a point 200 away scales delta by 150/200 = 0.75. At 50 or
  // closer delta becomes zero.
  if (length > kSightShort) ZVec3::Scale(delta, (length - kSightShort) / length);
  else delta = ZVec3{0.0f, 0.0f, 0.0f};
  // The player's own body stands between a following camera and what he looks at.
  ZBaseGeom* own = nullptr;
  std::uint32_t ownFlags = 0;
  if (ZGEOM* player = GetGeomFromRef(context.player)) {
    own = player->GetBaseGeom();
    // The low eight flag bits are saved and cleared for the line test only, and OR-ed back
    // straight after it; returning in between would leave the player without them.
    ownFlags = own->m_Flags & 0xFFu;
    own->m_Flags &= ~0xFFu;
  }
  ZCollisionHit hit;
  const bool struck = GetCollisionWorld().LineTest(0, cameraPos, delta, 1, int(kSightFilter), 1, 1, hit);
  if (own) own->m_Flags |= ownFlags;
  // A hit that carries no record does not block the view.
  return !struck || !hit.record || IsWithin(hit.record, target->GetBaseGeom());
}

void ZWQ3AimTargetFinder::Update(const Context& context) {
  if (!m_pView) return;
  // Cleared before the camera is checked, so a search that ends early reports no target instead of
  // last frame's.
  m_rBestTarget = 0;
  m_fBestScreenDistance = kNoDistance;
  ZGEOM* cameraGeom = GetGeomFromRef(m_rCamera);
  if (!cameraGeom || !cameraGeom->IsKindOf<ZCAMERA>()) return;
  auto* camera = static_cast<ZCAMERA*>(cameraGeom);
  ZMat3 cameraRotation;
  ZVec3 cameraPos;
  camera->GetWorldTransform(cameraRotation, cameraPos);
  // Percent of the half view: 100 where the field of view ends.
  const float halfFov = camera->GetFov() * 0.5f * 3.14159265f / 180.0f;
  const float tangent = std::tan(halfFov);
  // At 60 degrees the tangent is about 0.577 and the scale about 173, which puts the edge at 100.
  // The guard avoids dividing by zero.
  const float scale = tangent > 0.0f ? 100.0f / tangent : 0.0f;

  std::uint32_t drawn[kMaxDrawnGeoms];
  const int count = std::clamp(m_pView->GetDrawnGeoms(drawn, kMaxDrawnGeoms), 0, kMaxDrawnGeoms);
  // Room for 128 drawn and 16 extra candidates. Project fills slot n and n advances only on
  // success, so a rejected geom's slot is reused.
  Candidate candidates[kMaxDrawnGeoms + kMaxListed];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    ZGEOM* geom = GetGeomFromRef(drawn[i]);
    if (!geom || !IsCandidate(geom, context) || IsExcluded(drawn[i])) continue;
    if (Project(geom, cameraPos, cameraRotation, scale, candidates[n])) ++n;
  }
  for (int i = 0; i < m_nExtra; ++i) {
    ZGEOM* geom = GetGeomFromRef(m_aExtra[i]);
    if (!geom || IsExcluded(m_aExtra[i])) continue;
    if (Project(geom, cameraPos, cameraRotation, scale, candidates[n])) ++n;
  }
  // Nearest to the crosshair first; equal distances keep the drawn order.
  std::stable_sort(candidates, candidates + n,
                   [](const Candidate& a, const Candidate& b) { return a.screenDistance < b.screenDistance; });
  for (int i = 0; i < n; ++i) {
    ZGEOM* geom = GetGeomFromRef(candidates[i].ref);
    if (!CanSee(context, geom, cameraPos)) continue;
    m_rBestTarget = candidates[i].ref;
    m_fBestScreenDistance = candidates[i].screenDistance;
    m_vBestScreen = candidates[i].screen;
    return;
  }
}

}  // namespace vq
