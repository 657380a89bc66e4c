#include "tools/vqtool/scene/VqSceneOctree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/collision/ZCollisionPayloadWriter.h"
#include "engine/collision/ZCollisionWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/system/modules/ZPrimCollision.h"

namespace vq::tool {

namespace {

namespace pd = primdata;

constexpr std::uint32_t kHeadSize = 16;
constexpr std::uint32_t kChunkHead = 32;
constexpr std::uint32_t kAbsentChunk = 16;

// The blocks of a prim data file by handle, as the file stores them.
class PrimFile {
 public:
  explicit PrimFile(std::vector<std::uint8_t>& bytes) : m_Bytes(bytes) {}

  bool Read(std::string& error) {
    if (m_Bytes.empty()) return true;
    if (m_Bytes.size() < pd::kHeaderSize) {
      error = "the prim data is shorter than its header";
      return false;
    }
    m_Table = LoadLE32(&m_Bytes[pd::kHeaderRecordTable]);
    m_Count = LoadLE32(&m_Bytes[pd::kHeaderHandleCount]);
    if (std::uint64_t(m_Table) + std::uint64_t(m_Count) * pd::kHandleRecordSize > m_Bytes.size()) {
      error = "the prim data's handle records run past its end";
      return false;
    }
    return true;
  }
  std::uint32_t Count() const { return m_Count; }
  // The block of handle h; null for a handle outside the table (a direct reference too) or a
  // block outside the file.
  std::uint8_t* Block(std::uint32_t h, std::uint32_t& size) const {
    if (h == 0 || h >= m_Count) return nullptr;
    const std::uint8_t* r = &m_Bytes[m_Table + h * pd::kHandleRecordSize];
    const std::uint32_t at = LoadLE32(r + pd::kRecordOffset);
    size = LoadLE32(r + pd::kRecordSize);
    if (std::uint64_t(at) + size > m_Bytes.size()) return nullptr;
    return m_Bytes.data() + at;
  }
  // The prim type of a record, -1 when h names none.
  int Type(std::uint32_t h) const {
    std::uint32_t size = 0;
    const std::uint8_t* b = Block(h, size);
    return b && size >= pd::kCommonHeaderSize ? LoadLE16(b + pd::kType) : -1;
  }

 private:
  std::vector<std::uint8_t>& m_Bytes;
  std::uint32_t m_Table = 0;
  std::uint32_t m_Count = 0;
};

ZVec3 Vec3At(const std::uint8_t* p) { return {LoadLEFloat(p), LoadLEFloat(p + 4), LoadLEFloat(p + 8)}; }

// A solid mesh's collision flag word; 0 for any other prim.
std::uint32_t SolidFlags(const PrimFile& prims, std::uint32_t h) {
  std::uint32_t size = 0;
  const std::uint8_t* m = prims.Block(h, size);
  if (!m || size < pd::mesh::kCollisionRecordSize || LoadLE16(m + pd::kType) != pd::kTypeMesh) return 0;
  return LoadLE32(m + pd::mesh::kCollisionFlags);
}

// Appends the entry to the strip table and names it in the mesh octree by its byte offset.
bool AddEntry(ZOctreeBuilder& builder, std::vector<ZStripEntry>& entries, const ZStripEntry& entry, const ZVec3& lo,
              const ZVec3& hi, std::string& error) {
  if (entries.size() >= ZCollisionWintel::kMaxStripEntries) {
    error = "the solid meshes need more than " + std::to_string(ZCollisionWintel::kMaxStripEntries) +
            " strip entries";
    return false;
  }
  builder.Add(lo, hi, std::uint32_t(entries.size() * ZCollisionWintel::kStripEntrySize));
  entries.push_back(entry);
  return true;
}

// The block of a mesh octree over the entries the builder holds; empty for none.
bool BuildMeshOctree(const ZOctreeBuilder& builder, const char* what, std::uint32_t h, std::vector<std::uint8_t>& block,
                     std::string& error) {
  if (builder.Count() == 0) return true;
  std::string why;
  if (!builder.Build(block, &why)) {
    error = std::string("the collision octree of ") + what + " " + std::to_string(h) + ": " + why;
    return false;
  }
  return true;
}

// The triangles (three corners each) of a type-8 mesh: its first sub-mesh's vertices, whatever
// their layout (position first), and its one block of triangle-list indices.
bool ReadMeshTriangles(const PrimFile& prims, std::uint32_t mesh, std::vector<ZVec3>& corners, std::string& error) {
  const std::string which = "mesh " + std::to_string(mesh);
  std::uint32_t size = 0, tableSize = 0, subSize = 0, vertexBytes = 0, indexBytes = 0;
  const std::uint8_t* m = prims.Block(mesh, size);
  const std::uint8_t* table = m ? prims.Block(LoadLE32(m + pd::mesh::kSubMeshTable), tableSize) : nullptr;
  const std::uint8_t* sub = table && tableSize >= 4 ? prims.Block(LoadLE32(table), subSize) : nullptr;
  if (!sub || subSize < pd::mesh::kSubMeshSize) {
    error = which + " has no sub-mesh to collide with";
    return false;
  }
  const std::uint32_t vertexCount = LoadLE32(sub + pd::mesh::kSubVertexCount);
  const std::uint8_t* vertices = prims.Block(LoadLE32(sub + pd::mesh::kSubVertices), vertexBytes);
  const std::uint8_t* indices = prims.Block(LoadLE32(sub + pd::mesh::kSubIndices), indexBytes);
  // Vertex-animated meshes keep every frame's vertices in turn; the first frame collides.
  const std::uint64_t frames = std::max<std::uint32_t>(1, LoadLE32(m + pd::mesh::kAnimCount));
  if (!vertices || vertexCount == 0 || vertexBytes / (vertexCount * frames) < 12) {
    error = which + ": its vertex data does not hold its vertices";
    return false;
  }
  if (!indices || indexBytes < 4 || LoadLE16(indices) != 1) {
    error = which + ": its index data is not one block of triangles";
    return false;
  }
  const std::uint32_t stride = std::uint32_t(vertexBytes / (vertexCount * frames)), count = LoadLE16(indices + 2);
  if (count % 3 != 0 || 4u + 2u * count > indexBytes) {
    error = which + ": its index block does not hold whole triangles";
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t v = LoadLE16(indices + 4 + 2 * i);
    if (v >= vertexCount) {
      error = which + ": a triangle names vertex " + std::to_string(v) + " of " + std::to_string(vertexCount);
      return false;
    }
    corners.push_back(Vec3At(vertices + std::size_t(v) * stride));
  }
  return true;
}

// The mesh octree block of a model over its solid meshes' runs of triangles, their strip
// entries appended to `entries`; empty when the model has no solid mesh.
bool CompileModelOctree(const PrimFile& prims, std::uint32_t model, std::vector<ZStripEntry>& entries,
                        std::vector<std::uint8_t>& block, std::string& error) {
  std::uint32_t size = 0, arraySize = 0;
  const std::uint8_t* m = prims.Block(model, size);
  if (!m || size < pd::model::kRecordSize) return true;
  const std::uint32_t count = LoadLE32(m + pd::model::kSubPrimCount);
  const std::uint8_t* array = prims.Block(LoadLE32(m + pd::model::kSubPrims), arraySize);
  if (!array || std::uint64_t(count) * 4 > arraySize) return true;
  ZOctreeBuilder builder;
  for (std::uint32_t s = 0; s < count; ++s) {
    const std::uint32_t mesh = LoadLE32(array + 4 * s);
    if (SolidFlags(prims, mesh) == 0) continue;
    std::vector<ZVec3> corners;
    if (!ReadMeshTriangles(prims, mesh, corners, error)) return false;
    const std::uint32_t triangles = std::uint32_t(corners.size() / 3);
    for (std::uint32_t first = 0; first < triangles; first += collisionprim::kAccessChunk) {
      const std::uint32_t end = std::min(triangles, first + collisionprim::kAccessChunk);
      ZVec3 lo = corners[3 * first], hi = lo;
      for (std::uint32_t c = 3 * first; c < 3 * end; ++c) {
        ZVec3::Min(lo, corners[c]);
        ZVec3::Max(hi, corners[c]);
      }
      if (!AddEntry(builder, entries, ZStripEntry{first, mesh}, lo, hi, error)) return false;
    }
  }
  return BuildMeshOctree(builder, "model", model, block, error);
}

// The mesh octree block of a solid strip mesh (type 0: a collision flag word that is not 0)
// over the runs of its strips, their strip entries appended to `entries`; empty for any other
// prim and for a strip mesh without triangles.
bool CompileStripMeshOctree(const PrimFile& prims, std::uint32_t mesh, std::vector<ZStripEntry>& entries,
                            std::vector<std::uint8_t>& block, std::string& error) {
  std::uint32_t size = 0, vertexBytes = 0, listBytes = 0;
  const std::uint8_t* m = prims.Block(mesh, size);
  if (!m || size < pd::legacy::kRecordSize || LoadLE16(m + pd::kType) != pd::kTypeLegacyMesh ||
      LoadLE32(m + pd::legacy::kCollisionFlags) == 0)
    return true;
  const std::string which = "strip mesh " + std::to_string(mesh);
  const std::uint32_t words = LoadLE32(m + pd::legacy::kIndexCount);
  if (words == 0) return true;
  const std::uint8_t* list = prims.Block(LoadLE32(m + pd::legacy::kIndices), listBytes);
  if (!list || listBytes / 2 < words) {
    error = which + ": its index data does not hold its " + std::to_string(words) + " words";
    return false;
  }
  // Vertex-animated meshes keep every frame's vertices in turn; the first frame collides.
  const std::uint32_t vertexCount = LoadLE16(m + pd::legacy::kVertexCount);
  const std::uint8_t* vertices = prims.Block(LoadLE32(m + pd::legacy::kVertices), vertexBytes);
  if (!vertices || vertexBytes / pd::legacy::kVertexSize < vertexCount) {
    error = which + ": its vertex data does not hold its " + std::to_string(vertexCount) + " vertices";
    return false;
  }
  ZOctreeBuilder builder;
  bool added = true;
  std::string why;
  const bool read = ZCollisionPayloadWriter::ForEachStripRun(
      list, words, vertices, vertexCount, mesh,
      [&](const ZStripEntry& entry, const ZVec3& lo, const ZVec3& hi) {
        if (added) added = AddEntry(builder, entries, entry, lo, hi, error);
      },
      &why);
  if (!read) error = which + ": " + why;
  if (!read || !added) return false;
  return BuildMeshOctree(builder, "strip mesh", mesh, block, error);
}

// The centre and radius of the sphere around a prim's bounds; false for a prim without bounds.
bool PrimSphere(const PrimFile& prims, std::uint32_t h, ZVec3& centre, float& radius) {
  std::uint32_t size = 0;
  const std::uint8_t* b = prims.Block(h, size);
  if (!b || size < pd::kCommonHeaderSize) return false;
  ZVec3 lo, hi;
  const std::uint16_t type = LoadLE16(b + pd::kType);
  if (type == pd::kTypeModel && size >= pd::model::kRecordSize) {
    lo = Vec3At(b + pd::model::kMin);
    hi = Vec3At(b + pd::model::kMax);
  } else if ((pd::IsLegacyMeshType(type) || type == pd::kTypePlaneVolume) && size > pd::legacy::kBounds + 4) {
    std::uint32_t boundsSize = 0;
    const std::uint8_t* bounds = prims.Block(LoadLE32(b + pd::legacy::kBounds), boundsSize);
    if (!bounds || boundsSize < pd::bounds::kSize) return false;
    lo = Vec3At(bounds + pd::bounds::kMin);
    hi = Vec3At(bounds + pd::bounds::kMax);
  } else {
    return false;
  }
  for (float v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z})
    if (!std::isfinite(v)) return false;
  centre = {0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z)};
  ZVec3 half;
  ZVec3::Sub(half, hi, centre);
  radius = std::sqrt(ZVec3::Dot(half, half));
  return true;
}

int NodeTypeOf(const ZGeomClassEntry* cls) {
  if (!cls) return -1;
  if (cls->IsKindOf(&geomclass::ZTreeGroup)) return 4;
  if (cls->IsKindOf(&geomclass::ZGROUP)) return 3;
  if (cls->IsKindOf(&geomclass::ZLIGHT)) return 1;
  if (cls->IsKindOf(&geomclass::ZSTDOBJ)) return 0;
  return -1;
}

ZVec3 PositionOf(const ZSceneGeomDesc& g) {
  for (const ZSceneProperty& p : g.properties)
    if (p.name == "Position" && p.type == ZSceneProperty::kVec3) return {p.vec[0], p.vec[1], p.vec[2]};
  return {0.0f, 0.0f, 0.0f};
}

// The layer trees of the root (group 0) and of every room, five a group in the description's
// order; AppendLoadOrder gives the order the load hands them out in.
struct LayerWalk {
  const PrimFile& prims;
  std::vector<ZOctreeBuilder> groups;  // five a group
  std::uint32_t id = 0;
  std::map<const ZSceneGeomDesc*, std::size_t> rooms;  // each room's group index

  // `group`: the nearest room's index; `offset`: the geom's parent's position in that room's
  // frame; `dynamic`: below a dynamic group.
  void Walk(const std::vector<ZSceneGeomDesc>& geoms, std::size_t group, const ZVec3& offset, bool dynamic) {
    for (const ZSceneGeomDesc& g : geoms) {
      const std::uint32_t own = ++id;
      const ZGeomClassEntry* cls = FindGeomClass(GetGeomClassRegistry(), g.classConstant);
      ZVec3 position;
      ZVec3::Add(position, offset, PositionOf(g));
      const bool isDynamic = dynamic || (g.flags & kGeomDynamic);
      ZVec3 centre;
      float radius = 0.0f;
      const int nodeType = NodeTypeOf(cls);
      if (!isDynamic && nodeType >= 0 && g.renderPrim && PrimSphere(prims, g.renderPrim, centre, radius)) {
        ZVec3::Add(centre, centre, position);
        const ZVec3 r{radius, radius, radius};
        ZVec3 lo, hi;
        ZVec3::Sub(lo, centre, r);
        ZVec3::Add(hi, centre, r);
        groups[5 * group + std::size_t(nodeType)].Add(lo, hi, own);
      }
      if (cls && cls->IsKindOf(&geomclass::ZROOM)) {
        const std::size_t room = groups.size() / 5;
        rooms[&g] = room;
        groups.resize(groups.size() + 5);
        Walk(g.children, room, ZVec3{0.0f, 0.0f, 0.0f}, isDynamic);
      } else {
        Walk(g.children, group, position, isDynamic);
      }
    }
  }

  // The rooms' group indexes as the load meets them: it reads the trees walking the loaded
  // tree depth first, and a group joining its parent goes in front of the children already
  // there (other geoms go behind them and hold no children), so a parent's groups are met
  // last first.
  void AppendLoadOrder(const std::vector<ZSceneGeomDesc>& geoms, std::vector<std::size_t>& out) const {
    for (auto it = geoms.rbegin(); it != geoms.rend(); ++it) {
      const ZGeomClassEntry* cls = FindGeomClass(GetGeomClassRegistry(), it->classConstant);
      if (!cls || !cls->IsKindOf(&geomclass::ZGROUP)) continue;
      if (const auto room = rooms.find(&*it); room != rooms.end()) out.push_back(room->second);
      AppendLoadOrder(it->children, out);
    }
  }
};

void CollectRenderPrims(const std::vector<ZSceneGeomDesc>& geoms, std::set<std::uint32_t>& out) {
  for (const ZSceneGeomDesc& g : geoms) {
    if (g.renderPrim) out.insert(g.renderPrim);
    CollectRenderPrims(g.children, out);
  }
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  std::uint8_t b[4];
  StoreLE32(b, v);
  out.insert(out.end(), b, b + 4);
}

// One layer chunk: absent (16 bytes) for an empty tree; else its head with the block's own
// grid, the block, and zeros up to a multiple of 16.
bool AppendLayerChunk(std::vector<std::uint8_t>& out, const ZOctreeBuilder& builder, std::string& error) {
  if (builder.Count() == 0) {
    out.insert(out.end(), kAbsentChunk, 0);
    return true;
  }
  std::vector<std::uint8_t> block;
  std::string why;
  if (!builder.Build(block, &why)) {
    error = "a room's static geoms: " + why;
    return false;
  }
  PutU32(out, std::uint32_t(block.size()));
  PutU32(out, LoadLE32(block.data() + 16));  // scale
  for (std::uint32_t at = 4; at < 16; at += 4) PutU32(out, LoadLE32(block.data() + at));  // origin
  out.insert(out.end(), 12, 0);
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), (16u - (kChunkHead + block.size()) % 16u) % 16u, 0);
  return true;
}

}  // namespace

bool CompileSceneOctree(ZSceneDesc& scene, std::string& error) {
  scene.octree.clear();
  PrimFile prims(scene.primitives);
  if (!prims.Read(error)) return false;

  std::vector<ZStripEntry> entries;
  struct MeshOctree {
    std::uint32_t prim;
    std::uint32_t field;  // offset of the prim's collision octree field
    std::vector<std::uint8_t> block;
  };
  std::vector<MeshOctree> meshes;
  // Strip meshes are taken where geoms name them: the prim data also holds data blocks, which
  // carry no type.
  std::set<std::uint32_t> renderPrims;
  CollectRenderPrims(scene.geoms, renderPrims);
  for (std::uint32_t h = 1; h < prims.Count(); ++h) {
    std::vector<std::uint8_t> block;
    const int type = prims.Type(h);
    if (type == pd::kTypeModel) {
      if (!CompileModelOctree(prims, h, entries, block, error)) return false;
      if (!block.empty()) meshes.push_back({h, pd::model::kCollisionOctree, std::move(block)});
    } else if (type == pd::kTypeLegacyMesh && renderPrims.count(h)) {
      if (!CompileStripMeshOctree(prims, h, entries, block, error)) return false;
      if (!block.empty()) meshes.push_back({h, pd::legacy::kCollisionOctree, std::move(block)});
    }
  }
  if (meshes.empty()) return true;

  LayerWalk walk{prims, std::vector<ZOctreeBuilder>(5), 0, {}};
  walk.Walk(scene.geoms, 0, ZVec3{0.0f, 0.0f, 0.0f}, false);

  std::vector<std::uint8_t>& out = scene.octree;
  PutU32(out, 1);  // the root keeps static trees
  out.insert(out.end(), kHeadSize - 4, 0);
  std::vector<std::size_t> order{0};
  walk.AppendLoadOrder(scene.geoms, order);
  for (const std::size_t group : order)
    for (std::size_t node = 0; node < 5; ++node)
      if (!AppendLayerChunk(out, walk.groups[5 * group + node], error)) return false;
  for (const MeshOctree& mesh : meshes) {
    const std::uint32_t field = ZCollisionPayloadWriter::AppendMeshOctreeRecord(out, mesh.block);
    std::uint32_t size = 0;
    std::uint8_t* record = prims.Block(mesh.prim, size);
    StoreLE32(record + mesh.field, field);
  }
  ZCollisionPayloadWriter::AppendStripTable(out, entries);
  return true;
}

}  // namespace vq::tool
