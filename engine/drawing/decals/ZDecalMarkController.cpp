/*
 * Turns requested decals into meshes on the geoms around them and keeps the bookkeeping that ties
 * the two together. AddDecal only fills a record; ProcessFrame later runs BuildDecalMeshes, which
 * sends each geom through CreateDecalMesh and LinkDecalMesh. A link sits in two chains at once,
 * its decal's and its geom's (headed in m_GeomLinks), so dropping a single decal or geom must
 * repair the other chain before FreeLink wipes the link. RemoveDecal and RemoveGeomDecals touch
 * the geom records and need them alive; ForgetDeadRecords and ForgetAll do not.
 */
#include "engine/drawing/decals/ZDecalMarkController.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/basic/ZAssert.h"
#include "engine/drawing/decals/ZDecalCutter.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/drawing/prim/ZPrimAccessMaterials.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/modules/ZPrimAccess.h"

namespace vq {

namespace decal_marks {

// The collision world's node type of standard objects: the geoms whose meshes take decals.
constexpr int kStandardObjects = 0;

bool IsCharacter(const ZBaseGeom* record) { return record->IsKindOf(&ZLNKOBJ::StaticClassEntry()); }

// The bucket of a character's bone marks: its bone state's byte, 0 without one.
std::uint8_t MarkBucket(const ZBaseGeom* record) {
  const ZGEOM* geom = record->GetGeom();
  // The kind is checked before the static_cast, and a record may have no geom at all; both cases
  // end in bucket 0.
  const auto* character = geom && IsCharacter(record) ? static_cast<const ZLNKOBJ*>(geom) : nullptr;
  const ZBones* bones = character ? character->GetBones() : nullptr;
  return bones ? bones->GetSerial() : 0;
}

// The caller owns the access it gets and must release it. An access that is not a mesh is released
// here and answered with null, so callers have just one failure to test.
ZPrimAccessMesh* MeshAccess(PrimRef prim) {
  ZPrimAccess* access = CreatePrimAccess(&prim);
  auto* mesh = dynamic_cast<ZPrimAccessMesh*>(access);
  if (!mesh && access) access->Release();
  return mesh;
}

}  // namespace decal_marks

using namespace decal_marks;

// Threading is needed even for fresh pools: the members' defaults leave each nextFree at kNone, so
// without it slot 0 would be the only one ever handed out.
ZDecalMarkController::ZDecalMarkController(IDecalEntryHost* host) : m_BoneMarks(host), m_pHost(host) {
  ThreadFreeLists();
}

ZDecalMarkController::~ZDecalMarkController() { Shutdown(); }

void ZDecalMarkController::SetHost(IDecalEntryHost* host) {
  m_pHost = host;
  m_BoneMarks.SetHost(host);
}

// Slot i points to i + 1 and the last one to kNone, which is how a full pool is recognised. This
// only resets indices and counts; whatever the slots own must have been released before.
void ZDecalMarkController::ThreadFreeLists() {
  for (int i = 0; i < kDecals; ++i) m_Decals[i].nextFree = i + 1 < kDecals ? std::uint16_t(i + 1) : kNone;
  for (int i = 0; i < kLinks; ++i) m_Links[i].nextFree = i + 1 < kLinks ? std::uint16_t(i + 1) : kNone;
  m_nDecals = m_nFreeDecal = 0;
  m_nLinks = m_nFreeLink = 0;
}

// Shutdown goes first because it unlinks decals through m_GeomLinks and clears flags on their
// records. Those records must still be alive; if they may be gone, ForgetAll has to run before
// this.
void ZDecalMarkController::Init() {
  Shutdown();
  m_BoneMarks.Reset();
  m_GeomLinks.clear();
}

// Queues every live decal, then drains the queue; QueueRemoval skips those already queued, so none
// is removed twice. Bone marks are not touched here.
void ZDecalMarkController::Shutdown() {
  for (Decal* d = m_pNewest; d; d = d->older) QueueRemoval(d);
  for (Decal* d = m_pRemovals; d;) {
    // Read before RemoveDecal, which resets the whole record, its queue pointer included.
    Decal* next = d->nextRemoval;
    RemoveDecal(d);
    d = next;
  }
  m_pNewest = m_pCallbacks = m_pNew = m_pRemovals = nullptr;
  for (Decal& d : m_Decals) d = Decal{};
  ThreadFreeLists();
}

ZDecalMarkController::Decal* ZDecalMarkController::AddDecal(const ZVec3& position, const ZVec3& direction,
                                                            PrimRef prim, float radius, float size, const float rect[4],
                                                            bool keepTexCoords, float rotation) {
  VQ_ASSERT_MSG(prim != 0, "a decal without a decal prim");
  if (m_nFreeDecal == kNone) return nullptr;
  Decal* decal = &m_Decals[m_nFreeDecal];
  // The next free index must be taken before the record is reset, since the reset sets nextFree to
  // kNone.
  m_nFreeDecal = decal->nextFree;
  ++m_nDecals;
  *decal = Decal{};
  decal->position = position;
  decal->direction = direction;
  decal->rotation = rotation;
  decal->prim = prim;
  decal->radius = radius;
  decal->size = size;
  for (int i = 0; i < 4; ++i) decal->rect[i] = rect[i];
  decal->keepTexCoords = keepTexCoords;
  decal->older = m_pNewest;
  if (m_pNewest) m_pNewest->newer = decal;
  m_pNewest = decal;
  // Being on the new list is what gets the decal its meshes; until ProcessFrame has run it has no
  // links.
  decal->nextNew = m_pNew;
  m_pNew = decal;
  return decal;
}

ZDecalMarkController::Decal* ZDecalMarkController::QueueRemoval(Decal* decal) {
  // Without the flag a second call would make the decal its own successor, or close a loop in the
  // queue, and the drain would not end.
  if (!decal->queued) {
    decal->queued = true;
    decal->nextRemoval = m_pRemovals;
    m_pRemovals = decal;
  }
  return decal;
}

ZDecalMarkController::Decal* ZDecalMarkController::SetCallback(Decal* decal, Callback callback, std::uintptr_t value1,
                                                               std::uintptr_t value2) {
  VQ_ASSERT_MSG(callback != nullptr, "a decal callback that is null");
  // A non-null callback doubles as the sign that the decal is already on the callback list.
  // ProcessFrame clears it after the call, so from then on a new callback can be set.
  if (!decal->callback) {
    decal->callback = callback;
    decal->values[0] = value1;
    decal->values[1] = value2;
    decal->nextCallback = m_pCallbacks;
    m_pCallbacks = decal;
  }
  return decal;
}

// Works on the meshes linked at this moment. A fade set before the decal's meshes exist has no
// effect, as they are made fully opaque. Example: fade 0.5 gives trunc(127.5) = 127, so each
// vertex gets 0x7FFFFFFF; fade 1.2 gives -51, held to 0.
void ZDecalMarkController::SetDecalFade(Decal* decal, float fade) {
  // Held to 0..255 at both ends: a decal faded past its end stays gone rather than coming
  // back fully opaque.
  float alpha = std::trunc((1.0f - fade) * 255.0f);
  // Written as a negated comparison so that NaN enters too: it is not below 0, so it becomes 255,
  // and the conversion to an integer below stays defined.
  if (!(alpha >= 0.0f)) alpha = alpha < 0.0f ? 0.0f : 255.0f;
  if (alpha > 255.0f) alpha = 255.0f;
  const std::uint32_t colour = (std::uint32_t(alpha) << 24) | 0xFFFFFFu;
  std::vector<std::uint32_t> colours;
  for (ZLink* link = decal->firstLink; link; link = link->decalNext) {
    ZPrimAccessMesh* mesh = link->mesh;
    colours.assign(std::size_t(mesh->GetVertexCount()), colour);
    mesh->Lock(ZPrimAccess::kLockWrite);
    if (!colours.empty()) mesh->SetColours(0, int(colours.size()), colours.data());
    mesh->Unlock();
  }
}

// The order matters: callbacks need the meshes made in the first step, and removals come last so
// that a reset record is no longer on the other two lists. A decal added and queued before the
// same frame is therefore built, shown to its callback and then removed.
void ZDecalMarkController::ProcessFrame() {
  for (Decal* d = m_pNew; d;) {
    Decal* next = d->nextNew;
    d->nextNew = nullptr;
    BuildDecalMeshes(d);
    d = next;
  }
  // Cleared before the callbacks run, so a decal that a callback adds starts a fresh list and is
  // built next frame.
  m_pNew = nullptr;

  // 512 entries of three pointers make about 12 KB with 8-byte pointers, held on the heap and
  // reused for each decal.
  auto links = std::make_unique<ZCallbackLinks>();
  for (Decal* d = m_pCallbacks; d;) {
    VQ_ASSERT_MSG(d->nextCallback != d, "a decal that is its own next callback");
    Decal* next = d->nextCallback;
    links->count = 0;
    for (ZLink* link = d->firstLink; link; link = link->decalNext) {
      VQ_ASSERT_MSG(links->count < std::uint32_t(kMaxCallbackLinks), "more decal links than a callback takes");
      VQ_ASSERT_MSG(link->record->GetFlags() & entryrecord::kHasDecals, "a decal link on a geom without decals");
      links->entries[links->count++] = {link->record, link->texCoords, link->mesh};
    }
    if (d->callback) {
      // Called even with a count of 0, when the decal found no surface. The meshes and texture
      // coordinates remain owned by the links, so the callback must not keep the pointers beyond
      // the life of the links.
      d->callback(*links, d->values[0], d->values[1]);
      d->callback = nullptr;
    }
    d->nextCallback = nullptr;
    d = next;
  }
  m_pCallbacks = nullptr;

  for (Decal* d = m_pRemovals; d;) {
    Decal* next = d->nextRemoval;
    RemoveDecal(d);
    d = next;
  }
  m_pRemovals = nullptr;
}

void ZDecalMarkController::BuildDecalMeshes(Decal* decal) {
  // Both lengths are raised to at least 1, and the search reaches as far as the larger: radius 0.5
  // and size 3 search with h = 3. The decal's own fields keep the values asked for.
  const float radius = std::max(decal->radius, 1.0f);
  const float size = std::max(decal->size, 1.0f);
  const float h = std::max(radius, size);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZGEOMREF found[kMaxGeoms];
  const int count = std::clamp(GetCollisionWorld().FindObjectsInBox(found, kMaxGeoms, kStandardObjects, identity,
                                                                    decal->position, ZVec3{h, h, h}, 0xFFFFFFFFu,
                                                                    true, true, true),
                               0, kMaxGeoms);
  int linked = 0;
  // Only geoms that really received a mesh count towards the limit of eight; characters and geoms
  // that the square misses do not use it up.
  for (int i = 0; i < count && linked < kMaxLinksPerDecal; ++i) {
    ZBaseGeom* record = GetBaseGeomFromRef(found[i]);
    if (!record || IsCharacter(record)) continue;
    ZVec3 p = decal->position, d = decal->direction;
    record->WorldToLocalPoint(p);
    record->WorldToLocalDirection(d);
    // The cutter needs a unit direction, so the length is restored after the change of space.
    ZVec3::Normalize(d);
    ZPrimAccessMesh* mesh = CreateDecalMesh(record, decal->prim, p, d, size, decal->rotation, decal->rect);
    if (!mesh) continue;
    if (LinkDecalMesh(decal, record, mesh))
      ++linked;
    else
      mesh->Release();
  }
}

// Gathers triangles from all suitable meshes of the model into one cutter, then writes them into
// an editable copy of the decal prim's mesh. Position and direction must already be in the
// record's space. The mesh returned belongs to the caller.
ZPrimAccessMesh* ZDecalMarkController::CreateDecalMesh(ZBaseGeom* record, PrimRef prim, const ZVec3& position,
                                                       const ZVec3& direction, float size, float rotation,
                                                       const float rect[4]) {
  const ZEntryPrim model = ViewEntryPrim(record->m_RenderPrim);
  if (model.Type() != primdata::kTypeModel) return nullptr;
  const bool bothFaces = (model.U32(primdata::model::kFlags) & primdata::model::kFlagTwoSided) != 0;
  // The cutter works in the geom's space, so the world's up is brought there too; it sets the roll
  // of the square.
  ZVec3 up{0.0f, 1.0f, 0.0f};
  record->WorldToLocalDirection(up);
  const float boxMin[3] = {position.x - size, position.y - size, position.z - size};
  const float boxMax[3] = {position.x + size, position.y + size, position.z + size};

  ZDecalCutter cutter(position, direction, size, rotation, rect, up, bothFaces);
  const ZEntryPrim members = ViewEntryPrim(model.U32(primdata::model::kSubPrims));
  const std::uint32_t memberCount = model.U32(primdata::model::kSubPrimCount);
  // The Has check ends the loop at the end of the reference table, even if the model's count is
  // larger.
  for (std::uint32_t m = 0; m < memberCount && members.Has(4 * m, 4) && !cutter.IsFull(); ++m) {
    const PrimRef meshRef = members.U32(4 * m);
    const ZEntryPrim mesh = ViewEntryPrim(meshRef);
    if (mesh.Type() != primdata::kTypeMesh) continue;
    if (mesh.U32(primdata::mesh::kFlags) & kMeshHidden) continue;
    // Either bit is enough: flags 0x2 or 0x4 pass, 0x1 alone does not.
    if (!(mesh.U32(primdata::mesh::kDecalFlags) & kDecalFlagsTaken)) continue;
    if (mesh.U8(primdata::mesh::kClass) == 1) continue;
    if (mesh.U8(primdata::mesh::kMeshFlags) & kMeshFlagEditable) continue;
    ZPrimAccessMesh* access = MeshAccess(meshRef);
    if (!access) continue;
    access->Lock(ZPrimAccess::kLockRead);
    std::uint32_t indices[3 * kMaxListedTriangles];
    // At most 32 triangles are listed per mesh, while the cutter's limit of 32 holds for all
    // meshes together and counts the pieces after clipping.
    const int listed = access->FindTrianglesInBox(indices, kMaxListedTriangles, boxMin, boxMax);
    for (int t = 0; t < listed && !cutter.IsFull(); ++t) {
      ZVec3 corners[3];
      for (int k = 0; k < 3; ++k) access->GetPositions(int(indices[3 * t + k]), 1, &corners[k].x);
      cutter.AddTriangle(corners[0], corners[1], corners[2]);
    }
    access->Unlock();
    access->Release();
  }
  if (cutter.GetTriangleCount() == 0) return nullptr;

  ZPrimAccessMesh* templ = MeshAccess(prim);
  if (!templ) return nullptr;
  // The sizes come from the finished cut. One triangle clipped to four corners, for instance,
  // becomes a fan of 2 triangles with 5 vertices, as only the fan's first corner is shared.
  ZPrimAccessMesh* copy = templ->CreateEditableCopy(cutter.GetTriangleCount(), cutter.GetVertexCount());
  templ->Release();
  if (!copy) return nullptr;
  const int n = cutter.GetVertexCount();
  std::vector<float> positions(3 * std::size_t(n)), normals(3 * std::size_t(n)), uvs(2 * std::size_t(n));
  std::vector<std::uint32_t> white(std::size_t(n), 0xFFFFFFFFu);
  for (int i = 0; i < n; ++i) {
    const ZDecalMeshVertex& v = cutter.GetVertices()[i];
    std::memcpy(&positions[3 * std::size_t(i)], &v.position.x, 3 * sizeof(float));
    std::memcpy(&normals[3 * std::size_t(i)], &v.normal.x, 3 * sizeof(float));
    uvs[2 * std::size_t(i)] = v.uv[0];
    uvs[2 * std::size_t(i) + 1] = v.uv[1];
  }
  copy->Lock(ZPrimAccess::kLockWrite);
  copy->SetPositions(0, n, positions.data());
  copy->SetTexCoords(0, n, uvs.data());
  copy->SetColours(0, n, white.data());
  copy->SetNormals(0, n, normals.data());
  copy->SetIndices(0, cutter.GetTriangleCount(), cutter.GetIndices());
  copy->Unlock();
  return copy;
}

// On success the link takes over the mesh; on false, when no link is free, the mesh is still the
// caller's to release.
bool ZDecalMarkController::LinkDecalMesh(Decal* decal, ZBaseGeom* record, ZPrimAccessMesh* mesh) {
  if (m_nFreeLink == kNone) return false;
  ZLink* link = &m_Links[m_nFreeLink];
  m_nFreeLink = link->nextFree;
  ++m_nLinks;
  *link = ZLink{};
  link->record = record;
  link->mesh = mesh;
  link->decal = decal;
  if (decal->keepTexCoords) {
    const int n = mesh->GetVertexCount();
    link->texCoords = new float[2 * std::size_t(std::max(n, 1))];
    mesh->Lock(ZPrimAccess::kLockRead);
    if (n > 0) mesh->GetTexCoords(0, n, link->texCoords);
    mesh->Unlock();
  }
  // After the first link of the decal, and after the first link of the geom.
  if (ZLink* first = decal->firstLink) {
    // Inserting behind the first link leaves the chain's head unchanged: links A, B, C added in
    // turn end up as A, C, B. The geom chain below works the same way, so its map entry needs no
    // update.
    link->decalPrev = first;
    link->decalNext = first->decalNext;
    if (first->decalNext) first->decalNext->decalPrev = link;
    first->decalNext = link;
  } else {
    decal->firstLink = link;
  }
  auto [at, inserted] = m_GeomLinks.try_emplace(record, link);
  if (!inserted) {
    ZLink* first = at->second;
    link->geomPrev = first;
    link->geomNext = first->geomNext;
    if (first->geomNext) first->geomNext->geomPrev = link;
    first->geomNext = link;
  }
  record->ChangeFlags(entryrecord::kHasDecals, 0);
  if (m_pHost) m_pHost->MarkDecalsChanged(record);
  return true;
}

// Does not unlink: the caller must have taken the link out of any chain that lives on, and have
// read its next pointers, because the reset wipes them.
void ZDecalMarkController::FreeLink(ZLink* link) {
  if (link->mesh) link->mesh->Release();
  delete[] link->texCoords;
  *link = ZLink{};
  link->nextFree = m_nFreeLink;
  m_nFreeLink = std::uint16_t(link - m_Links);
  --m_nLinks;
}

// Takes the decal out of the age list and its links out of their geoms' chains. It does not repair
// the new, callback or removal lists; the caller must drain or clear those.
void ZDecalMarkController::RemoveDecal(Decal* decal) {
  if (decal->newer) decal->newer->older = decal->older;
  if (decal->older) decal->older->newer = decal->newer;
  if (m_pNewest == decal) m_pNewest = decal->older;
  for (ZLink* link = decal->firstLink; link;) {
    ZLink* next = link->decalNext;
    ZBaseGeom* record = link->record;
    if (m_pHost) m_pHost->MarkDecalsChanged(record);
    if (link->geomPrev) {
      link->geomPrev->geomNext = link->geomNext;
      if (link->geomNext) link->geomNext->geomPrev = link->geomPrev;
    } else if (link->geomNext) {
      // The link was its geom's first, so the next one becomes the head. Its geomPrev must be
      // null, since that is how a head is told from the rest.
      link->geomNext->geomPrev = nullptr;
      m_GeomLinks[record] = link->geomNext;
    } else {
      // It was the geom's last link, so the map entry and the flag go together.
      m_GeomLinks.erase(record);
      record->ChangeFlags(0, entryrecord::kHasDecals);
    }
    FreeLink(link);
    link = next;
  }
  *decal = Decal{};
  decal->nextFree = m_nFreeDecal;
  m_nFreeDecal = std::uint16_t(decal - m_Decals);
  --m_nDecals;
}

void ZDecalMarkController::RemoveGeomDecals(ZBaseGeom* record) {
  if (!record || !(record->GetFlags() & entryrecord::kHasDecals)) return;
  if (IsCharacter(record)) {
    m_BoneMarks.RemoveBoneMarksOfGeom(record, MarkBucket(record));
    return;
  }
  if (m_pHost) m_pHost->MarkDecalsChanged(record);
  const auto at = m_GeomLinks.find(record);
  if (at == m_GeomLinks.end()) {
    // Its links were forgotten with the scene's entries; only the flag is left.
    VQ_ASSERT_MSG(m_bForgotLinks, "a geom with decals but no decal links");
    record->ChangeFlags(0, entryrecord::kHasDecals);
    return;
  }
  // The chain lives in the link pool, not in the map, so it can still be walked after the entry is
  // erased. As the whole geom chain goes, only the decals' chains need repair.
  ZLink* link = at->second;
  m_GeomLinks.erase(at);
  while (link) {
    VQ_ASSERT_MSG(link->record == record, "a decal link listed under another geom");
    ZLink* next = link->geomNext;
    UnlinkFromDecal(link);
    FreeLink(link);
    link = next;
  }
  record->ChangeFlags(0, entryrecord::kHasDecals);
}

void ZDecalMarkController::UnlinkFromDecal(ZLink* link) {
  Decal* decal = link->decal;
  if (link->decalPrev) link->decalPrev->decalNext = link->decalNext;
  if (link->decalNext) link->decalNext->decalPrev = link->decalPrev;
  if (decal->firstLink == link) decal->firstLink = link->decalNext;
}

// The map is keyed by address, so entries left behind could be taken for those of a later record
// at the same address. Dead records get no flag change and no rebuild call.
void ZDecalMarkController::ForgetDeadRecords(bool (*isLive)(const ZBaseGeom* record)) {
  for (auto at = m_GeomLinks.begin(); at != m_GeomLinks.end();) {
    if (isLive(at->first)) {
      ++at;
      continue;
    }
    for (ZLink* link = at->second; link;) {
      ZLink* next = link->geomNext;
      UnlinkFromDecal(link);
      FreeLink(link);
      link = next;
    }
    at = m_GeomLinks.erase(at);
  }
  m_BoneMarks.ForgetDeadRecords(isLive);
}

void ZDecalMarkController::ForgetAll() {
  // A non-null decal marks a link in use, as FreeLink resets it. Each must pass through FreeLink
  // to release its mesh and texture coordinates before the pool is threaded again.
  for (ZLink& link : m_Links)
    if (link.decal) FreeLink(&link);
  m_GeomLinks.clear();
  m_bForgotLinks = true;
  m_pNewest = m_pCallbacks = m_pNew = m_pRemovals = nullptr;
  for (Decal& d : m_Decals) d = Decal{};
  ThreadFreeLists();
  m_BoneMarks.Reset();
}

// A count equal to the capacity may mean the list was cut short; a geom without links gives 0.
int ZDecalMarkController::ListGeomDecalPrims(const ZBaseGeom* record, PrimRef* out, int capacity) const {
  const auto at = m_GeomLinks.find(record);
  int count = 0;
  for (const ZLink* link = at == m_GeomLinks.end() ? nullptr : at->second; link && count < capacity;
       link = link->geomNext)
    out[count++] = link->mesh->GetPrim();
  return count;
}

int ZDecalMarkController::LinkCount(const Decal* decal) {
  int n = 0;
  for (const ZLink* link = decal->firstLink; link; link = link->decalNext) ++n;
  return n;
}

}  // namespace vq
