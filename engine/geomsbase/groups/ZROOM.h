// ZROOM: a tree group that is also a visibility and acoustic cell of the level. The scene root
// is the room "ROOT"; the other rooms hang below it. A room holds its portals (quads leading
// into neighbouring rooms), up to two attached rooms (backdrops), geom lists, a noise level and
// an inside/outside location, and the lists of the records that stand in it: static drawable
// records below it (those whose geom has control bit 5 apart), and the dynamic records whose
// room list names it (with a table of their references).
//
// Portals and geom lists come from the scene data block, where the property data gives their
// offsets and counts. FixupSceneData reads them once, field by field, into the room's own
// arrays and resolves their geom ids through the scene's id table; the block itself is never
// written. Portal record, 56 bytes: four corners (3 × f32 each, room frame), u32 target (a
// 1-based geom id), u16 unused, u8 flags (0x2: has a target), u8 unused. Geom-list record, 12
// bytes: u32 geom id, u32 entry count, u32 offset of the entries (u32 geom ids each) from the
// start of the geom-list array.
//
// A room's scene values "m_lPortalOffset" and "m_lPortalCount" place its portal array; the
// load reads the portals once every geom exists. "m_lStaticShadowOffset" and
// "m_lStaticShadowSize" place the room's own static-shadow block in the scene data block: the
// characters standing in the room sample it instead of the scene's. The room only keeps where
// it lies; the scene database reads and checks it.
//
// ZBackdrop: a room that, at init stage 0, attaches itself to every room below its listed
// groups, provided it stands unrotated at the world origin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

class ZPoolAllocRefTab;
struct ZRoomItems;
struct ZRoomVisit;

enum ELocation : std::int32_t { eUNDEFINED = 0, eOUTSIDE = 1, eINSIDE = 2, eBOTH = 3 };
enum ENoiseLevel : std::int32_t {
  eSuperQuiet = 0,
  eQuiet = 1,
  eNormal = 2,
  eNoisy = 3,
  eVeryNoisy = 4,
  eNoEvents = 5,
};

// Room flag word bits.
enum ZRoomFlags : std::uint32_t {
  kRoomCollisionMark = 0x1u,
  kRoomFlag4 = 0x4u,
  kRoomMuted = 0x8u,
};

struct ZRoomPortal {
  static constexpr std::uint8_t kHasTarget = 0x2;
  ZVec3 corners[4];
  ZGEOMREF target = 0;  // the room it leads into, 0 = none
  std::uint8_t flags = 0;
};

struct ZRoomGeomList {
  ZGEOMREF geom = 0;              // 0 when the geom does not exist
  std::vector<ZGEOMREF> entries;  // 0 for a geom that does not exist
};

class ZROOM : public ZTreeGroup, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZROOM)

 public:
  static constexpr std::uint32_t kPortalRecordSize = 56;
  static constexpr std::uint32_t kGeomListRecordSize = 12;
  // The scene values: "m_lPortalOffset" and "m_lPortalCount" (ints), where the portal array
  // lies in the scene data block (SetPortalData); "m_lStaticShadowOffset" and
  // "m_lStaticShadowSize" (ints), where the room's static-shadow block lies in it;
  // "m_pEnvironment" (geoms, the first taken), the room's environment light (SetEnvironment: a
  // geom that is no environment light is logged and left out).
  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;

  ZROOM();
  // Children go first; then the dynamic geoms and every member leave the room.
  ~ZROOM() override;

  bool PostLoad(ISerializerStream* stream) override;
  // The group's membership, "rAttached1", "rAttached2", then each portal's flag byte under
  // "ExitControl".
  void Exchange(ISerializerStream* stream, bool writing) override;
  // The location from the parent group's name unless the scene data set it.
  void OnInitStage0() override;
  // A room shares the other room's portals and takes its sound settings.
  void CopyFrom(ZGEOM* other) override;
  void SetHasStaticTreesFromValue(const bool* /*value*/) override { SetHasStaticTrees(true); }

  // --- Dynamic geoms and flags
  virtual bool AddDynamicGeom(ZBaseGeom* record);
  virtual void RemoveDynamicGeom(ZBaseGeom* record);
  bool HasDynamicGeom(const ZBaseGeom* record) const;
  int GetDynamicGeomCount() const;
  // The geom registered at `index` (0 to the count less 1) by AddDynamicGeom; 0 past the count.
  ZGEOMREF GetDynamicGeomRef(int index) const;
  virtual void ChangeRoomFlags(std::uint32_t set, std::uint32_t clear) { m_lRoomFlags = set | (m_lRoomFlags & ~clear); }
  virtual std::uint32_t GetRoomFlags() const { return m_lRoomFlags; }
  virtual bool GetRoomFlag4() const { return (m_lRoomFlags & kRoomFlag4) != 0; }
  // Every dynamic light (and light below a dynamic group that holds lights), until `end`.
  virtual ZBaseGeom** CollectDynamicLights(ZBaseGeom** out, ZBaseGeom** end) const;
  // (first, last) record pairs of the static lists, until `end`.
  virtual ZBaseGeom** CollectStaticRanges(ZBaseGeom** out, ZBaseGeom** end) const;
  virtual ZBaseGeom** CollectStaticRanges5(ZBaseGeom** out, ZBaseGeom** end) const;
  // The light ranges of the room's child groups that are not rooms (groups lead the child
  // list), then the room's own, until `end`. Lights join neither static list, so this is how
  // a room's static lights reach whoever draws what stands in it.
  virtual ZRecordRange* CollectRoomLightRefs(ZRecordRange* out, ZRecordRange* end) const;
  // The records of CollectRoomLightRefs' ranges that are not dynamic (a dynamic light stands
  // in the dynamic list of each room it lies in), until `end`.
  ZBaseGeom** CollectStaticLights(ZBaseGeom** out, ZBaseGeom** end) const;
  // Every record of the dynamic list, except those left out (0x10000000), until `end`.
  ZBaseGeom** CollectDynamicRecords(ZBaseGeom** out, ZBaseGeom** end) const;
  // Each dynamic geom leaves the room.
  void ClearDynamicGeoms();

  // --- Attachments, portals, geom lists
  // The record's reference into the first free attachment; nothing when both are taken.
  void Attach(ZBaseGeom* record);
  // Where the portal and geom-list arrays lie in the scene data block (property data).
  void SetPortalData(std::uint32_t offset, std::uint32_t count);
  void SetGeomListData(std::uint32_t offset, std::uint32_t count);
  // Where the room's static-shadow block lies in the scene data block (size 0: none). Not
  // checked here: the scene database checks it against the block when the scene loads.
  void SetStaticShadowData(std::uint32_t offset, std::uint32_t size);
  // False when the room carries no static-shadow block of its own.
  bool GetStaticShadowData(std::uint32_t& offset, std::uint32_t& size) const;
  // Reads the portals and geom lists (once) and resolves their ids through the scene's id
  // table. False, with a log line naming the scene, when a record lies outside the block or
  // names an id outside the table; the room then has none.
  bool FixupSceneData(const ZGEOMREF* ids, std::uint32_t idCount, const char* sceneName);
  std::uint32_t GetPortalCount() const { return m_pPortals ? std::uint32_t(m_pPortals->size()) : 0; }
  const ZRoomPortal* GetPortal(std::uint32_t i) const;
  const std::vector<ZRoomGeomList>& GetGeomLists() const { return m_GeomLists; }
  // The portal's box: a frame whose forward row is the portal's normal, the box centre and
  // half size in the room's frame.
  void GetPortalBox(const ZRoomPortal& portal, ZMat3& rotation, ZVec3& centre, ZVec3& halfSize) const;
  // Indices of the portals whose boxes (in the world) overlap the oriented world box, at most
  // `capacity`; the count.
  int CollectPortalsInBox(std::uint16_t* out, int capacity, const ZMat3& rotation, const ZVec3& centre,
                          const ZVec3& halfSize) const;
  // The box of the drawable content below the room (not below child rooms, which compute
  // their own), in the room's frame; unchanged when nothing has a box.
  void ComputeContentBox();

  // Not to be called.
  virtual int RoomSlot181(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
  // The room's environment light from its reference (0 for none); false, and unchanged, when
  // the reference names a geom that is not an environment light.
  bool SetEnvironment(ZGEOMREF ref);
  // m_lBackgroundColor from the level value "CameraBackgroundColor" (0 when the level does not
  // define it), stored with its red and blue bytes exchanged.
  void ReadBackgroundColor();
  std::uint32_t GetBackgroundColor() const { return m_lBackgroundColor; }
  // Takes a heap block (SysAlloc) of `size` bytes set through the room's property data; freed
  // with the room.
  void SetRoomBlock(void* block, std::size_t size);
  // The block's first word (little-endian); false without a block of at least four bytes.
  bool GetRoomBlockWord(std::int32_t& value) const;

  // Light-switch users (mode 2 only).
  void AddSwitchUser(ZGEOMREF ref);
  bool HasSwitchUser(ZGEOMREF ref) const;

  // --- Membership of records (the scene graph's side)
  static void OnRecordMembership(ZBaseGeom* record, int membership, bool entering);
  // A group linked below (entering) or about to be unlinked from its parent: the records of
  // its subtree join or leave the rooms they belong to by ancestry.
  static void OnSubtreeLinked(ZBaseGeom* group, bool entering);
  // A roaming record's rooms follow its position.
  static void UpdateRoomsOf(ZBaseGeom* record);
  // The first room at or above the record.
  static ZROOM* EnclosingRoomOf(const ZBaseGeom* record);
  // The rooms a dynamic record stands in (at most 6).
  static int GetRoomsOf(const ZBaseGeom* record, ZROOM** out, int capacity);

  ZGEOMREF rAttached1 = 0;
  ZGEOMREF rAttached2 = 0;
  ZGEOMREF m_RainTriangleList = 0;
  std::uint32_t m_lRoomParam = 0;
  std::uint32_t m_lBackgroundColor = 0;
  std::int32_t m_lRoomIndexA = -1;
  std::int32_t m_lSoundGraphNode = -1;
  std::uint32_t m_SoundData = 0;
  std::uint32_t m_lRoomFrameStamp = 0;
  std::uint32_t m_lLightSwitchMode = 1;
  std::uint32_t m_lRoomFlags = 0;
  ZBaseGeom* m_pEnvironment = nullptr;
  std::uint32_t m_lMusicLocation = 0;
  // The room's state as level scripts set it and test it (1 for the geoms standing in it); 0
  // at construction and not saved.
  std::int32_t m_lScriptState = 0;
  ZVec3 m_vContentCenter{0.0f, 0.0f, 0.0f};
  ZVec3 m_vContentSize{0.0f, 0.0f, 0.0f};
  ENoiseLevel m_eNoiseLevel = eNormal;
  ELocation m_eLocation = eUNDEFINED;
  REFTAB m_LightSwitches{2, 0};  // geoms of the room with a "LightSwitch" event
  REFTAB m_RoomRefsB{1, 0};
  ZRangeList m_StaticList5 = nullptr;
  ZRangeList m_StaticList = nullptr;
  ZRangeList m_DynamicList = nullptr;

  // Visibility state of the renderer's view space. The visit record and the walk-stack flag
  // live during one visibility run; the cached item array and its cache index (-1: none)
  // until the view space releases its cache at the end of the frame. Not saved.
  ZRoomVisit* m_pVisit = nullptr;
  ZRoomItems* m_pCachedItems = nullptr;
  std::int32_t m_lCacheIndex = -1;
  std::uint32_t m_lLastVisibleFrame = 0;  // the renderer's frame count when last walked into
  bool m_bOnWalkStack = false;

 private:
  static void SetRooms(ZBaseGeom* record, ZROOM* const* rooms, int count);
  void AddContent(ZBaseGeom* record, const ZMat3& rotation, const ZVec3& position, ZVec3& lo, ZVec3& hi,
                  bool& any);

  std::uint32_t m_nPortalOffset = 0;
  std::uint32_t m_nPortalCount = 0;
  std::uint32_t m_nGeomListOffset = 0;
  std::uint32_t m_nGeomListCount = 0;
  std::uint32_t m_nStaticShadowOffset = 0;
  std::uint32_t m_nStaticShadowSize = 0;  // 0: the room carries no static-shadow block
  bool m_bFixedUp = false;
  std::shared_ptr<std::vector<ZRoomPortal>> m_pPortals;  // shared with rooms copied from this one
  std::vector<ZRoomGeomList> m_GeomLists;
  ZPoolAllocRefTab* m_pDynamicGeoms = nullptr;
  REFTAB* m_pSwitchUsers = nullptr;
  void* m_pRoomBlock = nullptr;
  std::size_t m_nRoomBlockSize = 0;
};

class ZBackdrop : public ZROOM {
  VQ_GEOM_CLASS(ZBackdrop)

 public:
  static constexpr int kMaxBackdropGroups = 64;

  // Marks itself (group flag 0x400) and attaches itself to every room below its groups when
  // it stands unrotated at the world origin.
  void OnInitStage0() override;
  // A backdrop never keeps a dynamic index.
  void SetHasDynamicIndexFromValue(const bool* /*value*/) override { SetHasDynamicIndex(false); }
  // Appends each reference that resolves to a group, 64 in all.
  void AddBackdropGroups(const ZGEOMREF* refs, int count);
  int GetBackdropGroupCount() const { return int(m_lNrBackdropGroups); }

 private:
  std::uint32_t m_lNrBackdropGroups = 0;
  ZGROUP* m_BackdropGroups[kMaxBackdropGroups] = {};
};

}  // namespace vq
