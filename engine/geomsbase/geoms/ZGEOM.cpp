/*
 * Implements the base scene object as a thin layer over its record: transform, visibility and
 * bounds calls go to the record, while the control word, event header and init-stage counter stay
 * in the geom. A geom takes a pending record in its constructor, is brought up by RunInitStages as
 * the scene's stage count rises, and ends in DeleteGeom. Geom and record point at each other, so
 * the destructor must tell which of the two is going first. Cloning creates a child in a group,
 * copies the record and, in the placed variants, sets the transform before the init stages run.
 */
#include "engine/geomsbase/geoms/ZGEOM.h"

#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZSceneChanges.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/files/ZChunk.h"

namespace vq {

namespace {

const RTP::cDescriptor s_GeomProperties{nullptr, nullptr, 0};

constexpr float kDegreesPerRadian = 57.295776f;
constexpr float kPi = 3.1415927f;

// Degrees between two unit vectors: 0 above a dot of 1, 180 below -1.
float AngleOf(float dot) {
  // Rounding can push the dot of two unit vectors slightly past 1 or -1, where acos would return
  // NaN.
  if (dot > 1.0f) return 0.0f;
  if (dot < -1.0f) return 180.0f;
  return std::acos(dot) * kDegreesPerRadian;
}

}  // namespace

ZGeomClassEntry& ZGEOM::StaticClassEntry() { return geomclass::ZGEOM; }

ZGEOM::ZGEOM() {
  const char* name = nullptr;
  m_pBaseGeom = GetGeomBuffer().TakePendingRecord(name);
  m_pBaseGeom->m_pGeom = this;
  m_pBaseGeom->SetName(name);
  // The handle is worked out from the record, so this has to follow the taking of the record.
  m_SelfRef = GetGeomBuffer().GetRefFromBaseGeom(m_pBaseGeom);
  ZSceneChanges::Note();
}

ZGEOM::~ZGEOM() {
  ZSceneChanges::Note();
  ZBaseGeom* record = m_pBaseGeom;
  if (record->m_Flags & kGeomDynamic) record->LeaveMemberships();
  // A virtual call from a destructor reaches ZGEOM's own version, because the derived parts are
  // already gone. A derived class's override of FreeEventList does not run here.
  FreeEventList();
  if (!(record->m_Flags & kGeomDeleting)) {
    // The geom went first (DeleteGeom): the record follows.
    record->m_Flags |= kGeomDeleting;
    record->Release();
  } else {
    // The record's own deletion is what destroys this geom, so the record is not released a second
    // time; only its pointer to the dying geom is cleared.
    record->m_pGeom = nullptr;
  }
}

const RTP::cDescriptor* ZGEOM::GetPropertyDescriptor() const { return &s_GeomProperties; }

void ZGEOM::GetClassIdMask(std::uint32_t& id, std::uint32_t& mask) const {
  const ZGeomClassEntry* cls = GetClassInfo();
  id = cls->id;
  mask = cls->mask;
}

const char* ZGEOM::GetName() const { return m_pBaseGeom->GetName(); }

// --- Life

bool ZGEOM::RunInitStages() {
  // Taken before any stage runs, because afterwards the geom may be gone and its members
  // unreadable. The handle can still be resolved and compared with the bare pointer.
  const ZGEOMREF self = GetRefFromGeom(this);
  ZSceneServices* scene = FindSceneServices();
  const int count = scene ? scene->GetInitStageCount() : 0;
  // The counter outlives the call, so a later call resumes where this one stopped. With a count of
  // 2, stages 0 and 1 run; when the count is 5, the next call goes through 2, 3 and 4, where 2
  // only advances the counter. Without scene services the count is 0 and the result is true with
  // nothing run.
  while (m_nInitStage < count) {
    switch (m_nInitStage) {
      case 0:
        OnInitStage0();
        break;
      case 1:
        OnInitStage1();
        break;
      case 3:
        OnInitStage3();
        break;
      case 4:
        OnInitStage4();
        break;
      default:
        break;
    }
    // A stage may delete its own geom: then nothing of it may be touched.
    if (GetGeomFromRef(self) != this) return false;
    if (m_bLeavesAfterStage) {
      DeleteGeom(this);
      return false;
    }
    // Advanced only after the stage has returned, so inside a stage the counter still names the
    // running one.
    ++m_nInitStage;
  }
  return true;
}

void ZGEOM::Disable() { m_pBaseGeom->Disable(); }
void ZGEOM::Enable() { m_pBaseGeom->Enable(); }

void ZGEOM::SetRenderNotify(bool on) {
  if (on) {
    GetEventList()->m_Flags |= ZGeomEventHeader::kRenderNotify;
  } else if (m_pEventList) {
    m_pEventList->m_Flags &= std::uint16_t(~ZGeomEventHeader::kRenderNotify);
  }
}

void ZGEOM::SetEventListBit1(bool on) {
  if (on) {
    GetEventList()->m_Flags |= ZGeomEventHeader::kEventListBit1;
  } else if (m_pEventList) {
    m_pEventList->m_Flags &= std::uint16_t(~ZGeomEventHeader::kEventListBit1);
  }
}

const std::uint8_t* ZGEOM::FindExtraInitData(std::uint32_t tag) const {
  if (!m_pEventList || !m_pEventList->m_pExtraInitData) return nullptr;
  return SerializedChunkFindChild(m_pEventList->m_pExtraInitData, tag);
}

// --- Transform

bool ZGEOM::SetMatrix(const ZMat3& matrix) { return m_pBaseGeom->SetMatrix(matrix); }
void ZGEOM::SetPosition(const ZVec3& position) { m_pBaseGeom->SetPosition(position); }
void ZGEOM::SetMatrixAndPosition(const ZMat3& matrix, const ZVec3& position) {
  m_pBaseGeom->SetMatrixAndPosition(matrix, position);
}
void ZGEOM::SetWorldPosition(const ZVec3& position) { m_pBaseGeom->SetWorldPosition(position); }
void ZGEOM::SetWorldTransform(const ZMat3& matrix, const ZVec3& position) {
  m_pBaseGeom->SetWorldTransform(matrix, position);
}
void ZGEOM::GetWorldPosition(ZVec3& out) const {
  out = ZVec3{0.0f, 0.0f, 0.0f};
  m_pBaseGeom->LocalToWorldPoint(out);
}
void ZGEOM::GetWorldTransform(ZMat3& matrix, ZVec3& position) const {
  m_pBaseGeom->GetWorldTransform(matrix, position);
}

// --- Control word

void ZGEOM::SetControlBit0(bool on) {
  if (on) {
    m_GeomControl |= 0x1;
  } else if (!(m_GeomControl & 0xE)) {
    // From 0x5, clearing bit 0 does nothing because 0x5 & 0xE is 4. SetControlBit2(false) leaves
    // 0x1, as it does not take the summary bit along, and only then does clearing bit 0 give 0.
    m_GeomControl &= std::uint16_t(~0x1);
  }
}

void ZGEOM::SetControlBit2(bool on) {
  if (on) {
    m_GeomControl |= 0x5;
  } else {
    m_GeomControl &= std::uint16_t(~0x4);
  }
}

void ZGEOM::SetControlBit3(bool on) {
  if (on) {
    m_GeomControl |= 0x9;
  } else {
    m_GeomControl &= std::uint16_t(~0x8);
  }
}

void ZGEOM::SetControlBit4(bool on) {
  if (on) {
    m_GeomControl |= 0x10;
  } else {
    m_GeomControl &= std::uint16_t(~0x10);
  }
}

void ZGEOM::SetHidden(bool on) { m_pBaseGeom->SetHidden(on); }
void ZGEOM::SetHiddenRecursive(bool on) { m_pBaseGeom->SetHiddenSubtree(on); }
void ZGEOM::SetDynamic(bool on) { m_pBaseGeom->SetDynamic(on); }
void ZGEOM::SetRoamingRooms(bool on) { m_pBaseGeom->SetRoaming(on); }

// --- Queries

bool ZGEOM::IsInsideBox(const ZVec3& p) const {
  const ZVec3& size = m_pBaseGeom->m_vSize;
  return std::fabs(p.x) <= size.x && std::fabs(p.y) <= size.y && std::fabs(p.z) <= size.z;
}

// Measured about m_vCenter, whereas IsInsideBox measures from the origin, so the two agree only
// for a box centred there. With centre x 2, size x 1 and p.x 4, the excess on x is |4 - 2| - 1 =
// 1.
float ZGEOM::GetBoxExcess(const ZVec3& p) const {
  const ZVec3& c = m_pBaseGeom->m_vCenter;
  const ZVec3& s = m_pBaseGeom->m_vSize;
  const float ex = std::fabs(p.x - c.x) - s.x;
  const float ey = std::fabs(p.y - c.y) - s.y;
  const float ez = std::fabs(p.z - c.z) - s.z;
  return std::fmax(ex, std::fmax(ey, ez));
}

// The distance is to the box centre, not its surface, and is taken in the record's local space
// after converting the point.
float ZGEOM::DistanceToPoint(const ZVec3& worldPoint) const {
  ZVec3 local = worldPoint;
  m_pBaseGeom->WorldToLocalPoint(local);
  return ZVec3::Distance(local, m_pBaseGeom->m_vCenter);
}

float ZGEOM::DistanceToGeom(const ZGEOM* other) const {
  ZVec3 centre = other->m_pBaseGeom->m_vCenter;
  other->m_pBaseGeom->LocalToWorldPoint(centre);
  return DistanceToPoint(centre);
}

float ZGEOM::GetBearingTo(const ZGEOM* other) const {
  // A copy, since both the conversion to world space and GetBearingToPoint write into it.
  ZVec3 target = other->m_pBaseGeom->m_vCenter;
  other->m_pBaseGeom->LocalToWorldPoint(target);
  return GetBearingToPoint(target);
}

float ZGEOM::GetBearingToRef(ZGEOMREF ref) const {
  const ZGEOM* other = GetGeomFromRef(ref);
  return other ? GetBearingTo(other) : 0.0f;
}

float ZGEOM::GetBearingToPoint(ZVec3& point) const {
  ZVec3 own = m_pBaseGeom->m_vCenter;
  m_pBaseGeom->LocalToWorldPoint(own);
  ZVec3 d;
  ZVec3::Sub(d, point, own);
  // Height is dropped before normalising, so a target straight above or below counts as coinciding
  // too.
  d.y = 0.0f;
  // Coinciding centres have no direction: a bearing of 0 rather than a NaN.
  if (ZVec3::Normalize(d) == 0.0f) {
    point = d;
    return 0.0f;
  }
  point = d;
  ZMat3 world;
  ZVec3 origin;
  m_pBaseGeom->GetWorldTransform(world, origin);
  ZVec3 forward = world.row0;
  ZVec3::Normalize(forward);
  const float angle = AngleOf(ZVec3::Dot(forward, d));
  // Only the sign of the dot with row2 matters, so that row needs no normalising. With an identity
  // matrix and d = (0, 0, 1), the angle is acos(0) = 90 and row2 gives 1, so the result is -90.
  return ZVec3::Dot(world.row2, d) > 0.0f ? -angle : angle;
}

// The direction must have unit length, as it is not normalised here. The sign comes from the
// horizontal cross term: f = (1, 0, 0) and direction (0, 0, 1) give 1, hence -90, matching
// GetBearingToPoint.
float ZGEOM::GetHeadingTo(const ZVec3& direction) const {
  ZMat3 world;
  ZVec3 origin;
  m_pBaseGeom->GetWorldTransform(world, origin);
  const ZVec3& f = world.row0;
  const float angle = AngleOf(ZVec3::Dot(f, direction));
  return (f.x * direction.z - f.z * direction.x) > 0.0f ? -angle : angle;
}

float ZGEOM::GetRelativeHeading(ZGEOMREF ref) const {
  const ZGEOM* other = GetGeomFromRef(ref);
  // A stale reference gives the same 0 as two geoms facing the same way.
  if (!other) return 0.0f;
  ZVec3 a{0.0f, 0.0f, -1.0f};
  ZVec3 b{0.0f, 0.0f, -1.0f};
  m_pBaseGeom->LocalToWorldDirection(a);
  other->m_pBaseGeom->LocalToWorldDirection(b);
  ZVec3::Normalize(a);
  ZVec3::Normalize(b);
  const float angle = AngleOf(ZVec3::Dot(a, b));
  // Here a is this geom's local -z axis in world space and b the other's. With a = (0, 0, -1) and
  // b = (1, 0, 0) the term is -1, so the result is +90.
  return (a.z * b.x - a.x * b.z) > 0.0f ? -angle : angle;
}

// --- Paths

void ZGEOM::GetPathName(std::string& out, bool includeRoot) const {
  out.clear();
  const ZBaseGeom* parent = m_pBaseGeom->m_pParent;
  if (parent && parent->m_pGeom) {
    ZSceneServices* scene = FindSceneServices();
    const ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
    if (includeRoot || parent->m_pGeom != root) {
      // The ancestors are written first, so the clear at the start of each level loses nothing.
      // For B under A under root R the result is "A\B", or "R\A\B" with includeRoot. Without scene
      // services no parent matches the root, so the topmost name is included as well.
      parent->m_pGeom->GetPathName(out, includeRoot);
      out += '\\';
    }
  }
  out += m_pBaseGeom->GetDisplayName();
}

void ZGEOM::GetLeafPathName(std::string& out, bool includeRoot) const {
  std::string path;
  GetPathName(path, includeRoot);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    out = path;
    return;
  }
  // Searches backwards from the last '/', so "A\b/c" gives "b/c", while "b/c" with no backslash
  // before it gives "c". A path without any '/' has already been returned uncut.
  const std::size_t backslash = path.rfind('\\', slash);
  out = backslash == std::string::npos ? path.substr(slash + 1) : path.substr(backslash + 1);
}

// --- Cloning

bool ZGEOM::CopyBaseGeomFrom(ZGEOM* other) {
  // Either class may be the more derived one; unrelated classes are refused before anything is
  // copied.
  if (!IsKindOf(other->GetClassInfo()) && !other->IsKindOf(GetClassInfo())) return false;
  m_pBaseGeom->CopyFrom(*other->m_pBaseGeom);
  return true;
}

ZGEOM* ZGEOM::Clone(ZGROUP* group, const char* name, std::uint32_t /*argument*/) {
  if (!group) return nullptr;
  if (!name) name = m_pBaseGeom->GetDisplayName();
  ZGEOM* clone = group->CreateChildGeom(name, GetClassConstant(), 1);
  if (!clone) return nullptr;
  if (!clone->CopyBaseGeomFrom(this)) {
    // The child already exists in the group at this point, so a failed copy has to delete it
    // through DeleteGeom.
    DeleteGeom(clone);
    return nullptr;
  }
  return clone;
}

// The transform is set first so that the init stages see the final placement. When a stage deletes
// the clone, RunInitStages returns false and the caller gets null instead of a dangling pointer.
static ZGEOM* PlaceAndInit(ZGEOM* clone, const ZMat3* matrix, const ZVec3* position) {
  if (!clone) return nullptr;
  if (matrix && position) clone->SetMatrixAndPosition(*matrix, *position);
  return clone->RunInitStages() ? clone : nullptr;
}

ZGEOM* ZGEOM::CloneAt(ZGROUP* group, const ZMat3* matrix, const ZVec3* position, const char* name,
                      std::uint32_t argument) {
  return PlaceAndInit(Clone(group, name, argument), matrix, position);
}

ZGEOM* ZGEOM::CloneFrom(ZGROUP* group, ZGEOM* source, const char* name, std::uint32_t argument) {
  ZSceneServices* scene = FindSceneServices();
  // On this path `source` is ignored. Otherwise it goes only to the group's creation call, and the
  // record data still comes from this geom.
  if (!scene || scene->IsPlainCreation()) return Clone(group, name, argument);
  if (!group) return nullptr;
  if (!name) name = m_pBaseGeom->GetDisplayName();
  ZGEOM* clone = group->CreateChildGeomFrom(name, source, GetClassConstant(), 1);
  if (!clone) return nullptr;
  if (!clone->CopyBaseGeomFrom(this)) {
    DeleteGeom(clone);
    return nullptr;
  }
  return clone;
}

ZGEOM* ZGEOM::CloneFromAt(ZGROUP* group, ZGEOM* source, const ZMat3* matrix, const ZVec3* position,
                          const char* name, std::uint32_t argument) {
  return PlaceAndInit(CloneFrom(group, source, name, argument), matrix, position);
}

// --- Memory and deletion

void* ZGEOM::AllocGeomMemory(const ZGeomClassEntry& cls) {
  VQ_ASSERT_MSG(cls.ObjectSize() != 0, "a geom class without object size");
  // Rounds the size up to a multiple of 4: 13 becomes 16, and 16 stays 16.
  return GetGeomBuffer().GeomMemory().Add((cls.ObjectSize() + 3u) & ~3u);
}

void ZGEOM::DeleteGeom(ZGEOM* geom) {
  if (!geom || geom->m_bDeleting) return;
  // Set before the parent is told, so a callback that asks for the same deletion again returns at
  // once.
  geom->m_bDeleting = true;
  ZBaseGeom* record = geom->m_pBaseGeom;
  if (ZGROUP* parent = record->m_pParent ? record->GetParentGroup() : nullptr) {
    parent->RemoveChild(record, false);
  }
  ZGeomBuffer& buffer = GetGeomBuffer();
  // Size and address are read while the object is still alive, because GetClassInfo is virtual and
  // neither can be asked for after the destructor.
  const std::uint32_t size = geom->GetClassInfo()->ObjectSize();
  // Casting to void* yields the start of the most derived object, which is the address the element
  // memory handed out even if the ZGEOM part sits at an offset in it.
  void* memory = dynamic_cast<void*>(geom);
  geom->~ZGEOM();
  buffer.GeomMemory().Free(memory, size);
}

// The virtual destructor requires a usable operator delete, so this one cannot simply be declared
// deleted; misuse is caught at run time instead.
void ZGEOM::operator delete(void*) { VQ_FATAL("a geom freed with delete; geoms go through DeleteGeom"); }

ZGEOMREF GetRefFromGeom(const ZGEOM* geom) { return geom ? GetGeomBuffer().GetRefFromGeom(geom) : 0; }

ZGEOM* GetGeomFromRef(ZGEOMREF ref) { return GetGeomBuffer().GetGeom(ref); }

bool IsGeomOfClassNamed(const ZGEOM* geom, const char* className) {
  if (!geom) return false;
  const ZGeomClassEntry* cls = FindGeomClassByName(GetGeomClassRegistry(), className);
  // An entry found by name still counts for nothing until its registered flag is set.
  return cls && cls->registered && geom->IsKindOf(cls);
}

}  // namespace vq
