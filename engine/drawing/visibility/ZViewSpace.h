// ZViewSpace decides which geoms a pass can see. A pass loads it with an eye position and up
// to 12 clip planes (slots 0..5 the camera's frustum, 6..11 the pass's own), lets it walk the
// level's rooms through their portals, and receives a ZVisibleSet: per visible room the items
// that passed the plane tests.
//
// The walk starts in the rooms that hold the room search point (as the collision world reports
// them). Every open portal that faces the eye and is not wholly outside a clip plane leads into
// the next room, seen through the portal's outline narrowed by the frustum of the room it was
// seen from. A room already on the walk stack is not entered again, so portals that see each
// other end the walk; every frustum comes from a pool of kMaxFrustums and a full pool ends it.
// Items of a room are visible when they pass every clip plane and, for rooms seen through
// portals, at least one of the room's frustums (a room seen through more than kMaxRoomFrustums
// is skipped for the run).
//
// Lifetime: BeginFrame once per frame; per pass Setup (or the plane and eye calls), then
// RunCameraVisibility or RunVisibility; ResetWalk after each camera; ReleaseCache at the end of
// the frame. Room item arrays are built once per room per frame and shared by the passes.
//
// Limits that scene content reaches (visit records, frustums, portals queued by one room,
// cached rooms, gathered geoms, visible items and groups, linked geoms) refuse the excess with
// a log line; the walk and the sets stay consistent.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawing/visibility/ZViewPlanes.h"
#include "engine/drawing/visibility/ZVisibleSet.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

class ZBaseGeom;
class ZGEOM;
class ZGROUP;
class ZROOM;
class ZRenderEntry;
class ZRenderEntryTable;
struct ZCameraView;

struct ZRoomVisit {
  ZROOM* room = nullptr;
  std::int32_t frustumCount = 0;
  ZPortalFrustum* newest = nullptr;  // the room's frustums, newest first
};

class ZViewSpace {
 public:
  static constexpr int kMaxPlanes = 12;
  static constexpr int kMaxVisits = 1024;
  static constexpr int kMaxFrustums = 1024;
  static constexpr int kMaxRoomFrustums = 64;
  static constexpr int kMaxQueuedPerRoom = 256;
  static constexpr int kMaxCachedRooms = 1024;
  static constexpr int kMaxRoomItems = 1560;
  static constexpr int kMaxGathered = 4096;
  static constexpr int kMaxLinkedGeoms = 16;
  static constexpr int kMaxStartRooms = 16;
  // A cache block holds the largest room array; further blocks are allocated on demand.
  static constexpr std::size_t kCacheBlockBytes =
      ZRoomItems::BytesFor(kMaxRoomItems) > 131072 ? (ZRoomItems::BytesFor(kMaxRoomItems) + 4095) & ~std::size_t(4095)
                                                   : 131072;
  // Group flag bits read and written.
  static constexpr std::uint32_t kGroupTemporaryMark = 0x80;
  static constexpr std::uint32_t kGroupNotDrawn = 0x400;
  static constexpr std::uint32_t kGroupNeverCulled = 0x8000;
  // Record flags that leave a geom out: hidden, disabled, excluded, switched off.
  static constexpr std::uint32_t kLeftOutFlags = 0x202C00;

  ZViewSpace();
  ~ZViewSpace();
  ZViewSpace(const ZViewSpace&) = delete;
  ZViewSpace& operator=(const ZViewSpace&) = delete;

  // Empties the visit list, the frustum pool and the item cache; clears every plane flag and
  // the root; room mode and portal walk on.
  void BeginFrame();
  // Planes, eye and room search point from a camera view; room mode unless the view walks no
  // rooms (root: the view's render root, else the scene root); no planes when the view has
  // its planes switched off.
  void Setup(const ZCameraView& view);

  void SetPlane(int slot, const ZPlane& plane);
  // Returns the previous flag.
  bool SetPlaneActive(int slot, bool active);
  const ZPlane& GetPlane(int slot) const;
  bool IsPlaneActive(int slot) const;
  const ZVec3& GetEye() const { return m_vEye; }
  void SetEye(const ZVec3& eye) { m_vEye = eye; }
  const ZVec3& GetRoomSearchPoint() const { return m_vRoomSearchPoint; }
  void SetRoomSearchPoint(const ZVec3& point) { m_vRoomSearchPoint = point; }
  bool GetRoomMode() const { return m_bRoomMode; }
  void SetRoomMode(bool on) { m_bRoomMode = on; }
  bool GetPortalWalk() const { return m_bPortalWalk; }
  void SetPortalWalk(bool on) { m_bPortalWalk = on; }
  ZGEOM* GetRoot() const { return m_pRoot; }
  void SetRoot(ZGEOM* root) { m_pRoot = root; }
  // Whether rooms gather their geoms from their draw lists (else from their group trees).
  void SetUseRoomLists(bool on) { m_bUseLists = on; }
  // The draw object's entries: rooms' own entry items join their items, and the camera run
  // gives visited rooms their entries. Without a table neither happens.
  void SetEntryTable(ZRenderEntryTable* entries) { m_pEntries = entries; }

  // The active planes in slot order, in eye-relative form (d + normal·eye); their count.
  int GatherActivePlanes(ZPlane out[kMaxPlanes]) const;
  // Empties the visit list and the frustum pool; no room of the list may keep a visit record.
  void ResetWalk();
  // Walks the rooms (room mode) or culls the root's group tree; fills the visit list.
  void Walk();
  // Walk, then every visited room's items into the set (lights too when asked).
  void RunVisibility(ZVisibleSet& set, bool includeLights);
  // The camera's run: as RunVisibility, and in room mode the rooms and their linked rooms get
  // their render entries (under `parent`); linked rooms are tested without the far plane
  // (slot 1). A non-room root outside room mode adds its whole tree as one group.
  void RunCameraVisibility(ZVisibleSet& set, ZRenderEntry* parent, bool includeLights);
  // Geoms a camera keeps drawn whatever the walk found: one untested group per record (a group
  // record stands for the drawable geoms below it), lit with the environment of the room the
  // record stands in. Rooms, records without a geom and hidden or disabled records are left
  // out; lights only when asked.
  void AddAlwaysDrawnGeoms(ZVisibleSet& set, ZBaseGeom* const* records, int count, bool includeLights);
  // Frees every extra cache block; every cached room loses its array and cache index.
  void ReleaseCache();

  // The visit list of the last walk, in walk order.
  int GetVisitCount() const { return m_nVisits; }
  const ZRoomVisit& GetVisit(int i) const { return m_Visits[i]; }
  int GetFrustumCount() const { return m_nFrustums; }
  int GetCachedRoomCount() const { return m_nCachedRooms; }
  // A room's item array for this frame, gathered and cached on first use; null when it holds
  // more than kMaxRoomItems geoms or the cache is full.
  const ZRoomItems* GetRoomItems(ZROOM* room);

 private:
  struct QueuedWalk {
    ZRoomVisit* visit;
    ZPortalFrustum* stop;
  };
  struct GatherOut;
  enum Warning : std::uint32_t {
    kWarnVisits = 1, kWarnFrustums = 2, kWarnQueue = 4, kWarnCache = 8, kWarnGathered = 16,
    kWarnItems = 32, kWarnGroups = 64, kWarnLinked = 128, kWarnRoomItems = 256,
  };

  ZRoomVisit* VisitOf(ZROOM* room);
  void WalkRoom(ZRoomVisit* visit, ZPortalFrustum* stop, bool onStackAfter, const ZPlane* planes, int planeCount);
  void CullGroupTree(ZBaseGeom* group, const ZPlane* worldPlanes, int planeCount);
  void AddRoomToVisibleSet(ZVisibleSet& set, const ZPlane* planes, int planeCount, const ZRoomVisit& visit,
                           bool includeLights);
  int BuildPlaneSets(const ZPlane* planes, int planeCount, const ZRoomVisit& visit);
  void GatherRoomItems(ZROOM* room, GatherOut& out);
  void GatherGroupItems(ZBaseGeom* group, ZBaseGeom* env, ZBaseGeom* charEnv, GatherOut& out);
  void Take(ZBaseGeom* record, ZBaseGeom* env, GatherOut& out);
  void AddUntestedGroup(ZVisibleSet& set, ZBaseGeom* owner, const ZRoomItems& items, int count);
  void TouchEntry(ZBaseGeom* record, ZRenderEntry* parent);
  ZRoomItems* BuildItems(ZBaseGeom* owner, const GatherOut& gathered, bool relativeToOwner);
  void* AllocCache(std::size_t bytes);
  void Warn(Warning which, const char* text);
  std::uint32_t FrameNumber() const;

  ZVec3 m_vEye{0.0f, 0.0f, 0.0f};
  ZVec3 m_vRoomSearchPoint{0.0f, 0.0f, 0.0f};
  ZPlane m_Planes[kMaxPlanes]{};
  bool m_PlaneActive[kMaxPlanes]{};
  ZGEOM* m_pRoot = nullptr;
  bool m_bRoomMode = true;
  bool m_bPortalWalk = true;
  bool m_bUseLists = true;
  ZRenderEntryTable* m_pEntries = nullptr;

  int m_nVisits = 0;
  ZRoomVisit m_Visits[kMaxVisits];
  int m_nFrustums = 0;
  ZPortalFrustum m_Frustums[kMaxFrustums];
  std::vector<QueuedWalk> m_Queue;  // the queues of the rooms on the walk stack, one after another

  // Clip-plane sets (up to three) followed by one set per frustum of the room under test.
  ZPlaneSet4 m_PlaneSets[3 + kMaxRoomFrustums];

  int m_nCachedRooms = 0;
  ZROOM* m_CachedRooms[kMaxCachedRooms];
  struct Block;
  std::vector<std::unique_ptr<Block>> m_Blocks;  // the first is kept across frames
  std::size_t m_nBlockCursor = 0;                // fill of the last block
  std::uint32_t m_Warned = 0;                    // warnings already logged
};

}  // namespace vq
