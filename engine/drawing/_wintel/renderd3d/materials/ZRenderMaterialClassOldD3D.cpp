/*
 * Draws the older mesh prims in four sub types, from registration down to the draw call.
 * CreateSubClass turns a sub type into a sub-class with a matching vertex declaration, the
 * sub-class makes a render object that puts the vertices into the shared static vertex buffer, and
 * the object makes the instances that draw them. Plain and tweened instances also hold a colour
 * range in that same buffer. UpdateColours locks the buffer to write colours and leaves it locked,
 * and Draw unlocks it before binding it, so colours for a frame have to be written before its
 * Draw. DrawQuadList stands apart and needs only a device and an index buffer.
 */
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassOldD3D.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessOldMeshD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZMeshLightingD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZStandardVertexD3D.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/lighting/ZLightingBatch.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"

namespace vq {

namespace material_old_d3d {

using d3d9::DeclType;
using d3d9::DeclUsage;
using d3d9::VertexElement;

// Fills in the default method, so the tables below list just stream, offset, type, usage and usage
// index.
constexpr VertexElement OldElement(std::uint16_t stream, std::uint16_t offset, DeclType type, DeclUsage usage,
                          std::uint8_t index) {
  return VertexElement{stream, offset, type, d3d9::kDeclMethodDefault, usage, index};
}

// Stream 0 is the converted 32-byte vertex (12 + 12 + 8) and stream 1 the instance's 4-byte
// colours. The offsets must match what the render object's constructor writes.
constexpr VertexElement kOldPlain[] = {
    OldElement(0, 0, DeclType::Float3, DeclUsage::Position, 0), OldElement(0, 12, DeclType::Float3, DeclUsage::Normal, 0),
    OldElement(0, 24, DeclType::Float2, DeclUsage::TexCoord, 0), OldElement(1, 0, DeclType::Color, DeclUsage::Color, 0),
    d3d9::kDeclEnd};
// Streams 2 and 3 repeat the layout of 0 and 1 for the second key frame. Their position, normal
// and coordinates go under TexCoord 1 to 3 and the colour under Color 1, because a usage and index
// pair may appear once in a declaration.
constexpr VertexElement kOldTweened[] = {
    OldElement(0, 0, DeclType::Float3, DeclUsage::Position, 0), OldElement(0, 12, DeclType::Float3, DeclUsage::Normal, 0),
    OldElement(0, 24, DeclType::Float2, DeclUsage::TexCoord, 0), OldElement(1, 0, DeclType::Color, DeclUsage::Color, 0),
    OldElement(2, 0, DeclType::Float3, DeclUsage::TexCoord, 1),  OldElement(2, 12, DeclType::Float3, DeclUsage::TexCoord, 2),
    OldElement(2, 24, DeclType::Float2, DeclUsage::TexCoord, 3), OldElement(3, 0, DeclType::Color, DeclUsage::Color, 1),
    d3d9::kDeclEnd};
// One stream in the stored 36-byte layout, with the colour between normal and coordinates (28 + 8
// = 36), so rigid vertices need no conversion.
constexpr VertexElement kOldRigid[] = {
    OldElement(0, 0, DeclType::Float3, DeclUsage::Position, 0), OldElement(0, 12, DeclType::Float3, DeclUsage::Normal, 0),
    OldElement(0, 24, DeclType::Color, DeclUsage::Color, 0), OldElement(0, 28, DeclType::Float2, DeclUsage::TexCoord, 0),
    d3d9::kDeclEnd};
// The stored 52-byte vertex (44 + 8). The bone bytes are declared as Color, so the shader receives
// them as floats from 0 to 1 with the first and third bytes swapped, and has to scale them back to
// get indices.
constexpr VertexElement kOldWeighted[] = {
    OldElement(0, 0, DeclType::Float3, DeclUsage::Position, 0),     OldElement(0, 12, DeclType::Float3, DeclUsage::BlendWeight, 0),
    OldElement(0, 24, DeclType::Color, DeclUsage::BlendIndices, 0), OldElement(0, 28, DeclType::Float3, DeclUsage::Normal, 0),
    OldElement(0, 40, DeclType::Color, DeclUsage::Color, 0),        OldElement(0, 44, DeclType::Float2, DeclUsage::TexCoord, 0),
    d3d9::kDeclEnd};

ZRenderMaterialClassD3D* CreateOld(const ZMaterialClassRegistration& record) {
  return new ZRenderMaterialClassOldD3D(record);
}

ZMaterialClassRegistration s_OldRecord{ZRenderMaterialClassOldD3D::kRegisteredName, &CreateOld};
// Has to stay below the record: statics of one source file are initialised in the order they are
// defined, and the registrar is handed the record.
ZMaterialClassRegistrar s_OldRegistrar(s_OldRecord);

// True for the sub types whose colours live in a stream of their own; the other two carry them
// inside the vertex.
bool IsColoured(std::uint16_t subType) {
  return subType == ZRenderMaterialClassOldD3D::kSubTypePlain || subType == ZRenderMaterialClassOldD3D::kSubTypeTweened;
}

}  // namespace material_old_d3d

using namespace material_old_d3d;

const ZMaterialClassRegistration& OldMaterialRegistration() { return s_OldRecord; }

// Takes the device and shared resources that are current at the moment of construction.
ZRenderMaterialClassOldD3D::ZRenderMaterialClassOldD3D(const ZMaterialClassRegistration& registration)
    : ZRenderMaterialClassOldD3D(registration, D3DState().device, ZD3DSharedResources::Get()) {}

ZRenderMaterialClassOldD3D::ZRenderMaterialClassOldD3D(const ZMaterialClassRegistration& registration,
                                                       ZDirect3DDevice* device, ZD3DSharedResources* shared)
    : ZRenderMaterialClassMeshD3D(registration, device, shared) {}

// Any value outside 1 to 3 falls through to the plain layout; CreateSubClass is what turns unknown
// sub types away. The tables are static, so the pointer stays valid.
const d3d9::VertexElement* ZRenderMaterialClassOldD3D::DeclarationElements(std::uint16_t subType) {
  switch (subType) {
    case kSubTypeTweened: return kOldTweened;
    case kSubTypeRigid: return kOldRigid;
    case kSubTypeWeighted: return kOldWeighted;
    default: return kOldPlain;
  }
}

// Checks the object type first, since the sub type numbers here are read as kinds of mesh. Each
// successful call allocates a new sub-class.
ZRenderMaterialSubClassD3D* ZRenderMaterialClassOldD3D::CreateSubClass(const char* name, std::uint16_t objectType,
                                                                       std::uint16_t subType, std::uint32_t value) {
  if (objectType != ZRenderMaterialRecord::kObjectMesh) return nullptr;
  switch (subType) {
    case kSubTypePlain:
    case kSubTypeTweened: return new ZRenderMaterialSubClassOldMeshD3D(name, this, subType, value);
    case kSubTypeRigid: return new ZRenderMaterialSubClassOldMeshRigidD3D(name, this, value);
    case kSubTypeWeighted: return new ZRenderMaterialSubClassOldMeshWeightedD3D(name, this, value);
    default: return nullptr;
  }
}

// --- Sub-classes

ZRenderMaterialSubClassOldMeshD3D::ZRenderMaterialSubClassOldMeshD3D(const char* name,
                                                                     ZRenderMaterialClassOldD3D* owner,
                                                                     std::uint16_t subType, std::uint32_t value)
    : ZRenderMaterialSubClassMeshD3D(name, owner, ZRenderMaterialRecord::kObjectMesh, subType, value,
                                     ZRenderMaterialClassOldD3D::DeclarationElements(subType)) {}

// One class serves plain and tweened, so the stored sub type is passed on; the render object and
// its instances branch on it later.
ZRenderObject* ZRenderMaterialSubClassOldMeshD3D::CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) {
  return new ZRenderObjectOldMeshD3D(*GetMeshClass(), &instance, prim, GetSubType());
}

ZPrimAccess* ZRenderMaterialSubClassOldMeshD3D::CreatePrimAccess(PrimRef prim) {
  return ZPrimAccessOldMeshD3D::Create(prim);
}

ZRenderMaterialSubClassOldMeshRigidD3D::ZRenderMaterialSubClassOldMeshRigidD3D(const char* name,
                                                                               ZRenderMaterialClassOldD3D* owner,
                                                                               std::uint32_t value)
    : ZRenderMaterialSubClassMeshD3D(name, owner, ZRenderMaterialRecord::kObjectMesh,
                                     ZRenderMaterialClassOldD3D::kSubTypeRigid, value, kOldRigid) {}

ZRenderObject* ZRenderMaterialSubClassOldMeshRigidD3D::CreateRenderObject(PrimRef prim,
                                                                         ZRenderMaterialInstance& instance) {
  return new ZRenderObjectOldMeshD3D(*GetMeshClass(), &instance, prim, GetSubType());
}

ZPrimAccess* ZRenderMaterialSubClassOldMeshRigidD3D::CreatePrimAccess(PrimRef prim) {
  return ZPrimAccessOldMeshD3D::Create(prim);
}

// This class has no CreatePrimAccess of its own, unlike the other two, so weighted prims get
// whatever the base class provides.
ZRenderMaterialSubClassOldMeshWeightedD3D::ZRenderMaterialSubClassOldMeshWeightedD3D(
    const char* name, ZRenderMaterialClassOldD3D* owner, std::uint32_t value)
    : ZRenderMaterialSubClassMeshD3D(name, owner, ZRenderMaterialRecord::kObjectMesh,
                                     ZRenderMaterialClassOldD3D::kSubTypeWeighted, value, kOldWeighted) {}

ZRenderObject* ZRenderMaterialSubClassOldMeshWeightedD3D::CreateRenderObject(PrimRef prim,
                                                                            ZRenderMaterialInstance& instance) {
  return new ZRenderObjectOldMeshD3D(*GetMeshClass(), &instance, prim, GetSubType());
}

// --- Render objects

ZRenderObjectOldMeshD3D::ZRenderObjectOldMeshD3D(ZRenderMaterialClassMeshD3D& owner, ZRenderMaterialInstance* material,
                                                 PrimRef prim, std::uint16_t subType)
    : ZRenderObjectD3D(material, prim), m_Owner(owner), m_nSubType(subType) {
  // Weighted vertices have their own stride and must be read with it; the other three sub types
  // share the 36-byte source layout read below.
  if (subType == ZRenderMaterialClassOldD3D::kSubTypeWeighted) {
    m_bReadable = ReadStandardMesh(prim, old_vertex::kWeightedStride, m_Mesh);
    if (m_bReadable)
      m_Geometry.Upload(owner, m_Mesh, m_Mesh.verticesPerFrame, old_vertex::kWeightedStride, nullptr, m_Mesh.subValue);
    return;
  }
  m_bReadable = ReadStandardMesh(prim, old_vertex::kSourceStride, m_Mesh);
  if (!m_bReadable) return;
  if (subType == ZRenderMaterialClassOldD3D::kSubTypeRigid) {
    // Uploads one frame's vertices as stored. The null pointer says there is no converted copy to
    // use instead.
    m_Geometry.Upload(owner, m_Mesh, m_Mesh.verticesPerFrame, old_vertex::kSourceStride, nullptr, m_Mesh.subValue);
    return;
  }
  // Every frame, the colour dropped: {position, normal} then {u, v}.
  const std::uint32_t n = m_Mesh.VertexCount();
  // Sized for the vertices of every frame, not one, because Draw picks a key frame by offset into
  // this copy. The product is taken in size_t so that it is not cut to 32 bits on a 64-bit build.
  std::vector<std::uint8_t> converted(std::size_t(n) * old_vertex::kConvertedStride);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t* in = m_Mesh.vertices + std::size_t(i) * old_vertex::kSourceStride;
    std::uint8_t* out = converted.data() + std::size_t(i) * old_vertex::kConvertedStride;
    // Position and normal are the first 24 bytes in both layouts. The 4 colour bytes at 24 are
    // skipped, so the coordinates move from 28 to 24: vertex 2 is read from byte 72 and written at
    // byte 64.
    std::memcpy(out, in, 24);
    std::memcpy(out + 24, in + old_vertex::kSourceTexCoord, 8);
  }
  m_Geometry.Upload(owner, m_Mesh, n, old_vertex::kConvertedStride, converted.data(), m_Mesh.subValue);
}

ZRenderObjectInstance* ZRenderObjectOldMeshD3D::CreateInstance(std::uint32_t owner) {
  return new ZRenderObjectInstanceOldMeshD3D(*this, owner);
}

// --- Instances

ZRenderObjectInstanceOldMeshD3D::ZRenderObjectInstanceOldMeshD3D(ZRenderObjectOldMeshD3D& object, std::uint32_t owner)
    : ZRenderObjectInstanceD3D(object, owner) {
  // Reserves one colour per vertex of every frame. When a condition fails the range is not
  // allocated, and UpdateColours and Draw both test for that.
  ZD3DSharedResources* shared = object.GetOwner().GetShared();
  if (!object.IsReadable() || !IsColoured(object.GetSubType()) || !shared || !shared->StaticVertexAllocator()) return;
  m_Colours.Alloc(object.GetMesh().VertexCount(), old_vertex::kColourStride, *shared->StaticVertexAllocator(), 0);
}

ZRenderObjectInstanceOldMeshD3D::~ZRenderObjectInstanceOldMeshD3D() { m_Colours.Free(); }

ZRenderObjectOldMeshD3D& ZRenderObjectInstanceOldMeshD3D::GetOldObject() const {
  return static_cast<ZRenderObjectOldMeshD3D&>(*GetObject());
}

// Rewrites the whole colour stream in batches. It reads the source vertices again on each call, so
// the pointer in the mesh data must stay valid as long as instances are updated.
bool ZRenderObjectInstanceOldMeshD3D::UpdateColours(const void* lights, int count) {
  ZRenderObjectOldMeshD3D& object = GetOldObject();
  // Without a colour range there is nowhere to write, and without index blocks nothing would be
  // drawn, so the lock is avoided.
  if (m_Colours.IsEmpty() || object.GetGeometry().GetIndexRanges().IsEmpty()) return false;
  ZD3DSharedResources* shared = object.GetOwner().GetShared();
  std::uint8_t* base = shared && shared->StaticVertices() ? shared->StaticVertices()->Lock() : nullptr;
  if (!base) return false;
  const ZStandardMeshData& mesh = object.GetMesh();
  // The range start is a byte offset, used here on the locked pointer and in Draw as a stream
  // offset.
  std::uint8_t* out = base + m_Colours.GetStart();
  const std::uint32_t total = m_Colours.GetCount();
  // The lighting batch holds kMaxPoints at most. If that were 256, 600 vertices would go through
  // as 256, 256 and 88.
  for (std::uint32_t first = 0; first < total; first += ZLightingBatch::kMaxPoints) {
    const int n = int(std::min<std::uint32_t>(ZLightingBatch::kMaxPoints, total - first));
    const std::uint8_t* vertices = mesh.vertices + std::size_t(first) * old_vertex::kSourceStride;
    std::uint8_t* words = out + std::size_t(first) * old_vertex::kColourStride;
    if (!mesh.IsLit()) {
      for (int i = 0; i < n; ++i)
        StoreLE32(words + 4 * i, HalveColour(LoadLE32(vertices + std::size_t(i) * old_vertex::kSourceStride + old_vertex::kSourceColour)));
      continue;
    }
    // The batch is reused for each group of points, so the results have to be read out before the
    // next round stages over them.
    ZLightingBatch& b = GetLightingBatch();
    for (int i = 0; i < n; ++i) {
      const std::uint8_t* v = vertices + std::size_t(i) * old_vertex::kSourceStride;
      const float position[3] = {LoadLEFloat(v), LoadLEFloat(v + 4), LoadLEFloat(v + 8)};
      const float normal[3] = {LoadLEFloat(v + 12), LoadLEFloat(v + 16), LoadLEFloat(v + 20)};
      StageLightingPoint(b, i, position, normal, LoadLE32(v + old_vertex::kSourceColour));
    }
    LightStagedPoints(b, n, lights, count, false);
    for (int i = 0; i < n; ++i) {
      // Lighting supplies only red, green and blue; alpha comes from the source vertex. Shifting
      // by 25 drops its lowest bit and so halves it: 0xFF becomes 0x7F and 0x80 becomes 0x40.
      const std::uint32_t halvedAlpha = (LoadLE32(vertices + std::size_t(i) * old_vertex::kSourceStride + old_vertex::kSourceColour) >> 25) << 24;
      StoreLE32(words + 4 * i, (LitLightingWord(b, i) & 0x00FFFFFFu) | halvedAlpha);
    }
  }
  return false;
}

// Chooses streams and primitive type by sub type. The vertex declaration and effect state are not
// touched here, so they must already suit the sub type.
void ZRenderObjectInstanceOldMeshD3D::Draw(ZMaterialDrawContext& context) {
  (void)context;
  ZRenderObjectOldMeshD3D& object = GetOldObject();
  const ZStandardGeometryD3D& geometry = object.GetGeometry();
  ZDirect3DDevice* device = object.GetOwner().GetDevice();
  ZD3DSharedResources* shared = object.GetOwner().GetShared();
  if (!geometry.CanDraw() || !device || !shared || !shared->StaticVertices()) return;
  const std::uint16_t subType = object.GetSubType();
  const std::uint32_t perFrame = object.GetMesh().verticesPerFrame;
  // Done ahead of every branch, even the rigid one that does not use the pointer, because Direct3D
  // 9 cannot draw from a vertex buffer that is still locked.
  auto* vertices = static_cast<d3d9::VertexBuffer*>(shared->StaticVertices()->Unlock());
  if (subType == ZRenderMaterialClassOldD3D::kSubTypeRigid) {
    geometry.Draw(object.GetOwner(), 0);
    return;
  }
  if (subType == ZRenderMaterialClassOldD3D::kSubTypeWeighted) {
    // Weighted index blocks are strips, whereas plain and tweened ones are lists; drawing one kind
    // as the other would give wrong triangles.
    device->SetStreamSource(0, vertices, geometry.GetVertexRange().GetStart(), old_vertex::kWeightedStride);
    DrawIndexBlocksAsStrips(*device, geometry.GetIndexRanges(), perFrame);
    return;
  }
  // The plain and tweened declarations read colours from stream 1, so without a colour range there
  // is nothing valid to bind.
  if (m_Colours.IsEmpty()) return;
  const std::uint32_t start = geometry.GetVertexRange().GetStart(), colours = m_Colours.GetStart();
  // A plain mesh keeps both at 0 and so draws its first frame. A tweened one without an entry is
  // placed at animation position 0.
  std::uint32_t k = 0, k2 = 0;
  if (subType == ZRenderMaterialClassOldD3D::kSubTypeTweened)
    ZRenderObjectInstanceStandardMeshD3D::KeyFrames(object.GetMesh(), GetEntry() ? GetEntry()->GetViewSpaceFloat() : 0.0f,
                                                    k, k2);
  // The frame is chosen by stream offset, so the same indices serve all frames. With 100 vertices
  // per frame and k = 2, the vertices start 6,400 bytes into their range and the colours 800 bytes
  // into theirs.
  device->SetStreamSource(0, vertices, start + k * perFrame * old_vertex::kConvertedStride, old_vertex::kConvertedStride);
  device->SetStreamSource(1, vertices, colours + k * perFrame * old_vertex::kColourStride, old_vertex::kColourStride);
  if (subType == ZRenderMaterialClassOldD3D::kSubTypeTweened) {
    device->SetStreamSource(2, vertices, start + k2 * perFrame * old_vertex::kConvertedStride, old_vertex::kConvertedStride);
    device->SetStreamSource(3, vertices, colours + k2 * perFrame * old_vertex::kColourStride, old_vertex::kColourStride);
  }
  DrawIndexBlocksAsLists(*device, geometry.GetIndexRanges(), perFrame);
}

void DrawQuadList(ZDirect3DDevice& device, ZD3DDynamicBuffer& indices, std::uint32_t quads) {
  // 4 x 16,384 vertices is all 16-bit indices reach.
  if (quads == 0 || quads > 16384) return;
  std::uint32_t first = 0;
  // The lock reports in first where in the buffer the room begins, and the draw below must start
  // from that index.
  auto* out = static_cast<std::uint8_t*>(indices.LockIndices16(6 * quads, first));
  if (!out) return;
  // Both triangles run the same way round the quad and share the edge from corner 1 to corner 3.
  static constexpr std::uint16_t kPattern[6] = {0, 1, 3, 1, 2, 3};
  // The pointer moves on 2 bytes per index across both loops. Quad 2 gives 8, 9, 11, 9, 10, 11;
  // the last allowed quad, 16,383, ends at 65,535, the largest 16-bit value.
  for (std::uint32_t q = 0; q < quads; ++q)
    for (int i = 0; i < 6; ++i, out += 2) StoreLE16(out, std::uint16_t(kPattern[i] + 4 * q));
  indices.Unlock();
  device.SetIndices(static_cast<d3d9::IndexBuffer*>(indices.GetBuffer()));
  // The base vertex is 0, so the first quad must sit at the start of the bound streams.
  device.DrawIndexedPrimitive(d3d9::PrimitiveType::TriangleList, 0, 0, 4 * quads, first, 2 * quads);
}

}  // namespace vq
