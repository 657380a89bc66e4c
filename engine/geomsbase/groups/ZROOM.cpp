/*
 * Tracks which records lie in which room and hands a room's records, lights and portals to callers
 * through buffers of fixed size. OnRecordMembership and UpdateRoomsOf lead to SetRooms, which
 * keeps three things in step: the record's room list, the room's table of dynamic geoms and the
 * room's range list of drawn ones. Static drawables go straight into a range list of the enclosing
 * room. Portal and geom-list offsets are set first; FixupSceneData then turns the raw scene block
 * into checked tables, on which the portal queries and the saved portal flags depend.
 */
#include "engine/geomsbase/groups/ZROOM.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/memory/ZPoolAllocRefTab.h"
#include "engine/system/memory/ZPoolAllocator.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/math/ZGeomQuery.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

ZGeomClassEntry& ZROOM::StaticClassEntry() { return geomclass::ZROOM; }
ZGeomClassEntry& ZBackdrop::StaticClassEntry() { return geomclass::ZBackdrop; }

namespace {

constexpr std::uint32_t kRoomGroupFlagsCleared = kGroupLightReach | kGroupFlag2000000;
constexpr int kDynamicGeomsPerBlock = 8;

// The rooms' dynamic-geom tables share one pool over a fixed block.
ZPoolAllocator& DynamicGeomsPool() {
  // Both are built at the first call and shared by every room; 0x8000 is 32768 bytes for all the
  // tables together.
  alignas(16) static std::uint8_t s_Block[0x8000];
  static ZPoolAllocator s_Pool(s_Block, sizeof(s_Block), "ZROOM::s_DynamicGeomsAllocator");
  return s_Pool;
}

RefWord Word(ZGEOMREF ref) { return RefWord(ref); }

std::uint32_t U32(const std::uint8_t* p) {
  // Built byte by byte, so p needs no alignment and the host's byte order does not matter: 34 12
  // 00 00 gives 0x1234.
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float F32(const std::uint8_t* p) {
  const std::uint32_t bits = U32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

bool IsRoomRecord(const ZBaseGeom* record) {
  return record && record->m_pGeom && record->m_pGeom->IsKindOf(&geomclass::ZROOM);
}

bool InDynamicDrawLists(const ZBaseGeom* record) {
  // MembershipsOut has a bit set for each membership the record is kept out of, so a clear bit
  // means it belongs in the lists.
  return !((ZBaseGeom::MembershipsOut(record->m_Flags) >> kMemberDynamicDrawLists) & 1u);
}

// Composes a child's transform onto a frame: rotation = frame ∘ child.
void Compose(const ZMat3& rotation, const ZVec3& position, const ZBaseGeom* child, ZMat3& outRotation,
             ZVec3& outPosition) {
  ZMat3::RotateVec(outRotation.row0, child->m_mRotation.row0, rotation);
  ZMat3::RotateVec(outRotation.row1, child->m_mRotation.row1, rotation);
  ZMat3::RotateVec(outRotation.row2, child->m_mRotation.row2, rotation);
  ZMat3::RotateVec(outPosition, child->m_vPosition, rotation);
  ZVec3::AddTo(outPosition, position);
}


ZSerializerKey s_Attached1("rAttached1");
ZSerializerKey s_Attached2("rAttached2");
ZSerializerKey s_ExitControl("ExitControl");

}  // namespace

ZROOM::ZROOM() { m_lGroupFlags &= ~kRoomGroupFlagsCleared; }

ZROOM::~ZROOM() {
  while (ZBaseGeom* child = m_pFirstChild) {
    child->Delete();
    // If Delete left the child linked, it is unlinked by hand; otherwise the loop would meet the
    // same child for ever.
    if (m_pFirstChild == child) RemoveChild(child, false);
  }
  // Comes before the range lists are emptied, since it takes its records out of m_DynamicList
  // itself and returns unused room lists to the buffer.
  ClearDynamicGeoms();
  // Records still listed (their own leaving normally empties the lists) forget the room.
  ZGeomBuffer& buffer = GetGeomBuffer();
  for (ZRangeList* list : {&m_StaticList5, &m_StaticList, &m_DynamicList}) {
    while (*list) {
      // Takes the first range off whole and starts again, because removal changes the list the
      // iterator walks.
      ZBaseGeomRangeIterator it;
      it.Begin(*list);
      if (it.Done()) break;
      ZBaseGeom* first = buffer.RecordAt(it.FirstIndex());
      ZBaseGeom* last = buffer.RecordAt(it.LastIndex());
      VQ_ASSERT_MSG(first && last, "a room still lists a record that is gone");
      if (!first || !last) break;
      *list = buffer.RemoveFromRangeList(*list, first, last);
    }
  }
  if (m_pSwitchUsers) ZDelete(m_pSwitchUsers);
  m_pSwitchUsers = nullptr;
  if (m_pRoomBlock) SysFree(m_pRoomBlock);
  m_pRoomBlock = nullptr;
  m_nRoomBlockSize = 0;
}

void ZROOM::ReadBackgroundColor() {
  std::int32_t value = 0;
  ZSceneServices* services = FindSceneServices();
  if (!services || !services->FindLevelInt("CameraBackgroundColor", value)) value = 0;
  const auto colour = std::uint32_t(value);
  // Swaps the lowest byte with the third and keeps the other two: 0x00112233 becomes 0x00332211. A
  // missing setting gives 0.
  m_lBackgroundColor = (colour & 0xFF00FF00u) | (colour & 0xFFu) << 16 | (colour >> 16 & 0xFFu);
}

bool ZROOM::SetEnvironment(ZGEOMREF ref) {
  if (!ref) {
    m_pEnvironment = nullptr;
    return true;
  }
  ZBaseGeom* record = GetBaseGeomFromRef(ref);
  // A refusal keeps the present environment; a caller that wants none must pass 0, as
  // SetSceneArray does.
  if (!record || !record->IsKindOf(&geomclass::ZENVIRONMENT)) return false;
  m_pEnvironment = record;
  return true;
}

// The room takes ownership and frees the block with SysFree, so it must come from the matching
// allocator. Passing the same pointer keeps the block and only changes the size; null gives the
// old one up.
void ZROOM::SetRoomBlock(void* block, std::size_t size) {
  if (m_pRoomBlock && m_pRoomBlock != block) SysFree(m_pRoomBlock);
  m_pRoomBlock = block;
  m_nRoomBlockSize = block ? size : 0;
}

bool ZROOM::GetRoomBlockWord(std::int32_t& value) const {
  if (!m_pRoomBlock || m_nRoomBlockSize < 4) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(m_pRoomBlock);
  value = std::int32_t(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                       std::uint32_t(bytes[3]) << 24);
  return true;
}

bool ZROOM::PostLoad(ISerializerStream* /*stream*/) {
  m_lGroupFlags &= ~kRoomGroupFlagsCleared;
  return true;
}

void ZROOM::Exchange(ISerializerStream* stream, bool writing) {
  ZGROUP::Exchange(stream, writing);
  SerializeU32Field(stream, s_Attached1, &rAttached1);
  SerializeU32Field(stream, s_Attached2, &rAttached2);
  // Without portals no flag is written or read, so FixupSceneData has to run before a saved game
  // is loaded for the flags to come back.
  if (!m_pPortals) return;
  for (ZRoomPortal& portal : *m_pPortals) {
    char flags = char(portal.flags);
    if (stream->BeginField(s_ExitControl.Id(stream), 4)) {
      stream->SerializeChar(flags);
      stream->EndField(4);
    }
    if (writing) continue;
    // The target comes from the level, not the save: a saved flag byte cannot give a
    // portal without one a target to follow.
    portal.flags = std::uint8_t(flags);
    if (!portal.target) portal.flags &= std::uint8_t(~ZRoomPortal::kHasTarget);
  }
}

void ZROOM::OnInitStage0() {
  ZTreeGroup::OnInitStage0();
  // A location already set wins, and a room without a parent has no name to judge by. A parent
  // "house_inside_2" gives eINSIDE; a name with both words does too, since that test comes first.
  if (m_eLocation != eUNDEFINED || !m_pBaseGeom->m_pParent) return;
  const char* name = m_pBaseGeom->m_pParent->GetDisplayName();
  if (WildcardCompare(name, "*inside*") == 0) {
    m_eLocation = eINSIDE;
  } else if (WildcardCompare(name, "*outside*") == 0) {
    m_eLocation = eOUTSIDE;
  }
}

void ZROOM::CopyFrom(ZGEOM* other) {
  if (other && other->IsKindOf(&geomclass::ZROOM)) {
    auto* room = static_cast<ZROOM*>(other);
    m_SoundData = room->m_SoundData;
    m_lSoundGraphNode = room->m_lSoundGraphNode;
    // The portal table is shared between the two rooms, so flags that Exchange restores through
    // one show in the other.
    m_pPortals = room->m_pPortals;
    m_nPortalCount = room->m_nPortalCount;
  }
  ZTreeGroup::CopyFrom(other);
}

// --- Dynamic geoms

bool ZROOM::AddDynamicGeom(ZBaseGeom* record) {
  if (!m_pDynamicGeoms) m_pDynamicGeoms = ZNEW ZPoolAllocRefTab(&DynamicGeomsPool(), kDynamicGeomsPerBlock);
  const RefWord ref = Word(record->GetRef());
  if (!m_pDynamicGeoms->Contains(ref)) m_pDynamicGeoms->Add(ref);
  return true;
}

void ZROOM::RemoveDynamicGeom(ZBaseGeom* record) {
  if (!m_pDynamicGeoms) return;
  const RefWord ref = Word(record->GetRef());
  if (m_pDynamicGeoms->Contains(ref)) {
    m_pDynamicGeoms->Remove(ref);
    VQ_ASSERT_MSG(!m_pDynamicGeoms->Contains(ref), "a dynamic geom listed twice in a room");
  }
}

bool ZROOM::HasDynamicGeom(const ZBaseGeom* record) const {
  return m_pDynamicGeoms && m_pDynamicGeoms->Contains(Word(record->GetRef()));
}

int ZROOM::GetDynamicGeomCount() const { return m_pDynamicGeoms ? m_pDynamicGeoms->GetCount() : 0; }

ZGEOMREF ZROOM::GetDynamicGeomRef(int index) const {
  if (!m_pDynamicGeoms || index < 0 || index >= m_pDynamicGeoms->GetCount()) return 0;
  return ZGEOMREF(m_pDynamicGeoms->GetAt(index));
}

void ZROOM::ClearDynamicGeoms() {
  if (!m_pDynamicGeoms) return;
  while (m_pDynamicGeoms->GetCount() > 0) {
    const ZGEOMREF ref = ZGEOMREF(m_pDynamicGeoms->GetAt(0));
    ZBaseGeom* record = GetBaseGeomFromRef(ref);
    // Removed before any test below, so the table shrinks in each round and a stale reference
    // cannot hold the loop.
    m_pDynamicGeoms->Remove(Word(ref));
    // On a record that is not dynamic, m_RoomListOrOwner is an owner number and must not be looked
    // up as a room list.
    if (!record || !record->m_RoomListOrOwner || !(record->m_Flags & kGeomDynamic)) continue;
    ZBaseGeomRoomList* list = GetGeomBuffer().GetRoomList(record->m_RoomListOrOwner);
    if (InDynamicDrawLists(record) && m_DynamicList && GetGeomBuffer().RangeListContains(m_DynamicList, record)) {
      m_DynamicList = GetGeomBuffer().RemoveFromRangeList(m_DynamicList, record, record);
    }
    list->Remove(this);
    // An empty room list goes back to the buffer, and the record's id is zeroed so it cannot name
    // a freed list.
    if (list->m_nCount == 0) {
      GetGeomBuffer().FreeRoomList(list);
      record->m_RoomListOrOwner = 0;
    }
  }
  ZDelete(m_pDynamicGeoms);
  m_pDynamicGeoms = nullptr;
}

ZBaseGeom** ZROOM::CollectDynamicLights(ZBaseGeom** out, ZBaseGeom** end) const {
  if (!m_pDynamicGeoms) return out;
  for (int i = 0; i < m_pDynamicGeoms->GetCount() && out < end; ++i) {
    ZBaseGeom* record = GetBaseGeomFromRef(ZGEOMREF(m_pDynamicGeoms->GetAt(i)));
    if (!record || !record->m_pGeom) continue;
    // A light in the table counts itself; a group is searched only if flagged kGroupHasLights,
    // from its own record down. Lights past end are dropped.
    if (record->m_pGeom->IsKindOf(&geomclass::ZLIGHT)) {
      *out++ = record;
    } else if (IsGroupRecord(record) && (static_cast<ZGROUP*>(record->m_pGeom)->m_lGroupFlags & kGroupHasLights)) {
      auto* group = static_cast<ZGROUP*>(record->m_pGeom);
      for (ZBaseGeom* r = record; r && out < end; group->NextDescendant(r)) {
        if (r->m_pGeom && r->m_pGeom->IsKindOf(&geomclass::ZLIGHT)) *out++ = r;
      }
    }
  }
  return out;
}

static ZBaseGeom** CollectRanges(ZRangeList list, ZBaseGeom** out, ZBaseGeom** end) {
  ZGeomBuffer& buffer = GetGeomBuffer();
  ZBaseGeomRangeIterator it;
  // Two free slots are needed so that no range is cut in half: room for 5 pointers holds 2 ranges.
  for (it.Begin(list); !it.Done() && end - out >= 2; it.Next()) {
    *out++ = buffer.RecordAt(it.FirstIndex());
    *out++ = buffer.RecordAt(it.LastIndex());
  }
  return out;
}

ZBaseGeom** ZROOM::CollectStaticRanges(ZBaseGeom** out, ZBaseGeom** end) const {
  return CollectRanges(m_StaticList, out, end);
}

ZBaseGeom** ZROOM::CollectStaticRanges5(ZBaseGeom** out, ZBaseGeom** end) const {
  return CollectRanges(m_StaticList5, out, end);
}

ZRecordRange* ZROOM::CollectRoomLightRefs(ZRecordRange* out, ZRecordRange* end) const {
  // Stops at the first child that is not a group, so it relies on groups standing ahead of the
  // other children. Rooms among them are passed over, as they answer for their own lights. The
  // room's own lights come last.
  for (ZBaseGeom* c = GetFirstChild(); c && ZGROUP::IsGroupRecord(c) && out < end; c = c->GetNextSibling()) {
    if (c->m_pGeom->IsKindOf(&geomclass::ZROOM)) continue;
    out = static_cast<const ZGROUP*>(c->m_pGeom)->CollectLightRefs(out, end);
  }
  return CollectLightRefs(out, end);
}

ZBaseGeom** ZROOM::CollectStaticLights(ZBaseGeom** out, ZBaseGeom** end) const {
  // At most 512 ranges are looked at; both ends of a range belong to it. Dynamic records inside a
  // range are skipped and left to CollectDynamicLights.
  ZRecordRange ranges[512];
  const ZRecordRange* rangesEnd = CollectRoomLightRefs(ranges, ranges + 512);
  ZGeomBuffer& buffer = GetGeomBuffer();
  for (const ZRecordRange* r = ranges; r != rangesEnd; ++r) {
    const std::uint32_t first = buffer.IndexOf(r->first), last = buffer.IndexOf(r->last);
    for (std::uint32_t i = first; i <= last; ++i) {
      ZBaseGeom* record = buffer.RecordAt(i);
      if (!record || (record->m_Flags & kGeomDynamic)) continue;
      if (out == end) return out;
      *out++ = record;
    }
  }
  return out;
}

ZBaseGeom** ZROOM::CollectDynamicRecords(ZBaseGeom** out, ZBaseGeom** end) const {
  ZGeomBuffer& buffer = GetGeomBuffer();
  ZBaseGeomRangeIterator it;
  for (it.Begin(m_DynamicList); !it.Done(); it.Next()) {
    for (std::uint32_t i = it.FirstIndex(); i <= it.LastIndex(); ++i) {
      ZBaseGeom* record = buffer.RecordAt(i);
      // A range spans indices, so it can cover empty slots, and records flagged kGeomLeftOut stay
      // listed but are not given out.
      if (!record || (record->m_Flags & kGeomLeftOut)) continue;
      if (out == end) return out;
      *out++ = record;
    }
  }
  return out;
}

// --- Attachments and switch users

void ZROOM::Attach(ZBaseGeom* record) {
  const ZGEOMREF ref = record->GetRef();
  // Two slots, filled in order; 0 marks a free one, and a third attachment changes nothing.
  if (!rAttached1) {
    rAttached1 = ref;
  } else if (!rAttached2) {
    rAttached2 = ref;
  }
}

void ZROOM::AddSwitchUser(ZGEOMREF ref) {
  VQ_ASSERT_MSG(m_lLightSwitchMode == 2, "switch users kept by a room not in light-switch mode 2");
  if (!m_pSwitchUsers) m_pSwitchUsers = ZNEW REFTAB(1, 0);
  if (!m_pSwitchUsers->Contains(Word(ref))) m_pSwitchUsers->Add(Word(ref));
}

bool ZROOM::HasSwitchUser(ZGEOMREF ref) const {
  VQ_ASSERT_MSG(m_lLightSwitchMode == 2, "switch users asked of a room not in light-switch mode 2");
  return m_pSwitchUsers && m_pSwitchUsers->Contains(Word(ref));
}

// --- Portals and geom lists

static constexpr ZSceneValue kRoomValueRows[] = {
    {"m_lPortalOffset", ZSceneValueType::kInt},
    {"m_lPortalCount", ZSceneValueType::kInt},
    {"m_lStaticShadowOffset", ZSceneValueType::kInt},
    {"m_lStaticShadowSize", ZSceneValueType::kInt},
    {"m_pEnvironment", ZSceneValueType::kGeoms},
};
// Each name must match the one compared in SetSceneProperty or, for m_pEnvironment, in
// SetSceneArray.
const ZSceneValues ZROOM::s_SceneValues{kRoomValueRows, std::size(kRoomValueRows)};

bool ZROOM::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  if (sceneprop::Is(stream, value.key, "m_lPortalOffset")) {
    if (!sceneprop::AsInt(value, v)) return false;
    // A negative value turns into a large unsigned one, -1 into 4294967295, which the bounds test
    // in FixupSceneData refuses if the room has portals.
    m_nPortalOffset = std::uint32_t(v);
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_lPortalCount")) {
    if (!sceneprop::AsInt(value, v)) return false;
    m_nPortalCount = std::uint32_t(v);
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_lStaticShadowOffset")) {
    if (!sceneprop::AsInt(value, v)) return false;
    m_nStaticShadowOffset = std::uint32_t(v);
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_lStaticShadowSize")) {
    if (!sceneprop::AsInt(value, v)) return false;
    m_nStaticShadowSize = std::uint32_t(v);
    return true;
  }
  return false;
}

bool ZROOM::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_pEnvironment")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, m_pBaseGeom->GetDisplayName())) return false;
  // Only the first geom counts, and an empty array means no environment. The key is taken either
  // way, so a wrong geom clears the field and still answers true.
  if (!SetEnvironment(refs.empty() ? 0 : refs.front())) {
    Log("Room \"%s\": its environment names a geom that is no environment light; the room has none",
        m_pBaseGeom->GetDisplayName());
    SetEnvironment(0);
  }
  return true;
}

void ZROOM::SetPortalData(std::uint32_t offset, std::uint32_t count) {
  m_nPortalOffset = offset;
  m_nPortalCount = count;
}

void ZROOM::SetGeomListData(std::uint32_t offset, std::uint32_t count) {
  m_nGeomListOffset = offset;
  m_nGeomListCount = count;
}

void ZROOM::SetStaticShadowData(std::uint32_t offset, std::uint32_t size) {
  m_nStaticShadowOffset = offset;
  m_nStaticShadowSize = size;
}

bool ZROOM::GetStaticShadowData(std::uint32_t& offset, std::uint32_t& size) const {
  offset = m_nStaticShadowOffset;
  size = m_nStaticShadowSize;
  return size != 0;
}

const ZRoomPortal* ZROOM::GetPortal(std::uint32_t i) const {
  return m_pPortals && i < m_pPortals->size() ? &(*m_pPortals)[i] : nullptr;
}

bool ZROOM::FixupSceneData(const ZGEOMREF* ids, std::uint32_t idCount, const char* sceneName) {
  // Set only on success, so a room that failed can be tried again, while a second call on a
  // finished room keeps its tables.
  if (m_bFixedUp) return true;
  const char* scene = sceneName ? sceneName : "<unnamed>";
  std::uint32_t size = 0;
  ZSceneServices* services = FindSceneServices();
  const std::uint8_t* block = services ? services->GetSceneDataBlock(size) : nullptr;
  // With size 0 every non-empty array fails its bounds test, so block is not read while null.
  if (!block) size = 0;
  auto fail = [&](const char* what, std::uint32_t n) {
    Log("Scene \"%s\": room \"%s\": %s %u %s", scene, m_pBaseGeom->GetDisplayName(), what, n,
        "lies outside the scene data or names an id outside the id table");
    m_pPortals.reset();
    m_GeomLists.clear();
    return false;
  };
  // Resolves a 1-based id; false for one outside the table.
  auto resolve = [&](std::uint32_t id, ZGEOMREF& ref) {
    // Ids start at 1, so id 1 is ids[0] and id idCount is the last. An id in range whose geom is
    // gone resolves to 0 and still counts as success.
    if (id == 0 || id > idCount) return false;
    ref = ids[id - 1];
    if (ref && !GetBaseGeomFromRef(ref)) ref = 0;
    return true;
  };

  std::vector<ZRoomPortal> portals;
  if (m_nPortalCount) {
    // The offset is tested first so the subtraction cannot wrap, and the product is 64 bits wide
    // so a huge count cannot overflow it.
    if (m_nPortalOffset > size || std::uint64_t(m_nPortalCount) * kPortalRecordSize > size - m_nPortalOffset)
      return fail("the portal array of", m_nPortalCount);
    portals.resize(m_nPortalCount);
    for (std::uint32_t i = 0; i < m_nPortalCount; ++i) {
      const std::uint8_t* p = block + m_nPortalOffset + std::uint64_t(i) * kPortalRecordSize;
      ZRoomPortal& portal = portals[i];
      // A record opens with four corners of three floats, 12 bytes each: y of corner 2 is at 12 *
      // 2 + 4 = 28. The target id follows at 48 and the flags are the byte at 54.
      for (int c = 0; c < 4; ++c) portal.corners[c] = {F32(p + 12 * c), F32(p + 12 * c + 4), F32(p + 12 * c + 8)};
      const std::uint32_t target = U32(p + 48);
      portal.flags = p[54];
      if (!(portal.flags & ZRoomPortal::kHasTarget)) {
        if (target != 0) return fail("portal", i);
        continue;
      }
      ZGEOMREF ref = 0;
      if (!resolve(target, ref)) return fail("portal", i);
      ZBaseGeom* room = GetBaseGeomFromRef(ref);
      // A target that is gone, is no room or is this room itself is not an error: the portal loses
      // its target and the flag with it.
      if (!IsRoomRecord(room) || room == m_pBaseGeom) ref = 0;
      portal.target = ref;
      if (!ref) portal.flags &= std::uint8_t(~ZRoomPortal::kHasTarget);
    }
  }

  std::vector<ZRoomGeomList> lists;
  if (m_nGeomListCount) {
    if (m_nGeomListOffset > size ||
        std::uint64_t(m_nGeomListCount) * kGeomListRecordSize > size - m_nGeomListOffset)
      return fail("the geom-list array of", m_nGeomListCount);
    const std::uint8_t* base = block + m_nGeomListOffset;
    const std::uint32_t room = size - m_nGeomListOffset;  // bytes from the array's start on
    lists.resize(m_nGeomListCount);
    for (std::uint32_t i = 0; i < m_nGeomListCount; ++i) {
      const std::uint8_t* p = base + std::uint64_t(i) * kGeomListRecordSize;
      const std::uint32_t count = U32(p + 4);
      const std::uint32_t offset = U32(p + 8);
      if (!resolve(U32(p), lists[i].geom)) return fail("geom list", i);
      // Entry offsets count from the start of the list array, not of the block. With room = 100
      // and offset = 80, 20 bytes are left: 5 entries fit, 6 need 24 and fail.
      if (offset > room || std::uint64_t(count) * 4 > room - offset) return fail("geom list", i);
      lists[i].entries.resize(count);
      for (std::uint32_t e = 0; e < count; ++e) {
        if (!resolve(U32(base + offset + std::uint64_t(e) * 4), lists[i].entries[e])) return fail("geom list", i);
      }
    }
  }
  // Nothing is stored until both arrays have passed. No portals is stored as null, which the
  // queries test for.
  m_pPortals = portals.empty() ? nullptr : std::make_shared<std::vector<ZRoomPortal>>(std::move(portals));
  m_GeomLists = std::move(lists);
  m_bFixedUp = true;
  return true;
}

void ZROOM::GetPortalBox(const ZRoomPortal& portal, ZMat3& rotation, ZVec3& centre, ZVec3& halfSize) const {
  ZVec3 e1, e2, normal;
  // Corner 0 is the origin and the edges to corners 1 and 2 give the plane's normal. The resulting
  // box is in the frame of the corners, the room's own.
  ZVec3::Sub(e1, portal.corners[1], portal.corners[0]);
  ZVec3::Sub(e2, portal.corners[2], portal.corners[0]);
  ZVec3::Cross(normal, e1, e2);
  ZVec3::Normalize(normal);
  ZMat3::SetFromDirection(rotation, &normal, nullptr);
  // Both start at zero because corner 0 is the local origin. Local corners reaching from (0, 0, 0)
  // to (4, 2, 0) give mid (2, 1, 0) and half size (2, 1, 0).
  ZVec3 lo{0.0f, 0.0f, 0.0f}, hi{0.0f, 0.0f, 0.0f};
  for (int c = 1; c < 4; ++c) {
    ZVec3 d, l;
    ZVec3::Sub(d, portal.corners[c], portal.corners[0]);
    ZMat3::InvRotateVec(l, d, rotation);
    lo = {std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
    hi = {std::max(hi.x, l.x), std::max(hi.y, l.y), std::max(hi.z, l.z)};
  }
  const ZVec3 mid{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  halfSize = {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
  ZMat3::RotateVec(centre, mid, rotation);
  ZVec3::AddTo(centre, portal.corners[0]);
}

int ZROOM::CollectPortalsInBox(std::uint16_t* out, int capacity, const ZMat3& rotation, const ZVec3& centre,
                               const ZVec3& halfSize) const {
  if (!m_pPortals) return 0;
  ZMat3 world;
  ZVec3 position;
  m_pBaseGeom->GetWorldTransform(world, position);
  int count = 0;
  for (std::size_t i = 0; i < m_pPortals->size() && count < capacity; ++i) {
    ZMat3 r, wr;
    ZVec3 c, h, wc;
    GetPortalBox((*m_pPortals)[i], r, c, h);
    // Carries the box from the room's frame to the world, where the given box lies; a half size is
    // measured along the box's own axes and stays as it is.
    ZMat3::RotateVec(wr.row0, r.row0, world);
    ZMat3::RotateVec(wr.row1, r.row1, world);
    ZMat3::RotateVec(wr.row2, r.row2, world);
    ZMat3::RotateVec(wc, c, world);
    ZVec3::AddTo(wc, position);
    if (OrientedBoxesOverlap(wr, wc, h, rotation, centre, halfSize)) out[count++] = std::uint16_t(i);
  }
  return count;
}

void ZROOM::AddContent(ZBaseGeom* record, const ZMat3& rotation, const ZVec3& position, ZVec3& lo, ZVec3& hi,
                       bool& any) {
  for (ZBaseGeom* c = static_cast<ZGROUP*>(record->m_pGeom)->GetFirstChild(); c; c = c->GetNextSibling()) {
    ZMat3 r;
    ZVec3 p;
    Compose(rotation, position, c, r, p);
    // A nested room measures its own content and adds nothing to this box.
    if (IsRoomRecord(c)) {
      static_cast<ZROOM*>(c->m_pGeom)->ComputeContentBox();
    } else if (IsGroupRecord(c)) {
      AddContent(c, r, p, lo, hi, any);
    } else {
      ZVec3 centre, half;
      if (!GetSceneHooks().GetPrimBoxInFrame(c, r, p, centre, half)) continue;
      lo = {std::min(lo.x, centre.x - half.x), std::min(lo.y, centre.y - half.y), std::min(lo.z, centre.z - half.z)};
      hi = {std::max(hi.x, centre.x + half.x), std::max(hi.y, centre.y + half.y), std::max(hi.z, centre.z + half.z)};
      any = true;
    }
  }
}

void ZROOM::ComputeContentBox() {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // Inverted on purpose, so the first box replaces both ends. With nothing found, the former
  // content box stays.
  ZVec3 lo{1e38f, 1e38f, 1e38f}, hi{-1e38f, -1e38f, -1e38f};
  bool any = false;
  AddContent(m_pBaseGeom, identity, ZVec3{0.0f, 0.0f, 0.0f}, lo, hi, any);
  if (!any) return;
  m_vContentSize = {(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
  ZVec3::Add(m_vContentCenter, lo, m_vContentSize);
}

// --- Members

ZROOM* ZROOM::EnclosingRoomOf(const ZBaseGeom* record) {
  // Starts at the record itself, so a room answers itself; callers that want the room around a
  // record pass its parent.
  for (const ZBaseGeom* r = record; r; r = r->m_pParent) {
    if (IsRoomRecord(r)) return static_cast<ZROOM*>(r->m_pGeom);
  }
  return nullptr;
}

int ZROOM::GetRoomsOf(const ZBaseGeom* record, ZROOM** out, int capacity) {
  if (!(record->m_Flags & kGeomDynamic) || !record->m_RoomListOrOwner) return 0;
  const ZBaseGeomRoomList* list = GetGeomBuffer().GetRoomList(record->m_RoomListOrOwner);
  int n = 0;
  for (int i = 0; i < list->m_nCount && n < capacity; ++i) out[n++] = list->m_pRooms[i];
  return n;
}

// The record's rooms become exactly `rooms`: those it leaves drop it from their dynamic lists
// and tables, those it enters take it in.
void ZROOM::SetRooms(ZBaseGeom* record, ZROOM* const* rooms, int count) {
  ZGeomBuffer& buffer = GetGeomBuffer();
  // Read as a room list id, so it must not hold an owner number when this is called.
  ZBaseGeomRoomList* list = record->m_RoomListOrOwner ? buffer.GetRoomList(record->m_RoomListOrOwner) : nullptr;
  const bool drawn = InDynamicDrawLists(record);
  if (list) {
    // Walked from the end because Remove changes the array. Going from rooms A, B to B, C drops A
    // here, keeps B and adds C below.
    for (int i = list->m_nCount - 1; i >= 0; --i) {
      ZROOM* room = list->m_pRooms[i];
      if (std::find(rooms, rooms + count, room) != rooms + count) continue;
      if (drawn && room->m_DynamicList && buffer.RangeListContains(room->m_DynamicList, record)) {
        room->m_DynamicList = buffer.RemoveFromRangeList(room->m_DynamicList, record, record);
      }
      room->RemoveDynamicGeom(record);
      list->Remove(room);
    }
  }
  for (int i = 0; i < count; ++i) {
    ZROOM* room = rooms[i];
    if (list && list->Contains(room)) continue;
    if (!list) {
      list = buffer.AllocRoomList();
      // The list is made at the first room entered; if none can be had, the record stays in no
      // room.
      if (!list) return;
      record->m_RoomListOrOwner = buffer.GetRoomListId(list);
    }
    if (list->m_nCount >= ZBaseGeomRoomList::kMaxRooms) break;
    // The list's entry, the room's table and, for a drawn record, the dynamic range list change
    // together; the leaving loop undoes the same three.
    list->m_pRooms[list->m_nCount++] = room;
    room->AddDynamicGeom(record);
    if (drawn) room->m_DynamicList = buffer.AddToRangeList(room->m_DynamicList, record, record);
  }
  if (list && list->m_nCount == 0) {
    buffer.FreeRoomList(list);
    record->m_RoomListOrOwner = 0;
  }
}

static int RoomsByBounds(const ZBaseGeom* record, ZROOM** out, int capacity) {
  ZVec3 centre = record->m_vCenter;
  record->LocalToWorldPoint(centre);
  return GetCollisionWorld().FindRoomsAtPoint(centre, out, capacity);
}

void ZROOM::UpdateRoomsOf(ZBaseGeom* record) {
  if (!(record->m_Flags & kGeomDynamic)) return;
  ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
  SetRooms(record, rooms, RoomsByBounds(record, rooms, ZBaseGeomRoomList::kMaxRooms));
}

void ZROOM::OnSubtreeLinked(ZBaseGeom* group, bool entering) {
  if (!ZGROUP::IsGroupRecord(group) || !FindGeomBuffer()) return;
  auto* g = static_cast<ZGROUP*>(group->m_pGeom);
  for (ZBaseGeom* r = g->GetFirstChild() ? group : nullptr; r; g->NextDescendant(r)) {
    if (r == group) continue;
    const std::uint32_t out = ZBaseGeom::MembershipsOut(r->m_Flags);
    // Only these two memberships depend on the chain of parents, so linking or unlinking the group
    // can change them for the records below it. The group's own record is passed over.
    for (int m : {kMemberRoomsByAncestry, kMemberStaticDrawLists}) {
      if (!((out >> m) & 1u)) OnRecordMembership(r, m, entering);
    }
  }
}

void ZROOM::OnRecordMembership(ZBaseGeom* record, int membership, bool entering) {
  if (!FindGeomBuffer()) return;
  ZGeomBuffer& buffer = GetGeomBuffer();
  switch (membership) {
    case kMemberStaticDrawLists: {
      if (record->GetDrawKind() != kDrawKindDrawable) return;
      ZROOM* room = EnclosingRoomOf(record->m_pParent);
      if (!room) return;
      if (entering) {
        ZRangeList& list = record->GetControlBit5() ? room->m_StaticList5 : room->m_StaticList;
        list = buffer.AddToRangeList(list, record, record);
        return;
      }
      // Both lists are searched, because control bit 5 may have changed since the record entered.
      for (ZRangeList* list : {&room->m_StaticList5, &room->m_StaticList}) {
        if (*list && buffer.RangeListContains(*list, record)) *list = buffer.RemoveFromRangeList(*list, record, record);
      }
      return;
    }
    case kMemberDynamicDrawLists: {
      ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
      const int n = GetRoomsOf(record, rooms, ZBaseGeomRoomList::kMaxRooms);
      for (int i = 0; i < n; ++i) {
        ZRangeList& list = rooms[i]->m_DynamicList;
        // Tested first, so a repeated call neither lists a record twice nor removes one that is
        // not there.
        const bool listed = list && buffer.RangeListContains(list, record);
        if (entering && !listed) list = buffer.AddToRangeList(list, record, record);
        if (!entering && listed) list = buffer.RemoveFromRangeList(list, record, record);
      }
      return;
    }
    case kMemberRoomsByAncestry: {
      ZROOM* room = entering ? EnclosingRoomOf(record->m_pParent) : nullptr;
      SetRooms(record, &room, room ? 1 : 0);
      return;
    }
    case kMemberRoomsByBounds: {
      ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
      SetRooms(record, rooms, entering ? RoomsByBounds(record, rooms, ZBaseGeomRoomList::kMaxRooms) : 0);
      return;
    }
    default:
      return;
  }
}

// --- Backdrop

void ZBackdrop::OnInitStage0() {
  ZROOM::OnInitStage0();
  ChangeGroupFlags(0x400u, 0);
  ZMat3 rotation;
  ZVec3 position;
  m_pBaseGeom->GetWorldTransform(rotation, position);
  // Compared exactly: only a backdrop at the origin whose rotation has 1 at row0.z, row1.y and
  // row2.x goes on; any other turn or place attaches nothing.
  if (rotation.row0.z != 1.0f || rotation.row1.y != 1.0f || rotation.row2.x != 1.0f) return;
  if (position.x != 0.0f || position.y != 0.0f || position.z != 0.0f) return;
  for (std::uint32_t i = 0; i < m_lNrBackdropGroups; ++i) {
    ZGROUP* group = m_BackdropGroups[i];
    for (ZBaseGeom* r = group->GetBaseGeom(); r; group->FirstDescendant(r)) {
      if (IsRoomRecord(r)) static_cast<ZROOM*>(r->m_pGeom)->Attach(m_pBaseGeom);
    }
  }
}

void ZBackdrop::AddBackdropGroups(const ZGEOMREF* refs, int count) {
  // Geoms that are missing or no group are passed over, and those past kMaxBackdropGroups are
  // dropped. Plain pointers are kept, so the groups must still exist when OnInitStage0 walks them.
  for (int i = 0; i < count && m_lNrBackdropGroups < kMaxBackdropGroups; ++i) {
    ZGEOM* geom = GetGeomFromRef(refs[i]);
    if (geom && geom->IsKindOf(&geomclass::ZGROUP)) m_BackdropGroups[m_lNrBackdropGroups++] = static_cast<ZGROUP*>(geom);
  }
}

}  // namespace vq
