/*
 * Keeps a table of prims, filled from a scene's prim file or by direct additions, and answers
 * questions about them by handle. Loading checks each entry against the bytes that are left, turns
 * it into a prim or passes it to the resource sink, and appends prims in file order, since the
 * order alone decides their handles. Damaged or unserved prims therefore still take a place in the
 * table. The queries go through Find and hand out pointers into the stored prims, which hold until
 * the next Clear or load. The writers produce the same byte layout the loader reads.
 */
#include "engine/drawing/standin/ZPrimControlStandIn.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"

namespace vq {

namespace prim_control_standin {

// Each prim owns its own bone resources, so one id can serve them all. AddSkinned builds the
// tables under it and EntryIds reports it; the two must agree.
constexpr int kResourceId = 1;
// Three points of three 4-byte floats: 3 * 3 * 4 = 36.
constexpr std::size_t kSplineKnotBytes = 36;

// Reads a prim's corner list in place, three corners per triangle. It borrows the list, so it must
// be gone before the prim is dropped by Clear or a new load.
class MeshAccess final : public ZPrimTriangleAccess {
 public:
  explicit MeshAccess(const std::vector<ZVec3>& corners) : m_corners(corners) {}
  int GetTriangleCount() override { return int(m_corners.size() / 3); }
  // Copies as many of the asked triangles as exist and returns that number: with 10 triangles,
  // first 8 and count 5 give 2. Out of range requests return 0 and leave the output untouched. The
  // caller's buffer needs room for 3 * count corners.
  int GetTriangles(int first, int count, ZVec3* corners) override {
    const int total = GetTriangleCount();
    if (first < 0 || first >= total || count <= 0) return 0;
    const int n = std::min(count, total - first);
    std::memcpy(corners, m_corners.data() + 3 * std::size_t(first), sizeof(ZVec3) * 3 * std::size_t(n));
    return n;
  }

 private:
  const std::vector<ZVec3>& m_corners;
};

}  // namespace prim_control_standin

using namespace prim_control_standin;

// The count in the head covers prims and resources together. Entries follow each other without
// padding, so a prim of 5 bytes takes 13. Prims come first, which makes an entry's number in the
// file equal to its handle.
std::vector<std::uint8_t> ZPrimControlStandIn::WritePrims(const std::vector<FilePrim>& prims,
                                                          const std::vector<Resource>& resources) {
  std::vector<std::uint8_t> out(8);
  StoreLE32(out.data(), kFileMagic);
  StoreLE32(out.data() + 4, std::uint32_t(prims.size() + resources.size()));
  for (const FilePrim& prim : prims) {
    // An offset is kept rather than a pointer, since growing the vector may move its bytes.
    const std::size_t at = out.size();
    out.resize(at + 8);
    StoreLE32(out.data() + at, prim.type);
    StoreLE32(out.data() + at + 4, std::uint32_t(prim.bytes.size()));
    out.insert(out.end(), prim.bytes.begin(), prim.bytes.end());
  }
  for (const Resource& resource : resources) {
    const std::size_t at = out.size();
    out.resize(at + 12);
    StoreLE32(out.data() + at, kResourceEntry);
    // The size word includes the 4-byte id: a resource of 10 bytes is written with size 14.
    StoreLE32(out.data() + at + 4, std::uint32_t(4 + resource.bytes.size()));
    StoreLE32(out.data() + at + 8, resource.id);
    out.insert(out.end(), resource.bytes.begin(), resource.bytes.end());
  }
  return out;
}

std::vector<std::uint8_t> ZPrimControlStandIn::WritePrimFile(
    const std::vector<std::vector<std::uint8_t>>& skeletonBlocks, const std::vector<Resource>& resources) {
  std::vector<FilePrim> prims;
  for (const auto& block : skeletonBlocks) prims.push_back({std::uint32_t(kPrimTypeSkinned), block});
  return WritePrims(prims, resources);
}

// Two knots make 4 + 2 * 36 = 76 bytes. The order of position, control1 and control2 must match
// ReadSplineBlock. An empty list gives a block that the reader refuses.
std::vector<std::uint8_t> ZPrimControlStandIn::WriteSplineBlock(const std::vector<ZSplineKnot>& knots) {
  std::vector<std::uint8_t> out(4 + kSplineKnotBytes * knots.size());
  StoreLE32(out.data(), std::uint32_t(knots.size()));
  std::uint8_t* at = out.data() + 4;
  for (const ZSplineKnot& knot : knots) {
    for (const ZVec3* point : {&knot.position, &knot.control1, &knot.control2}) {
      StoreLE32(at, std::bit_cast<std::uint32_t>(point->x));
      StoreLE32(at + 4, std::bit_cast<std::uint32_t>(point->y));
      StoreLE32(at + 8, std::bit_cast<std::uint32_t>(point->z));
      at += 12;
    }
  }
  return out;
}

// The knots are read into a local list and handed over only when all of them are good, so on
// failure the output is empty and never half filled.
bool ZPrimControlStandIn::ReadSplineBlock(const std::uint8_t* data, std::size_t size,
                                          std::vector<ZSplineKnot>& knots, std::string& error) {
  knots.clear();
  if (size < 4) {
    error = "spline block of " + std::to_string(size) + " bytes has no knot count";
    return false;
  }
  const std::uint32_t count = LoadLE32(data);
  // Needs its own test: a 4-byte block with count 0 would pass the size check below.
  if (count == 0) {
    error = "spline block has no knots";
    return false;
  }
  // The size must fit exactly: 76 bytes leave 72, which is 2 knots with no remainder, while 80
  // bytes leave 4 over and are refused. This comes before the allocation, so a damaged count
  // cannot ask for a huge list.
  if ((size - 4) / kSplineKnotBytes != count || (size - 4) % kSplineKnotBytes != 0) {
    error = "spline block of " + std::to_string(size) + " bytes does not hold its " + std::to_string(count) +
            " knots";
    return false;
  }
  std::vector<ZSplineKnot> read(count);
  const std::uint8_t* at = data + 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    for (ZVec3* point : {&read[i].position, &read[i].control1, &read[i].control2}) {
      point->x = LoadLEFloat(at);
      point->y = LoadLEFloat(at + 4);
      point->z = LoadLEFloat(at + 8);
      at += 12;
      if (!std::isfinite(point->x) || !std::isfinite(point->y) || !std::isfinite(point->z)) {
        error = "spline block: knot " + std::to_string(i + 1) + " holds a value that is not a number";
        return false;
      }
    }
  }
  knots = std::move(read);
  return true;
}

// Handles start again at 1 afterwards, so a handle kept from before may name a different prim. The
// sink itself stays set; only its resources go.
void ZPrimControlStandIn::Clear() {
  m_Prims.clear();
  m_Messages.clear();
  if (m_pResources) m_pResources->Clear();
}

void ZPrimControlStandIn::Note(const std::string& text) {
  m_Messages.push_back(text);
  Log("%s\n", text.c_str());
}

// Returns the offset just past the last entry whose bytes were all there, or 0 without a usable
// head. Null or empty data clears the table without a message. Messages count entries from 1,
// resource entries included, so the number differs from the handle for prims that follow a
// resource.
std::size_t ZPrimControlStandIn::LoadPrimitives(const std::uint8_t* data, std::size_t size,
                                                const std::string& sceneName) {
  Clear();
  if (!data || size == 0) return 0;
  const std::string where =
      sceneName.empty() ? std::string("Scene prims (kind prm): ") : "scene \"" + sceneName + "\", kind prm: ";
  if (size < 8 || LoadLE32(data) != kFileMagic) {
    Note(where + "no prim list (no PRMS head); the scene has no prims");
    return 0;
  }
  const std::uint32_t count = LoadLE32(data + 4);
  std::size_t at = 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    // `at` never passes `size`, so the subtraction cannot wrap.
    if (size - at < 8) {
      Note(where + "prim " + std::to_string(i + 1) + " of " + std::to_string(count) + " runs past the file");
      break;
    }
    const std::uint32_t type = LoadLE32(data + at);
    const std::uint32_t bytes = LoadLE32(data + at + 4);
    // Compared by subtraction so that a huge size word cannot overflow a sum. With 30 bytes and an
    // entry at 8, 14 remain for the body, and a claim of 20 ends the load. The next entry's place
    // depends on this size, so nothing after it can be found.
    if (bytes > size - at - 8) {
      Note(where + "prim " + std::to_string(i + 1) + " claims " + std::to_string(bytes) + " bytes past the file");
      break;
    }
    const std::uint8_t* body = data + at + 8;
    // Moves on before the entry is looked at, so each `continue` below resumes at the next entry.
    at += 8 + std::size_t(bytes);
    if (type == std::uint32_t(kPrimTypeSpline)) {
      std::vector<ZSplineKnot> knots;
      std::string error;
      if (!ReadSplineBlock(body, bytes, knots, error))
        Note(where + "prim " + std::to_string(i + 1) + ": " + error + "; its shapes have no curves");
      // Also reached after a failed read, with no knots: the prim must take its handle or the
      // later prims would all shift by one.
      AddSpline(knots);
      continue;
    }
    if (type == kResourceEntry) {
      const std::string entry = "resource entry " + std::to_string(i + 1);
      if (bytes < 4) {
        Note(where + entry + " is too short to name its resource; it is refused");
        continue;
      }
      const std::uint32_t id = LoadLE32(body);
      if (!m_pResources) {
        Note(where + entry + " (resource " + std::to_string(id) + ") has no resource table to go to");
        continue;
      }
      // The first entry with an id keeps it; a later one is refused, not swapped in.
      switch (m_pResources->Add(id, body + 4, bytes - 4)) {
        case ZRenderResourcesStandIn::AddResult::kAdded: break;
        case ZRenderResourcesStandIn::AddResult::kIdZero:
          Note(where + entry + " names resource 0, which is no resource; it is refused");
          break;
        case ZRenderResourcesStandIn::AddResult::kDuplicate:
          Note(where + entry + " names resource " + std::to_string(id) + " a second time; it is refused");
          break;
      }
      continue;
    }
    if (type != std::uint32_t(kPrimTypeSkinned)) {
      Note(where + "prim " + std::to_string(i + 1) + " has type " + std::to_string(type) +
           ", which the stand-in does not serve");
      // A placeholder holds the handle. Its type -1 makes DescribePrim refuse it, and GetPrimType
      // answers as for an unknown handle.
      auto prim = std::make_unique<Prim>();
      prim->header.type = -1;
      Append(std::move(prim));
      continue;
    }
    auto skeleton = std::make_unique<ZSkeletonPrim>();
    std::string error;
    if (!ReadSkeletonBlock(body, bytes, *skeleton, error)) {
      Note(where + "prim " + std::to_string(i + 1) + ": " + error + "; its objects stay unanimated");
      // The block may have been partly read; null makes AddSkinned add a prim without bone data.
      skeleton.reset();
    }
    AddSkinned(std::move(skeleton));
  }
  return at;
}

// The size after the push is the handle, so handle 1 is at index 0, as Find expects.
std::uint32_t ZPrimControlStandIn::Append(std::unique_ptr<Prim> prim) {
  m_Prims.push_back(std::move(prim));
  return std::uint32_t(m_Prims.size());
}

// A prim without a skeleton still has the skinned type, but no bone flag and no resources. The
// resources are built before the skeleton is moved into the prim, because the move leaves the
// pointer null.
std::uint32_t ZPrimControlStandIn::AddSkinned(std::unique_ptr<ZSkeletonPrim> skeleton) {
  auto prim = std::make_unique<Prim>();
  prim->header.type = kPrimTypeSkinned;
  if (skeleton) {
    if (!skeleton->DefaultRecords()) skeleton->ComposeDefaultRecords();
    prim->header.flags = kPrimFlagHasBones;
    prim->resources = std::make_unique<ZRenderBoneResources>(ZRenderBoneResources::FromSkeleton(*skeleton, kResourceId));
    prim->skeleton = std::move(skeleton);
  }
  return Append(std::move(prim));
}

std::uint32_t ZPrimControlStandIn::AddSpline(const std::vector<ZSplineKnot>& knots) {
  auto prim = std::make_unique<Prim>();
  prim->header.type = kPrimTypeSpline;
  prim->knots = knots;
  return Append(std::move(prim));
}

// An incomplete last plane is dropped: 10 floats become 10 / 4 * 4 = 8, two planes. DescribePrim's
// plane count relies on this.
std::uint32_t ZPrimControlStandIn::AddPlaneSet(const std::vector<float>& planes) {
  auto prim = std::make_unique<Prim>();
  prim->header.type = kPrimTypePlanes;
  prim->planes = planes;
  prim->planes.resize(planes.size() / 4 * 4);
  return Append(std::move(prim));
}

// Corners that make no full triangle are dropped: 8 become 6.
std::uint32_t ZPrimControlStandIn::AddTriangles(const std::vector<ZVec3>& corners, std::uint8_t bone) {
  auto prim = std::make_unique<Prim>();
  prim->header.type = kPrimTypeTriangles;
  prim->header.boneIndex = bone;
  prim->triangles = corners;
  prim->triangles.resize(corners.size() / 3 * 3);
  return Append(std::move(prim));
}

std::uint32_t ZPrimControlStandIn::AddLight(std::uint8_t kind, float strength, float reachStart, float reachFactor,
                                            const std::uint8_t colour[3]) {
  auto prim = std::make_unique<Prim>();
  ZPrimHeaderView& h = prim->header;
  h.type = kPrimTypeLight;
  h.lightKind = kind;
  h.strength = strength;
  h.reachStart = reachStart;
  h.reachFactor = reachFactor;
  std::memcpy(h.colour, colour, 3);
  return Append(std::move(prim));
}

// Like the other setters, this ignores an unknown handle. It replaces the whole list, so a
// sub-prim pointer taken earlier from DescribePrim no longer holds.
void ZPrimControlStandIn::SetSubPrims(std::uint32_t prim, const std::vector<std::uint32_t>& subPrims) {
  if (Prim* p = Find(prim)) p->subPrims = subPrims;
}

// The next handle is stored unchecked, so it may name a prim that is added later.
void ZPrimControlStandIn::SetNext(std::uint32_t prim, std::uint32_t next) {
  if (Prim* p = Find(prim)) p->header.next = next;
}

void ZPrimControlStandIn::SetBoneIndex(std::uint32_t prim, std::uint8_t bone) {
  if (Prim* p = Find(prim)) p->header.boneIndex = bone;
}

void ZPrimControlStandIn::SetDetailLevelCount(std::uint32_t prim, int count) {
  if (Prim* p = Find(prim)) p->detailLevels = count < 1 ? 1 : count;
}

std::uint32_t ZPrimControlStandIn::CreateLightPrim(int kind) {
  const std::uint8_t white[3] = {255, 255, 255};
  return AddLight(std::uint8_t(kind), 1.0f, 0.0f, 1.0f, white);
}

int ZPrimControlStandIn::GetDetailLevelCount(std::uint32_t prim) {
  const Prim* p = Find(prim);
  return p ? p->detailLevels : 1;
}

// Handle 0 and handles past the table give null, which the callers turn into their own "no such
// prim" answer.
ZPrimControlStandIn::Prim* ZPrimControlStandIn::Find(std::uint32_t prim) {
  return prim == 0 || prim > m_Prims.size() ? nullptr : m_Prims[prim - 1].get();
}

const ZPrimControlStandIn::Prim* ZPrimControlStandIn::Find(std::uint32_t prim) const {
  return prim == 0 || prim > m_Prims.size() ? nullptr : m_Prims[prim - 1].get();
}

const ZRenderBoneResources* ZPrimControlStandIn::GetBoneResources(std::uint32_t prim) const {
  const Prim* p = Find(prim);
  return p ? p->resources.get() : nullptr;
}

ZRenderEntryBones::Ids ZPrimControlStandIn::EntryIds() {
  ZRenderEntryBones::Ids ids;
  ids.facialSet = kResourceId;
  ids.boneMap = kResourceId;
  ids.channelSkeleton = kResourceId;
  ids.boneRemap = kResourceId;
  ids.boneParents = kResourceId;
  return ids;
}

// Light blocks, prim data words and unique copies are not served: these calls report failure, or
// handle 0, and leave their outputs alone.
bool ZPrimControlStandIn::GetLightBlock(std::uint32_t, std::uint32_t*, int) { return false; }
bool ZPrimControlStandIn::SetLightBlock(std::uint32_t, const std::uint32_t*, int) { return false; }
bool ZPrimControlStandIn::IsSharedStaticPrim(std::uint32_t) const { return false; }
std::uint32_t ZPrimControlStandIn::MakePrimUnique(std::uint32_t) { return 0; }
bool ZPrimControlStandIn::GetPrimDataWord(std::uint32_t, int, std::uint32_t&) { return false; }
bool ZPrimControlStandIn::SetPrimDataWord(std::uint32_t, int, std::uint32_t) { return false; }

// The count is written in every case, and it is 0 whenever the result is null.
const ZSplineKnot* ZPrimControlStandIn::GetSplineKnots(std::uint32_t prim, int& count) {
  const Prim* p = Find(prim);
  count = p ? int(p->knots.size()) : 0;
  return count ? p->knots.data() : nullptr;
}

// Only prims with knots have bounds; for others it returns false and leaves the outputs as they
// were. Knots at x 0 and 10, with the first one's control points at 2 and 14, span 0 to 14: centre
// 7, half size 7. A single knot gives a box of no size at its position.
bool ZPrimControlStandIn::GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize) {
  const Prim* p = Find(prim);
  if (!p || p->knots.empty()) return false;
  ZVec3 low = p->knots[0].position;
  ZVec3 high = low;
  auto grow = [&low, &high](const ZVec3& v) {
    low = ZVec3{std::fmin(low.x, v.x), std::fmin(low.y, v.y), std::fmin(low.z, v.z)};
    high = ZVec3{std::fmax(high.x, v.x), std::fmax(high.y, v.y), std::fmax(high.z, v.z)};
  };
  // The last knot starts no segment: its control points are no part of the curve.
  for (std::size_t i = 0; i + 1 < p->knots.size(); ++i) {
    grow(p->knots[i].control1);
    grow(p->knots[i].control2);
    grow(p->knots[i + 1].position);
  }
  center = ZVec3{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
  halfSize = ZVec3{(high.x - low.x) * 0.5f, (high.y - low.y) * 0.5f, (high.z - low.z) * 0.5f};
  return true;
}

int ZPrimControlStandIn::GetPrimType(std::uint32_t prim) {
  const Prim* p = Find(prim);
  return p ? p->header.type : -1;
}

// The header is copied first because the lists live outside it: the pointers and counts set
// afterwards point into the stored prim and are borrowed by the caller. On false `out` is
// unchanged.
bool ZPrimControlStandIn::DescribePrim(std::uint32_t prim, ZPrimHeaderView& out) {
  const Prim* p = Find(prim);
  if (!p || p->header.type < 0) return false;
  out = p->header;
  out.subPrims = p->subPrims.data();
  out.subPrimCount = int(p->subPrims.size());
  out.planes = p->planes.data();
  out.planeCount = int(p->planes.size() / 4);
  return true;
}

// Null for anything but a triangle prim. A triangle prim without corners still gets an access,
// which reports 0 triangles.
std::unique_ptr<ZPrimTriangleAccess> ZPrimControlStandIn::CreatePrimAccess(std::uint32_t prim) {
  const Prim* p = Find(prim);
  if (!p || p->header.type != kPrimTypeTriangles) return nullptr;
  return std::make_unique<MeshAccess>(p->triangles);
}

// Null for an unknown handle and for a prim without a skeleton alike; the prim keeps ownership.
const ZSkeletonPrim* ZPrimControlStandIn::ResolveBoneData(std::uint32_t prim) {
  const Prim* p = Find(prim);
  return p ? p->skeleton.get() : nullptr;
}

}  // namespace vq
