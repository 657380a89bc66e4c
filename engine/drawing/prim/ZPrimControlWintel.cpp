/*
 * Holds the scene's prim data and answers questions about its models, meshes, lights, bones,
 * splines and sprites. A handle is turned into a ZPrimView by View, and fields are read from it by
 * offset; a read outside the block gives 0, so a damaged link usually ends a walk by itself.
 * Skeletons, knots, planes and sub-prim lists are decoded on demand into a cache kept by handle,
 * which is dropped when data is installed, compacted or cleared. Compaction calls back through two
 * hooks to count material uses and to release models and lights.
 */
#include "engine/drawing/prim/ZPrimControlWintel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/drawing/prim/ZPrimAccessMaterials.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

using namespace primdata;

namespace prim_control {

// BuildSkeleton makes the bone resources under this id and EntryIds hands out the same one for
// each kind, so the two have to stay equal.
constexpr int kResourceId = 1;
constexpr float kMaxConeAngle = 1.5707964f;

// Triangles of a mesh's first sub-mesh (positions are the first 12 bytes of every layout).
class MeshTriangles final : public ZPrimTriangleAccess {
 public:
  MeshTriangles(ZPrimView vertices, std::uint32_t stride, std::uint32_t vertexCount, ZPrimView indices)
      : m_Vertices(vertices), m_Stride(stride), m_VertexCount(vertexCount), m_Indices(indices) {}
  // The index data begins with two 16-bit words, a block count and an index count. Only data of
  // exactly one block is read: 36 indices give 12 triangles, and a block count of 2 gives none.
  int GetTriangleCount() override { return m_Indices.U16(0) == 1 ? m_Indices.U16(2) / 3 : 0; }
  int GetTriangles(int first, int count, ZVec3* corners) override {
    const int total = GetTriangleCount();
    if (first < 0 || first >= total || count <= 0) return 0;
    const int n = std::min(count, total - first);
    for (int t = 0; t < n; ++t)
      for (int k = 0; k < 3; ++k) {
        // The indices follow the two leading words: corner 1 of triangle 5 is index 16, read at
        // byte 4 + 2 * 16 = 36.
        const std::uint32_t index = m_Indices.U16(4 + 2 * std::uint32_t(3 * (first + t) + k));
        float p[3] = {0, 0, 0};
        // An index beyond the vertices leaves the corner at the origin; the triangle still counts,
        // so the numbering of the others does not shift.
        if (index < m_VertexCount) m_Vertices.Vec3(index * m_Stride, p);
        corners[3 * t + k] = ZVec3{p[0], p[1], p[2]};
      }
    return n;
  }

 private:
  ZPrimView m_Vertices;
  std::uint32_t m_Stride, m_VertexCount;
  ZPrimView m_Indices;
};



}  // namespace prim_control

using namespace prim_control;

// --- ZPrimView

std::uint8_t ZPrimView::U8(std::uint32_t at) const { return Has(at, 1) ? data[at] : 0; }
// A value has to lie wholly inside the view, else 0 is read. F32 and Vec3 go through U32 and
// follow the same rule, Vec3 for each component by itself.
std::uint16_t ZPrimView::U16(std::uint32_t at) const { return Has(at, 2) ? LoadLE16(data + at) : 0; }
std::uint32_t ZPrimView::U32(std::uint32_t at) const { return Has(at, 4) ? LoadLE32(data + at) : 0; }
float ZPrimView::F32(std::uint32_t at) const { return std::bit_cast<float>(U32(at)); }
void ZPrimView::Vec3(std::uint32_t at, float out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = F32(at + 4 * std::uint32_t(i));
}
// A write that does not fit wholly changes nothing and gives false. The other setters keep this
// rule, so writing through an empty view has no effect.
bool ZPrimView::SetU8(std::uint32_t at, std::uint8_t v) {
  if (!Has(at, 1)) return false;
  data[at] = v;
  return true;
}
bool ZPrimView::SetU16(std::uint32_t at, std::uint16_t v) {
  if (!Has(at, 2)) return false;
  StoreLE16(data + at, v);
  return true;
}
bool ZPrimView::SetU32(std::uint32_t at, std::uint32_t v) {
  if (!Has(at, 4)) return false;
  StoreLE32(data + at, v);
  return true;
}
bool ZPrimView::SetF32(std::uint32_t at, float v) { return SetU32(at, std::bit_cast<std::uint32_t>(v)); }

// --- Prim data

ZPrimControlWintel::ZPrimControlWintel() {
  // Both hooks capture this, so the control has to stay at one address for as long as m_Data may
  // call them.
  m_Data.SetReleaseHook([this](PrimRef h) { ReleaseModelData(h); });
  m_Data.SetBeginReleasesHook([this](std::uint32_t handleCount) { CountMaterialUses(handleCount); });
  SetPrimAccessHost(this);
}

ZPrimControlWintel::~ZPrimControlWintel() {
  Clear();
  // Another control may have become the host since; only this one's own registration is taken
  // back.
  if (GetPrimAccessHost() == this) SetPrimAccessHost(nullptr);
}

// Const, because const queries such as GetBoneResources may come upon damaged data and have to
// report it.
void ZPrimControlWintel::Note(const std::string& text) const {
  m_Messages.push_back(text);
  Log("%s\n", text.c_str());
}

std::size_t ZPrimControlWintel::CompactPrimData(std::vector<std::uint8_t>& data, std::size_t size) {
  // Entries are kept by handle and may belong to models that this compaction releases, so they go
  // before it starts.
  m_Cache.clear();
  const std::size_t used = m_Data.Compact(data, size);
  for (const std::string& n : m_Data.Notes()) m_Messages.push_back(n);
  // A result of 0 means failure; its reason is kept after the notes.
  if (!used) m_Messages.push_back(m_Data.Error());
  return used;
}

bool ZPrimControlWintel::InstallPrimData(std::vector<std::uint8_t> data, std::size_t capacity) {
  // What was decoded from the earlier data is dropped even when the install then fails.
  m_Cache.clear();
  m_Resources.clear();
  const bool ok = m_Data.Install(std::move(data), capacity);
  for (const std::string& n : m_Data.Notes()) m_Messages.push_back(n);
  if (!ok) {
    m_Messages.push_back(m_Data.Error());
    return false;
  }
  // Both calls read the new data through its handles, so they can only follow a successful
  // install.
  ReadResources();
  CountMaterialUses(m_Data.HandleCount());
  return true;
}

void ZPrimControlWintel::Clear() {
  m_Cache.clear();
  m_Resources.clear();
  m_Messages.clear();
  m_Data.Clear();
}

void ZPrimControlWintel::ReadResources() {
  // Handle 0 resolves to nothing, so the view starts empty and is then aimed at the start of the
  // data by hand.
  ZPrimView header = View(0);
  header.data = m_Data.Start();
  header.size = std::uint32_t(std::min<std::size_t>(m_Data.UsedEnd(), kHeaderSizeWithResources));
  // Record 0 covers the header; the directory handle exists only in a header of 16 bytes.
  const std::uint32_t table = LoadLE32(m_Data.Start() + kHeaderRecordTable);
  if (LoadLE32(m_Data.Start() + table + kRecordSize) < kHeaderSizeWithResources) return;
  const PrimRef dir = header.U32(kHeaderResourceDirectory);
  if (dir == 0) return;
  const ZPrimView d = View(dir);
  if (!d) {
    Note("Scene prims: the resource directory (handle " + std::to_string(dir) + ") is no live block; no resources");
    return;
  }
  const std::uint32_t count = d.U32(resources::kCount);
  // The first test makes sure that d.size - kFirst cannot drop below 0. Dividing the room by the
  // entry size, instead of multiplying the count, keeps a huge count from wrapping.
  if (!d.Has(resources::kFirst, 0) || count > (d.size - resources::kFirst) / resources::kEntrySize) {
    Note("Scene prims: the resource directory does not hold its " + std::to_string(count) + " entries; no resources");
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = d.U32(resources::kFirst + resources::kEntrySize * i);
    const PrimRef h = d.U32(resources::kFirst + resources::kEntrySize * i + 4);
    const ZPrimView block = View(h);
    // The first entry of an id wins and later ones are refused. A refused entry is skipped with a
    // note and the rest are still read.
    const bool dup = std::any_of(m_Resources.begin(), m_Resources.end(), [id](const auto& r) { return r.first == id; });
    if (id == 0 || dup || !block || h >= m_Data.HandleCount()) {
      Note("Scene prims: resource entry " + std::to_string(i + 1) + " (id " + std::to_string(id) +
           ") is refused: " + (id == 0 ? "id 0 names no resource" : dup ? "its id was given before" : "its block is no live block"));
      continue;
    }
    m_Resources.push_back({id, block});
  }
}

// --- Resolution

ZPrimView ZPrimControlWintel::View(PrimRef ref) const {
  // Gives a reference's bytes together with their size. Handle 0, a handle beyond the table, an
  // empty slot and unreachable data all give an empty view, which callers test or simply read as
  // zeros.
  ZPrimView v;
  if (ref == 0) return v;
  // A direct reference is no index into the handle table and its size comes from the reference, so
  // it is dealt with before the table's limit is tested.
  if (IsDirectRef(ref)) {
    v.data = ResolvePrimRef(ref);
    v.size = v.data ? DirectPrimRefSize(ref) : 0;
    return v;
  }
  if (ref >= kHandleTableSize || !m_Data.IsReachable()) return v;
  v.data = g_PrimHandleTable[ref];
  v.size = v.data ? m_Data.Size(ref) : 0;
  return v;
}

// Takes plain handles only and, unlike View, gives no size: the caller has to know how far it may
// read.
std::uint8_t* ZPrimControlWintel::Resolve(PrimRef handle) const {
  VQ_ASSERT_MSG(m_Data.IsInstalled(), "a prim resolved with no prim data installed");
  return handle < kHandleTableSize ? g_PrimHandleTable[handle] : nullptr;
}

// --- Chains and models

int ZPrimControlWintel::GetChainLength(PrimRef h) const {
  // The limit ends the count on a chain that is linked into a ring.
  int n = 0;
  for (ZPrimView v = View(h); v && n < kMaxChainLength; v = View(v.U32(kNext))) ++n;
  return n;
}

// Reads n in two ways. For a model it is an index into the sub-prim array; for other prims it is
// the number of next links to follow, where 0 steps give h itself. Past the end the answer is 0.
PrimRef ZPrimControlWintel::GetChainElement(PrimRef h, std::uint32_t n) const {
  ZPrimView v = View(h);
  if (v.Type() == kTypeModel) {
    if (n >= v.U32(model::kSubPrimCount)) return 0;
    return View(v.U32(model::kSubPrims)).U32(4 * n);
  }
  PrimRef at = h;
  for (std::uint32_t i = 0; i < n && at; ++i) {
    if (i >= std::uint32_t(kMaxChainLength)) return 0;
    at = View(at).U32(kNext);
  }
  // The last link followed may name a dead block, which counts as the end of the chain.
  return View(at) ? at : 0;
}

// Gives the number of handles written. A result equal to the capacity may mean that the chain goes
// on.
int ZPrimControlWintel::ListChain(PrimRef h, PrimRef* out, int capacity) const {
  int n = 0;
  for (PrimRef at = h; at && View(at) && n < capacity && n < kMaxChainLength; at = View(at).U32(kNext)) out[n++] = at;
  return n;
}

// Links next behind the last element that still resolves, so a dead link at the end is
// overwritten. If next heads a chain of its own, that chain comes along.
void ZPrimControlWintel::AppendChain(PrimRef h, PrimRef next) {
  if (h == 0) return;
  VQ_ASSERT_MSG(h != next, "a prim chain appended to itself");
  PrimRef last = h;
  for (int i = 0; i < kMaxChainLength; ++i) {
    const PrimRef n = View(last).U32(kNext);
    if (!n || !View(n)) break;
    // Linking to an element that the chain already holds would close it into a ring.
    VQ_ASSERT_MSG(n != next, "a prim chain appended to itself");
    last = n;
  }
  View(last).SetU32(kNext, next);
}

bool ZPrimControlWintel::IsModelMarked(PrimRef h) const {
  const ZPrimView v = View(h);
  return v.Type() == kTypeModel && (v.U32(model::kFlags) & model::kFlagMarked);
}

std::uint16_t ZPrimControlWintel::GetSubPrimMaterialId(PrimRef h, std::uint32_t index) const {
  const ZPrimView v = View(h);
  if (v.Type() != kTypeModel || index >= v.U32(model::kSubPrimCount)) return 0;
  // A sub-prim that does not resolve reads as material 0, the same answer as for an index out of
  // range.
  return View(GetChainElement(h, index)).U16(kMaterialId);
}

bool ZPrimControlWintel::HasVariant(PrimRef h, std::uint8_t variant) const {
  const ZPrimView v = View(h);
  if (v.Type() != kTypeModel) return false;
  // The limit of 65536 bounds the work when a damaged record claims a huge count. A sub-prim that
  // does not resolve reads as variant 0.
  for (std::uint32_t i = 0, n = v.U32(model::kSubPrimCount); i < n && i < 65536; ++i)
    if (View(GetChainElement(h, i)).U8(mesh::kVariant) == variant) return true;
  return false;
}

std::uint8_t ZPrimControlWintel::GetMaxVariant(PrimRef h) const {
  const ZPrimView v = View(h);
  std::uint8_t best = 0;
  if (v.Type() != kTypeModel) return 0;
  for (std::uint32_t i = 0, n = v.U32(model::kSubPrimCount); i < n && i < 65536; ++i)
    best = std::max(best, View(GetChainElement(h, i)).U8(mesh::kVariant));
  return best;
}

std::uint32_t ZPrimControlWintel::GetLegacyMeshFlags(PrimRef h) const {
  const ZPrimView v = View(h);
  return IsLegacyMeshType(v.Type()) || v.Type() == kTypePlaneVolume ? v.U32(legacy::kMeshFlags) : 0;
}

// A size of 0 means that DuplicatePrim cannot copy the type; meshes of kTypeMesh are among those.
std::uint32_t ZPrimControlWintel::GetPrimRecordSize(const ZPrimView& prim) const {
  switch (prim.Type()) {
    case kTypeLegacyMesh: return legacy::kRecordSize;
    case kTypeLegacySkinned: return legacy::kSkinnedRecordSize;
    case kTypeLegacyMeshExtra: return legacy::kExtraRecordSize;
    case kTypeModel: return model::kRecordSize;
    case kTypeLight: return light::SizeOfKind(prim.U8(light::kKind));
    default: return 0;
  }
}

// Copies the record, while the blocks it refers to stay shared with the source. Any of the low
// four flag bits asks for separate vertices too, which only kTypeLegacyMesh supports; other types
// then give 0.
PrimRef ZPrimControlWintel::DuplicatePrim(PrimRef h, std::uint32_t flags) {
  const ZPrimView v = View(h);
  const std::uint32_t size = GetPrimRecordSize(v);
  if (!size || !v.Has(0, size)) return 0;
  std::vector<std::uint8_t> copy(v.data, v.data + size);
  if (flags & 0xF) {
    if (v.Type() != kTypeLegacyMesh) return 0;
    // 100 vertices in 4 frames of 36 bytes make 14400 bytes. The product is taken in 64 bits, and
    // a result beyond 32 bits is refused below.
    const std::uint64_t bytes = std::uint64_t(v.U16(legacy::kVertexCount)) * v.U32(legacy::kFrameCount) * legacy::kVertexSize;
    const ZPrimView vertices = View(v.U32(legacy::kVertices));
    if (bytes > 0xFFFFFFFFu || !vertices.Has(0, std::uint32_t(bytes))) return 0;
    const PrimRef copyVertices = AddPrimData(vertices.data, std::uint32_t(bytes), true);
    if (!copyVertices) return 0;
    // The handle is changed in the local copy, so the source record keeps its own vertices.
    StoreLE32(copy.data() + legacy::kVertices, copyVertices);
  }
  return AddPrimData(copy.data(), size, true);
}

PrimRef ZPrimControlWintel::DuplicateChain(PrimRef h, std::uint32_t flags) {
  PrimRef first = 0, previous = 0;
  for (int i = 0; h && i < kMaxChainLength; ++i) {
    const PrimRef next = View(h).U32(kNext);
    const PrimRef copy = DuplicatePrim(h, flags);
    // A chain copied in part would pass for the whole chain.
    if (!copy) return 0;
    if (previous) View(previous).SetU32(kNext, copy);
    else first = copy;
    // The copied record still carries the source's next link. Clearing it ends the new chain here
    // until the next round links its copy on.
    View(copy).SetU32(kNext, 0);
    previous = copy;
    h = next;
  }
  return first;
}

// Grows the first prim's bounds block in place to cover the bounds along the chain: maxima of 2
// and 5 give 5, minima of -1 and 0 give -1. Members without bounds are passed over, but the first
// prim must be of a type that has them.
void ZPrimControlWintel::MergeChainBounds(PrimRef h) {
  const ZPrimView first = View(h);
  const std::uint16_t type = first.Type();
  VQ_ASSERT_MSG(IsLegacyMeshType(type) || type == kTypePlaneVolume, "chain bounds merged on a prim without bounds");
  ZPrimView into = View(first.U32(legacy::kBounds));
  if (!into.Has(0, bounds::kSize)) return;
  int steps = 0;
  for (PrimRef at = first.U32(kNext); at && steps < kMaxChainLength; at = View(at).U32(kNext), ++steps) {
    const ZPrimView p = View(at);
    if (!(IsLegacyMeshType(p.Type()) || p.Type() == kTypePlaneVolume)) continue;
    const ZPrimView b = View(p.U32(legacy::kBounds));
    if (!b.Has(0, bounds::kSize)) continue;
    for (std::uint32_t i = 0; i < 3; ++i) {
      into.SetF32(bounds::kMax + 4 * i, std::max(into.F32(bounds::kMax + 4 * i), b.F32(bounds::kMax + 4 * i)));
      into.SetF32(bounds::kMin + 4 * i, std::min(into.F32(bounds::kMin + 4 * i), b.F32(bounds::kMin + 4 * i)));
    }
  }
}

void ZPrimControlWintel::DescribePrimText(char* text, int length, PrimRef h) const {
  if (!text || length <= 0) return;
  // Ended at once, so the early returns leave an empty text.
  text[0] = 0;
  const ZPrimView v = View(h);
  if (v.Type() != kTypeModel) return;
  std::uint64_t vertices = 0;
  for (std::uint32_t i = 0, n = v.U32(model::kSubPrimCount); i < n && i < 65536; ++i) {
    const ZPrimView sub = View(GetChainElement(h, i));
    // Scatter and water records hold something else where the sub-mesh table would be, so reading
    // a vertex count from them would give nonsense.
    if (sub.Type() != kTypeMesh || GetMeshRecordLayout(sub) != ZMeshRecordLayout::kSubMeshes) continue;
    const ZPrimView table = View(sub.U32(mesh::kSubMeshTable));
    // Entry 0 of the table only: a mesh adds the vertices of its first sub-mesh.
    vertices += View(table.U32(0)).U32(mesh::kSubVertexCount);
  }
  if (v.U32(model::kFlags) & model::kFlagBones)
    std::snprintf(text, std::size_t(length), "Bones %d Vertices %d", int(GetBoneCount(h)), int(vertices));
  else
    std::snprintf(text, std::size_t(length), "Vertices %d", int(vertices));
}

// Gathers the lowest fade minimum and the highest fade maximum of the chain's kTypeLegacyMesh
// prims and stores them in target, the minimum in steps of 1/1275 below 1.
void ZPrimControlWintel::QuantiseFadeLevels(PrimRef h, PrimRef target) {
  float a = 1.0f, b = 0.0f;
  int steps = 0;
  for (PrimRef at = h; at && steps < kMaxChainLength; at = View(at).U32(kNext), ++steps) {
    const ZPrimView p = View(at);
    if (p.Type() != kTypeLegacyMesh) continue;
    a = std::min(a, p.F32(legacy::kFadeMin));
    b = std::max(b, p.F32(legacy::kFadeMax));
  }
  ZPrimView t = View(target);
  if (t.Type() != kTypeLegacyMesh) return;
  // For a = 0.998 this is trunc(0.002 * 1275 + 0.5) + 1 = 4, stored as 1 - 4 / 1275, about 0.9969.
  // As a starts at 1 and only falls, n stays within 1 to 7.
  const int n = std::min(7, int(std::trunc((1.0f - a) * 255.0f * 5.0f + 0.5f)) + 1);
  t.SetF32(legacy::kFadeMax, b);
  t.SetF32(legacy::kFadeMin, 1.0f - float(n) / 1275.0f);
}

// --- Legacy meshes

std::uint32_t ZPrimControlWintel::GetLegacyElementCount(PrimRef h, int element) const {
  const ZPrimView v = View(h);
  if (!IsLegacyMeshType(v.Type())) return 0;
  switch (element) {
    // Each frame stores a full set of vertices: 100 vertices in 4 frames give 400 of each vertex
    // element. The index count below is not multiplied, as the frames share the indices.
    case 1: case 2: case 4: case 8: return std::uint32_t(v.U16(legacy::kVertexCount)) * v.U32(legacy::kFrameCount);
    case 16: return v.U32(legacy::kIndexCount);
    default: VQ_ASSERT_MSG(false, "a legacy element kind other than 1, 2, 4, 8 or 16"); return 0;
  }
}

namespace prim_control {
// Offset and size of an element inside a 36-byte legacy vertex.
bool LegacyElement(int element, std::uint32_t& at, std::uint32_t& size) {
  // The kinds are single bits, but only one is taken at a time: 3 is refused. Together the four
  // parts fill the 36 bytes without a gap.
  switch (element) {
    case 1: at = 0, size = 12; return true;
    case 2: at = 24, size = 4; return true;
    case 4: at = 12, size = 12; return true;
    case 8: at = 28, size = 8; return true;
    default: return false;
  }
}
}  // namespace prim_control

// The destination needs room for count elements of the kind: 12 bytes each for kinds 1 and 4, 4
// for kind 2, 8 for kind 8 and 2 for the indices of kind 16. The result is the number of elements
// written, not of bytes.
std::uint32_t ZPrimControlWintel::GetLegacyVertexElements(PrimRef h, int element, void* destination,
                                                          std::uint32_t count) const {
  const ZPrimView v = View(h);
  if (v.Type() != kTypeLegacyMesh && v.Type() != kTypeLegacyMeshExtra) return 0;
  auto* out = static_cast<std::uint8_t*>(destination);
  if (element == 16) {
    const ZPrimView idx = View(v.U32(legacy::kIndices));
    // The smallest of what was asked for, what the record declares and what the block really
    // holds.
    const std::uint32_t n = std::min({count, v.U32(legacy::kIndexCount), idx.size / 2});
    if (n) std::memcpy(out, idx.data, std::size_t(n) * 2);
    return n;
  }
  std::uint32_t at, size;
  if (!LegacyElement(element, at, size)) {
    VQ_ASSERT_MSG(false, "a legacy element kind other than 1, 2, 4, 8 or 16");
    return 0;
  }
  const ZPrimView vertices = View(v.U32(legacy::kVertices));
  const std::uint32_t n = std::min({count, GetLegacyElementCount(h, element), vertices.size / legacy::kVertexSize});
  // Picks one element out of the interleaved vertices and packs it tightly: for kind 4, vertex 2
  // is read at byte 2 * 36 + 12 = 84 and written at byte 24.
  for (std::uint32_t i = 0; i < n; ++i) std::memcpy(out + std::size_t(i) * size, vertices.data + i * legacy::kVertexSize + at, size);
  return n;
}

// The reverse of GetLegacyVertexElements, from tightly packed elements and starting at the first
// vertex of the first frame. Kind 16 is refused by LegacyElement, so indices cannot be written
// here.
std::uint32_t ZPrimControlWintel::SetLegacyVertexElements(PrimRef h, int element, const void* source, std::uint32_t count) {
  const ZPrimView v = View(h);
  std::uint32_t at, size;
  if ((v.Type() != kTypeLegacyMesh && v.Type() != kTypeLegacyMeshExtra) || !LegacyElement(element, at, size)) return 0;
  const ZPrimView vertices = View(v.U32(legacy::kVertices));
  const std::uint32_t n = std::min({count, GetLegacyElementCount(h, element), vertices.size / legacy::kVertexSize});
  const auto* in = static_cast<const std::uint8_t*>(source);
  for (std::uint32_t i = 0; i < n; ++i) std::memcpy(vertices.data + i * legacy::kVertexSize + at, in + std::size_t(i) * size, size);
  return n;
}

bool ZPrimControlWintel::IsAnimatedLegacyMesh(PrimRef h) const {
  const ZPrimView v = View(h);
  return v.Type() == kTypeLegacyMesh && v.U32(legacy::kFrameCount) != 1;
}

PrimRef ZPrimControlWintel::GetExtraBlockA(PrimRef h) const {
  const ZPrimView v = View(h);
  return v.Type() == kTypeLegacyMeshExtra ? v.U32(legacy::kExtraA) : 0;
}

PrimRef ZPrimControlWintel::GetExtraBlockB(PrimRef h) const {
  const ZPrimView v = View(h);
  return v.Type() == kTypeLegacyMeshExtra ? v.U32(legacy::kExtraB) : 0;
}

// --- Lights

PrimRef ZPrimControlWintel::CreateLight(std::uint8_t kind) {
  // Kinds above kKindProjector are turned away before their size is looked up, so unbounded lights
  // cannot be made here.
  const std::uint32_t size = kind <= light::kKindProjector ? light::SizeOfKind(kind) : 0;
  if (!size) return 0;
  std::vector<std::uint8_t> record(size, 0);
  StoreLE16(record.data() + kType, kTypeLight);
  record[light::kKind] = kind;
  return AddPrimData(record.data(), size, true);
}

// The readers build on one another: a cone light reads the point fields first, and a projector the
// cone fields. Fields that a kind does not read keep what the caller had in d.
void ZPrimControlWintel::ReadLightCommon(ZLightDescription& d, const ZPrimView& l) {
  d.kind = l.U8(light::kKind);
  d.flags = l.U16(light::kLightFlags);
  d.colour = l.U32(light::kColour);
  d.intensity = l.F32(light::kIntensity);
  d.parameter = l.U32(light::kParameter);
}

void ZPrimControlWintel::ReadPointLight(ZLightDescription& d, const ZPrimView& l) {
  ReadLightCommon(d, l);
  d.nearRange = l.F32(light::kNear);
  d.range = l.F32(light::kRange);
  d.recip = l.F32(light::kRecip);
}

void ZPrimControlWintel::ReadConeLight(ZLightDescription& d, const ZPrimView& l) {
  ReadPointLight(d, l);
  d.outer = l.F32(light::kOuter);
  d.inner = l.F32(light::kInner);
  d.cosOuter = l.F32(light::kCosOuter);
  d.cosInner = l.F32(light::kCosInner);
  d.coneRecip = l.F32(light::kConeRecip);
}

void ZPrimControlWintel::ReadProjectorLight(ZLightDescription& d, const ZPrimView& l) {
  ReadConeLight(d, l);
  d.projector = l.U32(light::kProjector);
}

void ZPrimControlWintel::ReadUnboundedLight(ZLightDescription& d, const ZPrimView& l) {
  ReadLightCommon(d, l);
  d.nearRange = l.F32(light::kNear);
}

namespace prim_control {
void WriteLightCommon(ZPrimView& l, const ZLightDescription& d) {
  l.SetU16(light::kLightFlags, d.flags);
  l.SetU32(light::kColour, d.colour);
  l.SetF32(light::kIntensity, d.intensity);
  l.SetU32(light::kParameter, d.parameter);
}
}  // namespace prim_control

void ZPrimControlWintel::WritePointLight(ZPrimView& l, const ZLightDescription& d) {
  WriteLightCommon(l, d);
  // Keeps the near range at least 1 below the range, so that the divisor below does not come to 0
  // for ordinary ranges: range 10 with near 12 stores near 9 and a reciprocal of 1 / (10 - 9) = 1.
  const float nearRange = std::min(d.nearRange, d.range - 1.0f);
  l.SetF32(light::kNear, nearRange);
  l.SetF32(light::kRange, d.range);
  l.SetF32(light::kRecip, 1.0f / (d.range - nearRange));
}

void ZPrimControlWintel::WriteConeLight(ZPrimView& l, const ZLightDescription& d) {
  // The angles are in radians. Up to pi/2 the cosine only falls, so two different angles give two
  // different cosines for the division below, apart from rounding.
  VQ_ASSERT_MSG(d.outer >= 0.0f && d.outer <= kMaxConeAngle && d.inner >= 0.0f && d.inner <= kMaxConeAngle,
                "a cone angle outside 0 to pi/2");
  WritePointLight(l, d);
  const float co = std::cos(d.outer), ci = std::cos(d.inner);
  l.SetF32(light::kOuter, d.outer);
  l.SetF32(light::kInner, d.inner);
  l.SetF32(light::kCosOuter, co);
  l.SetF32(light::kCosInner, ci);
  // Equal angles would divide by 0 and get 1 instead. With inner 0 and outer pi/3 the cosines are
  // 1 and 0.5, which gives 2.
  l.SetF32(light::kConeRecip, d.outer == d.inner ? 1.0f : 1.0f / (ci - co));
}

void ZPrimControlWintel::WriteProjectorLight(ZPrimView& l, const ZLightDescription& d) {
  WriteConeLight(l, d);
  l.SetU32(light::kProjector, d.projector);
}

// GetUnboundedLight asserts that kKindUnbounded goes with a range of 0 and kKindUnboundedRanged
// with another, so the caller has to pass a d.range that suits the light's kind.
void ZPrimControlWintel::WriteUnboundedLight(ZPrimView& l, const ZLightDescription& d) {
  WriteLightCommon(l, d);
  l.SetF32(light::kNear, d.nearRange);
  l.SetF32(light::kRange, d.range);
}

namespace prim_control {
// kinds is a set of bits, one for each light kind. A record shorter than its kind needs gives an
// empty view, from which the readers take zeros and through which the writers change nothing.
ZPrimView LightOfKinds(const ZPrimControlWintel& c, PrimRef h, std::uint32_t kinds) {
  const ZPrimView v = c.View(h);
  VQ_ASSERT_MSG(v.Type() == kTypeLight, "a light operation on a prim that is no light");
  VQ_ASSERT_MSG(((1u << v.U8(light::kKind)) & kinds) != 0, "a light operation on a light of another kind");
  return v.Has(0, light::SizeOfKind(v.U8(light::kKind))) ? v : ZPrimView{};
}
constexpr std::uint32_t kPointKinds = 1u << light::kKindPoint;
constexpr std::uint32_t kConeKinds = 1u << light::kKindCone | 1u << light::kKindProjector;
constexpr std::uint32_t kProjectorKinds = 1u << light::kKindProjector;
constexpr std::uint32_t kUnboundedKinds = 1u << light::kKindUnbounded | 1u << light::kKindUnboundedRanged;
}  // namespace prim_control

bool ZPrimControlWintel::GetPointLight(PrimRef h, ZLightDescription& d) const {
  ReadPointLight(d, LightOfKinds(*this, h, kPointKinds));
  return true;
}
bool ZPrimControlWintel::GetConeLight(PrimRef h, ZLightDescription& d) const {
  ReadConeLight(d, LightOfKinds(*this, h, kConeKinds));
  return true;
}
bool ZPrimControlWintel::GetProjectorLight(PrimRef h, ZLightDescription& d) const {
  ReadProjectorLight(d, LightOfKinds(*this, h, kProjectorKinds));
  return true;
}
bool ZPrimControlWintel::GetUnboundedLight(PrimRef h, ZLightDescription& d) const {
  const ZPrimView v = LightOfKinds(*this, h, kUnboundedKinds);
  VQ_ASSERT_MSG(!v || (v.U8(light::kKind) == light::kKindUnbounded) == (v.U32(light::kRange) == 0),
                "an unbounded light whose kind does not match its range");
  ReadUnboundedLight(d, v);
  return true;
}
void ZPrimControlWintel::SetPointLight(PrimRef h, const ZLightDescription& d) {
  // With every bit set the kind is not restricted, so the point fields of cone and projector
  // lights can be set here as well.
  ZPrimView v = LightOfKinds(*this, h, ~0u);
  WritePointLight(v, d);
}
void ZPrimControlWintel::SetConeLight(PrimRef h, const ZLightDescription& d) {
  ZPrimView v = LightOfKinds(*this, h, kConeKinds);
  WriteConeLight(v, d);
}
void ZPrimControlWintel::SetProjectorLight(PrimRef h, const ZLightDescription& d) {
  ZPrimView v = LightOfKinds(*this, h, kProjectorKinds);
  WriteProjectorLight(v, d);
}
void ZPrimControlWintel::SetUnboundedLight(PrimRef h, const ZLightDescription& d) {
  ZPrimView v = LightOfKinds(*this, h, ~0u);
  WriteUnboundedLight(v, d);
}

// The box is centred on the light's own origin with the range as half its size; kinds above
// kKindProjector get a box of size 0.
bool ZPrimControlWintel::GetLightBounds(const ZPrimView& l, float centre[3], float half[3]) {
  const float h = l.U8(light::kKind) <= light::kKindProjector ? l.F32(light::kRange) : 0.0f;
  for (int i = 0; i < 3; ++i) centre[i] = 0.0f, half[i] = h;
  return true;
}

// Packs alpha into the top byte, then red, green and blue. Channels have to lie in 0 to 1: they
// are cut, not rounded, so 0.5 gives 127, and the byte cast wraps, so 1.01 gives 257 and is stored
// as 1.
std::uint32_t ZPrimControlWintel::PackFloatColour(float red, float green, float blue, float alpha) {
  auto channel = [](float v) { return std::uint32_t(std::uint8_t(int(std::trunc(255.0f * v)))); };
  return channel(alpha) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

// Alpha sits in the top byte of the packed colour but comes last in rgba. The scale is 1/255, so a
// byte of 255 gives 1.
void ZPrimControlWintel::UnpackFloatColour(float rgba[4], std::uint32_t colour) {
  constexpr float kScale = 0.003921569f;
  rgba[0] = float((colour >> 16) & 0xFF) * kScale;
  rgba[1] = float((colour >> 8) & 0xFF) * kScale;
  rgba[2] = float(colour & 0xFF) * kScale;
  rgba[3] = float(colour >> 24) * kScale;
}

// --- Bounds

bool ZPrimControlWintel::GetBounds(PrimRef h, float centre[3], float half[3], bool includeLights) const {
  const ZPrimView v = View(h);
  if (!v) return false;
  // A type without a branch below, kTypeMesh for one, keeps this box from 0 to 1 and so reports a
  // centre and half size of 0.5 on each axis.
  float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  const std::uint16_t type = v.Type();
  if (type == kTypeModel) {
    v.Vec3(model::kMin, lo);
    v.Vec3(model::kMax, hi);
  } else if (IsLegacyMeshType(type) || type == kTypePlaneVolume) {
    const ZPrimView b = View(v.U32(legacy::kBounds));
    if (!b.Has(0, bounds::kSize)) return false;
    b.Vec3(bounds::kMax, hi);
    b.Vec3(bounds::kMin, lo);
  } else if (type == kTypeBox) {
    // A box prim stores its centre and half size as they are needed, so it skips the conversion
    // from minimum and maximum.
    v.Vec3(box::kCentre, centre);
    v.Vec3(box::kHalf, half);
    return true;
  } else if (type == kTypeFlatArea) {
    const ZPrimView a = View(v.U32(flatarea::kArea));
    if (!a.Has(0, flatarea::kAreaSize)) return false;
    lo[0] = a.F32(flatarea::kMinX), hi[0] = a.F32(flatarea::kMaxX);
    // The area spans only x and z; the small height keeps the box from having no thickness.
    lo[1] = -0.001f, hi[1] = 0.001f;
    lo[2] = a.F32(flatarea::kMinZ), hi[2] = a.F32(flatarea::kMaxZ);
  } else if (type == kTypeLight) {
    return includeLights && GetLightBounds(v, centre, half);
  }
  // Bounds whose maximum lies below the minimum come only from damaged data: none.
  for (int i = 0; i < 3; ++i)
    if (!(hi[i] >= lo[i])) return false;
  // The negated comparison above also turns away NaN, so only ordered values get here: hi 6 and lo
  // 2 give half 2 and centre 4.
  for (int i = 0; i < 3; ++i) {
    half[i] = (hi[i] - lo[i]) * 0.5f;
    centre[i] = hi[i] - half[i];
  }
  return true;
}

// --- Bones

ZPrimView ZPrimControlWintel::GetBoneRecord(PrimRef h) const {
  // Follows the model to its bone link and on to the bone record. A broken step reads as handle 0,
  // so the rest of the way ends in an empty view, and so does a record that is too short.
  const ZPrimView v = View(h);
  if (v.Type() != kTypeModel || !(v.U32(model::kFlags) & model::kFlagBones)) return {};
  const ZPrimView link = View(v.U32(model::kBoneLink));
  const ZPrimView record = View(link.U32(model::kLinkBoneRecord));
  return record.Has(0, bones::kRecordSize) ? record : ZPrimView{};
}

// A legacy skinned mesh keeps the count in its own record; other prims without a bone record give
// 0.
std::uint32_t ZPrimControlWintel::GetBoneCount(PrimRef h) const {
  const ZPrimView v = View(h);
  if (v.Type() == kTypeLegacySkinned) return v.U32(legacy::kBoneCount);
  return GetBoneRecord(h).U32(bones::kCount);
}

ZPrimView ZPrimControlWintel::GetBoneArray(PrimRef h, int array) const {
  if (array < 0 || array > 6) return {};
  const ZPrimView v = View(h);
  if (v.Type() == kTypeLegacySkinned) {
    // The legacy record keeps the arrays in fields of its own, listed here by array number. The
    // bone record holds seven handles in a row, so there array 3 is read at kDefinitions + 12.
    static constexpr std::uint32_t kFields[7] = {legacy::kBoneDefinitions, legacy::kBoneDefaultPose, legacy::kBoneRest,
                                                 legacy::kBoneArrayB,      legacy::kBoneChannels,    legacy::kBoneArrayA,
                                                 legacy::kBoneArrayC};
    return View(v.U32(kFields[array]));
  }
  return View(GetBoneRecord(h).U32(bones::kDefinitions + 4 * std::uint32_t(array)));
}

void ZPrimControlWintel::BuildSkeleton(PrimRef h, Cached& c) const {
  // Set before anything can fail, so a model whose bones cannot be read is tried and reported
  // once, not on every query, until its cache entry is dropped.
  c.skeletonRead = true;
  const ZPrimView record = GetBoneRecord(h);
  if (!record) return;
  ZSkeletonArray arrays[kSkeletonArrays];
  for (int i = 0; i < kSkeletonArrays; ++i) {
    const ZPrimView a = GetBoneArray(h, i);
    arrays[i] = {a.data, a.data ? a.size : 0};
  }
  auto skeleton = std::make_unique<ZSkeletonPrim>();
  std::string error;
  if (!ReadSkeletonArrays(record.U32(bones::kCount), arrays, *skeleton, error)) {
    Note("Scene prims: model " + std::to_string(h) + ": " + error + "; its objects stay unanimated");
    return;
  }
  // Has to come before the move on the next line, which leaves the local pointer empty.
  c.resources = std::make_unique<ZRenderBoneResources>(ZRenderBoneResources::FromSkeleton(*skeleton, kResourceId));
  c.skeleton = std::move(skeleton);
}

// Adds a model without sub-prims, with bones when a skeleton is given. Blocks are added from the
// inside out, arrays, bone record, link and then model, because each one stores the handle of the
// one before. Gives 0 when the record, the link or the model cannot be added.
PrimRef ZPrimControlWintel::AddSkinnedModel(const ZSkeletonPrim* skeleton, int detailLevels) {
  // Blocks can only be added to installed data, so an empty set is installed first, with
  // kDynamicReserve bytes to spare.
  if (!m_Data.IsInstalled()) {
    const std::vector<std::uint8_t> empty = ZPrimDataWriter().Write();
    InstallPrimData(empty, empty.size() + kDynamicReserve);
  }
  auto add = [&](const std::vector<std::uint8_t>& bytes) {
    // An empty array is given handle 0, which names nothing, and is not added as a block.
    return bytes.empty() ? PrimRef(0) : AddPrimData(bytes.data(), std::uint32_t(bytes.size()), true);
  };
  ZPrimRecord model = ZPrimRecord::Prim(kTypeModel, model::kRecordSize);
  model.U8(kLayerMask, 1);
  if (skeleton) {
    const ZPrimDataWriter::BoneRecordDesc d = BoneRecordOfSkeleton(*skeleton);
    ZPrimRecord record(bones::kRecordSize);
    record.U32(bones::kCount, d.boneCount);
    for (int i = 0; i < kSkeletonArrays; ++i) record.U32(bones::kDefinitions + 4 * std::uint32_t(i), add(d.arrays[i]));
    // Level k is stored at entry 7 - k. Two detail levels fill entries 7 and 6, both with the full
    // bone count, and GetDetailLevelCount then answers 2 as long as there are bones.
    for (int k = 0; k < std::clamp(detailLevels, 1, 8); ++k)
      record.U16(bones::kLodCounts + 2 * std::uint32_t(7 - k), std::uint16_t(d.boneCount));
    const PrimRef r = add(record.bytes);
    const PrimRef link = add(ZPrimRecord(model::kLinkSize).U32(model::kLinkBoneRecord, r).bytes);
    if (!r || !link) return 0;
    model.U32(model::kFlags, model::kFlagBones).U32(model::kBoneLink, link);
  }
  return add(model.bytes);
}

// Builds the skeleton at the first request. The result belongs to the cache and dies when the data
// is installed, compacted or cleared, so callers must not keep it beyond that; null means that the
// model has no readable bones.
const ZSkeletonPrim* ZPrimControlWintel::ResolveBoneData(std::uint32_t prim) {
  Cached& c = Cache(prim);
  if (!c.skeletonRead) BuildSkeleton(prim, c);
  return c.skeleton.get();
}

const ZRenderBoneResources* ZPrimControlWintel::GetBoneResources(std::uint32_t prim) const {
  const ZPrimView v = View(prim);
  // Tested before the cache is touched, so asking about other prims leaves no entry behind.
  if (v.Type() != kTypeModel) return nullptr;
  Cached& c = Cache(prim);
  if (!c.skeletonRead) BuildSkeleton(prim, c);
  return c.resources.get();
}

int ZPrimControlWintel::GetDetailLevelCount(std::uint32_t prim) {
  const ZPrimView record = GetBoneRecord(prim);
  int levels = 0;
  for (std::uint32_t k = 0; k < 8; ++k) levels += record.U16(bones::kLodCounts + 2 * k) != 0;
  // A prim without a bone record has no counts at all and still reports one level.
  return std::max(levels, 1);
}

// Bit k of the mask stands for level k, stored at entry 7 - k: mask 5 takes the larger count of
// entries 7 and 5. An empty mask gives 0.
int ZPrimControlWintel::GetBoneLodCount(std::uint32_t prim, std::uint8_t levelMask) const {
  const ZPrimView record = GetBoneRecord(prim);
  int count = 0;
  for (std::uint32_t level = 0; level < 8; ++level)
    if (levelMask & (1u << level)) count = std::max(count, int(record.U16(bones::kLodCounts + 2 * (7 - level))));
  return count;
}

ZRenderEntryBones::Ids ZPrimControlWintel::EntryIds() {
  ZRenderEntryBones::Ids ids;
  ids.facialSet = kResourceId;
  ids.boneMap = kResourceId;
  ids.channelSkeleton = kResourceId;
  ids.boneRemap = kResourceId;
  ids.boneParents = kResourceId;
  return ids;
}

// A handle asked for the first time gets an empty entry, which the callers fill. Const queries use
// it too.
ZPrimControlWintel::Cached& ZPrimControlWintel::Cache(PrimRef h) const { return m_Cache[h]; }

// Releasing a model while compacting: its materials' use counts go down, each mesh's accessor
// gives the mesh's data back, then the model's own blocks go.
void ZPrimControlWintel::ReleaseModelData(PrimRef h) {
  const ZPrimView v = View(h);
  // A light is a single block, with no sub-prims or bone link to follow.
  if (v.Type() == kTypeLight) {
    ReleaseHandle(h);
    return;
  }
  if (v.Type() != kTypeModel) {
    Note("Scene prims: a pending release names handle " + std::to_string(h) + ", which is no model or light; it is skipped");
    return;
  }
  const ZPrimView array = View(v.U32(model::kSubPrims));
  // A count larger than the array block is cut to the handles the block really holds.
  const std::uint32_t count = std::min(v.U32(model::kSubPrimCount), array.size / 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const PrimRef meshRef = array.U32(4 * i);
    const ZPrimView m = View(meshRef);
    if (m.Type() != kTypeMesh) continue;
    // The material id is read from the mesh record, so this has to happen before the accessor
    // gives the mesh's data back. The use is lowered even when no accessor can be made.
    if (m_pMaterials && m.U16(kMaterialId)) m_pMaterials->LowerMaterialUse(m.U16(kMaterialId));
    ZPrimAccess* access = ::vq::CreatePrimAccess(&meshRef);
    if (!access) {
      // Without an accessor nobody can tell which blocks are the mesh's: they stay.
      Note("Scene prims: mesh " + std::to_string(meshRef) + " of released model " + std::to_string(h) +
           " has no accessor of its material; its data is kept");
      continue;
    }
    access->ReleasePrimData();
    // The accessor is owned here, and ReleasePrimData frees the mesh's blocks, not the accessor
    // itself.
    access->Release();
  }
  ReleaseHandle(v.U32(model::kSubPrims));
  ReleaseHandle(v.U32(model::kBoneLink));
  // The model goes last, because the handles of its sub-prim array and bone link are read from its
  // record just above.
  ReleaseHandle(h);
}

// Builds the counts anew from 0, so repeated calls do not add up. A mesh listed by two models
// counts twice, which matches ReleaseModelData lowering the use once for each listing.
void ZPrimControlWintel::CountMaterialUses(std::uint32_t handleCount) {
  if (!m_pMaterials) return;
  m_pMaterials->ResetMaterialUses();
  // Handle 0 names nothing, so the walk starts at 1.
  for (PrimRef h = 1; h < handleCount && h < kHandleTableSize; ++h) {
    const ZPrimView v = View(h);
    if (v.Type() != kTypeModel || !v.Has(0, model::kRecordSize)) continue;
    const ZPrimView array = View(v.U32(model::kSubPrims));
    const std::uint32_t n = v.U32(model::kSubPrimCount);
    // A model that claims more sub-prims than its array holds is taken as damaged and not counted.
    if (n > array.size / 4) continue;
    for (std::uint32_t i = 0; i < n; ++i) {
      const ZPrimView m = View(array.U32(4 * i));
      if (m.Type() == kTypeMesh && m.Has(0, mesh::kRecordSize) && m.U16(kMaterialId))
        m_pMaterials->RaiseMaterialUse(m.U16(kMaterialId));
    }
  }
}

// --- Sprites

PrimRef ZPrimControlWintel::CreateSpritePrim(std::uint16_t textureId, std::uint32_t flags, std::uint32_t kind, bool toBottom) {
  // Zeroed first, so whatever is not set below, the next link included, is 0.
  std::uint8_t record[sprite::kRecordSize] = {};
  record[kLayerMask] = 1;
  record[kFlagByte1] = 1;
  StoreLE16(record + kType, kTypeSprite);
  StoreLE16(record + sprite::kTextureId, textureId);
  StoreLE32(record + sprite::kKind, kind);
  StoreLE32(record + sprite::kFlags, flags);
  return AddPrimData(record, sprite::kRecordSize, toBottom);
}

// --- The scene's prim queries

bool ZPrimControlWintel::GetLightBlock(std::uint32_t prim, std::uint32_t* words, int count) {
  const ZPrimView v = View(prim);
  if (v.Type() != kTypeLight) return false;
  const std::uint32_t size = light::SizeOfKind(v.U8(light::kKind));
  // The count has to match the light's size exactly, not just fit: a record of 48 bytes needs a
  // count of 12.
  if (size == 0 || count < 0 || std::uint32_t(count) * 4 != size || !v.Has(0, size)) return false;
  for (int i = 0; i < count; ++i) words[i] = v.U32(4 * std::uint32_t(i));
  return true;
}

bool ZPrimControlWintel::SetLightBlock(std::uint32_t prim, const std::uint32_t* words, int count) {
  ZPrimView v = View(prim);
  if (v.Type() != kTypeLight) return false;
  const std::uint32_t size = light::SizeOfKind(v.U8(light::kKind));
  if (size == 0 || count < 0 || std::uint32_t(count) * 4 != size || !v.Has(0, size)) return false;
  // The type and kind stay the prim's own.
  const std::uint16_t type = v.U16(kType);
  const std::uint8_t kind = v.U8(light::kKind);
  // Overwrites the whole record, the next link included; only the type and kind are put back
  // afterwards.
  for (int i = 0; i < count; ++i) v.SetU32(4 * std::uint32_t(i), words[i]);
  v.SetU16(kType, type);
  v.SetU8(light::kKind, kind);
  return true;
}

bool ZPrimControlWintel::IsSharedStaticPrim(std::uint32_t prim) const {
  return prim != 0 && prim < m_Data.HandleCount() && View(prim);
}

// With flags 0 only the record is copied, so a legacy mesh still shares its vertices with the
// source. Types that DuplicatePrim cannot copy give 0.
std::uint32_t ZPrimControlWintel::MakePrimUnique(std::uint32_t prim) { return DuplicatePrim(prim, 0); }

bool ZPrimControlWintel::GetPrimDataWord(std::uint32_t prim, int index, std::uint32_t& value) {
  const ZPrimView v = View(prim);
  // The index counts 32-bit words: index 3 is the word at bytes 12 to 15.
  if (index < 0 || !v.Has(4 * std::uint32_t(index), 4)) return false;
  value = v.U32(4 * std::uint32_t(index));
  return true;
}

// Hands out the live block, not a copy, so writes through the pointer change the prim itself. A
// prim that does not resolve gives null and size 0.
std::uint8_t* ZPrimControlWintel::GetPrimData(std::uint32_t prim, std::uint32_t& size) {
  const ZPrimView v = prim != 0 ? View(prim) : ZPrimView{};
  size = v ? v.size : 0;
  return v.data;
}

// Writes to the record only. Knots or a skeleton already decoded into the cache keep the values
// they were read with.
bool ZPrimControlWintel::SetPrimDataWord(std::uint32_t prim, int index, std::uint32_t value) {
  ZPrimView v = View(prim);
  return index >= 0 && v.SetU32(4 * std::uint32_t(index), value);
}

const ZSplineKnot* ZPrimControlWintel::GetSplineKnots(std::uint32_t prim, int& count) {
  count = 0;
  const ZPrimView v = View(prim);
  if (v.Type() != kTypeSpline) return nullptr;
  Cached& c = Cache(prim);
  // The knots are decoded once for each handle; the pointer returned lasts until the cache entry
  // is dropped.
  if (c.knots.empty()) {
    const std::uint32_t n = v.U32(spline::kKnotCount);
    const ZPrimView k = View(v.U32(spline::kKnots));
    // The count is compared with the whole knots the block can hold, so the loop below stays
    // inside it.
    if (n == 0 || n > k.size / spline::kKnotSize) return nullptr;
    c.knots.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      ZSplineKnot& knot = c.knots[i];
      float f[9];
      for (std::uint32_t j = 0; j < 9; ++j) f[j] = k.F32(i * spline::kKnotSize + 4 * j);
      if (!std::all_of(f, f + 9, [](float x) { return std::isfinite(x); })) {
        // One value that is not finite rejects the whole spline. The list must be emptied, or the
        // next call would find it filled and hand out the half-read knots.
        c.knots.clear();
        return nullptr;
      }
      knot.position = ZVec3{f[0], f[1], f[2]};
      knot.control1 = ZVec3{f[3], f[4], f[5]};
      knot.control2 = ZVec3{f[6], f[7], f[8]};
    }
  }
  count = int(c.knots.size());
  return c.knots.data();
}

bool ZPrimControlWintel::GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize) {
  const ZPrimView v = View(prim);
  if (v.Type() == kTypeSpline) {
    int count = 0;
    const ZSplineKnot* knots = GetSplineKnots(prim, count);
    if (!knots) return false;
    // The box is grown over knots and control points, not over points sampled on the curve, so it
    // may be larger than the curve. A single knot gives a box of size 0.
    ZVec3 low = knots[0].position, high = low;
    auto grow = [&low, &high](const ZVec3& p) {
      low = ZVec3{std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
      high = ZVec3{std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
    };
    // The last knot starts no segment: its control points are no part of the curve.
    for (int i = 0; i + 1 < count; ++i) {
      grow(knots[i].control1);
      grow(knots[i].control2);
      grow(knots[i + 1].position);
    }
    center = ZVec3{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    halfSize = ZVec3{(high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f};
    return true;
  }
  // A light's box is its reach: the scene's light lists find what a light touches by it.
  float c[3], h[3];
  if (!GetBounds(prim, c, h, true)) return false;
  center = ZVec3{c[0], c[1], c[2]};
  halfSize = ZVec3{h[0], h[1], h[2]};
  return true;
}

int ZPrimControlWintel::GetPrimType(std::uint32_t prim) {
  const ZPrimView v = View(prim);
  // A block too short for the common header gives -1, like a reference that does not resolve.
  return v.Has(0, kCommonHeaderSize) ? int(v.Type()) : -1;
}

bool ZPrimControlWintel::DescribePrim(std::uint32_t prim, ZPrimHeaderView& out) {
  const ZPrimView v = View(prim);
  if (!v.Has(0, kCommonHeaderSize)) return false;
  out = ZPrimHeaderView();
  out.type = v.Type();
  out.next = v.U32(kNext);
  // subPrims and planes in the answer point into this entry, so they last only until the same prim
  // is described again or the cache is dropped.
  Cached& c = Cache(prim);
  switch (out.type) {
    case kTypeModel: {
      out.flags = std::uint8_t(v.U32(model::kFlags) & model::kFlagBones);
      const ZPrimView array = View(v.U32(model::kSubPrims));
      const std::uint32_t n = std::min(v.U32(model::kSubPrimCount), array.size / 4);
      c.subPrims.resize(n);
      for (std::uint32_t i = 0; i < n; ++i) c.subPrims[i] = array.U32(4 * i);
      out.subPrims = c.subPrims.data();
      out.subPrimCount = int(n);
      break;
    }
    case kTypeMesh:
      out.boneIndex = std::uint8_t(v.U32(mesh::kValue1));
      break;
    case kTypeLegacyMesh:
    case kTypePlaneVolume: {
      const ZPrimView list = View(v.U32(legacy::kPlanes));
      // The size is tested first, since list.size - 4 would wrap around for a smaller block. The
      // count is then cut to the whole planes the block holds.
      const std::uint32_t n = list.size >= 4 ? std::min(list.U32(planes::kCount), (list.size - 4) / planes::kPlaneSize) : 0;
      c.planes.resize(std::size_t(n) * 4);
      for (std::uint32_t i = 0; i < 4 * n; ++i) c.planes[i] = list.F32(planes::kFirst + 4 * i);
      out.planes = c.planes.data();
      out.planeCount = int(n);
      break;
    }
    case kTypeLight: {
      out.lightKind = v.U8(light::kKind);
      out.strength = v.F32(light::kIntensity);
      out.reachStart = v.F32(light::kRange);
      out.reachFactor = v.F32(light::kRecip);
      const std::uint32_t colour = v.U32(light::kColour);
      // Red, green and blue in that order; the top byte of the packed colour is left out.
      out.colour[0] = std::uint8_t(colour >> 16);
      out.colour[1] = std::uint8_t(colour >> 8);
      out.colour[2] = std::uint8_t(colour);
      break;
    }
    default: break;
  }
  return true;
}

// Gives read access to the triangles of the first sub-mesh, entry 0 of the table, or null when a
// part is missing. The accessor keeps views into the prim data, not copies, so it must not be used
// after that data has gone.
std::unique_ptr<ZPrimTriangleAccess> ZPrimControlWintel::CreatePrimAccess(std::uint32_t prim) {
  const ZPrimView v = View(prim);
  if (v.Type() != kTypeMesh || GetMeshRecordLayout(v) != ZMeshRecordLayout::kSubMeshes) return nullptr;
  const ZPrimView sub = View(View(v.U32(mesh::kSubMeshTable)).U32(0));
  const std::uint32_t count = sub.U32(mesh::kSubVertexCount);
  const ZPrimView vertices = View(sub.U32(mesh::kSubVertices));
  const ZPrimView indices = View(sub.U32(mesh::kSubIndices));
  if (!sub || !vertices || !indices || count == 0) return nullptr;
  // A count of 0 means a mesh without animation; it is taken as one frame, which also keeps the
  // divisor below from being 0.
  const std::uint32_t frames = std::max<std::uint32_t>(1, v.U32(mesh::kAnimCount));
  // The stride follows from the size of the block: 6400 bytes for 100 vertices in 2 frames give
  // 32.
  const std::uint32_t stride = std::uint32_t(vertices.size / (std::uint64_t(count) * frames));
  // A position takes 12 bytes. This also refuses a block too small for its vertices, where the
  // division gives a smaller stride or 0.
  if (stride < 12) return nullptr;
  return std::make_unique<MeshTriangles>(vertices, stride, count, indices);
}

}  // namespace vq
