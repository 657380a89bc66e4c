/*
 * Supplies the D3D renderer's entries for geoms, linked objects and deforming objects, together
 * with the factories that choose an entry class for a request. A factory tests the request's
 * record, key or model flags and answers a new entry or null, so the order in which factories are
 * asked settles overlapping cases. The entry classes stack: a derived method runs its base version
 * first and then refines the result, as when a draw call's transform is replaced by an instance's
 * and then combined with a bone's pose. Deformers differ in that they draw from private copies of
 * the model, which must be made before the geom writes to them and released after the items that
 * use them.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"

#include "engine/drawing/_wintel/renderd3d/environment/ZRenderEntryEnvSamplerD3D.h"
#include "engine/drawing/_wintel/renderd3d/environment/ZRenderEntryReflectorD3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/decals/ZBoneMarkMeshes.h"
#include "engine/drawing/decals/ZBoneMarkPool.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/entry/IRenderEntryHost.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/drawing/entry/ZRenderEntryFactory.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/drawing/entry/ZRenderItem.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/kinds/ZEnvSampler.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZGeomDeformer.h"
#include "engine/drawing/prim/ZPrimAccessMaterials.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/system/modules/ZPrimAccess.h"

namespace vq {

namespace render_entry_d3d {

// The class test of a record, answered by its geom or, without one, by the geom-less test.
template <class T>
bool RecordIs(const ZBaseGeom* record) {
  // A null record belongs to no class, so the factories can pass a request's record here unchecked
  // and may use it freely once the test has succeeded.
  if (!record) return false;
  return record->GetGeom() ? record->GetGeom()->IsKindOf<T>() : ZBaseGeom::GeomlessIsKindOf(&T::StaticClassEntry());
}

// The model flag byte of a record's render prim (0 without a prim).
std::uint8_t ModelFlagByte(PrimRef prim) {
  // Reads just the byte at the flags offset, whereas CreateBones reads 32 bits there; a flag
  // outside this byte cannot be tested through this function.
  const ZEntryPrim view = ViewEntryPrim(prim);
  return view ? view.U8(primdata::model::kFlags) : 0;
}

// Render-into-texture bits of the model flag byte.
constexpr std::uint8_t kRenderToTexture = 0x30;

// Render-flag bits (2, 12 and 16) a bone mark's items never carry, whatever their material asks.
constexpr std::uint32_t kMarkItemFlagsDropped = (1u << 2) | (1u << 12) | (1u << 16);

// Recomputes the colours of `entry`'s items from the lights that reach `record`: every item's
// when `everyItem` or the geom's lighting changed, else those whose instance asks to. The
// lights are gathered when the items or the lighting changed, or for every item.
void RelightItems(ZRenderEntry& entry, ZBaseGeom* record, bool everyItem) {
  const std::uint8_t flags = entry.GetFlags();
  const void* lights = nullptr;
  int count = 0;
  if ((everyItem || (flags & entryflag::kItemsChanged)) && record && entry.GetHost())
    count = entry.GetHost()->GatherGeomLights(record, entry.GetEnvironment(), lights);
  const bool all = everyItem || (flags & entryflag::kLightingChanged) != 0;
  for (int i = 0; i < entry.GetItemCount(); ++i) {
    ZRenderObjectInstance* instance = entry.GetItem(i)->m_pInstance;
    if (!instance || !(all || (instance->GetFlags() & ZRenderObjectInstance::kCreated))) continue;
    instance->UpdateColours(lights, count);
    instance->ClearChanged();
  }
}

}  // namespace render_entry_d3d

// The base update goes first, so relighting works on the items and flags as that update leaves
// them.
void ZRenderEntryGeomD3D::Update() {
  ZRenderEntryGeom::Update();
  Relight();
}

void ZRenderEntryGeomD3D::Relight() { render_entry_d3d::RelightItems(*this, m_pRecord, false); }

ZRenderEntryBonesD3D::ZRenderEntryBonesD3D(const ZRenderEntryRequest& request) : ZRenderEntryGeomD3D(request) {
  m_nFlags |= entryflag::kHasBones;
  m_nListMask |= entrylist::kSkinned;
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  if (geom && geom->IsKindOf<ZIKLNKOBJ>()) m_nFlags |= entryflag::kIKObject;
  // Either of the two bits is enough: a flag byte of 0x10 or 0x20 adds the entry to the
  // environment list, while 0x0F does not.
  if (render_entry_d3d::ModelFlagByte(m_lPrim) & render_entry_d3d::kRenderToTexture)
    m_nListMask |= entrylist::kEnvironment;
}

// An instanced entry skips distance selection: one answer has to serve all its instances, so it
// reports distance 0 and a mask with all eight low bits set. Otherwise the host's character table
// decides, and an IK object may then be dropped when the viewpoint is inside its body.
void ZRenderEntryBonesD3D::ComputeLod(ZLodRequest& request) const {
  request.m_lViewLayerOverride = 0;
  if (const ZEntryInstanceBlock* block = GetInstanceBlock()) {
    (void)block;
    request.m_fDistance = 0.0f;
    request.m_lLevelMask = 0xFF;
    return;
  }
  ComputeDistanceLod(request, m_pHost ? m_pHost->GetCharacterLodTable() : nullptr, false);
  // The body test is made only when the mask is exactly 1, the object is an IK object and the
  // entry is not in the foreground layer. A mask of 3, for example, is left as it is.
  if (request.m_lLevelMask != 1 || !(m_nFlags & entryflag::kIKObject) || (m_nViewLayer & kEntryForegroundLayer))
    return;
  // Brings the viewpoint into object space, where the bone boxes are: first the offset from the
  // entry, then the inverse rotation. With the entry at x = 10, no rotation and the viewer at x =
  // 12, local x is 2.
  ZVec3 local{request.m_vViewPosition.x - m_Transform.pos.x, request.m_vViewPosition.y - m_Transform.pos.y,
              request.m_vViewPosition.z - m_Transform.pos.z};
  ZMat3::InvRotateVec(local, local, m_Transform.rot);
  // A zero mask leaves no level selected, so the object is not drawn around a viewpoint inside it.
  if (IsInsideBoneVolumes(local)) request.m_lLevelMask = 0;
}

// Without an instance block the entry counts as one instance; a block whose count is 0 gives 0,
// not 1.
std::uint32_t ZRenderEntryBonesD3D::GetInstanceCount(std::uint32_t argument) const {
  (void)argument;
  const ZEntryInstanceBlock* block = GetInstanceBlock();
  return block ? block->count : 1u;
}

// Expects the point in object space and compares it with each bone's axis-aligned box. The faces
// count as inside: with centre x 2 and half width 0.5, a point at x 2.5 passes on that axis. Bones
// that yield no box are skipped, and an object without bones contains nothing.
bool ZRenderEntryBonesD3D::IsInsideBoneVolumes(const ZVec3& point) const {
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  if (!geom || !geom->IsKindOf<ZLNKOBJ>()) return false;
  auto* object = static_cast<ZLNKOBJ*>(geom);
  const ZBones* bones = object->GetBones();
  if (!bones) return false;
  for (int bone = 0; bone < bones->GetBoneCount(); ++bone) {
    ZVec3 centre, half;
    if (!object->GetBoneBoxInObject(centre, half, bone)) continue;
    if (std::fabs(point.x - centre.x) <= half.x && std::fabs(point.y - centre.y) <= half.y &&
        std::fabs(point.z - centre.z) <= half.z)
      return true;
  }
  return false;
}

void ZRenderEntryBonesD3D::PrepareItems(ZLodRequest& request) {
  // Keeps the nearest scaled distance of all requests since the last EndFrame. At scale 1,
  // distances of 20, 5 and 8 give 2000, 500 and 800, and 500 remains.
  m_fDistance = std::min(m_fDistance, request.m_fDistance * request.m_fScale * 100.0f);
  ZRenderEntryGeomD3D::PrepareItems(request);
}

void ZRenderEntryBonesD3D::EndFrame() {
  // A value this large loses to any ordinary distance, so the next frame's first request sets the
  // minimum afresh.
  m_fDistance = 1e38f;
  ZRenderEntryGeomD3D::EndFrame();
}

// Replaces the entry's dynamic items with one item per mesh of each bone mark on this record. The
// marks are collected first, then the old items are released and the new ones made and appended
// together. With no pool, no bones or no decal flag on the record, the count stays 0 and the old
// items are simply removed.
void ZRenderEntryBonesD3D::RebuildItems() {
  using Mark = ZBoneMarkPool::Mark;
  ZBoneMarkPool* pool = m_pHost ? m_pHost->GetBoneMarkPool() : nullptr;
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  const ZBones* bones = geom && geom->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(geom)->GetBones() : nullptr;
  Mark* marks[ZBoneMarkPool::kMarks];
  int count = 0;
  if (pool && bones && (m_pRecord->GetFlags() & entryrecord::kHasDecals)) {
    // The bucket may hold other characters' marks too.
    for (Mark* m = pool->GetBoneMarkBucket(bones->GetSerial()); m && count < ZBoneMarkPool::kMarks; m = m->bucketNext)
      if (m->record == m_pRecord) marks[count++] = m;
  }
  // Must come before the limit test below, so that the items being replaced do not use up room
  // meant for their successors.
  ReleaseDynamicItems();
  ZRenderItem* made[kMaxItemsPerCall];
  int n = 0;
  bool refused = false;
  for (int i = 0; i < count && !refused; ++i) {
    Mark& mark = *marks[i];
    // An empty first slot means the mark has no meshes yet. They are built here from this entry's
    // prim and variant and stay in the mark, so a later rebuild can reuse them.
    if (!mark.meshes[0]) ZBoneMarkMeshes::Build(mark, m_lPrim, m_nVariant);
    for (ZPrimAccess* mesh : mark.meshes) {
      if (!mesh) continue;
      // New items join m_nItems only in AppendItems, so both counts are added. With two places
      // left, the third new item is refused; this also keeps n within the bounds of made. The flag
      // ends the outer loop too, so the message is logged once per rebuild.
      if (m_nItems + n >= kMaxItemsPerCall) {
        refused = true;
        break;
      }
      const PrimRef prim = mesh->GetPrim();
      const ZEntryPrim view = ViewEntryPrim(prim);
      // The host cannot be null here: a mark was found only because the host supplied a pool.
      ZRenderItem* item = m_pHost->CreateRenderObjectInstance(prim, this, m_pRecord, true);
      if (!item) continue;
      InitDrawItem(item, view.U8(primdata::mesh::kPassMask), view.U8(primdata::kLayerMask), 1, 0);
      // Cleared after InitDrawItem, so that bits set while the item is initialised are removed as
      // well.
      item->m_lFlags &= ~render_entry_d3d::kMarkItemFlagsDropped;
      // RelightItems gathers the record's lights when this flag is set, which the new items need
      // for their colours.
      m_nFlags |= entryflag::kItemsChanged;
      made[n++] = item;
    }
  }
  if (refused)
    Log("Render entry of %s: more than %d items with its bone marks; the rest are not drawn\n",
        m_pRecord->GetDisplayName(), kMaxItemsPerCall);
  AppendItems(made, n);
  // Cleared even when no mark was found or some were refused. The record's own kHasDecals flag is
  // a different one and stays set.
  m_nState &= std::uint8_t(~entrystate::kHasDecals);
}

// Pairs this entry with the records attached to its bones. An attached group is not paired itself;
// its descendants are, provided they have a render prim and none of the skip flags. Groups and
// single objects use different skip masks, so a change to one does not affect the other.
void ZRenderEntryBonesD3D::AddDependents(ZEntryDependents& pairs) {
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  const ZBones* bones = geom && geom->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(geom)->GetBones() : nullptr;
  if (!bones) return;
  for (int k = 0; k < bones->GetAttachmentCount(); ++k) {
    ZGEOM* attached = GetGeomFromRef(bones->GetAttachment(k).geom);
    ZBaseGeom* record = attached ? attached->GetBaseGeom() : nullptr;
    if (!record) continue;
    if (ZGROUP::IsGroupRecord(record)) {
      // The walk starts at the group's own record, which the group test rejects, and
      // NextDescendant moves r on until it is null.
      for (ZBaseGeom* r = record; r; attached->NextDescendant(r))
        if (!ZGROUP::IsGroupRecord(r) && r->m_RenderPrim && !(r->m_Flags & ZRenderDraw::kAttachedGroupSkipFlags))
          pairs.Append(r, this);
    } else if (!attached->IsKindOf<ZLNKOBJ>() && record->m_RenderPrim &&
               !(record->m_Flags & ZRenderDraw::kAttachedSkipFlags)) {
      // An attached linked object is placed through its skinned entry, not its table entry.
      pairs.Append(record, this);
    }
  }
}

// Goes through the linked object to the entry it holds. The result is null when there is no linked
// object or its entry is of another kind, so callers must test it.
ZRenderEntryBones* ZRenderEntryBonesD3D::GetSkinnedEntry() const {
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  if (!geom || !geom->IsKindOf<ZLNKOBJ>()) return nullptr;
  return dynamic_cast<ZRenderEntryBones*>(static_cast<ZLNKOBJ*>(geom)->GetRenderEntry());
}

int ZRenderEntryBonesD3D::GetBoneCount() const {
  const ZRenderEntryBones* skinned = GetSkinnedEntry();
  return skinned ? skinned->GetBoneCount() : 0;
}

void ZRenderEntryBonesD3D::FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const {
  ZRenderEntryGeomD3D::FillDrawCall(call, request);
  if (const ZEntryInstanceBlock* block = GetInstanceBlock()) {
    // An index at or past the count, such as 3 in a block of 3, keeps the base transform and bone
    // data. An instanced call returns here either way and does not fall back on the skinned
    // entry's matrices.
    if (request.m_nInstance < block->count) {
      const ZEntryInstance& instance = block->instances[request.m_nInstance];
      call.m_Transform = instance.transform;
      call.m_pBoneMatrices = instance.boneMatrices;
      call.m_pBoneSource = instance.boneSource;
    }
    return;
  }
  if (const ZRenderEntryBones* skinned = GetSkinnedEntry()) {
    call.m_pBoneMatrices = skinned->GetBoneMatrices();
    call.m_pBoneSource = skinned->GetBoneMatrixSource();
  }
}

ZRenderEntryBonesRigidD3D::ZRenderEntryBonesRigidD3D(const ZRenderEntryRequest& request)
    : ZRenderEntryBonesD3D(request) {
  // Taken at construction as well as after every Update, so the mask is already valid before the
  // first update.
  TakeHiddenBones();
}

void ZRenderEntryBonesRigidD3D::TakeHiddenBones() {
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  const ZBones* bones = geom && geom->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(geom)->GetBones() : nullptr;
  // This is a copy, so a change to the bones' mask shows here only after the next Update. Without
  // bones it is 0 and hides nothing.
  m_lHiddenBones = bones ? bones->GetHiddenMask() : 0u;
}

void ZRenderEntryBonesRigidD3D::Update() {
  ZRenderEntryBonesD3D::Update();
  TakeHiddenBones();
}

std::uint32_t ZRenderEntryBonesRigidD3D::GetMeshBoneMask(PrimRef mesh) const {
  // The mesh's value names its bone. Keeping the low five bits holds the shift within 0 to 31,
  // since shifting a 32-bit value by 32 or more is undefined; bone 5 gives 0x20, and bone 33
  // shares bit 1 with bone 1.
  return 1u << (ViewEntryPrim(mesh).U32(primdata::mesh::kValue1) & 31u);
}

// Places a rigid mesh by its single bone. The base version runs first because the transform it
// leaves, the entry's or an instance's, is what the bone's pose is combined with.
void ZRenderEntryBonesRigidD3D::FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const {
  ZRenderEntryBonesD3D::FillDrawCall(call, request);
  const ZRenderEntryBones* skinned = GetSkinnedEntry();
  const float* poses = skinned ? skinned->GetPoseMatrices() : nullptr;
  const std::uint32_t bone = ViewEntryPrim(call.m_lPrim).U32(primdata::mesh::kValue1);
  // Without a skinned entry poses is null too, so the bone count is not read through a null
  // pointer. In that case, or when the bone index is out of range, the mesh keeps the base
  // transform.
  if (!poses || bone >= std::uint32_t(skinned->GetBoneCount())) return;
  // The bone's pose (object space) carried into the world by the entry's transform.
  ZMatPos pose;
  // Poses lie one after another, kMatrixFloats apart, so bone 2 starts at float 2 * kMatrixFloats.
  // Copying the bytes avoids reading the float array through another type.
  std::memcpy(&pose, poses + std::size_t(bone) * ZRenderEntryBones::kMatrixFloats, sizeof pose);
  // This refers to the call's own transform, so the result is built in out and stored last;
  // writing in place would change the rotation while later rows still need it.
  const ZMatPos& entry = call.m_Transform;
  ZMatPos out;
  ZMat3::RotateVec(out.rot.row0, pose.rot.row0, entry.rot);
  ZMat3::RotateVec(out.rot.row1, pose.rot.row1, entry.rot);
  ZMat3::RotateVec(out.rot.row2, pose.rot.row2, entry.rot);
  // The bone's offset is turned by the entry's rotation before the entry's position is added. With
  // no rotation, a pose at x = 1 under an entry at x = 10 ends at x = 11.
  ZMat3::RotateVec(out.pos, pose.pos, entry.rot);
  ZVec3::AddTo(out.pos, entry.pos);
  call.m_Transform = out;
}

namespace {

// Editable copies are limited to what 16-bit indices reach; a larger mesh is drawn unchanged.
constexpr int kMaxCopyVertices = 0x10000;
// This many triangles use 65535 indices, which still fits a 16-bit count; one more would need
// 65538.
constexpr int kMaxCopyTriangles = 21845;

}  // namespace

ZRenderEntryDeformerD3D::ZRenderEntryDeformerD3D(const ZRenderEntryRequest& request) : ZRenderEntryDeformer(request) {
  MakePrivateModel();
}

ZRenderEntryDeformerD3D::~ZRenderEntryDeformerD3D() {
  // The items name the copies: they go first.
  ReleaseAllItems();
  ReleasePrivateModel();
}

// The two refs were made over the bytes of the copied buffers, so they are given up before the
// buffers are emptied. Slots in m_Meshes may be null. m_lPrim is not reset here.
void ZRenderEntryDeformerD3D::ReleasePrivateModel() {
  for (ZPrimAccessMesh* mesh : m_Meshes)
    if (mesh) mesh->Release();
  m_Meshes.clear();
  if (m_lModelRef) ReleaseDirectPrimRef(m_lModelRef);
  if (m_lListRef) ReleaseDirectPrimRef(m_lListRef);
  m_lModelRef = m_lListRef = 0;
  m_ModelCopy.clear();
  m_ListCopy.clear();
}

// Clones the meshes that fit the limits, puts their refs into a copy of the sub-prim list, and
// points a copy of the model at that list. m_lPrim changes only at the very end, so a failure or a
// model with nothing to clone leaves the entry on its existing prim.
void ZRenderEntryDeformerD3D::MakePrivateModel() {
  // Stored even if no copy can be made, so Update tries again only when the record's prim changes.
  m_lSourcePrim = m_pRecord ? m_pRecord->m_RenderPrim : 0;
  const ZEntryPrim model = ViewEntryPrim(m_lSourcePrim);
  if (!model || model.Type() != primdata::kTypeModel || !model.Has(0, primdata::model::kRecordSize)) return;
  const std::uint32_t count = model.U32(primdata::model::kSubPrimCount);
  const ZEntryPrim list = ViewEntryPrim(model.U32(primdata::model::kSubPrims));
  // Each ref takes 4 bytes: a 40-byte list holds 10, and a count of 11 is refused. Dividing the
  // size avoids the overflow that multiplying a large count could cause.
  if (!list || count > list.m_nSize / 4) return;
  m_ListCopy.assign(list.m_pData, list.m_pData + 4 * std::size_t(count));
  bool copied = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    PrimRef mesh = list.U32(4 * i);
    ZPrimAccess* access = CreatePrimAccess(&mesh);
    auto* source = dynamic_cast<ZPrimAccessMesh*>(access);
    ZPrimAccessMesh* copy = nullptr;
    if (source && source->GetVertexCount() <= kMaxCopyVertices && source->GetTriangleCount() <= kMaxCopyTriangles) {
      source->Lock(ZPrimAccess::kLockRead);
      copy = source->Clone();
      source->Unlock();
    }
    // The access is released whatever its type; the clone is a separate object, owned by m_Meshes
    // until ReleasePrivateModel.
    if (access) access->Release();
    if (copy) {
      // Only cloned meshes are redirected. The other slots keep the original ref and so draw the
      // shared mesh.
      StoreLE32(m_ListCopy.data() + 4 * i, copy->GetPrim());
      copied = true;
    }
    // Null is stored too, so that index i in m_Meshes always means sub-prim i of the model; the
    // deformer receives this array.
    m_Meshes.push_back(copy);
  }
  if (!copied) return;
  m_ModelCopy.assign(model.m_pData, model.m_pData + model.m_nSize);
  // The list needs its ref first, because that value is written into the model copy before the
  // model gets its own. Neither buffer may be resized while its ref exists, as that could move the
  // bytes.
  m_lListRef = AddDirectPrimRef(m_ListCopy.data(), std::uint32_t(m_ListCopy.size()));
  StoreLE32(m_ModelCopy.data() + primdata::model::kSubPrims, m_lListRef);
  m_lModelRef = AddDirectPrimRef(m_ModelCopy.data(), std::uint32_t(m_ModelCopy.size()));
  m_lPrim = m_lModelRef;
}

void ZRenderEntryDeformerD3D::Update() {
  ZRenderEntryDeformer::Update();
  if (m_pRecord && m_pRecord->m_RenderPrim != m_lSourcePrim) {
    // A new prim: its own copies, drawn from the next pass.
    RefreshFromRecord();
    ReleasePrivateModel();
    MakePrivateModel();
  }
  ZGEOM* geom = m_pRecord ? m_pRecord->GetGeom() : nullptr;
  // Casting a null geom gives null, so a record without a geom takes the plain relighting path as
  // well.
  auto* deformer = dynamic_cast<IGeomDeformer*>(geom);
  if (!deformer) {
    render_entry_d3d::RelightItems(*this, m_pRecord, false);
    return;
  }
  ZMat3 rotation;
  ZVec3 position;
  m_pRecord->GetWorldTransform(rotation, position);
  // The simulation advances first, using the current world transform, and its result is then
  // written into the copies. The array passed on may contain nulls for meshes that were not
  // cloned.
  deformer->Simulate(rotation, position);
  deformer->UpdateRenderMeshes(m_Meshes.data(), int(m_Meshes.size()));
  // The geom has moved the copies' vertices and turned their normals: every item's colours
  // follow them, lit like any geom's.
  render_entry_d3d::RelightItems(*this, m_pRecord, true);
}

namespace render_entry_d3d {

ZRenderEntry* CreateDeformer(const ZRenderEntryRequest& request) {
  const ZBaseGeom* record = request.m_pRecord;
  ZGEOM* geom = record ? record->GetGeom() : nullptr;
  // Tests for the interface, not a geom class, so any geom that implements it qualifies. If memory
  // runs out, the new below gives null, which reads the same as a refusal.
  if (!dynamic_cast<IGeomDeformer*>(geom)) return nullptr;
  return new (std::nothrow) ZRenderEntryDeformerD3D(request);
}

ZRenderEntry* CreateReflector(const ZRenderEntryRequest& request) {
  const ZBaseGeom* record = request.m_pRecord;
  // Linked objects are turned away even if they pass the first test, which leaves them to the bone
  // factories.
  if (!RecordIs<ZSTDOBJ>(record) || RecordIs<ZLNKOBJ>(record)) return nullptr;
  if (!ViewEntryPrim(record->m_RenderPrim) || (ModelFlagByte(record->m_RenderPrim) & kRenderToTexture) == 0)
    return nullptr;
  return new (std::nothrow) ZRenderEntryReflectorD3D(request);
}

ZRenderEntry* CreateEnvSampler(const ZRenderEntryRequest& request) {
  // A sampler is made only for a request with no parent or with a camera entry as parent.
  if (request.m_pParent && request.m_pParent->GetKind() != kRenderEntryCamera) return nullptr;
  if (!RecordIs<ZEnvSampler>(request.m_pRecord)) return nullptr;
  // A channel or update mode out of range would index past the channels and cube maps.
  ZGEOM* geom = request.m_pRecord->GetGeom();
  if (geom && !ZRenderEntryEnvSamplerD3D::AcceptsSettings(static_cast<ZEnvSampler*>(geom)->m_EnvSamplerData)) {
    const std::uint32_t* data = static_cast<ZEnvSampler*>(geom)->m_EnvSamplerData;
    Log("Environment sampler \"%s\": channel %u or update mode %u is out of range; it draws nothing",
        request.m_pRecord->GetName(), data[0], data[6]);
    return nullptr;
  }
  return new (std::nothrow) ZRenderEntryEnvSamplerD3D(request);
}

ZRenderEntry* CreateSprite(const ZRenderEntryRequest& request) {
  // A sprite is recognised by the request's key, used as a prim ref, and not by its record. A zero
  // key is refused before it is looked up.
  if (request.m_lKey == 0 || ViewEntryPrim(request.m_lKey).Type() != primdata::kTypeSprite) return nullptr;
  return new (std::nothrow) ZRenderEntrySpriteD3D(request);
}

ZRenderEntry* CreateLight(const ZRenderEntryRequest& request) {
  if (!RecordIs<ZLIGHT>(request.m_pRecord)) return nullptr;
  return new (std::nothrow) ZRenderEntryLightD3D(request);
}

ZRenderEntry* CreateCamera(const ZRenderEntryRequest& request) {
  if (!RecordIs<ZCAMERA>(request.m_pRecord)) return nullptr;
  return new (std::nothrow) ZRenderEntryCameraD3D(request);
}

// A linked object whose model hangs rigid meshes on its bones.
ZRenderEntry* CreateRigidBones(const ZRenderEntryRequest& request) {
  if (!RecordIs<ZLNKOBJ>(request.m_pRecord)) return nullptr;
  // Registered after CreateBones and so asked before it: a model carrying both the rigid and the
  // bone flag gets the rigid entry.
  if (!(ModelFlagByte(request.m_pRecord->m_RenderPrim) & primdata::model::kFlagRigidBones)) return nullptr;
  return new (std::nothrow) ZRenderEntryBonesRigidD3D(request);
}

// A linked object whose model has bones (or asks for a skinned entry).
ZRenderEntry* CreateBones(const ZRenderEntryRequest& request) {
  if (!RecordIs<ZLNKOBJ>(request.m_pRecord)) return nullptr;
  const ZEntryPrim view = ViewEntryPrim(request.m_pRecord->m_RenderPrim);
  // Either flag is enough. A linked object with neither is refused here, and CreateGeom refuses it
  // too.
  if (!view || !(view.U32(primdata::model::kFlags) & (primdata::model::kFlagBones | primdata::model::kFlagSkinnedEntry)))
    return nullptr;
  return new (std::nothrow) ZRenderEntryBonesD3D(request);
}

ZRenderEntry* CreateGeom(const ZRenderEntryRequest& request) {
  // The general case, registered first so that the more specific factories above it in the walk
  // have their turn. It excludes only rooms and linked objects; even a null record passes, since
  // RecordIs answers false for it.
  if (RecordIs<ZROOM>(request.m_pRecord) || RecordIs<ZLNKOBJ>(request.m_pRecord)) return nullptr;
  return new (std::nothrow) ZRenderEntryGeomD3D(request);
}

// In registration order: the walk asks the last one first.
ZRenderEntryFactory g_Factories[] = {
    {"geom", &CreateGeom},     {"bones", &CreateBones},          {"rigid bones", &CreateRigidBones},
    {"camera", &CreateCamera},
    {"light", &CreateLight},
    {"sprite", &CreateSprite}, {"env sampler", &CreateEnvSampler}, {"reflector", &CreateReflector},
    {"deformer", &CreateDeformer},
};

}  // namespace render_entry_d3d

void RegisterRenderEntriesD3D() {
  // Removing the factories first means a repeated call does not list any of them twice and
  // restores the array's order, on which the choice between overlapping factories depends.
  for (ZRenderEntryFactory& factory : render_entry_d3d::g_Factories) UnregisterRenderEntryFactory(factory);
  for (ZRenderEntryFactory& factory : render_entry_d3d::g_Factories) RegisterRenderEntryFactory(factory);
  RegisterFrameworkRenderEntries();
}

}  // namespace vq
