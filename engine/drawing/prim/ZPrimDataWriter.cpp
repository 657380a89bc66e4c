/*
 * Builds a prim data entry in memory, in the layout that ZPrimDataBlock checks and installs.
 * ZPrimRecord is a growing byte buffer with little-endian field setters; the writer's Add methods
 * fill such records and store each as a block, whose handle is returned. Blocks refer to each
 * other by handle, so a block is added before the one that points to it. Write then lays out the
 * header, the blocks in the chosen order and the handle record table, without changing the writer.
 */
#include "engine/drawing/prim/ZPrimDataWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"

namespace vq {

using namespace primdata;

ZPrimRecord ZPrimRecord::Prim(std::uint16_t type, std::size_t size) {
  ZPrimRecord r(size);
  r.U16(kType, type);
  return r;
}

// The buffer only ever grows, and the added bytes are zero, so fields can be set in any order.
// Setting a 16-bit field at offset 10 of a 4-byte record makes it 12 bytes long, with bytes 4 to 9
// zero. This also means that a field set past the intended size silently lengthens the record.
ZPrimRecord& ZPrimRecord::Grow(std::size_t size) {
  if (bytes.size() < size) bytes.resize(size, 0);
  return *this;
}
ZPrimRecord& ZPrimRecord::U8(std::size_t at, std::uint8_t v) {
  Grow(at + 1);
  bytes[at] = v;
  return *this;
}
ZPrimRecord& ZPrimRecord::U16(std::size_t at, std::uint16_t v) {
  Grow(at + 2);
  StoreLE16(bytes.data() + at, v);
  return *this;
}
ZPrimRecord& ZPrimRecord::U32(std::size_t at, std::uint32_t v) {
  Grow(at + 4);
  StoreLE32(bytes.data() + at, v);
  return *this;
}
// Stores the float's bit pattern through U32, so the byte order is the same as for integers.
ZPrimRecord& ZPrimRecord::F32(std::size_t at, float v) { return U32(at, std::bit_cast<std::uint32_t>(v)); }
ZPrimRecord& ZPrimRecord::F32s(std::size_t at, const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) F32(at + 4 * i, v[i]);
  return *this;
}
// The record grows to at + n even when n is 0; only the copy is left out then, as data may be null
// for an empty source.
ZPrimRecord& ZPrimRecord::Bytes(std::size_t at, const void* data, std::size_t n) {
  Grow(at + n);
  if (n) std::memcpy(bytes.data() + at, data, n);
  return *this;
}

// Handles are numbered from 1 in the order of adding, because 0 is the header's own record and
// means "none" in the fields. The + 1 in the limit accounts for that record.
PrimRef ZPrimDataWriter::Add(std::vector<std::uint8_t> bytes, std::uint32_t refs) {
  VQ_ASSERT_MSG(m_Blocks.size() + 1 < kHandleTableSize, "prim data holds at most 40,959 handles");
  m_Blocks.push_back(Stored{std::move(bytes), refs});
  return PrimRef(m_Blocks.size());
}

std::vector<std::uint8_t>& ZPrimDataWriter::Block(PrimRef handle) {
  VQ_ASSERT_MSG(handle >= 1 && handle <= m_Blocks.size(), "no such handle in the writer");
  return m_Blocks[handle - 1].bytes;
}

void ZPrimDataWriter::Set(PrimRef handle, std::vector<std::uint8_t> bytes) { Block(handle) = std::move(bytes); }

void ZPrimDataWriter::SetRefs(PrimRef handle, std::uint32_t refs) {
  // Called only for its range check on the handle.
  Block(handle);
  m_Blocks[handle - 1].refs = refs;
}

// The id is tied to the block's handle here; the directory listing these pairs is built in Write.
// Equal ids are not merged.
void ZPrimDataWriter::AddResource(std::uint32_t id, std::vector<std::uint8_t> bytes) {
  m_Resources.push_back(Resource{id, Add(std::move(bytes))});
}

std::vector<std::uint8_t> ZPrimDataWriter::Write() const {
  // The resource directory is one more block, written only when there are resources.
  std::vector<std::uint8_t> directory;
  if (!m_Resources.empty()) {
    ZPrimRecord d(resources::kFirst + resources::kEntrySize * m_Resources.size());
    d.U32(resources::kCount, std::uint32_t(m_Resources.size()));
    for (std::size_t i = 0; i < m_Resources.size(); ++i) {
      d.U32(resources::kFirst + resources::kEntrySize * i, m_Resources[i].id);
      d.U32(resources::kFirst + resources::kEntrySize * i + 4, m_Resources[i].handle);
    }
    directory = std::move(d.bytes);
  }
  // The directory takes the handle after the last stored block. Three blocks with a directory give
  // blockCount 4, the directory handle 4, and handleCount 5 with the header's record.
  const std::uint32_t blockCount = std::uint32_t(m_Blocks.size() + (directory.empty() ? 0 : 1));
  const std::uint32_t handleCount = blockCount + 1;
  // Handles 1 to m_Blocks.size() are stored blocks; the only one beyond them is the directory.
  // Handle 0 must not be passed, as h - 1 would wrap.
  auto blockBytes = [&](std::uint32_t h) -> const std::vector<std::uint8_t>& {
    return h <= m_Blocks.size() ? m_Blocks[h - 1].bytes : directory;
  };
  auto blockRefs = [&](std::uint32_t h) { return h <= m_Blocks.size() ? m_Blocks[h - 1].refs : 1u; };

  // Lists the handles in storage order. Reordering changes only where blocks lie, not their
  // numbers, so references between blocks stay right.
  std::vector<std::uint32_t> order(blockCount);
  for (std::uint32_t i = 0; i < blockCount; ++i) order[i] = i + 1;
  if (m_Order == Order::kReverse) {
    std::reverse(order.begin(), order.end());
  } else if (m_Order == Order::kShuffled) {
    // A small linear congruential generator: the same seed gives the same file on every host.
    std::uint32_t state = m_Seed * 2654435761u + 1u;
    // A Fisher-Yates shuffle from the end: position i - 1 swaps with one of the first i. The state
    // is shifted by 8 before the modulo because the low bits of such a generator repeat after
    // short periods.
    for (std::uint32_t i = blockCount; i > 1; --i) {
      state = state * 1664525u + 1013904223u;
      std::swap(order[i - 1], order[(state >> 8) % i]);
    }
  }

  // The header is longer with resources, as it then also carries the directory's handle.
  const std::uint32_t headerSize = directory.empty() ? kHeaderSize : kHeaderSizeWithResources;
  // Entry 0 stays 0, the offset of the header. Blocks are packed without padding: if handle 1 has
  // 10 bytes and handle 2 has 6, reverse order puts handle 2 at headerSize, handle 1 at headerSize
  // + 6 and the table at headerSize + 16.
  std::vector<std::uint32_t> offsets(handleCount, 0);
  std::size_t at = headerSize;
  for (std::uint32_t h : order) {
    offsets[h] = std::uint32_t(at);
    at += blockBytes(h).size();
  }
  const std::size_t table = at;
  const std::size_t end = table + std::size_t(kHandleRecordSize) * handleCount;
  std::vector<std::uint8_t> out(end, 0);
  StoreLE32(out.data() + kHeaderRecordTable, std::uint32_t(table));
  StoreLE32(out.data() + kHeaderHandleCount, handleCount);
  StoreLE32(out.data() + kHeaderFreeOffset, std::uint32_t(end));
  // The directory is the last block, so its handle equals blockCount.
  if (!directory.empty()) StoreLE32(out.data() + kHeaderResourceDirectory, blockCount);
  for (std::uint32_t h : order) {
    const auto& bytes = blockBytes(h);
    if (!bytes.empty()) std::memcpy(out.data() + offsets[h], bytes.data(), bytes.size());
  }
  // Record 0 describes the header itself with offset 0, its size and a count of 1; ZPrimDataBlock
  // refuses the whole entry without a live record of this kind.
  for (std::uint32_t h = 0; h < handleCount; ++h) {
    std::uint8_t* r = out.data() + table + std::size_t(kHandleRecordSize) * h;
    StoreLE32(r + kRecordOffset, offsets[h]);
    StoreLE32(r + kRecordSize, h == 0 ? headerSize : std::uint32_t(blockBytes(h).size()));
    StoreLE32(r + kRecordRefs, h == 0 ? 1u : blockRefs(h));
  }
  return out;
}

// Writes a first word of 1, the index count, then the indices: 5, 6, 7 become the words 1, 3, 5,
// 6, 7, ten bytes in all. The count is a 16-bit field, so the list may hold at most 65,535
// indices.
std::vector<std::uint8_t> ZPrimDataWriter::IndexBlock(const std::vector<std::uint16_t>& indices) {
  ZPrimRecord r(4 + 2 * indices.size());
  r.U16(0, 1).U16(2, std::uint16_t(indices.size()));
  for (std::size_t i = 0; i < indices.size(); ++i) r.U16(4 + 2 * i, indices[i]);
  return r.bytes;
}

// Writes the number of strips, then each strip's length followed by its indices. Strips of {0, 1,
// 2} and {3, 4, 5, 6} become the words 2, 3, 0, 1, 2, 4, 3, 4, 5, 6. The number of strips and each
// length must fit 16 bits.
std::vector<std::uint8_t> ZPrimDataWriter::Strips(const std::vector<std::vector<std::uint16_t>>& strips) {
  ZPrimRecord r(2);
  r.U16(0, std::uint16_t(strips.size()));
  std::size_t at = 2;
  for (const auto& strip : strips) {
    r.U16(at, std::uint16_t(strip.size()));
    at += 2;
    for (std::uint16_t i : strip) {
      r.U16(at, i);
      at += 2;
    }
  }
  return r.bytes;
}

std::vector<std::uint8_t> ZPrimDataWriter::LegacyVertex(const float p[3], const float n[3], std::uint32_t colour,
                                                        float u, float v) {
  ZPrimRecord r(legacy::kVertexSize);
  // The fields follow each other without gaps: two triples of floats at 0 and 12, the colour at 24
  // and two single floats at 28 and 32, 36 bytes together.
  r.F32s(0, p, 3).F32s(12, n, 3).U32(24, colour).F32(28, u).F32(32, v);
  return r.bytes;
}

// Builds a chain of blocks from the inside out: the mesh record points to a table, the table to
// one sub-mesh, and the sub-mesh to its vertices and indices. In an empty writer these get handles
// 1 (vertices), 2 (indices), 3 (sub-mesh), 4 (table) and 5 (mesh). The returned handle is the
// mesh's.
PrimRef ZPrimDataWriter::AddMesh(const MeshDesc& desc) {
  const PrimRef vertices = Add(desc.vertices);
  const PrimRef indices = Add(IndexBlock(desc.indices));
  ZPrimRecord sub(mesh::kSubMeshSize);
  sub.U32(mesh::kSubVertexCount, desc.vertexCount).U32(mesh::kSubVertices, vertices).U32(mesh::kSubIndices, indices);
  const PrimRef subMesh = Add(sub);
  const PrimRef table = Add(ZPrimRecord(4).U32(0, subMesh));
  // Collision flags need the longer record, so a smaller requested size is raised; a larger one is
  // kept.
  const std::uint32_t recordSize =
      desc.collisionFlags ? std::max(desc.recordSize, mesh::kCollisionRecordSize) : desc.recordSize;
  ZPrimRecord m = ZPrimRecord::Prim(kTypeMesh, recordSize);
  m.U8(kLayerMask, desc.layerMask)
      .U8(mesh::kClass, desc.meshClass)
      .U8(mesh::kMeshFlags, desc.meshFlags)
      .U8(mesh::kPassMask, desc.passMask)
      .U8(mesh::kVariant, desc.variant)
      .U16(kMaterialId, desc.materialId)
      .U32(mesh::kDecalFlags, desc.decalFlags)
      .U32(mesh::kFlags, desc.flags)
      .U32(mesh::kSubMeshTable, table)
      .U32(mesh::kAnimCount, desc.animCount);
  // Written only when the record is long enough, since the setters would otherwise extend a short
  // record beyond the size asked for.
  if (recordSize >= mesh::kWeightedRecordSize) m.U32(mesh::kValue0, desc.values[0]).U32(mesh::kValue1, desc.values[1]);
  if (desc.collisionFlags) m.U32(mesh::kCollisionFlags, desc.collisionFlags);
  return Add(m);
}

// A water surface is stored with the mesh type and shares the mesh's pass mask, material and flags
// fields; the grid, placement and waves go into the water fields.
PrimRef ZPrimDataWriter::AddWater(const WaterDesc& desc) {
  ZPrimRecord r = ZPrimRecord::Prim(kTypeMesh, water::kRecordSize);
  r.U8(kLayerMask, 1)
      .U8(mesh::kPassMask, 1)
      .U16(kMaterialId, desc.materialId)
      .U32(mesh::kFlags, desc.flags)
      .U32(water::kCellsX, desc.cells[0])
      .U32(water::kCellsZ, desc.cells[1])
      .F32s(water::kSize, desc.size, 2)
      .F32s(water::kOrigin, desc.origin, 3)
      .F32s(water::kUvOrigin, desc.uvOrigin, 2)
      .F32s(water::kUvSpan, desc.uvSpan, 2);
  // Each wave takes five floats, 20 bytes, so wave 2 starts 40 bytes after kWaves.
  for (std::uint32_t w = 0; w < water::kWaveCount; ++w) r.F32s(water::kWaves + 20 * w, desc.waves[w], 5);
  return Add(r);
}

PrimRef ZPrimDataWriter::AddBoneRecord(const BoneRecordDesc& desc) {
  ZPrimRecord r(bones::kRecordSize);
  r.U32(bones::kCount, desc.boneCount);
  // An empty array gets no block and its handle field is not written. The others are added before
  // the record itself, so the bone record has the highest handle of the group.
  for (int i = 0; i < 7; ++i)
    if (!desc.arrays[i].empty()) r.U32(bones::kDefinitions + 4 * i, Add(desc.arrays[i]));
  for (int i = 0; i < 6; ++i) r.U32(bones::kValues + 4 * i, desc.values[i]);
  for (int i = 0; i < 8; ++i) r.U16(bones::kLodCounts + 2 * i, desc.lodCounts[i]);
  return Add(r);
}

PrimRef ZPrimDataWriter::AddModel(const ModelDesc& desc) {
  std::uint32_t flags = desc.flags;
  PrimRef link = 0;
  // The link block exists only when there is a bone record or a reflector to refer to, and takes
  // its longer form only for a reflector. The matching model flags are set here in addition to
  // those in the description, so callers need not set them.
  if (desc.boneRecord || desc.reflector) {
    ZPrimRecord l(desc.reflector ? model::kLinkSizeWithReflector : model::kLinkSize);
    l.U32(model::kLinkBoneRecord, desc.boneRecord);
    if (desc.reflector) {
      l.U32(model::kLinkReflector, desc.reflector);
      flags |= model::kFlagReflector;
    }
    if (desc.boneRecord) flags |= model::kFlagBones;
    link = Add(l);
  }
  PrimRef array = 0;
  // A model without sub-prims gets handle 0 and a count of 0 rather than an empty block.
  if (!desc.subPrims.empty()) {
    ZPrimRecord a(4 * desc.subPrims.size());
    for (std::size_t i = 0; i < desc.subPrims.size(); ++i) a.U32(4 * i, desc.subPrims[i]);
    array = Add(a);
  }
  PrimRef culling = 0;
  if (desc.cullingPlanes) culling = Add(ZPrimRecord(model::kCullingPlanesSize).F32s(0, desc.culling, 8));
  ZPrimRecord m = ZPrimRecord::Prim(kTypeModel, model::kRecordSize);
  m.U8(kLayerMask, desc.layerMask)
      .U32(kNext, desc.next)
      .U32(model::kFlags, flags)
      .U32(model::kBoneLink, link)
      .U32(model::kSubPrimCount, std::uint32_t(desc.subPrims.size()))
      .U32(model::kSubPrims, array)
      .F32s(model::kMin, desc.min, 3)
      .F32s(model::kMax, desc.max, 3)
      .U32(model::kCullingPlanes, culling)
      .U32(model::kCollisionOctree, desc.collisionOctree);
  return Add(m);
}

PrimRef ZPrimDataWriter::AddLight(const LightDesc& desc) {
  // The record's length depends on the kind; a size of 0 marks a kind that has no layout.
  const std::uint32_t size = light::SizeOfKind(desc.kind);
  VQ_ASSERT_MSG(size != 0, "no light of that kind");
  ZPrimRecord r = ZPrimRecord::Prim(kTypeLight, size);
  r.U8(kLayerMask, 1)
      .U8(light::kKind, desc.kind)
      .U16(light::kLightFlags, desc.lightFlags)
      .U32(light::kColour, desc.colour)
      .F32(light::kIntensity, desc.intensity)
      .U32(light::kTexture, desc.texture)
      .U32(light::kParameter, desc.parameter)
      .F32(light::kNear, desc.nearRange)
      .F32(light::kRange, desc.range);
  if (desc.kind <= light::kKindProjector) {
    // Stores the reciprocal of the distance between near range and range: 2 and 10 give 1 / 8 =
    // 0.125. When the range does not exceed the near range, 1 is stored, which avoids a division
    // by zero or a negative factor.
    const float span = desc.range - desc.nearRange;
    r.F32(light::kRecip, span > 0.0f ? 1.0f / span : 1.0f);
  }
  if (desc.kind == light::kKindCone || desc.kind == light::kKindProjector) {
    // The angles are in radians, as std::cos takes them. An outer angle of 60 degrees and an inner
    // one of 0 give cosines of 0.5 and 1, and a reciprocal of 2. Equal angles would divide by
    // zero, so 1 is stored for them.
    const float co = std::cos(desc.outer), ci = std::cos(desc.inner);
    r.F32(light::kOuter, desc.outer)
        .F32(light::kInner, desc.inner)
        .F32(light::kCosOuter, co)
        .F32(light::kCosInner, ci)
        .F32(light::kConeRecip, desc.outer == desc.inner ? 1.0f : 1.0f / (ci - co));
  }
  if (desc.kind == light::kKindProjector) r.U32(light::kProjector, desc.projector);
  return Add(r);
}

PrimRef ZPrimDataWriter::AddBox(const float centre[3], const float half[3], const std::vector<std::uint8_t>& trailing) {
  ZPrimRecord r = ZPrimRecord::Prim(kTypeBox, box::kRecordSize);
  r.U8(kLayerMask, 1).F32s(box::kCentre, centre, 3).F32s(box::kHalf, half, 3);
  // Trailing data goes into the same block right behind the box record, announced by the flag byte
  // and its size. Three bytes make the block kRecordSize + 3 long; without any, neither field is
  // set.
  if (!trailing.empty()) {
    r.U8(kFlagByte1, 1).U32(box::kTrailingSize, std::uint32_t(trailing.size()));
    r.Bytes(box::kRecordSize, trailing.data(), trailing.size());
  }
  return Add(r);
}

// The extents go into a block of their own, which the returned record refers to by handle.
PrimRef ZPrimDataWriter::AddFlatArea(float minX, float minZ, float maxX, float maxZ) {
  ZPrimRecord area(flatarea::kAreaSize);
  area.F32(flatarea::kMaxX, maxX).F32(flatarea::kMaxZ, maxZ).F32(flatarea::kMinX, minX).F32(flatarea::kMinZ, minZ);
  const PrimRef block = Add(area);
  ZPrimRecord r = ZPrimRecord::Prim(kTypeFlatArea, flatarea::kRecordSize);
  r.U8(kLayerMask, 1).U32(flatarea::kArea, block);
  return Add(r);
}

PrimRef ZPrimDataWriter::AddSprite(std::uint16_t textureId, std::uint32_t kind, std::uint32_t flags) {
  ZPrimRecord r = ZPrimRecord::Prim(kTypeSprite, sprite::kRecordSize);
  r.U8(kLayerMask, 1).U8(kFlagByte1, 1).U16(sprite::kTextureId, textureId).U32(sprite::kKind, kind).U32(sprite::kFlags, flags);
  return Add(r);
}

PrimRef ZPrimDataWriter::AddBounds(const float min[3], const float max[3]) {
  ZPrimRecord r(bounds::kSize);
  r.F32s(bounds::kMax, max, 3).F32s(bounds::kMin, min, 3);
  return Add(r);
}

PrimRef ZPrimDataWriter::AddPlanes(const std::vector<float>& list) {
  // Four floats make a plane, and an incomplete one at the end is dropped: ten floats give two
  // planes.
  const std::size_t count = list.size() / 4;
  ZPrimRecord r(planes::kFirst + planes::kPlaneSize * count);
  r.U32(planes::kCount, std::uint32_t(count)).F32s(planes::kFirst, list.data(), count * 4);
  return Add(r);
}

PrimRef ZPrimDataWriter::AddPlaneVolume(const float min[3], const float max[3], const std::vector<float>& list) {
  const PrimRef b = AddBounds(min, max);
  const PrimRef p = AddPlanes(list);
  ZPrimRecord r = ZPrimRecord::Prim(kTypePlaneVolume, legacy::kPlaneVolumeRecordSize);
  r.U8(kLayerMask, 1).U32(legacy::kBounds, b).U32(legacy::kPlanes, p);
  return Add(r);
}

// Bounds, vertices and strips are optional, and a missing one leaves handle 0 in the record. The
// record's length and its last fields depend on the type.
PrimRef ZPrimDataWriter::AddLegacyMesh(const LegacyMeshDesc& desc) {
  const PrimRef b = desc.bounds ? AddBounds(desc.min, desc.max) : 0;
  const PrimRef v = desc.vertices.empty() ? 0 : Add(desc.vertices);
  PrimRef idx = 0;
  std::uint32_t indexWords = 0;
  if (!desc.strips.empty()) {
    std::vector<std::uint8_t> strips = Strips(desc.strips);
    // Counts all 16-bit words of the strip block, including the number of strips and the strip
    // lengths. Strips of three and four indices give 1 + 2 + 7 = 10.
    indexWords = std::uint32_t(strips.size() / 2);
    idx = Add(std::move(strips));
  }
  const std::uint32_t size = desc.type == kTypeLegacySkinned    ? legacy::kSkinnedRecordSize
                             : desc.type == kTypeLegacyMeshExtra ? legacy::kExtraRecordSize
                                                                 : legacy::kRecordSize;
  ZPrimRecord r = ZPrimRecord::Prim(desc.type, size);
  r.U8(kLayerMask, 1)
      .U16(kLegacyMaterial, desc.legacyMaterial)
      .U16(kMaterialId, desc.materialId)
      .U32(legacy::kBounds, b)
      .U16(legacy::kVertexCount, desc.vertexCount)
      .U32(legacy::kVertices, v)
      .U32(legacy::kMeshFlags, desc.meshFlags)
      .U32(legacy::kIndices, idx)
      .U32(legacy::kIndexCount, indexWords)
      .U32(legacy::kFrameCount, desc.frameCount)
      .F32(legacy::kFadeMin, desc.fade[0])
      .F32(legacy::kFadeMax, desc.fade[1]);
  // These fields belong to this type's layout only; the skinned and extra types set their own
  // below.
  if (desc.type == kTypeLegacyMesh)
    r.U32(legacy::kCollisionOctree, desc.collisionOctree).U32(legacy::kCollisionFlags, desc.collisionFlags);
  if (desc.type == kTypeLegacySkinned) {
    // Maps each entry of boneArrays to its field in the record, so the order here must match the
    // order in which callers fill that array. The entries are written as given; no blocks are
    // added for them.
    static constexpr std::uint32_t kArrays[7] = {legacy::kBoneRest,        legacy::kBoneArrayA,      legacy::kBoneDefaultPose,
                                                 legacy::kBoneArrayB,      legacy::kBoneDefinitions, legacy::kBoneChannels,
                                                 legacy::kBoneArrayC};
    r.U32(legacy::kBoneCount, desc.boneCount);
    for (int i = 0; i < 7; ++i) r.U32(kArrays[i], desc.boneArrays[i]);
  } else if (desc.type == kTypeLegacyMeshExtra) {
    r.U32(legacy::kExtraA, desc.extra[0]).U32(legacy::kExtraB, desc.extra[1]);
  }
  return Add(r);
}

PrimRef ZPrimDataWriter::AddSpline(const std::vector<float>& knotFloats) {
  // A knot is nine floats, and leftover floats are ignored: 20 floats give two knots. An empty
  // list still adds a knot block, of length 0, so the record always has a knot handle.
  const std::size_t count = knotFloats.size() / 9;
  const PrimRef knots = Add(ZPrimRecord(spline::kKnotSize * count).F32s(0, knotFloats.data(), count * 9));
  ZPrimRecord r = ZPrimRecord::Prim(kTypeSpline, spline::kRecordSize);
  r.U32(spline::kKnotCount, std::uint32_t(count)).U32(spline::kKnots, knots);
  return Add(r);
}

// Fills only the bone count and the arrays; the values and level-of-detail counts keep the
// description's defaults unless the caller sets them before AddBoneRecord. The order in which
// WriteSkeletonArrays returns the arrays decides which handle field each one gets there.
ZPrimDataWriter::BoneRecordDesc BoneRecordOfSkeleton(const ZSkeletonPrim& skeleton) {
  ZPrimDataWriter::BoneRecordDesc d;
  d.boneCount = std::uint32_t(skeleton.BoneCount());
  std::array<std::vector<std::uint8_t>, kSkeletonArrays> arrays = WriteSkeletonArrays(skeleton);
  for (int i = 0; i < kSkeletonArrays; ++i) d.arrays[i] = std::move(arrays[std::size_t(i)]);
  return d;
}

}  // namespace vq
