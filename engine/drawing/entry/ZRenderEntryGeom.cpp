/*
 * Builds and maintains the draw items of a model's entry. The constructor copies what it needs
 * from the geom's record, or takes the request key as the prim when there is no record. ComputeLod
 * writes a level mask and a layer override into the request, and PrepareItems reads both to make
 * items for levels not prepared yet. Decals are made apart by RebuildItems, which a pending state
 * bit triggers. Update turns light and transform changes into item-changed flags, and FillDrawCall
 * supplies the transform, turned towards the view for some meshes.
 */
#include "engine/drawing/entry/ZRenderEntryGeom.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/drawing/entry/IRenderEntryHost.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZSHADOWMESHOBJ.h"

namespace vq {

namespace render_entry_geom {

// Items one PrepareItems or RebuildItems call may make; the excess is refused.
constexpr int kMaxNewItems = ZRenderEntry::kMaxItemsPerCall;

void LogItemLimit(const ZBaseGeom* record, const char* what) {
  Log("Render entry of %s: more than %d %s in one call; the rest are not drawn\n",
      record ? record->GetDisplayName() : "<NONAME>", kMaxNewItems, what);
}

ZVec3 Cross(const ZVec3& a, const ZVec3& b) {
  return ZVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Normalises v; false when it is too short to give a direction.
bool Normalise(ZVec3& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(len > 1e-6f)) return false;
  v.x /= len, v.y /= len, v.z /= len;
  return true;
}

// Completes a rotation (rows forward, up, right; right x up = forward) around one fixed row.
// `which` is 0 for forward, 1 for up, 2 for right. The second vector of the cross products is
// the matching row of `hint` (up for a fixed right, forward for a fixed up, right for a fixed
// forward), or a world axis when that row is parallel to the fixed one.
ZMat3 CompleteRotation(const ZVec3& fixed, int which, const ZMat3& hint) {
  // The hint row comes first so that the result stays close to the existing rotation. The three
  // world axes cannot all be parallel to a unit vector, so one of them works when the hint row
  // does not.
  const ZVec3 candidates[4] = {which == 2 ? hint.row1 : which == 1 ? hint.row0 : hint.row2,
                               {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  ZMat3 m = hint;
  for (const ZVec3& second : candidates) {
    ZVec3 a = Cross(fixed, second);
    // Example: with a fixed right of (0,1,0) and the same hint up, the product is zero and the
    // candidate is skipped. The next, (1,0,0), gives forward (0,0,-1) and then up (1,0,0).
    if (!Normalise(a)) continue;
    // Needs no normalising as long as `fixed` has unit length, because a is a unit vector at right
    // angles to it.
    const ZVec3 b = Cross(a, fixed);
    if (which == 2) {  // forward = right x up, up = forward x right
      m.row2 = fixed, m.row0 = a, m.row1 = b;
    } else if (which == 1) {  // right = up x forward, forward = right x up
      m.row1 = fixed, m.row2 = a, m.row0 = b;
    } else {  // up = forward x right, right = up x forward
      m.row0 = fixed, m.row1 = a, m.row2 = b;
    }
    return m;
  }
  // Reached only when `fixed` gives no direction, as with a zero or NaN vector; the hint is then
  // returned unchanged.
  return m;
}

// The culling plane pair of a model prim; 0 for none or another prim.
PrimRef CullPlanesOf(PrimRef prim) {
  const ZEntryPrim model = ViewEntryPrim(prim);
  return model.Type() == primdata::kTypeModel ? model.U32(primdata::model::kCullingPlanes) : 0;
}

}  // namespace render_entry_geom

ZRenderEntryGeom::ZRenderEntryGeom(const ZRenderEntryRequest& request) : ZRenderEntry(request) {
  // Set to "none" before TakeRecord, which may put the geom's own mask here.
  m_lUserValue = -1;
  ZBaseGeom* record = request.m_pRecord;
  if (record) {
    TakeRecord(record);
  } else if (request.m_lKey != 0) {
    m_lPrim = request.m_lKey;
  }
  // Must follow both branches, since it reads the planes from whichever prim they chose.
  m_lCullPlanes = render_entry_geom::CullPlanesOf(m_lPrim);
}

void ZRenderEntryGeom::TakeRecord(ZBaseGeom* record) {
  m_pRecord = record;
  if (record->GetFlags() & entryrecord::kHasDecals) m_nState |= entrystate::kHasDecals;
  m_lPrim = record->m_RenderPrim;
  ZGEOM* geom = record->GetGeom();
  if (geom && geom->HasCustomDraw()) m_nListMask |= entrylist::kCustomDraw;
  // A record without a geom still gets a class answer, through the static query for geomless
  // records.
  const bool shadowMesh = geom ? geom->IsKindOf<ZSHADOWMESHOBJ>()
                               : ZBaseGeom::GeomlessIsKindOf(&ZSHADOWMESHOBJ::StaticClassEntry());
  if (shadowMesh) m_nListMask |= entrylist::kShadowMesh;
  record->m_Flags |= entryrecord::kHasRenderEntry;
  // Sent after the has-entry flag is set and before the geom is asked for its render answers, so
  // anything the handler changes in those answers is picked up below. The prim has been read
  // already.
  if (record->WantsRenderNotify()) record->CallGeomMessage(kGeomMessageEntryMade, 0, nullptr);
  if (geom) {
    if (geom->NeedsRenderFlag2()) m_nState |= entrystate::kPerItemQuery;
    const int fixed = geom->GetRenderByte();
    // Zero from the geom means no fixed mask, so m_lUserValue stays -1 and the level mask of the
    // request applies.
    if (fixed != 0) m_lUserValue = fixed;
    if (geom->GetDrawPriority() == 9) m_nViewLayer = kEntryForegroundLayer;
  }
}

ZRenderEntryGeom::~ZRenderEntryGeom() {
  // After DetachRecord there is nothing to unmark, and the removal message is not sent.
  if (!m_pRecord) return;
  m_pRecord->m_Flags &= ~entryrecord::kHasRenderEntry;
  if (m_pRecord->WantsRenderNotify()) m_pRecord->CallGeomMessage(kGeomMessageEntryRemoved, 0, nullptr);
}

// Only the prim, its cull planes and the decal request are read again; the list mask, fixed level
// mask and view layer keep the values taken at construction.
bool ZRenderEntryGeom::RefreshFromRecord() {
  if (!m_pRecord) return false;
  ReleaseAllItems();
  FreeItemArray();
  // With both level sets empty, PrepareItems treats each requested level as new and walks the new
  // prim's meshes.
  m_nPrevLevels = 0;
  m_nCurLevels = 0;
  m_lPrim = m_pRecord->m_RenderPrim;
  m_lCullPlanes = render_entry_geom::CullPlanesOf(m_lPrim);
  if (m_pRecord->GetFlags() & entryrecord::kHasDecals) m_nState |= entrystate::kHasDecals;
  m_nFlags |= entryflag::kItemsChanged;
  return true;
}

const std::uint8_t* ZRenderEntryGeom::GetCullPlanes() const {
  if (m_lCullPlanes == 0) return nullptr;
  const ZEntryPrim planes = ViewEntryPrim(m_lCullPlanes);
  // The size is checked here once, because ComputeLod copies floats from the returned pointer
  // without further bounds checks.
  return planes.Has(0, primdata::model::kCullingPlanesSize) ? planes.m_pData : nullptr;
}

void ZRenderEntryGeom::PrepareItems(ZLodRequest& request) {
  // A non-zero override is stored in the entry and stays there; a later request with 0 does not
  // restore the earlier layer.
  if (request.m_lViewLayerOverride != 0) m_nViewLayer = std::uint8_t(request.m_lViewLayerOverride);
  const ZEntryPrim prim = ViewEntryPrim(m_lPrim);
  if (!prim) return;
  std::uint8_t mask = std::uint8_t(request.m_lLevelMask);
  // The order sets the priority: the geom's fixed mask replaces the requested one, and per-item
  // queries replace both with all eight levels.
  if (m_lUserValue != -1) mask = std::uint8_t(m_lUserValue);
  if (m_nState & entrystate::kPerItemQuery) mask = 0xFF;
  const std::uint8_t known = std::uint8_t(m_nPrevLevels | m_nCurLevels);
  if ((mask & ~known) != 0 && prim.Type() == primdata::kTypeModel) {
    const std::uint32_t count = prim.U32(primdata::model::kSubPrimCount);
    const ZEntryPrim list = ViewEntryPrim(prim.U32(primdata::model::kSubPrims));
    ZRenderItem* made[render_entry_geom::kMaxNewItems];
    int n = 0;
    bool refused = false;
    // The bounds test ends the walk early when the model's mesh count is larger than its list
    // block.
    for (std::uint32_t i = 0; i < count && list.Has(i * 4, 4); ++i) {
      const PrimRef meshRef = list.U32(i * 4);
      const ZEntryPrim mesh = ViewEntryPrim(meshRef);
      if (mesh.Type() != primdata::kTypeMesh) continue;
      const std::uint32_t flags = mesh.U32(primdata::mesh::kFlags);
      if (flags & primdata::mesh::kFlagHidden) continue;
      const std::uint8_t levels = mesh.U8(primdata::mesh::kPassMask);
      // A mesh may serve several levels but must get one item. With known 0x01 and mask 0x02, a
      // mesh of levels 0x02 is made, while one of levels 0x03 is skipped because level 0 brought
      // it in already.
      if ((levels & mask) == 0 || (levels & known) != 0) continue;
      const std::uint8_t variant = mesh.U8(primdata::mesh::kVariant);
      // Variant 0 in the entry accepts meshes of every variant; any other value must match
      // exactly.
      if (m_nVariant != 0 && variant != m_nVariant) continue;
      if (n >= render_entry_geom::kMaxNewItems) {
        refused = true;
        break;
      }
      ZRenderItem* item = m_pHost ? m_pHost->CreateRenderObjectInstance(meshRef, this, m_pRecord, false) : nullptr;
      if (!item) continue;
      InitDrawItem(item, levels, mesh.U8(primdata::kLayerMask), 0, GetMeshBoneMask(meshRef));
      m_nFlags |= entryflag::kItemsChanged;
      if (flags & primdata::mesh::kFlagLatePass) m_nState |= entrystate::kLatePass;
      made[n++] = item;
    }
    if (refused) render_entry_geom::LogItemLimit(m_pRecord, "meshes");
    AppendItems(made, n);
  }
  // Marked even when no mesh matched, so the next call for the same levels skips the mesh walk. A
  // missing prim returns earlier and marks nothing.
  m_nCurLevels |= mask;
  // Runs outside the level test, so a pending decal request is served even when no new level is
  // needed.
  if (m_nState & entrystate::kHasDecals) RebuildItems();
}

void ZRenderEntryGeom::RebuildItems() {
  PrimRef decals[kMaxDecalPrims];
  int count = 0;
  if (m_pRecord && (m_pRecord->GetFlags() & entryrecord::kHasDecals) && m_pHost)
    count = m_pHost->ListGeomDecalPrims(m_pRecord, decals, kMaxDecalPrims);
  // The host's count is not relied on to stay within the array; clamping it keeps the loop below
  // inside both local arrays.
  if (count > kMaxDecalPrims) count = kMaxDecalPrims;
  // The old decal items go first, so they do not count towards the limit below. A record that has
  // lost its decal flag gets here with a count of 0 and simply ends up without them.
  ReleaseDynamicItems();
  ZRenderItem* made[kMaxDecalPrims];
  int n = 0;
  bool refused = false;
  for (int i = 0; i < count; ++i) {
    // Unlike the mesh limit, this one counts the items the entry already holds together with the
    // new ones.
    if (m_nItems + n >= render_entry_geom::kMaxNewItems) {
      refused = true;
      break;
    }
    const ZEntryPrim prim = ViewEntryPrim(decals[i]);
    if (!prim) continue;
    ZRenderItem* item = m_pHost->CreateRenderObjectInstance(decals[i], this, m_pRecord, true);
    if (!item) continue;
    InitDrawItem(item, prim.U8(primdata::mesh::kPassMask), prim.U8(primdata::kLayerMask), 1, 0);
    m_nFlags |= entryflag::kItemsChanged;
    made[n++] = item;
  }
  if (refused) render_entry_geom::LogItemLimit(m_pRecord, "items");
  AppendItems(made, n);
  // This bit is the entry's pending request, apart from the record's lasting decal flag. Clearing
  // it stops PrepareItems from rebuilding the decals on each call.
  m_nState &= std::uint8_t(~entrystate::kHasDecals);
}

void ZRenderEntryGeom::Update() {
  // With no current level there are no items to keep up to date, and the record's light flags stay
  // set for a later call.
  if (m_nCurLevels == 0) return;
  if (m_pRecord && (m_pRecord->m_LightWord & kLightListIdMask) != 0) {
    if (((m_pRecord->m_LightWord >> kLightPotentialShift) & kLightPotentialMask) != 0)
      m_pRecord->ResolvePendingLightChanges();
    // The flags are fetched afresh for each test, so changes made by the preceding calls are seen.
    if (m_pRecord->GetFlags() & entryrecord::kLightSwitched) m_pRecord->UpdateLightList();
    if (m_pRecord->GetFlags() & entryrecord::kLightingChanged) {
      // Moves the change from the record to the entry: the record's flag is cleared and the
      // entry's own flags carry it on.
      m_pRecord->m_Flags &= ~entryrecord::kLightingChanged;
      m_nFlags |= entryflag::kItemsChanged | entryflag::kLightingChanged;
    }
  }
  if (m_nState & entrystate::kTransformChanged) {
    m_nFlags |= entryflag::kItemsChanged;
    for (int i = 0; i < m_nItems; ++i)
      if (m_ppItems[i]->m_pInstance) m_ppItems[i]->m_pInstance->MarkChanged();
  }
}

void ZRenderEntryGeom::ComputeLod(ZLodRequest& request) const {
  if (m_pOwner && m_pHost && m_pOwner->m_RenderEntry != 0) {
    const ZRenderEntry* owner = m_pHost->GetEntryByIndex(m_pOwner->m_RenderEntry);
    // A dependent takes its owner's level and layer so that both switch together. The test against
    // `this` stops an entry that is its own owner from recursing without end.
    if (owner && owner != this) {
      owner->ComputeLod(request);
      request.m_lViewLayerOverride = owner->GetViewLayerOverride();
      return;
    }
  }
  request.m_lViewLayerOverride = 0;
  if (const std::uint8_t* planes = GetCullPlanes()) {
    int behind = 0;
    for (int p = 0; p < 2; ++p) {
      float v[4];
      // Copied because the prim is raw bytes and may not be aligned for floats.
      std::memcpy(v, planes + p * 16, sizeof v);
      ZVec3 normal{v[0], v[1], v[2]};
      ZMat3::RotateVec(normal, normal, m_Transform.rot);
      // A point on the plane is the entry's position minus normal times v[3]. Example: with no
      // rotation, position 0, normal (0,0,1) and v[3] = -2 it is (0,0,2); a view at z = 1 gives -1
      // and counts as behind.
      const ZVec3 point{m_Transform.pos.x - normal.x * v[3], m_Transform.pos.y - normal.y * v[3],
                        m_Transform.pos.z - normal.z * v[3]};
      const ZVec3 d{request.m_vViewPosition.x - point.x, request.m_vViewPosition.y - point.y,
                    request.m_vViewPosition.z - point.z};
      if (d.x * normal.x + d.y * normal.y + d.z * normal.z < 0.0f) ++behind;
    }
    // Only a view behind both planes gets mask 0; behind one of them, the distance decides as
    // usual.
    if (behind == 2) {
      request.m_fDistance = 0.0f;
      request.m_lLevelMask = 0;
      return;
    }
  }
  ComputeDistanceLod(request, m_pHost ? m_pHost->GetObjectLodTable() : nullptr, false);
}

void ZRenderEntryGeom::ComputeDistanceLod(ZLodRequest& request, const std::uint8_t* table, bool noLod) const {
  const float dx = request.m_vViewPosition.x - m_Transform.pos.x;
  const float dy = request.m_vViewPosition.y - m_Transform.pos.y;
  const float dz = request.m_vViewPosition.z - m_Transform.pos.z;
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  request.m_fDistance = distance;
  int index = 0;
  if (!noLod) {
    const float scaled = distance * request.m_fScale;
    // NaN and negative scales give index 0; very far ones the last step.
    index = scaled >= 255.0f ? 255 : (scaled > 0.0f ? int(scaled) : 0);
  }
  // Example: distance 100 and scale 0.5 give index 50; if the table holds 2 there, the mask is 1
  // << 2 = 4. Without a table it is level 0, mask 1. With noLod set, the table's first step is
  // still used.
  const std::uint8_t level = table ? std::uint8_t(table[index] & 7) : 0;
  request.m_lLevelMask = 1u << level;
}

void ZRenderEntryGeom::FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const {
  (void)request;
  call.m_Transform = m_Transform;
  const ZEntryPrim mesh = ViewEntryPrim(call.m_lPrim);
  if (mesh.Type() == primdata::kTypeMesh) {
    // Modes 1, 2 and 4 fix the right, up or forward axis to a direction taken from one column of
    // the view rotation; other values keep the entry's rotation. Only the call's copy of the
    // transform changes, so each view can turn the mesh its own way.
    const int mode = mesh.U8(primdata::mesh::kMeshFlags) & 7;
    const ZMat3& v = call.m_mViewRotation;
    if (mode == 1) {
      call.m_Transform.rot = render_entry_geom::CompleteRotation(ZVec3{v.row2.x, v.row1.x, v.row0.x}, 2, m_Transform.rot);
    } else if (mode == 2) {
      call.m_Transform.rot = render_entry_geom::CompleteRotation(ZVec3{v.row2.y, v.row1.y, v.row0.y}, 1, m_Transform.rot);
    } else if (mode == 4) {
      call.m_Transform.rot = render_entry_geom::CompleteRotation(ZVec3{v.row2.z, v.row1.z, v.row0.z}, 0, m_Transform.rot);
    }
  }
  call.m_lTag = m_lKey;
  call.m_fAmbient = AmbientValue(m_nAmbient);
}

}  // namespace vq
