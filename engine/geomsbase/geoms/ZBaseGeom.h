// The engine-side record of a scene object, kept in the record array of the scene's geom
// buffer: local transform, bounds, flag word, parent and sibling links, room and light-list
// bookkeeping, render handles and the name. Every ZGEOM has exactly one record and the record
// points back at it; a record may also stand without a geom (a plain static object), and then
// answers every class test as a ZSTDOBJ.
//
// Rotation rows are forward, up, right (ZMat3). Record numbers (siblings, dynamic owner) are
// 1-based indices into the record array; 0 is none. In scene data and static references a
// record counts 112 bytes, whatever its size in memory.
#pragma once

#include <cstdint>
#include <string>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZSerializerKey;
class ZGEOM;
class ZGROUP;
class ZROOM;
class ZTreeGroup;
struct ZGeomClassEntry;

// Flag word of a record.
enum ZBaseGeomFlags : std::uint32_t {
  kGeomCategoryBits = 0x000000FFu,  // set ones propagate to the ancestors
  kGeomDrawingStop = 0x00000200u,
  kGeomDisabled = 0x00000400u,  // propagates to a group's children
  kGeomHidden = 0x00000800u,
  kGeomSwitchedOff = 0x00002000u,
  kGeomRoaming = 0x00004000u,
  kGeomLightListed = 0x00008000u,
  kGeomDynamic = 0x00040000u,
  kGeomEventsWidenBox = 0x00080000u,
  kGeomTransformDirty = 0x00100000u,
  kGeomExcluded = 0x00200000u,  // propagates to a group's children
  kGeomTransient = 0x00400000u,
  kGeomLightListChanged = 0x01000000u,
  kGeomLightListToUpdate = 0x02000000u,
  kGeomUnregistered = 0x08000000u,  // made before its scene finished loading
  kGeomLeftOut = 0x10000000u,
  kGeomQueued = 0x20000000u,
  kGeomDynamicOwned = 0x40000000u,
  kGeomDeleting = 0x80000000u,
};

// Flag bits whose change moves a record in or out of one of its memberships.
constexpr std::uint32_t kGeomMembershipBits = 0x0024EE00u;
// The smallest half size of a box on any axis (2^-13).
constexpr float kGeomMinHalfSize = 0.00012207031f;

// Draw kinds: what a record is for the room lists and the record range lists.
enum ZDrawKind : int {
  kDrawKindGroup = 0,
  kDrawKindDrawable = 1,  // ZSHAPE, ZSTDOBJ and a record without geom
  kDrawKindLight = 2,
  kDrawKindOther = 3,  // such as ZBOUND and ZSNDOBJ, cameras, lists
};

// A dynamic record's rooms (at most 6), from the geom buffer's pool of 510.
struct ZBaseGeomRoomList {
  static constexpr int kMaxRooms = 6;
  ZROOM* m_pRooms[kMaxRooms];
  std::uint8_t m_nCount;

  ZROOM* GetRoom(int n) const { return n >= 0 && n < m_nCount ? m_pRooms[n] : nullptr; }
  bool Contains(const ZROOM* room) const;
  // Takes a room out; the last entry moves into the gap. False when absent.
  bool Remove(const ZROOM* room);
};

class ZBaseGeom {
 public:
  // Zero-filled, identity rotation, flag 0x01000000; a record made while the scene is still
  // loading is marked unregistered (0x08000000), one made later has its transform dirty.
  ZBaseGeom();

  // --- Life
  // A name inside the loaded scene data block is used in place; any other is copied.
  void SetName(const char* name);
  // Frees a copied name; the record is then unnamed.
  void ReleaseName();
  const char* GetName() const { return m_pName; }
  // The name, or "<NONAME>".
  const char* GetDisplayName() const { return m_pName ? m_pName : "<NONAME>"; }
  // True when the name lies inside the loaded scene data block.
  bool NameIsInSceneData() const;
  // The geom's path (ZGEOM::GetPathName), or "<NONAME>" for a record without geom.
  void GetPathName(std::string& out, bool includeRoot) const;
  ZGEOMREF GetRef() const;
  // Deletes the record and its geom (which deletes its events, and a group its subtree). A
  // second call while the deletion is under way does nothing; afterwards every handle to the
  // record is stale.
  void Delete();
  // Frees the record once its geom has gone (the geom's destructor ends here).
  void Release();
  // Takes the other record's prim, flags (through ChangeFlags), transform and box, then the
  // geom's CopyFrom when both have geoms.
  void CopyFrom(const ZBaseGeom& other);
  // "Matrix", "Position", "Center", "Size", "Radius", "ListID", "PotentialLightListChange",
  // "FreezeLightList". A "ListID" of -1 read back keeps the record's id.
  void Exchange(ISerializerStream* stream, bool writing);

  ZGEOM* GetGeom() const { return m_pGeom; }
  ZBaseGeom* GetParent() const { return m_pParent; }
  std::uint32_t GetFlags() const { return m_Flags; }
  std::uint8_t GetFlagsLowByte() const { return std::uint8_t(m_Flags); }
  bool IsDynamicOrOwned() const { return (m_Flags & (kGeomDynamic | kGeomDynamicOwned)) != 0; }
  // The record's draw kind from its geom's class (a record without geom is drawable).
  int GetDrawKind() const;
  static int GetClassDrawKind(const ZGeomClassEntry* entry);
  // The class test on the record's geom; a record without geom is a ZSTDOBJ and nothing else.
  bool IsKindOf(const ZGeomClassEntry* cls) const;
  static bool GeomlessIsKindOf(const ZGeomClassEntry* cls);

  // --- Transforms (rows forward, up, right; world = parent world x local)
  void GetMatrix(ZMat3& out) const { out = m_mRotation; }
  void GetPosition(ZVec3& out) const { out = m_vPosition; }
  void GetTransform(ZMat3& matrix, ZVec3& position) const {
    matrix = m_mRotation;
    position = m_vPosition;
  }
  // False, and nothing marked, when the first two rows are bit for bit unchanged (for a
  // rotation they fix the third); else the geom control's answer.
  bool SetMatrix(const ZMat3& matrix);
  void SetPosition(const ZVec3& position);
  void SetMatrixAndPosition(const ZMat3& matrix, const ZVec3& position);
  // Sets the rotation without telling the geom control.
  void SetMatrixRaw(const ZMat3& matrix);
  // World values converted into the parent's space; no-op without parent.
  void SetWorldPosition(const ZVec3& position);
  void SetWorldTransform(const ZMat3& matrix, const ZVec3& position);
  // Through every level up to and including the root.
  void LocalToWorldPoint(ZVec3& point) const;
  void LocalToWorldDirection(ZVec3& direction) const;
  void LocalToWorld(ZVec3& point, ZVec3& direction) const;
  // From the level below the root down to the record; the root's own transform is not undone.
  void WorldToLocalPoint(ZVec3& point) const;
  void WorldToLocalDirection(ZVec3& direction) const;
  void WorldToLocal(ZVec3& point, ZVec3& direction) const;
  void RotateToWorld(ZMat3& matrix) const;
  void RotateToLocal(ZMat3& matrix) const;
  // By the record's own rotation only.
  void RotateToParent(ZVec3& v) const { ZMat3::RotateVec(v, v, m_mRotation); }
  // A whole transform between the record's space and the world; false for a parentless record.
  bool TransformToWorld(ZMat3& matrix, ZVec3& position) const;
  bool TransformToLocal(ZMat3& matrix, ZVec3& position) const;
  void GetWorldTransform(ZMat3& matrix, ZVec3& position) const;
  // Box centre in world space, half size rotated into world axes; a parentless record gives
  // its local box.
  void GetWorldBox(ZVec3& center, ZVec3& halfSize) const;

  // --- Bounds
  const ZVec3& GetCenter() const { return m_vCenter; }
  const ZVec3& GetSize() const { return m_vSize; }
  float GetRadius() const { return m_fRadius; }
  void SetCenter(const ZVec3& center);
  void SetCenterXYZ(float x, float y, float z) { SetCenter(ZVec3{x, y, z}); }
  // Components below 2^-13 become 2^-13.
  void SetSize(const ZVec3& halfSize);
  void SetRadius(float radius);
  void SetRenderPrim(std::uint32_t prim);
  // The renderer's box of the record's prim under `transform`; false without prim or answer.
  bool GetPrimBox(ZVec3& center, ZVec3& halfSize, const ZMatPos& transform) const;
  // Gives the record its own copy of its prim. After the first 100 frames a prim that is
  // already the record's own is kept; a copy the renderer cannot make leaves the prim as it is.
  void MakePrimUnique();
  // Without force, a record with geom asks the geom; else the prim's bounds, else an empty box
  // for a geom that is not a ZSTDOBJ, else a 100-unit cube of radius 51.
  void UpdateBoundsFromPrim(bool force);
  // UpdateBoundsFromPrim(false), then the ancestors grow.
  void UpdateBounds();
  // Grows this group's box (and on up the tree) to take in `child`'s box; with no child, the
  // walk starts at the parent with this record as the child.
  void GrowAncestorBounds(ZBaseGeom* child);
  // The box carried into the parent's space; false while updates are deferred, for a dynamic
  // record, an empty or broken radius, or no parent.
  bool GetBoxInParent(ZVec3& center, ZVec3& halfSize) const;
  // The transform changed: a static record grows its ancestors (unless updates are deferred).
  void OnMoved();
  // True for a dynamic record, else the geom's IsExcludedFromBounds.
  bool IsOutsideParentBounds() const;

  // --- Light lists (through the scene's light-list manager, ZLightListLink)
  // A light's record: on raises the potential change counter of every record of its list by
  // one (saturating at 127) and marks them changed, unless its own counter is already set;
  // off lowers every non-zero counter of its list by one. The light's counter becomes 1 / 0.
  void SetLightPotentialChange(bool on);
  // For a lit record whose potential change counter is set: every light of its list marked
  // kGeomLightListToUpdate withdraws its pending change and recomputes its list
  // (UpdateAffectedLightLists); then the record's counter becomes 0.
  void ResolvePendingLightChanges();
  // For a record marked kGeomLightListToUpdate: its list becomes the lights that reach it,
  // found in its room (a dynamic record's first room, else the scene root; a static record's
  // enclosing room) among the records the collision world finds touching its world box: every
  // enabled light, not an environment, with a list id, that reaches it (LightReachesRecord),
  // then the gate light of such a light and the clones of a gate light, each when it stands in
  // the same room; a dynamic group holding lights adds the lights below it. At most the first
  // 12 go to the manager. An excluded record, or one in a scene without a manager, only loses
  // the mark; a frozen list is marked changed instead.
  void UpdateLightList();
  // For a light's record (potential change counter 0; nothing for an environment light): its
  // list becomes the records the collision world finds touching its world box in its rooms
  // (a static light's enclosing room; a dynamic light's rooms, or the scene root) that are not
  // lights, have a list id and a render prim, and are reached by the light. A frozen list is
  // only marked changed.
  void UpdateAffectedLightLists();
  // Whether the light reaches the record: a light without linked geoms reaches all it
  // touches; otherwise the record, or a group above it, must be one of the light's linked
  // geoms. The walk up passes a group only while that group lets light through
  // (kGroupLightReach, which rooms clear) and looks at no more than 128 regions.
  static bool LightReachesRecord(const ZBaseGeom* light, const ZBaseGeom* record);
  // The room a record's light list is made in: a dynamic (or dynamic-owned) record's first
  // room, or the scene root while it has none; a static record's enclosing room, or the scene
  // root when none encloses it.
  ZGROUP* GetLightRoom() const;
  // The room the record belongs to: a static record's first room at or above it (null when
  // none); a dynamic record's first room, or the scene root (when it is a room) while it has
  // none; a dynamic-owned record answers for its owner.
  ZROOM* GetRoom() const;

  // --- Spatial index (the indexing tree group of the parent group, ZTreeGroup)
  // The record's own geom when it is a tree group, else the nearest tree group above.
  ZTreeGroup* GetTreeGroup() const;
  // The nearest tree group at or above with a dynamic index; none past an excluded one.
  ZTreeGroup* GetOwningTreeGroup() const;
  // A dynamic record with a category bit and no item enters the index; nothing without one.
  void InsertIntoSpatialTree();
  // The record's item leaves the index it sits in, and is cleared.
  void RemoveFromSpatialTree();
  // The record's item follows the record's current box.
  void UpdateInSpatialTree();
  bool IsInSpatialTree() const { return m_pSpatialItem != nullptr; }

  // --- Tree
  // The parent's geom as a group; null for the root.
  ZGROUP* GetParentGroup() const;
  ZBaseGeom* GetNextSibling() const;
  ZBaseGeom* GetPrevSibling() const;
  void SetNextSibling(ZBaseGeom* record);
  void SetPrevSibling(ZBaseGeom* record);
  // The owner of a dynamic-owned record, else null.
  ZBaseGeom* GetDynamicOwner() const;
  void SetDynamicOwner(ZBaseGeom* owner);
  // Marks the subtree (this record unless itself dynamic, and a group's descendants) as owned
  // by `owner`; ClearDynamicOwner removes the marks.
  void PropagateDynamicOwner(ZBaseGeom* owner);
  void ClearDynamicOwner();
  // Whether the record is `ancestor` or lies below it.
  bool IsInSubtreeOf(const ZBaseGeom* ancestor) const;

  // --- Calls into the geom (answers for a record without geom in brackets)
  std::uint16_t GetControlWord() const;  // (0)
  void SetGeomControlBit4(bool on);
  bool HasEvents() const;          // (false)
  bool WantsRenderNotify() const;  // (false)
  bool HasEventListBit1() const;   // (false)
  void CallGeomMessage(std::uint16_t message, std::uint32_t data, ZGEOM* sender);
  bool CallRunInitStages();  // (true)
  void CallReceiveMessage(std::uint16_t message, std::uint32_t data, ZGEOM* sender);
  bool GetControlBit5() const;        // (false)
  int GetGeomRenderNodeType() const;  // (0)

  // --- Flags
  // Sets and clears flag bits with every side effect: category bits up the tree, memberships
  // left before and entered after the change, light-list ids, dynamic ownership, the geom's
  // OnEnabledChanged, disabled and excluded passed on to a group's children. Set and clear
  // must not share a bit.
  void ChangeFlags(std::uint32_t set, std::uint32_t clear);
  void Disable() { ChangeFlags(kGeomDisabled, 0); }
  void Enable() { ChangeFlags(0, kGeomDisabled); }
  void SetHidden(bool on) { on ? ChangeFlags(kGeomHidden, 0) : ChangeFlags(0, kGeomHidden); }
  // The record and, for a group, every record below it.
  void SetHiddenSubtree(bool on);
  void SetExcluded(bool on) { on ? ChangeFlags(kGeomExcluded, 0) : ChangeFlags(0, kGeomExcluded); }
  void SetDynamic(bool on) { on ? ChangeFlags(kGeomDynamic, 0) : ChangeFlags(0, kGeomDynamic); }
  void SetRoaming(bool on) { on ? ChangeFlags(kGeomRoaming, 0) : ChangeFlags(0, kGeomRoaming); }
  // Which of the five memberships a flag word keeps the record out of (bit n = membership n).
  static std::uint32_t MembershipsOut(std::uint32_t flags);
  // Leaves every membership the record holds (before it is unlinked or deleted) / enters
  // those its flags call for (after it is linked).
  void LeaveMemberships();
  void EnterMemberships();

  ZMat3 m_mRotation;
  ZVec3 m_vPosition;
  ZVec3 m_vCenter;
  std::uint32_t m_Flags;
  ZVec3 m_vSize;              // box half size, each component at least 2^-13
  float m_fRadius;            // bounding sphere about the box centre; 0 = empty box
  ZBaseGeom* m_pParent;       // the parent group's record; null for the root
  std::uint32_t m_LightWord;  // bits 0-23 list id, 24-30 potential change counter, 31 frozen
  std::uint16_t m_RenderEntry;
  std::uint16_t m_RoomListOrOwner;  // dynamic: room list id (1..510); dynamic-owned: owner number
  std::uint16_t m_PrevSibling;
  std::uint16_t m_NextSibling;
  ZGEOM* m_pGeom;
  void* m_pSpatialItem;  // the dynamic index's item (ZQuadTreeItem), null = none
  std::uint32_t m_RenderPrim;
  const char* m_pName;

 private:
  void MarkDirty() { m_Flags |= kGeomTransformDirty; }
  bool TellMoved();
};

// One 32-bit field (serializer type 8) under a key, either way.
void SerializeU32Field(ISerializerStream* stream, ZSerializerKey& key, std::uint32_t* value);

// Light word fields.
constexpr std::uint32_t kLightListIdMask = 0x00FFFFFFu;
constexpr std::uint32_t kLightPotentialShift = 24;
constexpr std::uint32_t kLightPotentialMask = 0x7Fu;
constexpr std::uint32_t kLightListFrozen = 0x80000000u;

}  // namespace vq
