// A validated, read-only view of a scene's unpacked geom data (gms) together with its scene
// data block (buf). Attach checks everything the scene load reads before anything is used:
// every gms offset against the unpacked gms, every buf offset against the scene data block,
// every count against the bytes it covers, names zero-terminated inside buf, stored event
// data inside buf, the geom list's tree shape (up-level counts, the has-children bit on group
// classes only), record rows and draw kinds against the group's record-kind count table,
// classes registered and counted by the class table, geom ids within the highest id. A
// failure names the scene and the kind. The view keeps its own decoded tables and never
// writes into either block; both blocks are borrowed and must outlive it.
//
// Unpacked gms: a header of 18 little-endian 32-bit words (see the kGms* word numbers), then
// the tables the header locates:
//   geom list          u32 N; N × {u32 a, u32 b}, depth-first: a bits 0-23 word index of the
//                      description, bit 24 has children, bits 25-31 levels to climb first;
//                      b bits 0-23 light-list id
//   description        14 words: 0 buf offset of the name, 5 class constant (0x100000 marks a
//                      group class), 7 record flags (bits 0-19) and group flags (24-31),
//                      8 buf offset of stored event data or 0, 9 the record's render prim
//                      (a handle of the renderer's prims from the prm file, 0 = none),
//                      12 geom id (1-based); byte 53 record row (0-2)
//   class table        u32 count; count × {class constant, instances, static}
//   record-kind tables 24 u32 per table (row × 8 + draw kind): table 0 counts the root's
//                      children, and every group geom in list order moves to the next table,
//                      which counts that group's children
//   static table A     u32 count (at most 254); count × 12 bytes
//   static table B     u32 count; count × 8 bytes (or header word 0)
//   light-list block   u32 size; size bytes (or header word 0)
//   navigation block   u32 length; length bytes (or header word 0)
//   static-shadow block u32 length; length bytes (or header word 0; ZStaticShadowBlock.h)
// Stored event data in buf: its second u32 holds the block's length in bits 0-29.
// Weapon tables in buf: three tables of u32 count; count × 12 bytes, back to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

struct ZGeomClassRegistry;

// Header words of the unpacked gms.
enum ZGmsHeaderWord : int {
  kGmsGeomList = 0,
  kGmsClassTable = 4,
  kGmsKindTables = 5,
  kGmsLightLists = 6,
  kGmsEventBytes = 7,
  kGmsStaticTableA = 8,
  kGmsStaticTableB = 9,
  kGmsStaticShadows = 10,
  kGmsMaterialTable = 12,  // buf offset
  kGmsNavigation = 13,
  kGmsDynamicsBlock = 14,  // buf offset, or 0xFFFFFFFF
  kGmsHighestGeomId = 15,
  kGmsWeaponTables = 16,  // buf offset, or 0
  kGmsGameData = 17,      // buf offset, or 0
  kGmsHeaderWords = 18
};

constexpr std::uint32_t kGmsDescriptionWords = 14;
constexpr std::uint32_t kGmsKindSlots = 24;  // 3 rows × 8 kinds
constexpr std::uint32_t kGmsGroupClassBit = 0x100000u;
constexpr std::uint32_t kGmsNoBufOffset = 0xFFFFFFFFu;
constexpr std::uint32_t kGmsMaxStaticA = 254;
constexpr std::uint32_t kGmsMaxDynamic = 1000;
// Geom ids index a table the load allocates; ids (and the highest id) stay below 2^24 like the
// description word indices.
constexpr std::uint32_t kGmsMaxGeomId = 0xFFFFFF;
// The most geoms a package may hold: every one takes a geom record, and a scene keeps records
// free for its root and the geoms made while it runs.
constexpr std::uint32_t kGmsMaxGeoms = kMaxGeomRecords - kSpareGeomRecords;

// One geom of the list, decoded and placed in the tree.
struct ZGmsGeom {
  std::uint32_t descriptionWord = 0;  // word index of the description in the gms
  bool hasChildren = false;
  std::uint32_t climb = 0;        // levels to go up before this geom
  std::uint32_t lightListId = 0;  // bits 0-23 of the entry's second word
  std::int32_t parent = -1;       // list index of the parent geom; -1 for the root
  std::uint32_t childCount = 0;   // direct children in the list
  const char* name = nullptr;     // inside buf; "" for a geom without a name
  std::uint32_t nameOffset = 0;
  std::int32_t classConstant = 0;
  std::uint32_t word7 = 0;            // record flags (0-19) and group flags (24-31)
  std::uint32_t eventDataOffset = 0;  // buf offset, 0 for none
  std::uint32_t eventDataLength = 0;  // bytes from eventDataOffset
  std::uint32_t renderPrim = 0;       // the record's render prim handle, 0 = none
  std::uint32_t geomId = 0;
  std::uint8_t row = 0;
  std::uint8_t drawKind = 0;    // ZDrawKind of the class
  std::uint32_t kindTable = 0;  // record-kind table of the group this geom's record comes from
};

struct ZGmsClassCount {
  std::int32_t classConstant;
  std::uint32_t instances;
  std::uint32_t statics;
};

class ZGmsView {
 public:
  // Checks and decodes. `classes` answers class constants (a finalised registry). False with
  // `error` set, and the view empty, when anything does not hold.
  bool Attach(const std::string& sceneName, const std::uint8_t* gms, std::size_t gmsSize,
              const std::uint8_t* buf, std::size_t bufSize, const ZGeomClassRegistry& classes,
              std::string& error);
  bool Attach(const std::string& sceneName, const std::uint8_t* gms, std::size_t gmsSize,
              const std::uint8_t* buf, std::size_t bufSize, std::string& error);
  void Clear();
  bool IsAttached() const { return m_gms != nullptr; }

  std::uint32_t HeaderWord(int word) const;

  std::size_t GeomCount() const { return m_geoms.size(); }
  const ZGmsGeom& Geom(std::size_t i) const { return m_geoms[i]; }
  const std::vector<ZGmsGeom>& Geoms() const { return m_geoms; }
  // The geoms directly below the root, in list order.
  std::size_t RootChildCount() const { return m_rootChildren; }

  const std::vector<ZGmsClassCount>& ClassTable() const { return m_classes; }

  // Record-kind tables that the geom list uses (1 + the number of group geoms, as far as
  // they are reached).
  std::uint32_t KindTableCount() const { return m_kindTables; }
  std::uint32_t KindCount(std::uint32_t table, std::uint32_t slot) const;

  // Tables and blocks inside the gms; null (and 0) when absent.
  const std::uint8_t* StaticTableA(std::uint32_t& count) const;
  const std::uint8_t* StaticTableB(std::uint32_t& count) const;
  const std::uint8_t* LightListBlock(std::uint32_t& size) const;
  const std::uint8_t* NavigationBlock(std::uint32_t& length) const;
  const std::uint8_t* StaticShadowBlock(std::uint32_t& length) const;

  std::uint32_t EventBytes() const { return HeaderWord(kGmsEventBytes); }
  std::uint32_t HighestGeomId() const { return HeaderWord(kGmsHighestGeomId); }
  std::uint32_t MaterialTableOffset() const { return HeaderWord(kGmsMaterialTable); }
  std::uint32_t DynamicsBlockOffset() const { return HeaderWord(kGmsDynamicsBlock); }
  std::uint32_t WeaponTablesOffset() const { return HeaderWord(kGmsWeaponTables); }
  std::uint32_t GameDataOffset() const { return HeaderWord(kGmsGameData); }

 private:
  bool CheckHeader(std::string& what);
  bool DecodeClasses(std::string& what);
  bool DecodeGeoms(const ZGeomClassRegistry& classes, std::string& what, bool& inBuf);
  // A table at a gms offset: its count word and count records inside the gms.
  bool GmsTableFits(std::uint32_t offset, std::uint64_t recordSize, std::uint32_t& count) const;
  std::uint32_t GmsWord(std::size_t byteOffset) const;

  const std::uint8_t* m_gms = nullptr;
  std::size_t m_gmsSize = 0;
  const std::uint8_t* m_buf = nullptr;
  std::size_t m_bufSize = 0;
  std::vector<ZGmsGeom> m_geoms;
  std::vector<ZGmsClassCount> m_classes;
  std::size_t m_rootChildren = 0;
  std::uint32_t m_kindTables = 0;
};

}  // namespace vq
