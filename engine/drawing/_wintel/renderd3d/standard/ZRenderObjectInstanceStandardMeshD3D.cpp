// The static and tweened instances: their lighting streams (CPU lighting in batches of 32
// vertices, or whole world-space vertices for merged meshes) and their draws.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderMaterialClassStandardD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZMeshLightingD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderObjectStandardMeshD3D.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/lighting/ZLightingBatch.h"

namespace vq {

namespace standard_instance_d3d {

using namespace standard_vertex;

// Compared with the class byte of the mesh record, not with the material's sub type, to choose the
// four-stream draw.
constexpr std::uint8_t kMeshClassTweened = 1;

// Stages `n` mesh vertices at `vertices` in the process-wide lighting batch and lights them.
ZLightingBatch& LightBatch(const std::uint8_t* vertices, int n, const void* lights, int lightCount, bool high) {
  // The batch returned is the shared one and the next call overwrites it, so a caller must store
  // its results before lighting more points. `n` may not exceed ZLightingBatch::kMaxPoints; both
  // callers clamp it.
  ZLightingBatch& b = GetLightingBatch();
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* v = vertices + std::size_t(i) * kMeshStride;
    const float position[3] = {LoadLEFloat(v + kPosition), LoadLEFloat(v + kPosition + 4),
                               LoadLEFloat(v + kPosition + 8)};
    float normal[3];
    UnpackDirection(LoadLE32(v + kNormal), normal[0], normal[1], normal[2]);
    StageLightingPoint(b, i, position, normal, LoadLE32(v + kColour));
  }
  LightStagedPoints(b, n, lights, lightCount, high);
  return b;
}

// Directions are only rotated, not moved: adding the instance's position would bend a normal.
ZVec3 RotatedDirection(std::uint32_t packed, const ZMat3& rotation) {
  ZVec3 d;
  UnpackDirection(packed, d.x, d.y, d.z);
  ZMat3::RotateVec(d, d, rotation);
  return d;
}

std::uint32_t RotatePacked(std::uint32_t packed, const ZMat3& rotation) {
  const ZVec3 d = RotatedDirection(packed, rotation);
  return PackDirection(d.x, d.y, d.z);
}

}  // namespace standard_instance_d3d

using namespace standard_instance_d3d;

// A merged instance reserves room for whole vertices, since its object uploads no geometry; a
// shared one reserves only the lighting words that go beside the object's vertices. If the mesh is
// unreadable or there is no allocator, the range stays empty, and UpdateColours, Draw and the
// sub-class's DrawObjects all test for that.
ZRenderObjectInstanceStandardMeshD3D::ZRenderObjectInstanceStandardMeshD3D(ZRenderObjectStandardMeshD3D& object,
                                                                           std::uint32_t owner)
    : ZRenderObjectInstanceD3D(object, owner), m_bMerged(object.IsMerged()) {
  ZD3DSharedResources* shared = object.GetOwner().GetShared();
  if (!object.IsReadable() || !shared || !shared->StaticVertexAllocator()) return;
  const bool high = object.GetOwner().IsHighQualityLighting();
  const std::uint32_t n = object.GetMesh().VertexCount();
  if (m_bMerged)
    m_Lighting.Alloc(n, MergedStride(high), *shared->StaticVertexAllocator(), MergedStride(high));
  else
    m_Lighting.Alloc(n, LightingStride(high), *shared->StaticVertexAllocator(), 0);
}

ZRenderObjectInstanceStandardMeshD3D::~ZRenderObjectInstanceStandardMeshD3D() { m_Lighting.Free(); }

ZRenderObjectStandardMeshD3D& ZRenderObjectInstanceStandardMeshD3D::GetStandardObject() const {
  return static_cast<ZRenderObjectStandardMeshD3D&>(*GetObject());
}

// True only when the stream was written; false means the previous contents stand.
bool ZRenderObjectInstanceStandardMeshD3D::UpdateColours(const void* lights, int count) {
  if (m_Lighting.IsEmpty()) return false;
  ZRenderObjectStandardMeshD3D& object = GetStandardObject();
  const ZStandardMeshData& mesh = object.GetMesh();
  // The words of an unlit mesh that is not dynamic depend on no light, so they are written only
  // while the created flag is set. Lit and dynamic meshes are written on every call.
  if (!mesh.IsLit() && !(GetFlags() & kCreated) && !mesh.IsDynamic()) return false;
  ZD3DSharedResources* shared = object.GetOwner().GetShared();
  // The buffer is not unlocked here. The draws do that when they fetch it for binding, so several
  // instances can be written in a row.
  std::uint8_t* base = shared && shared->StaticVertices() ? shared->StaticVertices()->Lock() : nullptr;
  if (!base) return false;
  std::uint8_t* destination = base + m_Lighting.GetStart();
  if (m_bMerged)
    WriteMerged(destination, lights, count);
  else
    WriteShared(destination, lights, count);
  return true;
}

void ZRenderObjectInstanceStandardMeshD3D::WriteShared(std::uint8_t* out, const void* lights, int count) {
  ZRenderObjectStandardMeshD3D& object = GetStandardObject();
  const ZStandardMeshData& mesh = object.GetMesh();
  const bool high = object.GetOwner().IsHighQualityLighting();
  const std::uint32_t stride = LightingStride(high);
  // Copies the changed mesh vertices to the static range, so that stream 0 matches the lighting
  // written to stream 1 below.
  if (mesh.IsDynamic()) object.RefreshVertices();
  const std::uint32_t total = m_Lighting.GetCount();
  // Steps by the batch size, with the rest in the last round: 70 vertices go as 32, 32 and 6.
  for (std::uint32_t first = 0; first < total; first += ZLightingBatch::kMaxPoints) {
    const int n = int(std::min<std::uint32_t>(ZLightingBatch::kMaxPoints, total - first));
    const std::uint8_t* vertices = mesh.vertices + std::size_t(first) * kMeshStride;
    std::uint8_t* words = out + std::size_t(first) * stride;
    if (mesh.IsLit()) {
      // Each point's words are stored before the next round reuses the batch behind `b`.
      const ZLightingBatch& b = LightBatch(vertices, n, lights, count, high);
      for (int i = 0; i < n; ++i, words += stride) StoreLightingWords(b, i, words, high);
      continue;
    }
    for (int i = 0; i < n; ++i, words += stride) {
      StoreLE32(words, HalveColour(LoadLE32(vertices + std::size_t(i) * kMeshStride + kColour)));
      // The third word of an unlit vertex is left as it is.
      if (high) StoreLE32(words + 4, 0);
    }
  }
}

// Writes complete vertices with the instance's transform baked in. DrawMerged draws them with an
// identity transform, so an instance that moves stays where it was until this runs again.
void ZRenderObjectInstanceStandardMeshD3D::WriteMerged(std::uint8_t* out, const void* lights, int count) {
  ZRenderObjectStandardMeshD3D& object = GetStandardObject();
  const ZStandardMeshData& mesh = object.GetMesh();
  const bool high = object.GetOwner().IsHighQualityLighting();
  const std::uint32_t stride = MergedStride(high);
  // Without an entry the mesh is written at its own coordinates.
  const ZMatPos world = GetEntry() ? GetEntry()->GetTransform() : ZMaterialDrawContext::Identity();
  const ZMat3& r = world.rot;
  const std::uint32_t total = m_Lighting.GetCount();
  for (std::uint32_t first = 0; first < total; first += ZLightingBatch::kMaxPoints) {
    const int n = int(std::min<std::uint32_t>(ZLightingBatch::kMaxPoints, total - first));
    const std::uint8_t* vertices = mesh.vertices + std::size_t(first) * kMeshStride;
    // The vertices are lit before they are transformed, so the lights must be given in the mesh's
    // space. The direction that results is in that space too and is rotated further down.
    const ZLightingBatch* b = mesh.IsLit() ? &LightBatch(vertices, n, lights, count, high) : nullptr;
    for (int i = 0; i < n; ++i) {
      const std::uint8_t* in = vertices + std::size_t(i) * kMeshStride;
      std::uint8_t* v = out + std::size_t(first + std::uint32_t(i)) * stride;
      ZStandardMeshVertex vertex = DecodeMeshVertex(in);
      ZVec3 p{vertex.position[0], vertex.position[1], vertex.position[2]};
      // Rotation first, then the position: a vertex (1, 0, 0) that the rotation turns to (0, 1,
      // 0), with the instance at (10, 0, 0), lands at (10, 1, 0).
      ZMat3::RotateVec(p, p, r);
      vertex.position[0] = p.x + world.pos.x;
      vertex.position[1] = p.y + world.pos.y;
      vertex.position[2] = p.z + world.pos.z;
      // Normal, tangent and binormal all turn with the mesh; leaving one out would skew the basis
      // they form together.
      vertex.normal = RotatePacked(vertex.normal, r);
      vertex.tangent = RotatePacked(vertex.tangent, r);
      vertex.binormal = RotatePacked(vertex.binormal, r);
      EncodeMeshVertex(vertex, v);
      std::uint8_t* words = v + kMergedLighting;
      if (b) {
        StoreLE32(words, LitLightingWord(*b, i));
        // In low quality a vertex has room for one lighting word, so writing further would run
        // into the next vertex.
        if (!high) continue;
        ZVec3 d{b->directionX[i], b->directionY[i], b->directionZ[i]};
        // Brings the light direction from mesh space into world space, to agree with the normals
        // written above.
        ZMat3::RotateVec(d, d, r);
        StoreLE32(words + 4, PackDirection(d.x, d.y, d.z));
        StoreLE32(words + 8, DominantLightingWord(*b, i));
        continue;
      }
      // Unlit: the vertex colour halved, as the shared stream has it (the effects double it).
      // A word of 0 would leave a small mesh, merged only for its size, black but for the
      // ambient light.
      StoreLE32(words, HalveColour(LoadLE32(in + kColour)));
      if (!high) continue;
      StoreLE32(words + 4, 0xFF);
      StoreLE32(words + 8, 0);
    }
  }
}

// Finds the key frame at or before `position` and the one after it. With 5 frames, first frame 10
// and step 5, position 22 gives trunc(12 / 5) = 2, so k = 2 and k2 = 3; position 40 gives 6, which
// is held at k = k2 = 4. ReadStandardMesh makes the frame count at least 1, so `last` cannot wrap.
void ZRenderObjectInstanceStandardMeshD3D::KeyFrames(const ZStandardMeshData& mesh, float position, std::uint32_t& k,
                                                     std::uint32_t& k2) {
  const std::uint32_t last = mesh.frames - 1;
  k = 0;
  // A zero step would divide by zero, so such a mesh stays on frame 0.
  if (position != 0.0f && mesh.frameStep != 0) {
    // Kept as a float until it is clamped, because converting a negative or too large float to an
    // unsigned integer is undefined in C++.
    const float frame = std::trunc((position - float(mesh.firstFrame)) / float(mesh.frameStep));
    // A position outside the key frames (or NaN) stays on the nearest one.
    if (frame >= float(last))
      k = last;
    else if (frame > 0.0f)
      k = std::uint32_t(frame);
  }
  // On the last frame both are the same, so the animation holds there and does not wrap to the
  // start.
  k2 = std::min(k + 1, last);
}

void ZRenderObjectInstanceStandardMeshD3D::Draw(ZMaterialDrawContext& context) {
  (void)context;
  ZRenderObjectStandardMeshD3D& object = GetStandardObject();
  const ZStandardGeometryD3D& geometry = object.GetGeometry();
  ZRenderMaterialClassStandardD3D& owner = object.GetOwner();
  ZDirect3DDevice* device = owner.GetDevice();
  ZD3DSharedResources* shared = owner.GetShared();
  if (!geometry.CanDraw() || m_Lighting.IsEmpty() || !device || !shared || !shared->StaticVertices()) return;
  // Ends any lock left by the lighting or geometry writers before the buffer is drawn from.
  auto* vertices = static_cast<d3d9::VertexBuffer*>(shared->StaticVertices()->Unlock());
  const ZStandardMeshData& mesh = object.GetMesh();
  const std::uint32_t l = LightingStride(owner.IsHighQualityLighting());
  const std::uint32_t start = geometry.GetVertexRange().GetStart();
  const std::uint32_t lighting = m_Lighting.GetStart();
  if (mesh.meshClass == kMeshClassTweened) {
    std::uint32_t k, k2;
    // The entry's view-space float serves as the animation position; without an entry the first
    // frame is drawn.
    KeyFrames(mesh, GetEntry() ? GetEntry()->GetViewSpaceFloat() : 0.0f, k, k2);
    const std::uint32_t u = mesh.verticesPerFrame;
    // Streams 0 and 1 carry the vertices and lighting of frame k, streams 2 and 3 those of k2.
    // Frames lie one after another in both ranges: with 100 vertices per frame and k = 2, each
    // stream starts 200 of its own strides in.
    device->SetStreamSource(0, vertices, start + k * u * kMeshStride, kMeshStride);
    device->SetStreamSource(1, vertices, lighting + k * u * l, l);
    device->SetStreamSource(2, vertices, start + k2 * u * kMeshStride, kMeshStride);
    device->SetStreamSource(3, vertices, lighting + k2 * u * l, l);
  } else {
    device->SetStreamSource(0, vertices, start, kMeshStride);
    device->SetStreamSource(1, vertices, lighting, l);
  }
  // The index values are those of the mesh, below the vertex count of one frame. The stream
  // offsets alone choose the place in the buffer, so one set of indices serves every frame and
  // instance.
  DrawIndexBlocksAsLists(*device, geometry.GetIndexRanges(), geometry.GetVertexRange().GetCount());
}

}  // namespace vq
