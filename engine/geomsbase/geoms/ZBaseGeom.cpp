/*
 * Holds what a scene node needs even without a full geom: local transform, bounds, flags, name and
 * tree links, with an optional geom behind m_pGeom for class-specific behaviour. Transform setters
 * store the value, mark the record dirty and then tell the scene hooks. OnMoved handles the
 * consequences: dynamic records update the spatial tree and rooms, others enlarge the boxes of
 * their ancestors. World conversions climb the parent links, and stored transforms and bounds are
 * relative to the parent or to the record itself. Deletion runs through Delete, which ends in
 * Release and gives the record back to the geom buffer.
 */
#include "engine/geomsbase/geoms/ZBaseGeom.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

bool ZBaseGeomRoomList::Contains(const ZROOM* room) const {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_pRooms[i] == room) return true;
  }
  return false;
}

// Fills the gap with the last entry, so order is not kept: removing A from A, B, C leaves C, B.
bool ZBaseGeomRoomList::Remove(const ZROOM* room) {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_pRooms[i] != room) continue;
    m_pRooms[i] = m_pRooms[--m_nCount];
    m_pRooms[m_nCount] = nullptr;
    return true;
  }
  return false;
}

// The memset runs over the whole object, including default member values, so the class has to stay
// free of virtual functions and of members for which zero bytes are no valid state. A record made
// before the scene is loaded starts as unregistered, a later one as dirty.
ZBaseGeom::ZBaseGeom() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  ZMat3::SetIdentity(m_mRotation);
  m_Flags = kGeomLightListChanged;
  ZSceneServices* scene = FindSceneServices();
  m_Flags |= (scene && scene->IsSceneLoaded()) ? kGeomTransformDirty : kGeomUnregistered;
}

// Decides who owns a name: text inside the scene's data block belongs to the scene, other text to
// the record. The answer must therefore be the same when a name is set and when it is released.
static bool InSceneData(const void* p) {
  ZSceneServices* scene = FindSceneServices();
  if (!scene || !p) return false;
  std::uint32_t size = 0;
  const std::uint8_t* block = scene->GetSceneDataBlock(size);
  return block && p >= block && static_cast<const std::uint8_t*>(p) < block + size;
}

static bool IsDeferring() {
  ZSceneServices* scene = FindSceneServices();
  return scene && scene->IsDeferringUpdates();
}

// --- Life

bool ZBaseGeom::NameIsInSceneData() const { return InSceneData(m_pName); }

// A name in the scene data block is kept as a pointer, and any other is copied with its
// terminator, so "ROOM" takes 5 bytes. Null leaves the record unnamed.
void ZBaseGeom::SetName(const char* name) {
  ReleaseName();
  if (!name || InSceneData(name)) {
    m_pName = name;
    return;
  }
  const std::size_t n = std::strlen(name) + 1;
  char* copy = static_cast<char*>(DebugNew(n, __FILE__, __LINE__));
  std::memcpy(copy, name, n);
  m_pName = copy;
}

void ZBaseGeom::ReleaseName() {
  if (m_pName && !InSceneData(m_pName)) SysFree(const_cast<char*>(m_pName));
  m_pName = nullptr;
}

void ZBaseGeom::GetPathName(std::string& out, bool includeRoot) const {
  if (m_pGeom) {
    m_pGeom->GetPathName(out, includeRoot);
  } else {
    out = "<NONAME>";
  }
}

ZGEOMREF ZBaseGeom::GetRef() const { return GetGeomBuffer().GetRefFromBaseGeom(this); }

void ZBaseGeom::Delete() {
  // Already under way: the deletion that runs frees the record.
  if (m_Flags & kGeomDeleting) return;
  if (m_pGeom && m_pGeom->IsBeingDeleted()) return;
  // Set before anything is called, so that a nested Delete on the same record returns at the top
  // and Release runs once.
  m_Flags |= kGeomDeleting;
  if (m_pGeom) {
    // Comes back through the geom's destructor, which leaves the record to us.
    ZGEOM::DeleteGeom(m_pGeom);
  } else {
    // With no geom destructor to do it, the record leaves its memberships and its parent here.
    LeaveMemberships();
    if (ZGROUP* parent = GetParentGroup()) parent->RemoveChild(this, false);
  }
  Release();
}

// Last step of a deletion. The light list id goes back and the hooks are told while the record
// still exists; FreeRecord comes last, and the record must not be touched afterwards. The geom
// pointer is merely cleared, so the geom has to be gone by then.
void ZBaseGeom::Release() {
  ZSceneHooks& hooks = GetSceneHooks();
  if (const std::uint32_t id = m_LightWord & kLightListIdMask) {
    hooks.FreeLightListId(this, id);
    m_LightWord &= ~kLightListIdMask;
  }
  m_Flags &= ~kGeomLightListed;
  hooks.OnRecordDeleted(this);
  m_pGeom = nullptr;
  GetGeomBuffer().FreeRecord(this);
}

void ZBaseGeom::CopyFrom(const ZBaseGeom& other) {
  SetRenderPrim(other.m_RenderPrim);
  // The flags the other's state carries over; the deleting mark never travels, nor the mark
  // of a record waiting in the geom control's queue (this one is not in it: carrying the mark
  // would keep it from ever being queued when it moves).
  const std::uint32_t keep = kGeomUnregistered | kGeomDynamicOwned | kGeomDeleting | kGeomQueued;
  const std::uint32_t wanted =
      (other.m_Flags & 0xB7FBA3FFu & ~(kGeomDeleting | kGeomQueued)) | (m_Flags & keep);
  // Passes on just the differences: going from 0011 to 0110 sets 0100 and clears 0001.
  ChangeFlags(wanted & ~m_Flags, m_Flags & ~wanted);
  if (m_LightWord & kLightListIdMask) m_Flags |= kGeomLightListChanged;
  SetMatrixAndPosition(other.m_mRotation, other.m_vPosition);
  // Written directly, without the minimum that SetSize enforces, hence the explicit MarkDirty
  // below.
  m_vCenter = other.m_vCenter;
  m_vSize = other.m_vSize;
  m_fRadius = other.m_fRadius;
  MarkDirty();
  const std::uint32_t carried = other.m_Flags & (kGeomDisabled | kGeomHidden | kGeomDynamic);
  if (carried) ChangeFlags(carried, 0);
  // Under a dynamic parent the owner is that parent; under a parent that is itself owned, it is
  // the parent's owner. A record that is dynamic itself takes none.
  if (m_pParent && m_pParent->IsDynamicOrOwned() && !(m_Flags & kGeomDynamic)) {
    PropagateDynamicOwner(m_pParent->m_Flags & kGeomDynamic ? m_pParent : m_pParent->GetDynamicOwner());
  }
  if (other.m_Flags & kGeomRoaming) ChangeFlags(kGeomRoaming, 0);
  if (m_pGeom && other.m_pGeom) m_pGeom->CopyFrom(other.m_pGeom);
}

// --- Class

int ZBaseGeom::GetDrawKind() const { return GetClassDrawKind(m_pGeom ? m_pGeom->GetClassInfo() : nullptr); }

// Climbs from the class towards its bases and lets the first known name win. No entry at all, as
// for a record without a geom, means drawable, while a chain with none of these names means other.
int ZBaseGeom::GetClassDrawKind(const ZGeomClassEntry* entry) {
  if (!entry) return kDrawKindDrawable;
  // The nearest ancestor (or the class itself) that decides.
  for (const ZGeomClassEntry* e = entry; e; e = e->info.baseEntry) {
    const char* name = e->Name();
    if (std::strcmp(name, "ZGROUP") == 0) return kDrawKindGroup;
    if (std::strcmp(name, "ZLIGHT") == 0) return kDrawKindLight;
    if (std::strcmp(name, "ZSHAPE") == 0) return kDrawKindDrawable;
    if (std::strcmp(name, "ZBOUND") == 0 || std::strcmp(name, "ZSNDOBJ") == 0) return kDrawKindOther;
    if (std::strcmp(name, "ZSTDOBJ") == 0) return kDrawKindDrawable;
  }
  return kDrawKindOther;
}

// A record without a geom passes as a ZSTDOBJ: both id and mask must match that class.
bool ZBaseGeom::GeomlessIsKindOf(const ZGeomClassEntry* cls) {
  return cls && cls->id == geomclass::ZSTDOBJ.id && cls->mask == geomclass::ZSTDOBJ.mask;
}

bool ZBaseGeom::IsKindOf(const ZGeomClassEntry* cls) const {
  return m_pGeom ? m_pGeom->IsKindOf(cls) : GeomlessIsKindOf(cls);
}

// --- Transforms

static bool SameFloats(const float* a, const float* b, int n) {
  // Compares bits, not values: 0.0 and -0.0 count as different, while a NaN with the same bits
  // counts as unchanged.
  return std::memcmp(a, b, sizeof(float) * n) == 0;
}

bool ZBaseGeom::TellMoved() { return GetSceneHooks().OnRecordMoved(this); }

// Compares just the first six floats, as the third row of a rotation follows from the other two; a
// caller must pass a proper rotation for a change to be noticed. False when nothing changed, else
// the hook's answer.
bool ZBaseGeom::SetMatrix(const ZMat3& matrix) {
  if (SameFloats(m_mRotation.Floats(), matrix.Floats(), 6)) return false;
  m_mRotation = matrix;
  MarkDirty();
  return TellMoved();
}

void ZBaseGeom::SetPosition(const ZVec3& position) {
  if (SameFloats(&m_vPosition.x, &position.x, 3)) return;
  m_vPosition = position;
  MarkDirty();
  TellMoved();
}

// Both parts are stored before the single notification, so the hook never sees a new rotation with
// an old position.
void ZBaseGeom::SetMatrixAndPosition(const ZMat3& matrix, const ZVec3& position) {
  if (SameFloats(&m_vPosition.x, &position.x, 3) && SameFloats(m_mRotation.Floats(), matrix.Floats(), 6))
    return;
  m_mRotation = matrix;
  m_vPosition = position;
  MarkDirty();
  TellMoved();
}

// Skips both the comparison and the moved notification; the record is just marked dirty.
void ZBaseGeom::SetMatrixRaw(const ZMat3& matrix) {
  m_mRotation = matrix;
  MarkDirty();
}

// Converts into the parent's space, in which the position is stored. Without a parent nothing
// happens.
void ZBaseGeom::SetWorldPosition(const ZVec3& position) {
  if (!m_pParent) return;
  ZVec3 p = position;
  m_pParent->WorldToLocalPoint(p);
  SetPosition(p);
}

void ZBaseGeom::SetWorldTransform(const ZMat3& matrix, const ZVec3& position) {
  if (!m_pParent) return;
  ZMat3 m = matrix;
  m_pParent->RotateToLocal(m);
  ZVec3 p = position;
  m_pParent->WorldToLocalPoint(p);
  SetMatrixAndPosition(m, p);
}

// Takes a point in this record's own space and, at each level up to and including the root,
// rotates first and then adds the position. Without rotations, the origin of a record at (1,0,0)
// under a parent at (10,0,0) becomes (11,0,0).
void ZBaseGeom::LocalToWorldPoint(ZVec3& point) const {
  for (const ZBaseGeom* r = this; r; r = r->m_pParent) {
    ZMat3::RotateVec(point, point, r->m_mRotation);
    ZVec3::AddTo(point, r->m_vPosition);
  }
}

void ZBaseGeom::LocalToWorldDirection(ZVec3& direction) const {
  for (const ZBaseGeom* r = this; r; r = r->m_pParent) ZMat3::RotateVec(direction, direction, r->m_mRotation);
}

void ZBaseGeom::LocalToWorld(ZVec3& point, ZVec3& direction) const {
  LocalToWorldPoint(point);
  LocalToWorldDirection(direction);
}

// The recursion undoes the topmost ancestors first and this record last, with each step reversed:
// subtract the position, then rotate back. LocalToWorldPoint does apply the root, so a round trip
// relies on the root having an identity transform.
void ZBaseGeom::WorldToLocalPoint(ZVec3& point) const {
  if (!m_pParent) return;  // the root's own transform is not undone
  m_pParent->WorldToLocalPoint(point);
  ZVec3::SubFrom(point, m_vPosition);
  ZMat3::InvRotateVec(point, point, m_mRotation);
}

void ZBaseGeom::WorldToLocalDirection(ZVec3& direction) const {
  if (!m_pParent) return;
  m_pParent->WorldToLocalDirection(direction);
  ZMat3::InvRotateVec(direction, direction, m_mRotation);
}

void ZBaseGeom::WorldToLocal(ZVec3& point, ZVec3& direction) const {
  WorldToLocalPoint(point);
  WorldToLocalDirection(direction);
}

// Each row is turned as a direction, so positions play no part.
void ZBaseGeom::RotateToWorld(ZMat3& m) const {
  LocalToWorldDirection(m.row0);
  LocalToWorldDirection(m.row1);
  LocalToWorldDirection(m.row2);
}

void ZBaseGeom::RotateToLocal(ZMat3& m) const {
  WorldToLocalDirection(m.row0);
  WorldToLocalDirection(m.row1);
  WorldToLocalDirection(m.row2);
}

// The input is in this record's own space, so its transform is applied too. On the root it returns
// false and leaves both values alone.
bool ZBaseGeom::TransformToWorld(ZMat3& matrix, ZVec3& position) const {
  if (!m_pParent) return false;
  RotateToWorld(matrix);
  LocalToWorldPoint(position);
  return true;
}

bool ZBaseGeom::TransformToLocal(ZMat3& matrix, ZVec3& position) const {
  if (!m_pParent) return false;
  RotateToLocal(matrix);
  WorldToLocalPoint(position);
  return true;
}

// Starts from the record's own transform and continues at the parent; starting at this record
// would apply that transform twice.
void ZBaseGeom::GetWorldTransform(ZMat3& matrix, ZVec3& position) const {
  matrix = m_mRotation;
  position = m_vPosition;
  if (!m_pParent) return;
  m_pParent->RotateToWorld(matrix);
  m_pParent->LocalToWorldPoint(position);
}

// The root's box is returned as stored, without its own transform.
void ZBaseGeom::GetWorldBox(ZVec3& center, ZVec3& halfSize) const {
  center = m_vCenter;
  if (!m_pParent) {
    halfSize = m_vSize;
    return;
  }
  LocalToWorldPoint(center);
  ZMat3 world;
  ZVec3 origin;
  GetWorldTransform(world, origin);
  ZMat3::RotateExtents(halfSize, world, m_vSize);
}

// --- Bounds

void ZBaseGeom::SetCenter(const ZVec3& center) {
  m_vCenter = center;
  MarkDirty();
}

// Each axis is raised to the minimum separately, so a size of zero is never stored as zero.
void ZBaseGeom::SetSize(const ZVec3& halfSize) {
  m_vSize.x = halfSize.x < kGeomMinHalfSize ? kGeomMinHalfSize : halfSize.x;
  m_vSize.y = halfSize.y < kGeomMinHalfSize ? kGeomMinHalfSize : halfSize.y;
  m_vSize.z = halfSize.z < kGeomMinHalfSize ? kGeomMinHalfSize : halfSize.z;
  MarkDirty();
}

void ZBaseGeom::SetRadius(float radius) {
  m_fRadius = radius;
  MarkDirty();
}

void ZBaseGeom::SetRenderPrim(std::uint32_t prim) {
  m_RenderPrim = prim;
  MarkDirty();
  GetSceneHooks().OnRenderPrimSet(this);
}

// Without force a geom's own UpdateBounds takes over. A geom that wants this default from inside
// that method has to pass true, or the two would call each other without end.
void ZBaseGeom::UpdateBoundsFromPrim(bool force) {
  if (!force && m_pGeom) {
    m_pGeom->UpdateBounds();
    return;
  }
  ZVec3 center{};
  ZVec3 half{};
  if (m_RenderPrim && GetSceneHooks().GetPrimBounds(m_RenderPrim, center, half)) {
    SetCenter(center);
    SetSize(half);
    // A half size of (3,4,0) gives a radius of 5 + 1 = 6.
    SetRadius(ZVec3::Length(half) + 1.0f);
    return;
  }
  SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
  // Radius 0 marks the record as having no bounds, and GetBoxInParent then refuses it. Standard
  // objects and records without a geom get a placeholder box instead.
  if (m_pGeom && !m_pGeom->IsKindOf(&geomclass::ZSTDOBJ)) {
    SetSize(ZVec3{0.0f, 0.0f, 0.0f});
    SetRadius(0.0f);
  } else {
    SetSize(ZVec3{50.0f, 50.0f, 50.0f});
    SetRadius(51.0f);
  }
}

void ZBaseGeom::UpdateBounds() {
  UpdateBoundsFromPrim(false);
  GrowAncestorBounds(nullptr);
}

// False, with the outputs unset, when the box must not count towards a parent: no parent, updates
// deferred, a dynamic record, or a radius of 0 or NaN.
bool ZBaseGeom::GetBoxInParent(ZVec3& center, ZVec3& halfSize) const {
  if (!m_pParent || IsDeferring() || (m_Flags & kGeomDynamic)) return false;
  if (m_fRadius == 0.0f || std::isnan(m_fRadius)) return false;
  ZMat3::RotateVec(center, m_vCenter, m_mRotation);
  ZVec3::AddTo(center, m_vPosition);
  ZMat3::RotateExtents(halfSize, m_mRotation, m_vSize);
  return true;
}

bool ZBaseGeom::IsOutsideParentBounds() const {
  if (m_Flags & kGeomDynamic) return true;
  return m_pGeom && m_pGeom->IsExcludedFromBounds();
}

// With null this record is the child and growth starts at its parent; otherwise this record is the
// group to grow around the given child. Boxes are only enlarged here: a group spanning -10 to 10
// on x with a child spanning 8 to 14 ends up with centre 2 and half size 12.
void ZBaseGeom::GrowAncestorBounds(ZBaseGeom* child) {
  ZBaseGeom* group = this;
  if (!child) {
    child = this;
    group = m_pParent;
  }
  while (group) {
    if (child->IsOutsideParentBounds()) return;
    ZVec3 c;
    ZVec3 h;
    if (!child->GetBoxInParent(c, h)) return;
    ZVec3 lo;
    ZVec3 hi;
    ZVec3::Sub(lo, c, h);
    ZVec3::Add(hi, c, h);
    // A group with radius 0 has no box yet and takes over the child's box as it is.
    if (group->m_fRadius != 0.0f) {
      ZVec3 glo;
      ZVec3 ghi;
      ZVec3::Sub(glo, group->m_vCenter, group->m_vSize);
      ZVec3::Add(ghi, group->m_vCenter, group->m_vSize);
      const bool grew =
          lo.x < glo.x || lo.y < glo.y || lo.z < glo.z || hi.x > ghi.x || hi.y > ghi.y || hi.z > ghi.z;
      // The child already fits, so this group's box stays the same and the climb can end.
      if (!grew) return;
      ZVec3::Min(lo, glo);
      ZVec3::Max(hi, ghi);
    }
    ZVec3 centre;
    ZVec3::Add(centre, lo, hi);
    ZVec3::Scale(centre, 0.5f);
    ZVec3 half;
    ZVec3::Sub(half, hi, centre);
    group->SetCenter(centre);
    group->SetSize(half);
    // Uses the stored size, after SetSize has applied its minimum.
    group->SetRadius(ZVec3::Length(group->m_vSize) + 1.0f);
    if (group->m_pGeom && group->m_pGeom->IsKindOf(&geomclass::ZGROUP)) {
      auto* g = static_cast<ZGROUP*>(group->m_pGeom);
      g->m_vChildBoxCenter = group->m_vCenter;
      g->m_vChildBoxSize = group->m_vSize;
    }
    if (IsDeferring() || (group->m_Flags & kGeomDynamic)) return;
    child = group;
    group = group->m_pParent;
  }
}

// Excluded records are ignored. Dynamic ones never enlarge their ancestors, since they are tracked
// through the spatial tree.
void ZBaseGeom::OnMoved() {
  if (m_Flags & kGeomExcluded) return;
  if (m_Flags & kGeomDynamic) {
    // The owning tree group moves the record's index item; rooms follow a roaming record.
    if (m_Flags & kGeomCategoryBits) {
      UpdateInSpatialTree();
      GetSceneHooks().OnMembershipChanged(this, kMemberSpatialIndex, true);
    }
    if ((m_Flags & kGeomRoaming) && !(m_Flags & (kGeomDisabled | kGeomHidden))) ZROOM::UpdateRoomsOf(this);
    return;
  }
  if (!IsDeferring()) GrowAncestorBounds(nullptr);
}

// --- Tree

ZGROUP* ZBaseGeom::GetParentGroup() const {
  if (!m_pParent) return nullptr;
  VQ_ASSERT_MSG(m_pParent->m_pGeom && m_pParent->m_pGeom->IsKindOf(&geomclass::ZGROUP),
                "a record whose parent is not a group");
  return static_cast<ZGROUP*>(m_pParent->m_pGeom);
}

// Sibling links are buffer indices plus one in 16 bits, so 0 is free to mean none and the record
// at index 0 is stored as 1.
ZBaseGeom* ZBaseGeom::GetNextSibling() const {
  return m_NextSibling ? GetGeomBuffer().RecordAt(m_NextSibling - 1u) : nullptr;
}

ZBaseGeom* ZBaseGeom::GetPrevSibling() const {
  return m_PrevSibling ? GetGeomBuffer().RecordAt(m_PrevSibling - 1u) : nullptr;
}

void ZBaseGeom::SetNextSibling(ZBaseGeom* record) {
  m_NextSibling = record ? std::uint16_t(GetGeomBuffer().IndexOf(record) + 1u) : 0;
}

void ZBaseGeom::SetPrevSibling(ZBaseGeom* record) {
  m_PrevSibling = record ? std::uint16_t(GetGeomBuffer().IndexOf(record) + 1u) : 0;
}

// The field is shared with the room list, and kGeomDynamicOwned tells which meaning holds; without
// the flag the number must not be read as an owner.
ZBaseGeom* ZBaseGeom::GetDynamicOwner() const {
  if (!(m_Flags & kGeomDynamicOwned) || !m_RoomListOrOwner) return nullptr;
  return GetGeomBuffer().RecordAt(m_RoomListOrOwner - 1u);
}

// Writes the field alone; the flag has to be set separately before GetDynamicOwner returns the
// owner.
void ZBaseGeom::SetDynamicOwner(ZBaseGeom* owner) {
  m_RoomListOrOwner = owner ? std::uint16_t(GetGeomBuffer().IndexOf(owner) + 1u) : 0;
}

// A record counts as part of its own subtree; a null ancestor gives false.
bool ZBaseGeom::IsInSubtreeOf(const ZBaseGeom* ancestor) const {
  for (const ZBaseGeom* r = this; r; r = r->m_pParent) {
    if (r == ancestor) return true;
  }
  return false;
}

// --- Calls into the geom

std::uint16_t ZBaseGeom::GetControlWord() const { return m_pGeom ? m_pGeom->m_GeomControl : 0; }

void ZBaseGeom::SetGeomControlBit4(bool on) {
  if (m_pGeom) m_pGeom->SetControlBit4(on);
}

bool ZBaseGeom::HasEvents() const { return m_pGeom && m_pGeom->HasEvents(); }

bool ZBaseGeom::WantsRenderNotify() const {
  return m_pGeom && m_pGeom->m_pEventList &&
         (m_pGeom->m_pEventList->m_Flags & ZGeomEventHeader::kRenderNotify);
}

bool ZBaseGeom::HasEventListBit1() const {
  return m_pGeom && m_pGeom->m_pEventList &&
         (m_pGeom->m_pEventList->m_Flags & ZGeomEventHeader::kEventListBit1);
}

void ZBaseGeom::CallGeomMessage(std::uint16_t message, std::uint32_t data, ZGEOM* sender) {
  if (m_pGeom) m_pGeom->HandleMessage(message, data, sender);
}

// Without a geom there are no stages to run, so the answer is true.
bool ZBaseGeom::CallRunInitStages() { return m_pGeom ? m_pGeom->RunInitStages() : true; }

void ZBaseGeom::CallReceiveMessage(std::uint16_t message, std::uint32_t data, ZGEOM* sender) {
  if (m_pGeom) m_pGeom->ReceiveMessage(message, data, sender);
}

bool ZBaseGeom::GetControlBit5() const { return m_pGeom && m_pGeom->GetControlBit5(); }

int ZBaseGeom::GetGeomRenderNodeType() const { return m_pGeom ? m_pGeom->GetRenderNodeType() : 0; }

}  // namespace vq
