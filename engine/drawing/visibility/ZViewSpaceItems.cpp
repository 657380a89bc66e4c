// View space: room item arrays and their cache, the item tests of a visited room, and the
// visibility runs of the passes.
#include <algorithm>
#include <functional>
#include <cstring>
#include <vector>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/entry/ZRenderEntryRoom.h"
#include "engine/drawing/entry/ZRenderEntryTable.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// Aligned to 16, because AllocCache hands out offsets that are multiples of 16 and ZRoomItems
// needs a 16-byte aligned address.
struct ZViewSpace::Block {
  alignas(16) std::uint8_t bytes[kCacheBlockBytes];
};

// Geoms gathered for one room or group, with the environment each is lit with.
struct ZViewSpace::GatherOut {
  ZBaseGeom* geoms[kMaxGathered];
  ZBaseGeom* envs[kMaxGathered];
  int count = 0;
  // GatherRoomItems alone fills these two counts, and the first includes the second. On the other
  // paths both stay 0, so BuildItems describes the whole array as ordinary items and the caller
  // has to know where the lights begin.
  int lightsAndEnvironments = 0;
  int environments = 0;
  bool overflow = false;
};

// One block exists from the start and ReleaseCache keeps it, so m_Blocks.back() in AllocCache is
// valid without a check.
ZViewSpace::ZViewSpace() { m_Blocks.push_back(std::make_unique<Block>()); }
// Here, where a block's type is complete.
ZViewSpace::~ZViewSpace() { ReleaseCache(); }

// Hands out memory by moving a cursor through the last block; single requests are never given
// back, only all of them together in ReleaseCache. Sizes are rounded up to 16, so a request of 100
// bytes moves the cursor by 112.
void* ZViewSpace::AllocCache(std::size_t bytes) {
  VQ_ASSERT_MSG(bytes <= kCacheBlockBytes, "a view-space cache request above the block size");
  bytes = (bytes + 15) & ~std::size_t(15);
  // What is left of the old block stays unused. Arrays handed out earlier keep their addresses,
  // because growing m_Blocks moves only the pointers to the blocks.
  if (m_nBlockCursor + bytes > kCacheBlockBytes) {
    m_Blocks.push_back(std::make_unique<Block>());
    m_nBlockCursor = 0;
  }
  void* p = m_Blocks.back()->bytes + m_nBlockCursor;
  m_nBlockCursor += bytes;
  return p;
}

// Ends the life of all arrays built since the last release. A ZVisibleSet filled from them holds
// pointers into these blocks, so it must not be read after this call.
void ZViewSpace::ReleaseCache() {
  if (m_Blocks.size() > 1) m_Blocks.resize(1);
  m_nBlockCursor = 0;
  // The rooms would otherwise keep pointers into memory that is reused or freed, and GetRoomItems
  // would return them as valid. This writes through m_CachedRooms, so a listed room has to be
  // alive still.
  for (int i = 0; i < m_nCachedRooms; ++i) {
    m_CachedRooms[i]->m_pCachedItems = nullptr;
    m_CachedRooms[i]->m_lCacheIndex = -1;
  }
  m_nCachedRooms = 0;
}

// --- Gathering

static bool IsEnvironment(const ZBaseGeom* r) { return r->IsKindOf(&geomclass::ZENVIRONMENT); }

// The character environment an environment links, or null.
static ZBaseGeom* LinkedCharEnv(ZBaseGeom* env) {
  if (!env || !env->m_pGeom || !IsEnvironment(env)) return nullptr;
  auto* e = static_cast<ZENVIRONMENT*>(env->m_pGeom);
  if (!e->m_rCharEnvA) return nullptr;
  ZENVIRONMENT* c = e->GetCharEnvA();
  // An environment that links itself counts as having no link.
  return c && c != e ? c->GetBaseGeom() : nullptr;
}

// Moves the gathered lights behind the other geoms (the order inside the runs is not kept);
// the index where the lights begin.
template <class Gathered>
static int MoveLightsBehind(Gathered& out) {
  // Works from both ends: a light is swapped with the last geom not yet sorted, and i stays,
  // because the geom swapped in is still untested. From light1, a, light2, b comes b, a, light2,
  // light1, and the result is 2. The envs are swapped along, since both arrays share one index.
  int end = out.count;
  for (int i = 0; i < end;) {
    if (out.geoms[i]->IsKindOf(&geomclass::ZLIGHT)) {
      --end;
      std::swap(out.geoms[i], out.geoms[end]);
      std::swap(out.envs[i], out.envs[end]);
    } else {
      ++i;
    }
  }
  return end;
}

void ZViewSpace::Take(ZBaseGeom* record, ZBaseGeom* env, GatherOut& out) {
  // Stops one short of the array size. The overflow flag keeps the warning to one per gathering,
  // however many geoms are refused after it.
  if (out.count >= kMaxGathered - 1) {
    if (!out.overflow) Warn(kWarnGathered, "a room holds more geoms than its gathering takes; the rest are left out");
    out.overflow = true;
    return;
  }
  out.geoms[out.count] = record;
  out.envs[out.count] = env;
  ++out.count;
}

// Lists an environment once among the gathered environments (kept apart until the end).
static void ListEnvironment(ZBaseGeom* env, ZBaseGeom** envs, int& count, int capacity) {
  // A duplicate, a null or an environment above the capacity is dropped silently.
  if (!env || std::find(envs, envs + count, env) != envs + count || count >= capacity) return;
  envs[count++] = env;
}

// Takes the group's own geoms first and then descends into its child groups, handing down the
// environment in force. Used where no room lists are walked: for a room without lists, an
// always-drawn group, or a root that is no room.
void ZViewSpace::GatherGroupItems(ZBaseGeom* group, ZBaseGeom* env, ZBaseGeom* charEnv, GatherOut& out) {
  auto* g = static_cast<ZGROUP*>(group->m_pGeom);
  ZBaseGeom* last = nullptr;
  // Finds the last child, because the geoms are taken from last to first.
  for (ZBaseGeom* c = g->GetFirstChild(); c; c = c->GetNextSibling()) last = c;
  for (ZBaseGeom* c = last; c; c = c->GetPrevSibling()) {
    if (ZGROUP::IsGroupRecord(c) || IsEnvironment(c) || (c->m_Flags & kLeftOutFlags)) continue;
    if (!c->IsKindOf(&geomclass::ZSTDOBJ) && !c->IsKindOf(&geomclass::ZLIGHT)) continue;
    // Linked objects get the character environment, other geoms the plain one.
    Take(c, c->IsKindOf(&geomclass::ZLNKOBJ) ? charEnv : env, out);
  }
  for (ZBaseGeom* c = g->GetFirstChild(); c; c = c->GetNextSibling()) {
    // A room inside the group is not entered; its geoms belong to its own item array.
    if (!ZGROUP::IsGroupRecord(c) || c->IsKindOf(&geomclass::ZROOM)) continue;
    auto* child = static_cast<ZGROUP*>(c->m_pGeom);
    ZBaseGeom* lastOfChild = nullptr;
    for (ZBaseGeom* k = child->GetFirstChild(); k; k = k->GetNextSibling()) lastOfChild = k;
    // Looks among the child group's direct children, last one first, for an environment that
    // replaces the current pair. env and charEnv are this call's own parameters, so the new pair
    // also holds for the sibling groups after this one, while the caller's pair is untouched.
    for (ZBaseGeom* k = lastOfChild; k; k = k->GetPrevSibling()) {
      if (ZGROUP::IsGroupRecord(k) || !IsEnvironment(k)) continue;
      if (WildcardCompare(k->GetDisplayName(), "*_env_character*") == 0) continue;
      env = k;
      charEnv = LinkedCharEnv(k);
      break;
    }
    // Tested after the environment search, so a group that is not drawn can still set the
    // environment for the groups that follow it.
    if ((c->m_Flags & kLeftOutFlags) || (child->GetGroupFlags() & kGroupNotDrawn)) continue;
    // A group that draws something of its own (a read-out's digits) is an item as well.
    if (child->HasCustomDraw()) Take(c, env, out);
    GatherGroupItems(c, env, charEnv, out);
  }
}

// Gathers from the room's lists or by walking its tree, then brings the result into the order
// ZRoomItems promises: ordinary geoms, lights, environments. Environments are collected in an
// array of their own on the way, without duplicates, and appended last.
void ZViewSpace::GatherRoomItems(ZROOM* room, GatherOut& out) {
  ZBaseGeom* envs[kMaxGathered];
  int envCount = 0;
  ZBaseGeom* env = room->m_pEnvironment;
  ZBaseGeom* charEnv = LinkedCharEnv(env);
  ListEnvironment(env, envs, envCount, kMaxGathered);
  ListEnvironment(charEnv, envs, envCount, kMaxGathered);
  if (!charEnv) charEnv = env;

  if (m_bUseLists) {
    ZGeomBuffer& buffer = GetGeomBuffer();
    // takeListed and takeHeld call each other and capture by reference, so both variables must
    // exist before either body is written, and both must be assigned before the first call.
    std::function<void(ZBaseGeom*, ZBaseGeom*)> takeListed;
    // A dynamic group stands in the room's dynamic list alone: what moves with it comes with it,
    // down through the groups it holds that are not dynamic themselves (a dynamic one is listed
    // on its own): a character's group its linked objects (the character), an item lying free
    // (a case set down) the meshes its states gave it.
    std::function<void(ZBaseGeom*, ZBaseGeom*)> takeHeld;
    takeHeld = [&](ZBaseGeom* group, ZBaseGeom* staticEnv) {
      for (ZBaseGeom* c = static_cast<ZGROUP*>(group->m_pGeom)->GetFirstChild(); c; c = c->GetNextSibling()) {
        if ((c->m_Flags & (kGeomDynamic | kLeftOutFlags)) || IsEnvironment(c) || c->IsKindOf(&geomclass::ZROOM)) continue;
        if (ZGROUP::IsGroupRecord(c)) {
          if (!(static_cast<ZGROUP*>(c->m_pGeom)->GetGroupFlags() & kGroupNotDrawn)) takeHeld(c, staticEnv);
        } else if (c->IsKindOf(&geomclass::ZSTDOBJ)) {
          takeListed(c, staticEnv);
        }
      }
    };
    takeListed = [&](ZBaseGeom* r, ZBaseGeom* staticEnv) {
      if (!r || IsEnvironment(r) || (r->m_Flags & kLeftOutFlags)) return;
      if (ZGROUP::IsGroupRecord(r) && !r->IsKindOf(&geomclass::ZROOM) && (r->m_Flags & kGeomDynamic) &&
          !(static_cast<ZGROUP*>(r->m_pGeom)->GetGroupFlags() & kGroupNotDrawn)) {
        // Takes only what the group holds. The group's own record goes on below and is taken as
        // well.
        takeHeld(r, staticEnv);
      }
      if (!r->IsKindOf(&geomclass::ZLNKOBJ)) return Take(r, staticEnv, out);
      ZBaseGeom* parent = r->m_pParent;
      ZROOM* parentRooms[ZBaseGeomRoomList::kMaxRooms];
      // A linked object under a roaming parent is lit by the first room of that parent, not by the
      // room being gathered. An object that stands in two rooms therefore gets the same
      // environment from both.
      if (parent && (parent->m_Flags & kGeomDynamic) && !(parent->m_Flags & kGeomDeleting) &&
          ZROOM::GetRoomsOf(parent, parentRooms, ZBaseGeomRoomList::kMaxRooms) > 0) {
        return Take(r, LinkedCharEnv(parentRooms[0]->m_pEnvironment), out);
      }
      Take(r, charEnv, out);
    };
    ZBaseGeom* ranges[2 * 512];
    for (ZRangeList list : {room->m_StaticList, room->m_StaticList5}) {
      ZBaseGeom** end = ranges;
      if (list == room->m_StaticList) end = room->CollectStaticRanges(ranges, ranges + 2 * 512);
      else end = room->CollectStaticRanges5(ranges, ranges + 2 * 512);
      // The ranges come as pairs of first and last record, both included: a pair at buffer indices
      // 40 and 43 gives the four records 40 to 43. Records in between that do not qualify are
      // turned away by takeListed.
      for (ZBaseGeom** p = ranges; p + 1 < end; p += 2) {
        const std::uint32_t first = buffer.IndexOf(p[0]), last = buffer.IndexOf(p[1]);
        for (std::uint32_t i = first; i <= last; ++i) takeListed(buffer.RecordAt(i), env);
      }
    }
    // The room's own lights stand in no static list: they come apart, and are moved behind the
    // other geoms below.
    ZBaseGeom* own[kMaxGathered];
    ZBaseGeom** ownEnd = room->CollectStaticLights(own, own + kMaxGathered);
    // Continues where the lights ended, so both collections share one array and one limit.
    ownEnd = room->CollectDynamicRecords(ownEnd, own + kMaxGathered);
    for (ZBaseGeom** p = own; p != ownEnd; ++p) takeListed(*p, env);
    // Entries of these lists are lit by the environment of the room that owns the list, or by none
    // if the owner is no room. They go straight to Take, so groups among them are not opened up
    // and linked objects get no character environment.
    for (const ZRoomGeomList& list : room->GetGeomLists()) {
      ZBaseGeom* owner = GetBaseGeomFromRef(list.geom);
      ZBaseGeom* listEnv = owner && owner->IsKindOf(&geomclass::ZROOM)
                               ? static_cast<ZROOM*>(owner->m_pGeom)->m_pEnvironment
                               : nullptr;
      ListEnvironment(listEnv, envs, envCount, kMaxGathered);
      for (ZGEOMREF ref : list.entries) {
        ZBaseGeom* r = ref ? GetBaseGeomFromRef(ref) : nullptr;
        if (r && !IsEnvironment(r) && !(r->m_Flags & kLeftOutFlags)) Take(r, listEnv, out);
      }
    }
  } else {
    GatherGroupItems(room->GetBaseGeom(), env, charEnv, out);
  }

  // Lights behind the other geoms (the order inside the runs is not kept).
  const int end = MoveLightsBehind(out);
  const int lights = out.count - end;
  int appended = 0;
  for (int i = 0; i < envCount; ++i) {
    if (out.count >= kMaxGathered - 1) {
      Warn(kWarnGathered, "a room holds more geoms than its gathering takes; the rest are left out");
      break;
    }
    out.geoms[out.count] = envs[i];
    out.envs[out.count] = nullptr;
    ++out.count;
    ++appended;
  }
  // With 10 geoms gathered, 3 of them lights, and 2 environments, end is 7 and the total 12. The
  // counts become 5 and 2, from which ZRoomItems derives 7 ordinary items and 3 lights.
  out.lightsAndEnvironments = lights + appended;
  out.environments = appended;
}

// Writes header and items into one cache allocation, with world transforms worked out once so that
// the plane tests need no scene access. The objects are constructed in raw cache memory and no
// destructor is run for them, so their types must not own anything.
ZRoomItems* ZViewSpace::BuildItems(ZBaseGeom* owner, const GatherOut& gathered, bool relativeToOwner) {
  auto* header = static_cast<ZRoomItems*>(AllocCache(ZRoomItems::BytesFor(std::uint32_t(gathered.count))));
  new (header) ZRoomItems{};
  ZMat3 ownerRotation;
  ZVec3 ownerPosition;
  if (relativeToOwner) owner->GetWorldTransform(ownerRotation, ownerPosition);
  ZVisibleItem* items = header->Items();
  for (int i = 0; i < gathered.count; ++i) {
    ZBaseGeom* r = gathered.geoms[i];
    ZVisibleItem& item = *new (&items[i]) ZVisibleItem{};
    // A direct child of the owner can reuse the owner's transform fetched once above; deeper geoms
    // ask for their own. With an unrotated owner at (10,0,0), a child at (2,0,0) lands at
    // (12,0,0).
    if (relativeToOwner && r->m_pParent == owner) {
      ZMat3::MulRotateVec(item.m_mRotation, r->m_mRotation, ownerRotation);
      ZMat3::RotateVec(item.m_vPosition, r->m_vPosition, ownerRotation);
      ZVec3::AddTo(item.m_vPosition, ownerPosition);
    } else {
      r->GetWorldTransform(item.m_mRotation, item.m_vPosition);
    }
    // The record's center is local to the geom, so it is rotated first and moved to the item's
    // position second.
    ZMat3::RotateVec(item.m_vCenter, r->m_vCenter, item.m_mRotation);
    ZVec3::AddTo(item.m_vCenter, item.m_vPosition);
    item.m_vHalf = r->m_vSize;
    item.m_fRadius = r->m_fRadius;
    item.m_pRecord = r;
    item.m_pEnvironment = gathered.envs[i];
  }
  header->total = std::uint32_t(gathered.count);
  header->lightsAndEnvironments = std::uint32_t(gathered.lightsAndEnvironments);
  header->environments = std::uint32_t(gathered.environments);
  return header;
}

// Builds a room's array at the first request and returns the same one until ReleaseCache. Null
// means that the room is refused; nothing is remembered then, so the next request gathers it
// again.
const ZRoomItems* ZViewSpace::GetRoomItems(ZROOM* room) {
  if (room->m_pCachedItems) return room->m_pCachedItems;
  auto gathered = std::make_unique<GatherOut>();
  GatherRoomItems(room, *gathered);
  if (gathered->count > kMaxRoomItems) {
    Warn(kWarnRoomItems, "a room holds more than 1560 geoms; it shows none");
    return nullptr;
  }
  if (m_nCachedRooms >= kMaxCachedRooms) {
    Warn(kWarnCache, "more rooms than the item cache holds this frame; the rest show nothing");
    return nullptr;
  }
  ZRoomItems* items = BuildItems(room->GetBaseGeom(), *gathered, true);
  room->m_pCachedItems = items;
  // The index is the room's place in m_CachedRooms. ZVisibleSet uses it for its room bits and
  // slots, so it must stay below kMaxRoomSlots.
  room->m_lCacheIndex = m_nCachedRooms;
  m_CachedRooms[m_nCachedRooms++] = room;
  return items;
}

// --- Tests of a visited room

int ZViewSpace::BuildPlaneSets(const ZPlane* planes, int planeCount, const ZRoomVisit& visit) {
  std::memset(m_PlaneSets, 0, 3 * sizeof(ZPlaneSet4));
  ZPlane world[kMaxPlanes];
  for (int i = 0; i < planeCount; ++i) {
    world[i] = planes[i];
    // Turns a plane given relative to the eye into a world plane: normal (0,0,1) with d = -1 and
    // an eye at z = 5 gives d = -6, which is zero at z = 6, one unit from the eye.
    world[i].d -= ZVec3::Dot(planes[i].normal, m_vEye);
  }
  const int clipSets = PackPlaneSets(m_PlaneSets, world, planeCount);
  int k = 0;
  for (const ZPortalFrustum* f = visit.newest; f && k < kMaxRoomFrustums; f = f->next) {
    PackFrustumSet(m_PlaneSets[clipSets + k++], *f, m_vEye);
  }
  return clipSets;
}

void ZViewSpace::AddRoomToVisibleSet(ZVisibleSet& set, const ZPlane* planes, int planeCount, const ZRoomVisit& visit,
                                     bool includeLights) {
  // BuildPlaneSets packs at most kMaxRoomFrustums sets, while CullItems is given the full count; a
  // larger count would make it read sets that were not packed.
  if (visit.frustumCount > kMaxRoomFrustums) return;
  ZROOM* room = visit.room;
  // Must come before AddRoomGroup, which needs the cache index assigned here.
  const ZRoomItems* own = GetRoomItems(room);
  ZRenderEntry* roomEntry = m_pEntries ? m_pEntries->GetEntryOfRecord(room->GetBaseGeom()) : nullptr;
  const auto* entry =
      roomEntry && roomEntry->GetKind() == kRenderEntryRoom ? static_cast<ZRenderEntryRoom*>(roomEntry) : nullptr;
  // Without an array of its own the room has no cache index, so it can hold no group.
  if (!own) return;
  const int clipSets = BuildPlaneSets(planes, planeCount, visit);
  const ZPlaneSet4* frustumSets = m_PlaneSets + clipSets;
  // From here the group is open and has to reach CloseGroup, or the next group cannot be opened.
  // That is why the other early returns stand above this line.
  const ZVisibleItem** slots = set.AddRoomGroup(room);
  if (!slots) {
    Warn(kWarnGroups, "more visible rooms and groups than a visible set holds; the rest are left out");
    return;
  }
  const int capacity = set.FreeSlots();
  int added = 0;
  bool full = false;
  // Appends the items that pass behind those already added. It may be called many times, as added
  // moves the start and shrinks the room left.
  auto cull = [&](const ZVisibleItem* items, int count) {
    added += CullItems(items, count, m_PlaneSets, clipSets, frustumSets, visit.frustumCount, slots + added,
                       capacity - added, full);
  };
  const ZVisibleItem* a = own->Items();
  cull(a, int(own->OrdinaryCount()));
  if (entry) {
    // The room entry's array holds no environments; its lights come last. Both arrays are
    // built from the room's records, so a record the room's own array holds is taken once.
    std::vector<const ZBaseGeom*> ownRecords(own->total);
    for (std::uint32_t i = 0; i < own->total; ++i) ownRecords[i] = a[i].m_pRecord;
    // Sorted once, so that the check for each entry item below is a binary search.
    std::sort(ownRecords.begin(), ownRecords.end());
    // The lights end the entry's array, so lowering the count leaves them out: of 20 items with 4
    // lights, 16 are looked at.
    const int count = entry->GetRoomItemCount() - (includeLights ? 0 : entry->GetRoomLightCount());
    const ZGeomBuffer& buffer = GetGeomBuffer();
    for (int i = 0; i < count; ++i) {
      const ZVisibleItem& item = entry->GetRoomItems()[i];
      // The room entry's array outlives its records: one deleted since is no longer the geom
      // buffer's record at its slot, and is left out without being read.
      if (buffer.RecordAt(buffer.IndexOf(item.m_pRecord)) != item.m_pRecord) continue;
      if (!std::binary_search(ownRecords.begin(), ownRecords.end(), item.m_pRecord)) cull(&item, 1);
    }
  }
  if (includeLights) cull(a + own->OrdinaryCount(), int(own->LightCount()));
  // Environments are added without a plane test, last one first. With a total of 12 and 2
  // environments, i takes the values 11 and 10.
  for (std::uint32_t i = own->total; i-- > own->total - own->environments;) {
    VQ_ASSERT_MSG(IsEnvironment(a[i].m_pRecord), "a geom that is no environment among the environments");
    if (added == capacity) {
      full = true;
      break;
    }
    slots[added++] = &a[i];
  }
  if (full) Warn(kWarnItems, "more visible items than a visible set holds; the rest are left out");
  // Closed even if nothing passed, so a visited room can own an empty group.
  set.CloseGroup(added);
}

// --- Runs

void ZViewSpace::AddUntestedGroup(ZVisibleSet& set, ZBaseGeom* owner, const ZRoomItems& items, int count) {
  const ZVisibleItem** slots = set.AddGroup(owner);
  if (!slots) {
    Warn(kWarnGroups, "more visible rooms and groups than a visible set holds; the rest are left out");
    return;
  }
  const int n = std::min(count, set.FreeSlots());
  if (n < count) Warn(kWarnItems, "more visible items than a visible set holds; the rest are left out");
  for (int i = 0; i < n; ++i) slots[i] = &items.Items()[i];
  set.CloseGroup(n);
}

// The room whose environment lights an always-drawn record: the first room of the nearest
// roaming record at or above it, else the room that holds it.
static ZROOM* LightingRoomOf(const ZBaseGeom* record) {
  ZROOM* rooms[ZBaseGeomRoomList::kMaxRooms];
  for (const ZBaseGeom* r = record; r; r = r->m_pParent) {
    if (ZROOM::GetRoomsOf(r, rooms, ZBaseGeomRoomList::kMaxRooms) > 0) return rooms[0];
  }
  return ZROOM::EnclosingRoomOf(record);
}

// Gives each usable record a group of its own. The arrays are not remembered per record, so each
// call takes new cache memory until the next release.
void ZViewSpace::AddAlwaysDrawnGeoms(ZVisibleSet& set, ZBaseGeom* const* records, int count, bool includeLights) {
  for (int i = 0; i < count; ++i) {
    ZBaseGeom* record = records[i];
    if (!record || !record->m_pGeom || record->IsKindOf(&geomclass::ZROOM) || (record->m_Flags & kLeftOutFlags))
      continue;
    const ZROOM* room = LightingRoomOf(record);
    ZBaseGeom* env = room ? room->m_pEnvironment : nullptr;
    ZBaseGeom* charEnv = LinkedCharEnv(env);
    if (!charEnv) charEnv = env;
    auto gathered = std::make_unique<GatherOut>();
    if (ZGROUP::IsGroupRecord(record)) {
      if (static_cast<ZGROUP*>(record->m_pGeom)->GetGroupFlags() & kGroupNotDrawn) continue;
      GatherGroupItems(record, env, charEnv, *gathered);
    } else if (!IsEnvironment(record) &&
               (record->IsKindOf(&geomclass::ZSTDOBJ) || record->IsKindOf(&geomclass::ZLIGHT))) {
      Take(record, record->IsKindOf(&geomclass::ZLNKOBJ) ? charEnv : env, *gathered);
    }
    // Lights behind the other geoms, where the count can leave them out.
    GatherOut& out = *gathered;
    const int end = MoveLightsBehind(out);
    // Also catches records that are neither group, drawable nor light, for which nothing was
    // gathered.
    if (out.count == 0) continue;
    if (out.count > kMaxRoomItems) {
      Warn(kWarnRoomItems, "an always-drawn geom holds more than 1560 geoms; it shows none");
      continue;
    }
    const ZRoomItems* items = BuildItems(record, out, false);
    // The header does not know about lights here, so the count does the work: with 8 geoms, 2 of
    // them lights, a run without lights passes 6.
    AddUntestedGroup(set, record, *items, includeLights ? out.count : end);
  }
}

// Marks the record's render entry as collected, creating it if needed. Only a room entry that
// already existed has its moving items updated. m_pEntries must not be null.
void ZViewSpace::TouchEntry(ZBaseGeom* record, ZRenderEntry* parent) {
  ZRenderEntry* entry = m_pEntries->GetEntryOfRecord(record);
  if (entry) {
    if (entry->GetKind() == kRenderEntryRoom) static_cast<ZRenderEntryRoom*>(entry)->UpdateMovingItems();
  } else {
    entry = m_pEntries->GetOrCreateEntry(record, parent);
  }
  if (entry) entry->SetFlagBits(entryflag::kCollected);
}

// Walks the rooms, then culls each visited one against the active planes and its own frustums.
void ZViewSpace::RunVisibility(ZVisibleSet& set, bool includeLights) {
  Walk();
  ZPlane planes[kMaxPlanes];
  const int planeCount = GatherActivePlanes(planes);
  for (int i = 0; i < m_nVisits; ++i) AddRoomToVisibleSet(set, planes, planeCount, m_Visits[i], includeLights);
  // Clears the rooms' links to this run's visits, so that none is carried into the next walk.
  for (int i = 0; i < m_nVisits; ++i) m_Visits[i].room->m_pVisit = nullptr;
}

// Like RunVisibility, but it also draws rooms attached to the visited ones, touches the render
// entries, and handles a root that is no room by adding its contents as one untested group.
void ZViewSpace::RunCameraVisibility(ZVisibleSet& set, ZRenderEntry* parent, bool includeLights) {
  ZPlane planes[kMaxPlanes];
  int planeCount = GatherActivePlanes(planes);
  if (m_pRoot && !m_pRoot->GetBaseGeom()->IsKindOf(&geomclass::ZROOM)) {
    if (m_bRoomMode) return;
    VQ_ASSERT_MSG(planeCount == 0, "active planes with a root that is no room");
    auto gathered = std::make_unique<GatherOut>();
    GatherGroupItems(m_pRoot->GetBaseGeom(), nullptr, nullptr, *gathered);
    const ZRoomItems* items = BuildItems(m_pRoot->GetBaseGeom(), *gathered, false);
    AddUntestedGroup(set, m_pRoot->GetBaseGeom(), *items, int(items->total));
    return;
  }

  Walk();
  ZROOM* linked[kMaxLinkedGeoms];
  int linkedCount = 0;
  for (int i = 0; i < m_nVisits; ++i) {
    for (ZGEOMREF ref : {m_Visits[i].room->rAttached1, m_Visits[i].room->rAttached2}) {
      ZBaseGeom* r = ref ? GetBaseGeomFromRef(ref) : nullptr;
      if (!r || !r->m_pGeom || !r->IsKindOf(&geomclass::ZROOM)) continue;
      auto* room = static_cast<ZROOM*>(r->m_pGeom);
      // The mark makes a room attached to several visited rooms count once. Only rooms that enter
      // linked are marked, so the last loop can remove all the marks.
      if (room->GetGroupFlags() & kGroupTemporaryMark) continue;
      if (linkedCount >= kMaxLinkedGeoms) {
        Warn(kWarnLinked, "more linked rooms than a camera run takes; the rest are left out");
        continue;
      }
      room->ChangeGroupFlags(kGroupTemporaryMark, 0);
      linked[linkedCount++] = room;
    }
  }
  // Done before any room is added, because AddRoomToVisibleSet reads the item arrays of these
  // entries.
  if (m_bRoomMode && m_pEntries) {
    for (int i = 0; i < linkedCount; ++i) TouchEntry(linked[i]->GetBaseGeom(), parent);
    for (int i = 0; i < m_nVisits; ++i) TouchEntry(m_Visits[i].room->GetBaseGeom(), parent);
  }
  for (int i = 0; i < m_nVisits; ++i) {
    // A room that is both visited and linked is left to the loop below, so it gets one group
    // instead of two.
    if (m_Visits[i].room->GetGroupFlags() & kGroupTemporaryMark) continue;
    AddRoomToVisibleSet(set, planes, planeCount, m_Visits[i], includeLights);
  }
  // Linked rooms are tested without plane 1 and without portal frustums. The planes are gathered
  // again for that, and the plane's earlier state is put back afterwards.
  const bool farPlane = SetPlaneActive(1, false);
  planeCount = GatherActivePlanes(planes);
  for (int i = 0; i < linkedCount; ++i) {
    // A mark left behind would make the next camera run skip this room.
    linked[i]->ChangeGroupFlags(0, kGroupTemporaryMark);
    AddRoomToVisibleSet(set, planes, planeCount, ZRoomVisit{linked[i], 0, nullptr}, includeLights);
  }
  SetPlaneActive(1, farPlane);
  for (int i = 0; i < m_nVisits; ++i) m_Visits[i].room->m_pVisit = nullptr;
}

}  // namespace vq
