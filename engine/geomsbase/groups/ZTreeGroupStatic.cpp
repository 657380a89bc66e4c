// ZTreeGroup: the compiled static trees, their entries in the scene's octree data, and box
// collection over them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/zstdlib/math/ZGeomQuery.h"

namespace vq {

namespace {

// The written fields take 20 bytes (size, scale and three origin floats), and the writer fills the
// other 12 with zeros.
constexpr std::uint32_t kEntryHeader = 32;
constexpr std::uint32_t kAbsentEntry = 16;
// Any one of these flags keeps a record out of a collection, even when its other flags match the
// caller's mask.
constexpr std::uint32_t kNotCollected = kGeomDynamicOwned | kGeomDynamic | kGeomDisabled | kGeomHidden;

// Builds the value byte by byte, lowest byte first, so p needs no alignment and the result does
// not depend on the machine's byte order.
std::uint32_t TreeU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float TreeF32(const std::uint8_t* p) {
  const std::uint32_t bits = TreeU32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

void PutF32(std::vector<std::uint8_t>& out, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutU32(out, bits);
}

}  // namespace

// Each slot is cleared after its tree is deleted, so this can run again on the same group, as
// ReadStaticTrees does at its start and on failure.
void ZTreeGroup::FreeStaticTrees() {
  for (ZOctreeCompiled*& tree : m_pStaticTrees) {
    if (tree) ZDelete(tree);
    tree = nullptr;
  }
}

ZOctreeCompiled* ZTreeGroup::GetStaticTree(int index) const {
  VQ_ASSERT_MSG(index >= 0 && index < kStaticTrees, "a static tree index outside 0 to 4");
  return index >= 0 && index < kStaticTrees ? m_pStaticTrees[index] : nullptr;
}

// Reads one entry per slot, in slot order. The caller's cursor moves only when all entries were
// read; on failure it stays put, the trees read so far are freed and the group ends with none.
bool ZTreeGroup::ReadStaticTrees(const std::uint8_t*& cursor, const std::uint8_t* end, const char* sceneName) {
  FreeStaticTrees();
  const std::uint8_t* p = cursor;
  const char* problem = nullptr;
  int index = 0;
  for (; index < kStaticTrees && !problem; ++index) {
    const std::size_t left = std::size_t(end - p);
    if (left < kAbsentEntry) {
      problem = "the octree data ends inside its entry";
      // Leaving by break skips the loop's increment, so index still names the failing entry when
      // the message is logged.
      break;
    }
    const std::uint32_t size = TreeU32(p);
    if (size == 0) {
      p += kAbsentEntry;
      continue;
    }
    // A present entry has a 32-byte head: its size is checked against what is left before
    // the scale and origin past the absent entry's 16 bytes are read.
    const std::uint64_t padded = (std::uint64_t(kEntryHeader) + size + 15u) & ~std::uint64_t(15u);
    // For a size of 100 the sum is 32 + 100 + 15 = 147, rounded down to 144. It is taken in 64
    // bits, so a size near the 32-bit limit cannot wrap to a small number and pass this test.
    if (padded > left) {
      problem = "its size runs past the end of the octree data";
      break;
    }
    const float scale = TreeF32(p + 4);
    const ZVec3 origin{TreeF32(p + 8), TreeF32(p + 12), TreeF32(p + 16)};
    // Writing the test as !(scale > 0) also turns away NaN, for which every ordered comparison is
    // false.
    if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(origin.x) || !std::isfinite(origin.y) ||
        !std::isfinite(origin.z)) {
      problem = "its scale or origin is not usable";
      break;
    }
    auto* tree = ZNEW ZOctreeCompiled;
    if (!tree->Attach(p + kEntryHeader, size, sceneName)) {
      // The tree is not in its slot yet, so FreeStaticTrees would not reach it and it has to be
      // deleted here.
      ZDelete(tree);
      problem = "its compiled tree is damaged";
      break;
    }
    tree->SetScale(scale);
    tree->SetOrigin(origin);
    m_pStaticTrees[index] = tree;
    p += padded;
  }
  if (problem) {
    Log("Scene \"%s\": static tree %d of \"%s\" cannot be read: %s", sceneName ? sceneName : "<unnamed>", index,
        m_pBaseGeom->GetDisplayName(), problem);
    FreeStaticTrees();
    return false;
  }
  cursor = p;
  return true;
}

// Appends the entries in the layout ReadStaticTrees expects, keeping what out already holds, and
// returns only the number of bytes added.
std::uint32_t ZTreeGroup::WriteStaticTrees(std::vector<std::uint8_t>& out) const {
  const std::size_t before = out.size();
  for (const ZOctreeCompiled* tree : m_pStaticTrees) {
    if (!tree) {
      out.insert(out.end(), kAbsentEntry, 0);
      continue;
    }
    const std::uint32_t size = tree->DataSize();
    PutU32(out, size);
    PutF32(out, tree->GetScale());
    PutF32(out, tree->GetOrigin().x);
    PutF32(out, tree->GetOrigin().y);
    PutF32(out, tree->GetOrigin().z);
    out.insert(out.end(), 12, 0);
    out.insert(out.end(), tree->Data(), tree->Data() + size);
    // Pads the entry to a multiple of 16: a size of 100 makes 132 bytes and gets 12 more, the 144
    // the reader steps over. The outer remainder turns a padding of 16 into 0 for an entry that
    // already fits.
    out.insert(out.end(), (16u - (kEntryHeader + size) % 16u) % 16u, 0);
  }
  return std::uint32_t(out.size() - before);
}

// One read position runs through root and its descendants, so the entries must lie in the order
// NextDescendant visits the groups. Empty data counts as success. On failure the cursor stays at
// the start of the data, while groups read earlier keep their trees.
bool ZTreeGroup::ApplyStaticTrees(ZTreeGroup* root, const std::uint8_t* data, std::uint32_t size,
                                  const char* sceneName, const std::uint8_t** cursor) {
  if (cursor) *cursor = data;
  if (!data || size == 0) return true;
  const char* name = sceneName ? sceneName : "<unnamed>";
  if (size < 16) {
    Log("Scene \"%s\": the octree data (%u bytes) is shorter than its head", name, size);
    return false;
  }
  if (TreeU32(data) != 0) root->SetHasStaticTrees(true);
  const std::uint8_t* p = data + 16;
  const std::uint8_t* end = data + size;
  ZBaseGeom* self = root->GetBaseGeom();
  for (ZBaseGeom* r = self; r; root->NextDescendant(r)) {
    if (!r->IsKindOf(&geomclass::ZTreeGroup)) continue;
    if (!r->m_pGeom) {
      Log("Scene \"%s\": tree group \"%s\" has no geom", name, r->GetDisplayName());
      return false;
    }
    auto* group = static_cast<ZTreeGroup*>(r->m_pGeom);
    // A room below the root is always expected to have entries, so its flag is set before the test
    // that decides whether to read.
    if (r != self && r->IsKindOf(&geomclass::ZROOM)) group->SetHasStaticTrees(true);
    if (group->HasStaticTrees() && !group->ReadStaticTrees(p, end, name)) return false;
  }
  if (cursor) *cursor = p;
  return true;
}

// Turns the 1-based ids stored in the tree items into references, in place. Run it once per data
// block, since a second pass would take the references for ids.
void ZTreeGroup::MapStaticTreeItems(ZTreeGroup* root, std::uint8_t* data, std::uint32_t size,
                                    const std::uint32_t* ids, std::size_t count) {
  ZBaseGeom* self = root->GetBaseGeom();
  for (ZBaseGeom* r = self; r; root->NextDescendant(r)) {
    if (!r->IsKindOf(&geomclass::ZTreeGroup) || !r->m_pGeom) continue;
    for (const ZOctreeCompiled* tree : static_cast<ZTreeGroup*>(r->m_pGeom)->m_pStaticTrees) {
      // Only trees read from this data are rewritten.
      if (!tree || tree->Data() < data || tree->Data() + tree->DataSize() > data + size) continue;
      std::uint8_t* items = data + (tree->Data() - data) + tree->ItemOffset();
      for (std::uint32_t i = 0; i < tree->ItemCount(); ++i) {
        std::uint8_t* item = items + i * ZOctreeCompiled::kItemSize;
        const std::uint32_t id = TreeU32(item);
        // With a count of 3, id 3 becomes ids[2], while ids 0 and 4 become 0.
        const std::uint32_t ref = id >= 1 && id <= count ? ids[id - 1] : 0;
        for (int b = 0; b < 4; ++b) item[b] = std::uint8_t(ref >> (8 * b));
      }
    }
  }
}

// The box is given in the group's own frame. The tree query yields candidates from an axis-aligned
// range around it, and only exact mode goes on to test the oriented boxes against each other.
int ZTreeGroup::CollectStaticInBox(ZBaseGeom** out, int capacity, int index, const ZMat3& rotation,
                                   const ZVec3& centre, const ZVec3& halfSize, std::uint32_t mask, bool exact) {
  const ZOctreeCompiled* tree = GetStaticTree(index);
  if (!tree) return 0;
  ZVec3 extents;
  ZMat3::RotateExtents(extents, rotation, halfSize);
  ZVec3 lo, hi;
  ZVec3::Sub(lo, centre, extents);
  ZVec3::Add(hi, centre, extents);
  int count = 0;
  tree->QueryBox(lo, hi, [&](std::uint32_t ref) {
    ZBaseGeom* record = GetBaseGeomFromRef(ref);
    if (!record || count >= capacity) return;
    // At least one mask bit must match, so a mask of 0 collects nothing.
    if ((record->m_Flags & mask) && !(record->m_Flags & kNotCollected)) out[count++] = record;
  });
  if (!exact) return count;
  ZMat3 worldRotation = rotation;
  m_pBaseGeom->RotateToWorld(worldRotation);
  ZVec3 worldCentre = centre;
  if (m_pBaseGeom->m_pParent) m_pBaseGeom->LocalToWorldPoint(worldCentre);
  for (int i = 0; i < count;) {
    ZMat3 r;
    ZVec3 position;
    out[i]->GetWorldTransform(r, position);
    ZVec3 c = out[i]->m_vCenter;
    out[i]->LocalToWorldPoint(c);
    if (OrientedBoxesOverlap(worldRotation, worldCentre, halfSize, r, c, out[i]->m_vSize)) {
      ++i;
    } else {
      // The last candidate fills the gap and i stays, so the moved one is tested next; the order
      // of the results is not kept.
      out[i] = out[--count];
    }
  }
  return count;
}

}  // namespace vq
