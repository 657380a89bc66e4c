// ZCollisionWintel: the world's life, its payloads and the strip table.
#include "engine/collision/ZCollisionWintel.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/collision/ZScenePrimCollision.h"

namespace vq {

namespace {

ZCollisionWintel* s_pWorld = nullptr;      // the current world, owned here
ZCollisionBase* s_pReplaced = nullptr;      // the collision world installed before it
ZBoxTriangleProvider* s_pReplacedProvider = nullptr;  // the triangle provider installed before it

bool Finite(const ZVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

ZVec3 LoadVec(const std::uint8_t* p) { return {LoadLEFloat(p), LoadLEFloat(p + 4), LoadLEFloat(p + 8)}; }

}  // namespace

// Builds the new world and installs it both as collision world and as triangle provider, keeping
// what each call returns so that DestroyCollisionWorld can put it back.
ZCollisionWintel* CreateCollisionWorld(bool shared) {
  VQ_ASSERT_MSG(!shared, "a shared collision world is not supported");
  // The world being replaced points into the previous scene's payloads: it goes first.
  DestroyCollisionWorld();
  s_pWorld = ZNEW ZCollisionWintel;
  // The prims are set before the world is installed, so no user can reach it without them.
  s_pWorld->UseScenePrims();
  // Every user asks the installed world afresh, so the new one answers from here on.
  s_pReplaced = SetCollisionWorld(s_pWorld);
  // The triangle caches of ragdolls, bone extensions and bodies collect from it too.
  s_pReplacedProvider = SetBoxTriangleProvider(s_pWorld);
  return s_pWorld;
}

// Does nothing without a current world, which lets CreateCollisionWorld call it unconditionally.
void DestroyCollisionWorld() {
  if (!s_pWorld) return;
  // Put back what it replaced; a world installed on top of it since is its owner's to take off.
  if (&GetCollisionWorld() == s_pWorld) SetCollisionWorld(s_pReplaced);
  s_pReplaced = nullptr;
  // Installing null is how the present provider is learned. If it is this world, the replaced
  // provider goes back in; otherwise the one found on top is reinstalled unchanged.
  ZBoxTriangleProvider* const top = SetBoxTriangleProvider(nullptr);
  SetBoxTriangleProvider(top == s_pWorld ? s_pReplacedProvider : top);
  s_pReplacedProvider = nullptr;
  // Deleted only after both installations are undone, so neither still points at it.
  ZDelete(s_pWorld);
  s_pWorld = nullptr;
}

ZCollisionWintel* GetCurrentCollisionWorld() { return s_pWorld; }

ZCollisionWintel::ZCollisionWintel() = default;

ZCollisionWintel::~ZCollisionWintel() { ReleaseRoomVolumes(); }

// The world owns this prim reader, while the meshes merely borrow the pointer.
void ZCollisionWintel::UseScenePrims() {
  m_pScenePrims = std::make_unique<ZScenePrimCollision>(*this);
  SetPrims(m_pScenePrims.get());
}

// An entry whose prim is unknown, or a world without prims, yields 0, so a test for any flag bit
// fails.
std::uint32_t ZCollisionWintel::GetEntryCollisionFlags(const ZStripEntry& entry) {
  ZCollisionPrim prim;
  ZCollisionPrims* prims = m_Meshes.GetPrims();
  return prims && prims->Describe(entry.word1, prim) ? prim.collisionFlags : 0;
}

void ZCollisionWintel::SetSceneName(const char* name) { m_SceneName = name ? name : ""; }

// Even an empty list switches ResolveGeom to lookup, after which every value resolves to 0.
void ZCollisionWintel::SetGeomIds(const std::uint32_t* ids, std::size_t count) {
  m_GeomIds.assign(ids, ids + count);
  m_bGeomIds = true;
}

// Values count from 1. With ids {40, 41}, 1 gives 40 and 2 gives 41, while 0 and 3 give 0. Until
// SetGeomIds is called, values pass through as they are.
std::uint32_t ZCollisionWintel::ResolveGeom(std::uint32_t value) const {
  if (!m_bGeomIds) return value;
  return value >= 1 && value <= m_GeomIds.size() ? m_GeomIds[value - 1] : 0;
}

bool ZCollisionWintel::ReadRoomVolume(const std::uint8_t* block, std::uint32_t size, std::uint32_t offset,
                                      ZRoomVolume& out) {
  // Comparing the remaining size instead of offset + kRoomRecordSize avoids a 32-bit wrap for
  // large offsets. On failure `out` is left untouched.
  if (offset > size || size - offset < kRoomRecordSize) return false;
  const std::uint8_t* p = block + offset;
  out.axisAligned = LoadLE32(p) != 0;
  out.rotation.row0 = LoadVec(p + 4);
  out.rotation.row1 = LoadVec(p + 16);
  out.rotation.row2 = LoadVec(p + 28);
  out.centre = LoadVec(p + 40);
  out.shapeReference = LoadVec(p + 52);
  out.halfExtents = LoadVec(p + 64);
  out.room = LoadLE32(p + 76);
  out.shape = LoadLE32(p + 80);
  return true;
}

// A refused payload leaves no tree at all, not the former one, because the old tree is dropped
// first. Absent data is a success with a null tree, so callers must tell "none" by the pointer,
// not by the result.
bool ZCollisionWintel::LoadRoomTree(std::unique_ptr<ZOctreeCompiled>& tree, const std::uint8_t* data,
                                    std::int64_t size, const char* kind) {
  tree.reset();
  if (!data || size < 0) return true;  // the scene has none
  const char* scene = m_SceneName.c_str();
  if (size > 0xFFFFFFFFll) {
    Log("Scene \"%s\": the \"%s\" room volumes are refused: larger than 4 GB", scene, kind);
    return false;
  }
  auto candidate = std::make_unique<ZOctreeCompiled>();
  if (!candidate->Attach(data, std::uint32_t(size), scene)) {
    Log("Scene \"%s\": the \"%s\" room volumes are refused", scene, kind);
    return false;
  }
  // Every item names a whole record behind the items, whose numbers are finite.
  for (std::uint32_t i = 0; i < candidate->ItemCount(); ++i) {
    const std::uint32_t offset = candidate->ItemValue(i);
    ZRoomVolume v;
    const char* problem = nullptr;
    // An offset below ItemsEnd would read the tree's own bytes as a record. The numbers are
    // examined only when the record was read in full, since `v` is otherwise unset.
    if (offset < candidate->ItemsEnd() || !ReadRoomVolume(data, std::uint32_t(size), offset, v))
      problem = "outside the block's records";
    else if (!Finite(v.rotation.row0) || !Finite(v.rotation.row1) || !Finite(v.rotation.row2) ||
             !Finite(v.centre) || !Finite(v.shapeReference) || !Finite(v.halfExtents) || v.halfExtents.x < 0.0f ||
             v.halfExtents.y < 0.0f || v.halfExtents.z < 0.0f)
      problem = "with numbers that are not finite or a negative half extent";
    if (problem) {
      Log("Scene \"%s\": the \"%s\" room volumes are refused: item %u names a record at %u %s", scene, kind, i,
          offset, problem);
      return false;
    }
  }
  // Handed over only once every item has passed, so a half-checked tree never becomes visible.
  tree = std::move(candidate);
  return true;
}

bool ZCollisionWintel::LoadRoomCollisionVolumes(const std::uint8_t* data, std::int64_t size) {
  return LoadRoomTree(m_pRoomCollisionTree, data, size, "rmc");
}

bool ZCollisionWintel::LoadRoomMembershipVolumes(const std::uint8_t* data, std::int64_t size) {
  return LoadRoomTree(m_pRoomMembershipTree, data, size, "rmi");
}

void ZCollisionWintel::ReleaseRoomVolumes() {
  m_pRoomCollisionTree.reset();
  m_pRoomMembershipTree.reset();
}

// Returns the record's whole size, header included, so that offset + result is where the next
// record starts; 0 means refused and nothing was added.
std::uint32_t ZCollisionWintel::AttachMeshOctree(const std::uint8_t* payload, std::uint32_t payloadSize,
                                                 std::uint32_t offset) {
  const char* scene = m_SceneName.c_str();
  if (offset > payloadSize || payloadSize - offset < 4) {
    Log("Scene \"%s\": the octree data ends inside the mesh octree record at %u", scene, offset);
    return 0;
  }
  const std::uint32_t size = LoadLE32(payload + offset);
  // The lower bound makes room for the record header, the octree header and one node, and so also
  // keeps the subtraction in the Attach call from wrapping.
  if (size < kMeshRecordHeader + ZOctreeCompiled::kHeaderSize + ZOctreeCompiled::kNodeSize ||
      size > payloadSize - offset) {
    Log("Scene \"%s\": the mesh octree record at %u has a size (%u) outside the octree data", scene, offset, size);
    return 0;
  }
  auto tree = std::make_unique<ZOctreeCompiled>();
  if (!tree->Attach(payload + offset + kMeshRecordHeader, size - kMeshRecordHeader, scene)) {
    Log("Scene \"%s\": the mesh octree record at %u is refused", scene, offset);
    return 0;
  }
  // Records arrive in payload order, so the table stays sorted by offset.
  m_MeshTrees.push_back({offset + 4, std::move(tree)});
  return size;
}

// Field values are odd, 1 more than the stored key; an even one means no octree. The binary search
// relies on m_MeshTrees being in ascending offset order. A tree dropped by SetStripTable is no
// longer found and gives null.
const ZOctreeCompiled* ZCollisionWintel::GetMeshOctree(std::uint32_t fieldValue) const {
  if (!(fieldValue & 1u)) return nullptr;
  const std::uint32_t offset = fieldValue - 1;
  auto it = std::lower_bound(m_MeshTrees.begin(), m_MeshTrees.end(), offset,
                             [](const MeshTree& m, std::uint32_t o) { return m.offset < o; });
  return it != m_MeshTrees.end() && it->offset == offset ? it->tree.get() : nullptr;
}

// Call this after the mesh octrees are attached: only the trees held at that moment are checked
// against the table. The former table is cleared first, so a refused one leaves the world with no
// strip entries.
bool ZCollisionWintel::SetStripTable(const std::uint8_t* data, std::uint32_t size) {
  m_pStripTable = nullptr;
  m_nStripCount = 0;
  m_bStripTablePresent = false;
  const char* scene = m_SceneName.c_str();
  // A null pointer is accepted when the size is 0. The table is then present but empty, and every
  // mesh octree that has items is dropped below.
  if (size % kStripEntrySize != 0 || size / kStripEntrySize > kMaxStripEntries || (size && !data)) {
    Log("Scene \"%s\": the strip table (%u bytes) is refused: not whole entries or more than %u", scene, size,
        kMaxStripEntries);
    return false;
  }
  // The bytes are borrowed, not copied, so they must stay in place as long as entries are read
  // from this table.
  m_pStripTable = data;
  m_nStripCount = size / kStripEntrySize;
  m_bStripTablePresent = true;
  // A mesh octree whose items name entries beyond the table, or between entries, is dropped.
  for (MeshTree& m : m_MeshTrees) {
    for (std::uint32_t i = 0; i < m.tree->ItemCount(); ++i) {
      const std::uint32_t at = m.tree->ItemValue(i);
      // Items are byte offsets. In a table of three 8-byte entries, 16 names the last one, 12
      // falls between entries and 24 lies past the end.
      if (at % kStripEntrySize == 0 && at / kStripEntrySize < m_nStripCount) continue;
      Log("Scene \"%s\": the mesh octree at %u is dropped: item %u names strip byte %u, outside the strip table",
          scene, m.offset - 4, i, at);
      // The tree is only emptied here, since erasing would disturb the loop over m_MeshTrees. The
      // break must follow at once because the loop condition reads m.tree.
      m.tree.reset();
      break;
    }
  }
  // remove_if keeps the survivors in order, which GetMeshOctree's binary search needs.
  m_MeshTrees.erase(std::remove_if(m_MeshTrees.begin(), m_MeshTrees.end(), [](const MeshTree& m) { return !m.tree; }),
                    m_MeshTrees.end());
  return true;
}

// The index has to be below the entry count; GetStripEntryAt is the form that checks and reports
// instead of asserting.
ZStripEntry ZCollisionWintel::GetStripEntry(std::uint32_t index) const {
  VQ_ASSERT_MSG(index < m_nStripCount, "strip entry beyond the table");
  // The product is formed in 64 bits, so it cannot wrap at 32.
  const std::uint8_t* p = m_pStripTable + std::uint64_t(index) * kStripEntrySize;
  return {LoadLE32(p), LoadLE32(p + 4)};
}

// On a misaligned or out-of-range offset the result is false and `out` keeps its old value.
bool ZCollisionWintel::GetStripEntryAt(std::uint32_t byteOffset, ZStripEntry& out) const {
  if (byteOffset % kStripEntrySize != 0 || byteOffset / kStripEntrySize >= m_nStripCount) return false;
  out = GetStripEntry(byteOffset / kStripEntrySize);
  return true;
}

// Sets bits in a copy: the table's entry is unchanged, and bits already set in word0 cannot be
// cleared this way.
ZStripEntry ZCollisionWintel::MakeStripEntry(const ZStripEntry& entry, std::uint32_t bits) {
  return {entry.word0 | bits, entry.word1};
}

}  // namespace vq
