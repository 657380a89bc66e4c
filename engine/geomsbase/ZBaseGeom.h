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

#include "engine/geomsbase/ZSceneRefs.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZGEOM;
class ZROOM;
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

  // A name inside the loaded scene data block is used in place; any other is copied.
  void SetName(const char* name);
  // Frees a copied name; the record is then unnamed.
  void ReleaseName();
  const char* GetName() const { return m_pName; }
  // True when the name lies inside the loaded scene data block.
  bool NameIsInSceneData() const;

  ZGEOM* GetGeom() const { return m_pGeom; }
  ZBaseGeom* GetParent() const { return m_pParent; }
  std::uint32_t GetFlags() const { return m_Flags; }
  // The record's draw kind from its geom's class (a record without geom is drawable).
  int GetDrawKind() const;
  static int GetClassDrawKind(const ZGeomClassEntry* entry);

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
  void* m_pSpatialItem;
  std::uint32_t m_RenderPrim;
  const char* m_pName;
};

}  // namespace vq
