// The Standard material on the null device: which sub-class a description gets, the vertex
// formats against bytes worked by hand, which meshes merge, what the lighting streams hold
// and what the draws ask of the device.
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderMaterialClassStandardD3D.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "engine/drawing/_wintel/renderd3d/standard/ZRenderObjectStandardMeshD3D.h"
#include "engine/drawing/lighting/ZLightRecord.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialLayerD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialBufferD3D.h"
#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"
#include "tests/engine/drawing/_wintel/renderd3d/effects/EffectTestSetup.h"
#include "tests/engine/drawing/_wintel/renderd3d/material/MaterialClassFixtures.h"

namespace vq {
namespace {

namespace mesh = primdata::mesh;

// Looks the class up by name in the factory registry instead of describing it here, so the tests
// build their material class from the registration that is really in place.
const ZMaterialClassRegistration& Registration() {
  const ZMaterialClassRegistration* r = GetMaterialFactoryRegistry().Find("Standard");
  EXPECT_NE(r, nullptr) << "the Standard class registers itself";
  return *r;
}

TEST(StandardMaterial, SubClassesFollowObjectTypeAndSubType) {
  // Both the device manager and the shared resources are null, so choosing and making a sub-class
  // must not need either.
  ZRenderMaterialClassStandardD3D standard(Registration(), nullptr, nullptr);
  struct Case {
    std::uint16_t objectType, subType;
    const char* kind;  // null: no sub-class
  } cases[] = {
      {8, 0, "mesh"}, {8, 1, "mesh"}, {8, 2, "rigid"}, {8, 3, "weighted"},
      {8, 4, nullptr}, {2, 0, nullptr}, {2, 3, nullptr}, {0, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ZRenderMaterialSubClassD3D> sub(standard.CreateSubClass("S", c.objectType, c.subType, 9));
    SCOPED_TRACE(std::to_string(c.objectType) + "/" + std::to_string(c.subType));
    if (!c.kind) {
      EXPECT_EQ(sub, nullptr);
      continue;
    }
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetSubType(), c.subType);
    // The 9 passed to CreateSubClass has no meaning to the test; it must simply come back
    // unchanged.
    EXPECT_EQ(sub->GetRecordValue(), 9u);
    // The first cast that succeeds decides the name, so "rigid" and "weighted" also show that
    // those sub-classes are not kinds of the plain mesh sub-class.
    const std::string kind = dynamic_cast<ZRenderMaterialSubClassStandardMeshD3D*>(sub.get())           ? "mesh"
                             : dynamic_cast<ZRenderMaterialSubClassStandardMeshRigidD3D*>(sub.get())    ? "rigid"
                             : dynamic_cast<ZRenderMaterialSubClassStandardMeshWeightedD3D*>(sub.get()) ? "weighted"
                                                                                                        : "?";
    EXPECT_EQ(kind, c.kind);
  }
}

// Writes two upper-case digits a byte, high half first, with one space between bytes and none at
// the end. A mismatch can then be read straight from the failure message.
std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

TEST(StandardMaterial, VertexFormatsAndLightingWordsMatchBytesWorkedByHand) {
  ZStandardMeshVertex v;
  v.position[0] = 1.0f, v.position[1] = -2.0f, v.position[2] = 0.5f;
  // PackDirection puts x in bits 16 to 23, y in 8 to 15 and z in the lowest byte. In little-endian
  // memory the z byte therefore comes first: FF 7F 7F 00.
  v.normal = PackDirection(0, 0, 1);   // 127, 127, 255
  v.colour = 0x80FF4000u;
  v.uv[0] = 0.25f, v.uv[1] = 0.75f;
  v.tangent = PackDirection(1, 0, 0);  // 255, 127, 127
  v.binormal = PackDirection(0, 1, 0);
  // The second coordinate pair is stored as signed 16-bit integers: -2 becomes FE FF, and 300,
  // which is 0x012C, becomes 2C 01.
  v.uv2[0] = -2, v.uv2[1] = 300;
  std::uint8_t bytes[40];
  EncodeMeshVertex(v, bytes);
  EXPECT_EQ(Hex(bytes, 40),
            "00 00 80 3F 00 00 00 C0 00 00 00 3F FF 7F 7F 00 00 40 FF 80 00 00 80 3E 00 00 40 3F "
            "7F 7F FF 00 7F FF 7F 00 FE FF 2C 01");
  // Decoding and encoding again must give the same 40 bytes, which shows that no field is dropped
  // or moved on the way in.
  const ZStandardMeshVertex back = DecodeMeshVertex(bytes);
  std::uint8_t again[40];
  EncodeMeshVertex(back, again);
  EXPECT_EQ(std::memcmp(bytes, again, 40), 0);

  ZStandardWeightedVertex w;
  w.position[0] = 1.0f;
  w.weights[0] = 0.5f, w.weights[1] = 0.25f, w.weights[2] = 0.25f;
  // bones[2] is left alone on purpose: the expected bytes 06 04 00 FA need an unset field to
  // encode as zero.
  w.bones[0] = 6, w.bones[1] = 4, w.bones[3] = 250;
  w.normal = 0x007F7FFFu;
  w.colour = 0xFF102030u;
  w.uv[1] = 1.0f;
  w.tangent = 0x00010203u;
  w.binormal = 0x00040506u;
  std::uint8_t wb[52];
  EncodeWeightedVertex(w, wb);
  // Position fills bytes 0 to 11, the weights 12 to 23 and the bones 24 to 27. Normal, colour,
  // texture coordinates, tangent and binormal follow, up to byte 52.
  EXPECT_EQ(Hex(wb, 52),
            "00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 3F 00 00 80 3E 00 00 80 3E 06 04 00 FA "
            "FF 7F 7F 00 30 20 10 FF 00 00 00 00 00 00 80 3F 03 02 01 00 06 05 04 00");
  std::uint8_t wagain[52];
  EncodeWeightedVertex(DecodeWeightedVertex(wb), wagain);
  EXPECT_EQ(std::memcmp(wb, wagain, 52), 0);

  // A packed (0, 0, 1) reads back as (-0.0039, -0.0039, 1).
  float x, y, z;
  // Zero has no exact byte: 127 reads back as 2 x 127 / 255 - 1 = -1/255, hence the tolerance on x
  // and y. 255 gives exactly 1.
  UnpackDirection(v.normal, x, y, z);
  EXPECT_NEAR(x, -0.0039f, 1e-4f);
  EXPECT_NEAR(y, -0.0039f, 1e-4f);
  EXPECT_FLOAT_EQ(z, 1.0f);
  // Components past the unit range clamp; NaN packs as 0.
  EXPECT_EQ(PackDirection(2.0f, -3.0f, std::nanf("")), 0x00FF0000u);

  // The first argument goes to the top byte. Values round to nearest: 0.5 x 255 = 127.5 gives 0x80
  // and 0.25 x 255 = 63.75 gives 0x40.
  EXPECT_EQ(LightingWord(0.5f, 1.0f, 0.0f, 0.25f), 0x80FF0040u);
  EXPECT_EQ(HalveColour(0xFF804020u), 0x7F402010u);
}

// A mesh prim of the Standard layout in blocks of its own (direct references).
struct MeshPrim {
  // Sized and filled with zeros, so header fields the constructor does not set read as zero.
  // Braces around the size would instead make a vector of one element.
  std::vector<std::uint8_t> record = std::vector<std::uint8_t>(mesh::kRecordSize);
  std::vector<std::uint8_t> table = std::vector<std::uint8_t>(4);
  std::vector<std::uint8_t> sub = std::vector<std::uint8_t>(mesh::kSubMeshSize);
  std::vector<std::uint8_t> vertices;
  std::vector<std::uint8_t> indices;
  PrimRef refs[5] = {};

  // `perFrame` vertices a frame, `frames` frames, one block of `indexCount` indices (the
  // triangle 0, 1, 2 over and over); vertex i sits at (i, 0, 0) with colour `colour`.
  MeshPrim(std::uint32_t perFrame, std::uint32_t frames, std::uint32_t indexCount, std::uint8_t meshClass = 0,
           std::uint8_t meshFlags = 0, std::uint32_t colour = 0xFF804020u) {
    StoreLE16(record.data() + primdata::kType, primdata::kTypeMesh);
    record[mesh::kClass] = meshClass;
    record[mesh::kMeshFlags] = meshFlags;
    StoreLE32(record.data() + mesh::kAnimCount, frames);
    StoreLE16(record.data() + mesh::kAnim1, 10);
    StoreLE16(record.data() + mesh::kAnim2, 2);
    vertices.resize(std::size_t(perFrame) * frames * 40);
    for (std::uint32_t i = 0; i < perFrame * frames; ++i) {
      ZStandardMeshVertex v;
      // Positions repeat in each frame: with 128 vertices a frame, vertex 128 is back at x = 0.
      v.position[0] = float(i % perFrame);
      v.normal = PackDirection(0, 1, 0);
      v.colour = colour;
      EncodeMeshVertex(v, vertices.data() + 40 * i);
    }
    // The block is a run of 16-bit words: the number of index blocks, the number of indices, then
    // the indices. The count must therefore fit in 16 bits.
    indices.resize(2 * (2 + indexCount));
    StoreLE16(indices.data(), 1);
    StoreLE16(indices.data() + 2, std::uint16_t(indexCount));
    for (std::uint32_t i = 0; i < indexCount; ++i) StoreLE16(indices.data() + 4 + 2 * i, std::uint16_t(i % 3));
    // Blocks are registered from the leaves up, because a parent can store a child's reference
    // only once that reference exists.
    refs[3] = AddDirectPrimRef(vertices.data(), std::uint32_t(vertices.size()));
    refs[4] = AddDirectPrimRef(indices.data(), std::uint32_t(indices.size()));
    StoreLE32(sub.data() + mesh::kSubVertexCount, perFrame);
    StoreLE32(sub.data() + mesh::kSubVertices, refs[3]);
    StoreLE32(sub.data() + mesh::kSubIndices, refs[4]);
    refs[2] = AddDirectPrimRef(sub.data(), std::uint32_t(sub.size()));
    StoreLE32(table.data(), refs[2]);
    refs[1] = AddDirectPrimRef(table.data(), 4);
    StoreLE32(record.data() + mesh::kSubMeshTable, refs[1]);
    refs[0] = AddDirectPrimRef(record.data(), std::uint32_t(record.size()));
  }
  ~MeshPrim() {
    // Gives back all five references before the vectors they point to are destroyed, since a
    // destructor's body runs ahead of its members' destruction.
    for (PrimRef r : refs) ReleaseDirectPrimRef(r);
  }
  PrimRef Ref() const { return refs[0]; }
};

// Runs the Standard class on a device that draws nothing but records its calls. SetUp opens the
// device and makes the shared resources; a test that needs the material class then calls Make with
// the shader quality it wants.
struct StandardOnNullDevice : ::testing::Test, test::RecordedNullDevice {
  ZD3DSharedResources* shared = nullptr;
  std::unique_ptr<ZRenderMaterialClassStandardD3D> standard;

  void SetUp() override {
    ASSERT_TRUE(Open(64, 64));
    shared = ZD3DSharedResources::CreateSharedResources();
    shared->Create(*manager);
  }
  void Make(std::uint32_t quality) {
    // The quality is set before the class is made, so whatever is built from it sees the new
    // value. Above 1, the lighting data grows from one word a vertex to three.
    shared->m_lShaderQuality = quality;
    standard = std::make_unique<ZRenderMaterialClassStandardD3D>(Registration(), manager, shared);
  }
  void TearDown() override {
    // Taken down in reverse order of making: the material class was given pointers to the shared
    // resources and the manager, so it goes first and the device last. The check on Get covers a
    // SetUp that stopped before the resources were made.
    standard.reset();
    if (ZD3DSharedResources::Get()) ZD3DSharedResources::DestroySharedResources();
    Close();
  }
  // Reads one word of the shared static vertex buffer. The offset is in bytes from the start of
  // the whole buffer, so callers add a range's GetStart themselves.
  std::uint32_t VertexWord(std::uint32_t byteOffset) const {
    return LoadLE32(shared->StaticVertices()->Lock() + byteOffset);
  }
};

TEST_F(StandardOnNullDevice, SmallStaticMeshesMergeAndOthersUploadTheirGeometry) {
  Make(0);
  // The limit of 256 counts the vertices of all frames together: 128 x 2 = 256 merges and 129 x 2
  // = 258 does not. The last three rows are well under it, so their sub-type or mesh flag alone
  // must prevent merging.
  struct Case {
    const char* what;
    std::uint32_t perFrame, frames;
    std::uint16_t subType;
    std::uint8_t meshFlags;
    bool merged;
  } cases[] = {
      {"256 static vertices", 256, 1, 0, 0, true},
      {"257 static vertices", 257, 1, 0, 0, false},
      {"128 vertices in 2 frames", 128, 2, 0, 0, true},
      {"129 vertices in 2 frames", 129, 2, 0, 0, false},
      {"a tweened mesh", 4, 1, 1, 0, false},
      {"vertices that may change", 4, 1, 0, 0x08, false},
      {"an orientation mode", 4, 1, 0, 0x01, false},
  };
  for (const Case& c : cases) {
    MeshPrim prim(c.perFrame, c.frames, 6, 0, c.meshFlags);
    ZRenderObjectStandardMeshD3D object(*standard, nullptr, prim.Ref(), c.subType);
    ASSERT_TRUE(object.IsReadable()) << c.what;
    EXPECT_EQ(object.IsMerged(), c.merged) << c.what;
    // A merged mesh has no static copy to draw from; its vertices travel in the instance's own
    // lighting range instead.
    EXPECT_EQ(object.GetGeometry().CanDraw(), !c.merged) << c.what;
    if (!c.merged) {
      // The static copy must hold the vertices of every frame, byte for byte as they were in the
      // prim.
      const ZStaticBufferRange& range = object.GetGeometry().GetVertexRange();
      EXPECT_EQ(range.GetCount(), c.perFrame * c.frames) << c.what;
      EXPECT_EQ(std::memcmp(shared->StaticVertices()->Lock() + range.GetStart(), prim.vertices.data(),
                            prim.vertices.size()),
                0)
          << c.what;
    }
  }
  // Data that does not fit its blocks makes an object that draws nothing.
  MeshPrim bad(4, 1, 6);
  // Byte 4 is the first index, after the block count and the index count. The value 9 is out of
  // range for 4 vertices.
  StoreLE16(bad.indices.data() + 4, 9);  // an index past the vertices
  ZRenderObjectStandardMeshD3D object(*standard, nullptr, bad.Ref(), 0);
  EXPECT_FALSE(object.IsReadable());
  EXPECT_FALSE(object.GetGeometry().CanDraw());
  // An unreadable object still hands out an instance, whose colour update reports that it did
  // nothing.
  std::unique_ptr<ZRenderObjectInstance> instance(object.CreateInstance(0));
  EXPECT_FALSE(instance->UpdateColours(nullptr, 0));
}

// An unlit mesh's lighting word is its vertex colour halved whether it is drawn shared or,
// small enough, merged: a merged one is not left black but for the ambient light.
TEST_F(StandardOnNullDevice, UnlitLightingHalvesTheColourSharedAndMerged) {
  for (std::uint32_t quality : {0u, 2u}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    Make(quality);
    const bool high = quality > 1;
    // 300 vertices are past the merging limit of 256 and 4 are under it, so the two prims take the
    // two paths with the same colour.
    MeshPrim sharedPrim(300, 1, 6, 0, 0, 0xFF804020u);
    MeshPrim mergedPrim(4, 1, 6, 0, 0, 0xFF804020u);
    ZRenderObjectStandardMeshD3D sharedObject(*standard, nullptr, sharedPrim.Ref(), 0);
    ZRenderObjectStandardMeshD3D mergedObject(*standard, nullptr, mergedPrim.Ref(), 0);
    ASSERT_FALSE(sharedObject.IsMerged());
    ASSERT_TRUE(mergedObject.IsMerged());
    auto* s = static_cast<ZRenderObjectInstanceStandardMeshD3D*>(sharedObject.CreateInstance(0));
    auto* m = static_cast<ZRenderObjectInstanceStandardMeshD3D*>(mergedObject.CreateInstance(0));
    std::unique_ptr<ZRenderObjectInstance> own1(s), own2(m);
    // A lighting stream is 4 bytes a vertex, or 12 at high quality. A merged vertex carries its 40
    // geometry bytes in front of that: 40 + 4 = 44 and 40 + 12 = 52.
    EXPECT_EQ(s->GetLighting().GetStride(), high ? 12u : 4u);
    EXPECT_EQ(m->GetLighting().GetStride(), high ? 52u : 44u);
    // Merged draws find their vertices by dividing the range's start by the stride, so a start
    // that is not a multiple would point between vertices.
    EXPECT_EQ(m->GetLighting().GetStart() % m->GetLighting().GetStride(), 0u) << "a vertex index";

    // A fresh instance is dirty, so an unlit mesh is written once.
    ASSERT_TRUE(s->UpdateColours(nullptr, 0));
    ASSERT_TRUE(m->UpdateColours(nullptr, 0));
    const std::uint32_t sl = s->GetLighting().GetStart(), ml = m->GetLighting().GetStart();
    // The last vertex is read, at 299 x 4 = 1196 bytes into the range or 299 x 12 = 3588 at high
    // quality, to show that the update reaches the end of the mesh.
    EXPECT_EQ(VertexWord(sl + 299 * s->GetLighting().GetStride()), 0x7F402010u);
    if (high) {
      EXPECT_EQ(VertexWord(sl + 4), 0u);
    }
    // Merged: the vertex in world space (no entry: where it was), its colour, then the words.
    const std::uint32_t v3 = ml + 3 * m->GetLighting().GetStride();
    EXPECT_EQ(VertexWord(v3), std::bit_cast<std::uint32_t>(3.0f));
    EXPECT_EQ(VertexWord(v3 + 16), 0xFF804020u);
    EXPECT_EQ(VertexWord(v3 + 40), 0x7F402010u);
    if (high) {
      // The second lighting word is 0xFF in the merged layout, although the shared stream above
      // holds 0 there.
      EXPECT_EQ(VertexWord(v3 + 44), 0xFFu);
      EXPECT_EQ(VertexWord(v3 + 48), 0u);
    }
    // Clean and unlit: nothing more to do.
    s->ClearChanged();
    EXPECT_FALSE(s->UpdateColours(nullptr, 0));
    // The instances go before the material class, which the next pass of the loop makes anew with
    // another quality.
    own1.reset();
    own2.reset();
    standard.reset();
  }
}

// A lit mesh (record flag bit 7) takes its lighting words from the CPU lighting: a white point
// light one unit above vertex 0, well inside its range, lights that vertex fully, so the lit
// colour is the vertex colour's factor (each channel x 0.5 / 255) and the alpha the vertex
// alpha x 0.5; at high quality the dominant light's direction is straight up.
TEST_F(StandardOnNullDevice, LitMeshesWriteTheCpuLighting) {
  ZLightSource source;
  ZMat3::SetIdentity(source.rotation);
  source.position = ZVec3{0, 1, 0};
  source.type = kLightPoint;
  source.colour = 0xFFFFFF;
  source.intensity = 1.0f;  // each colour byte times intensity / 255: white is 1
  source.innerRange = 10.0f;
  source.outerRange = 20.0f;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZLightRecord light;
  // The record is filled with an identity rotation and a zero position, so the light stays at (0,
  // 1, 0). That is straight along the normal of vertex 0 and at distance 1, inside the inner range
  // of 10.
  ASSERT_TRUE(FillLightRecord(light, source, identity, ZVec3{0, 0, 0}));
  for (std::uint32_t quality : {0u, 2u}) {
    SCOPED_TRACE("quality " + std::to_string(quality));
    Make(quality);
    MeshPrim prim(300, 1, 6, 0, 0, 0xFF804020u);
    // Set through the prim's own memory after it was registered, but before the object below reads
    // it. With 300 vertices the mesh is not merged, so its range starts directly with lighting
    // words.
    StoreLE32(prim.record.data() + mesh::kFlags, 0x80);
    ZRenderObjectStandardMeshD3D object(*standard, nullptr, prim.Ref(), 0);
    std::unique_ptr<ZRenderObjectInstance> instance(object.CreateInstance(0));
    auto& standardInstance = static_cast<ZRenderObjectInstanceStandardMeshD3D&>(*instance);
    // Lit meshes are lit again every time, dirty or not.
    instance->ClearChanged();
    ASSERT_TRUE(instance->UpdateColours(&light, 1));
    const std::uint32_t at = standardInstance.GetLighting().GetStart();
    // Alpha is 255 x 0.5 = 127.5, rounded to 0x80. The unlit path halves the same colour to 0x7F,
    // so the two paths differ by one here.
    EXPECT_EQ(VertexWord(at), 0x80402010u);
    if (quality > 1) {
      // Straight up packs as 0x007FFF7F: y is 255 and the other two are at the middle value 127.
      EXPECT_EQ(VertexWord(at + 4), PackDirection(0, 1, 0));
    }
    // No light: no colour, the alpha stays.
    ASSERT_TRUE(instance->UpdateColours(nullptr, 0));
    EXPECT_EQ(VertexWord(at), 0x80000000u);
    instance.reset();
    standard.reset();
  }
}

TEST_F(StandardOnNullDevice, TweenedKeyFramesPairAndStayInsideTheFrames) {
  ZStandardMeshData m;
  m.frames = 4;
  m.firstFrame = 10;
  m.frameStep = 2;
  struct Case {
    // The four frames sit at 10, 12, 14 and 16. Position 13.9 is (13.9 - 10) / 2 = 1.95 steps in,
    // so it lies between frames 1 and 2. From 16 on both indices stay at 3, while positions before
    // 10 and NaN give the first pair.
    float position;
    std::uint32_t k, k2;
  } cases[] = {{0.0f, 0, 1}, {10.0f, 0, 1}, {13.9f, 1, 2}, {16.0f, 3, 3}, {40.0f, 3, 3}, {2.0f, 0, 1},
               {std::nanf(""), 0, 1}};
  for (const Case& c : cases) {
    // 99 is no valid frame here, so an output that was not written would show.
    std::uint32_t k = 99, k2 = 99;
    ZRenderObjectInstanceStandardMeshD3D::KeyFrames(m, c.position, k, k2);
    EXPECT_EQ(k, c.k) << c.position;
    EXPECT_EQ(k2, c.k2) << c.position;
  }
}

TEST_F(StandardOnNullDevice, DrawsBindStreamsOncePerLayerAndSplitMergedBatches) {
  Make(0);
  ZRenderMaterialSubClassStandardMeshD3D sub("Static", standard.get(), 0, 0);
  // A shared mesh and two merged meshes whose indices together pass the 32-bit index buffer.
  const std::uint32_t capacity = ZD3DSharedResources::kDynamicIndex32Bytes / 4;
  MeshPrim big(300, 1, 6);
  MeshPrim small(4, 1, 3 * (capacity / 6 + 1));
  ZRenderObjectStandardMeshD3D bigObject(*standard, nullptr, big.Ref(), 0);
  ZRenderObjectStandardMeshD3D smallObject(*standard, nullptr, small.Ref(), 0);
  std::unique_ptr<ZRenderObjectInstance> a(bigObject.CreateInstance(0)), b(smallObject.CreateInstance(0)),
      c(smallObject.CreateInstance(0));
  // The colour update is what writes the lighting ranges, and for merged instances the vertices
  // too, so it has to come before any draw.
  for (auto* i : {a.get(), b.get(), c.get()}) i->UpdateColours(nullptr, 0);
  ZMaterialDrawContext context;
  ZRenderMaterialInstanceD3D material("M", &sub, ZRenderMaterialRecord{});
  const std::uint32_t stride = 44;
  // Turns the range's byte offset into a vertex number, which is what the merged draw is expected
  // to pass as its lowest index.
  const std::uint32_t bBase = static_cast<ZRenderObjectInstanceStandardMeshD3D&>(*b).GetLighting().GetStart() / stride;
  const std::uint32_t cBase = static_cast<ZRenderObjectInstanceStandardMeshD3D&>(*c).GetLighting().GetStart() / stride;
  // Two bytes an index, less the two count words at the head of the block.
  const std::uint32_t n = small.indices.size() / 2 - 2;

  // Merged instances only: their indices do not fit one batch, so two draws, each over its own
  // vertex span; the declaration flag is clear after, so the next call binds again.
  sub.BindMeshState();
  ZRenderObjectInstance* merged[] = {b.get(), c.get()};
  log->Clear();
  sub.DrawObjects(material, merged, 2, context);
  EXPECT_FALSE(sub.IsDeclarationBound());
  const std::vector<std::string> draws = log->Texts("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  // Primitive type 4 is a triangle list. The base vertex is 0 and the lowest index is the
  // instance's own first vertex, so the batched indices already include that offset.
  EXPECT_NE(draws[0].find("DrawIndexedPrimitive(4, 0, " + std::to_string(bBase) + ", 4, "), std::string::npos) << draws[0];
  EXPECT_NE(draws[0].find(", " + std::to_string(n / 3) + ")"), std::string::npos) << draws[0];
  EXPECT_NE(draws[1].find("DrawIndexedPrimitive(4, 0, " + std::to_string(cBase) + ", 4, "), std::string::npos) << draws[1];
  EXPECT_EQ(log->Texts("SetStreamSource").size(), 1u) << "one stream for every batch";
  EXPECT_EQ(context.m_lDrawCalls, 2u);
  EXPECT_EQ(context.m_lBatchedInstances, 2u);

  // The shared instance: the static copy and its lighting as streams 0 and 1, one draw per
  // index block, after the mesh state is bound again.
  ZRenderObjectInstance* all[] = {a.get(), b.get()};
  log->Clear();
  sub.DrawObjects(material, all, 2, context);
  EXPECT_TRUE(sub.IsDeclarationBound());
  const auto& range = bigObject.GetGeometry().GetVertexRange();
  const auto& lighting = static_cast<ZRenderObjectInstanceStandardMeshD3D&>(*a).GetLighting();
  const std::vector<std::string> streams = log->Texts("SetStreamSource");
  ASSERT_GE(streams.size(), 3u);
  // The last two stream calls belong to the shared draw: the static copy with a stride of 40, then
  // the lighting with a stride of 4.
  EXPECT_NE(streams[streams.size() - 2].find(", " + std::to_string(range.GetStart()) + ", 40)"), std::string::npos)
      << streams[streams.size() - 2];
  EXPECT_NE(streams.back().find(", " + std::to_string(lighting.GetStart()) + ", 4)"), std::string::npos)
      << streams.back();
  // 300 vertices from the static copy, starting at the index block's own offset, and 6 indices
  // making 2 triangles.
  EXPECT_EQ(log->Texts("DrawIndexedPrimitive").back(),
            "DrawIndexedPrimitive(4, 0, 0, 300, " +
                std::to_string(bigObject.GetGeometry().GetIndexRanges().GetBlock(0).offset) + ", 2)");
  EXPECT_EQ(log->Count("SetVertexDeclaration"), 2u) << "the merged declaration, then the shared one again";
  sub.EndLayer();
  EXPECT_FALSE(sub.IsDeclarationBound());
}

// A Standard material made from material data with the project's effect files, on the null
// device: what drawing one part of a static mesh in the ambient layer uploads and draws.
struct StandardEffects : test::EffectTest {
  void SetUp() override {
    // The base set-up has to run first, because the shared resources and the manager used below
    // are not made here.
    EffectTest::SetUp();
    shared->Create(*manager);
    ZRenderMaterialResourceD3DFX& effects = shared->Effects();
    effects.SetShaderFolder(test::ProjectEffectFolder());
    effects.SetCacheFolder(CacheFolder().string());
    D3DState().device = manager;
  }
  void TearDown() override {
    // The global device state is cleared before the base tears down, so it does not go on pointing
    // at this test's manager.
    D3DState() = ZD3DDeviceState{};
    EffectTest::TearDown();
  }
};

// The last upload of `name` since the pass began.
const d3dx9::RecordedUpload* FindUpload(const d3dx9::Effect& effect, const std::string& name) {
  // Goes through the whole list, since a parameter can be uploaded more than once and the latest
  // value is what counts. The result is null if the name was not uploaded, so callers check it
  // before reading.
  const d3dx9::RecordedUpload* last = nullptr;
  for (const d3dx9::RecordedUpload& u : effect.Recorded())
    if (u.parameter == name) last = &u;
  return last;
}

TEST_F(StandardEffects, AnAmbientPartUploadsTheMaterialsValuesAndTheObjectsTransform) {
  using namespace test;
  ZMaterialDataWriter w;
  const MatP ambient = MatList("LAYE", {MatText("NAME", "Ambient"), MatText("PATH", "Standard"),
                                        MatText("IDEN", "Ambient"), MatText("VALI", ""), MatText("TYPE", "FX")});
  w.AddClass({"Standard", MatClassRoot("Standard", {MatSubClass("Static", "Mesh", "Standard", {}, {ambient})})});
  ZMaterialDataWriter::MaterialDesc m;
  // The opacity 0.5 and the reference value 100 are the numbers looked for again among the
  // effect's uploads after the draw.
  m.root = MatMaterialRoot("Crate", {MatDef("RSTA", {MatUInt("BENA", {1}), MatText("BMOD", "TRANS"),
                                                     MatFloat("OPAC", {0.5f}), MatUInt("ATST", {1}),
                                                     MatUInt("AREF", {100}), MatUInt("FENA", {0}),
                                                     MatText("CULL", "TwoSided"), MatUInt("ZBIA", {0}),
                                                     MatFloat("ZOFF", {0.0f})})});
  w.AddMaterial(m);
  const std::vector<std::uint8_t> bytes = w.Write();
  ZRenderMaterialBufferD3D buffer;
  // The effect resource is handed over before Build, which finds the layer's effect through it.
  buffer.SetResource(&shared->Effects());
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();
  // Material numbers start at 1, so this is the material added above.
  ZRenderMaterialInstanceD3D* material = buffer.GetMaterialD3D(1);
  ASSERT_NE(material, nullptr);
  auto* sub = dynamic_cast<ZRenderMaterialSubClassStandardMeshD3D*>(material->GetSubClassD3D());
  ASSERT_NE(sub, nullptr);
  auto* layer = static_cast<ZRenderMaterialLayerD3DFX*>(sub->GetLayer(1));
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetEffectEntry()->fileName, "Standard00.fx");

  // 300 vertices keep the mesh out of merging, so it draws from its static copy with a separate
  // lighting stream.
  MeshPrim prim(300, 1, 6);
  std::unique_ptr<ZRenderObject> object(material->CreateRenderObject(prim.Ref()));
  ASSERT_NE(object, nullptr);
  std::unique_ptr<ZRenderObjectInstance> instance(object->CreateInstance(0));
  ASSERT_TRUE(instance->UpdateColours(nullptr, 0));
  ZMaterialDrawContext context;
  context.m_ObjectTransform.pos = ZVec3{1.0f, 2.0f, 3.0f};

  // Cleared here so that the counts below cover the layer's work and not the uploads made while
  // building.
  log->Clear();
  // The calls must come in this order: layer, pass, the material's values, then the objects. The
  // pass and the layer are closed again once the checks are done.
  ASSERT_EQ(sub->BeginLayer(1, 0), 1);
  sub->BeginPass(0, 0);
  sub->ApplyMaterialBinders(*material, context);
  ZRenderObjectInstance* objects[] = {instance.get()};
  sub->DrawObjects(*material, objects, 1, context);
  const d3dx9::Effect& effect = *layer->GetEffectEntry()->effect;
  // The material's render states (its blending made the effect with BLENDENABLED).
  EXPECT_NE(layer->GetEffectEntry()->fileName.find("Standard00"), std::string::npos);
  const d3dx9::RecordedUpload* alpha = FindUpload(effect, "AlphaTestValue");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->values, std::vector<std::uint32_t>{100u});
  const d3dx9::RecordedUpload* opacity = FindUpload(effect, "v4Opacity");
  ASSERT_NE(opacity, nullptr) << "the blending switch's parameter";
  // Uploads are recorded as raw words, so the expected float is compared by its bits.
  EXPECT_EQ(opacity->values[0], std::bit_cast<std::uint32_t>(0.5f));
  const d3dx9::RecordedUpload* ambientColour = FindUpload(effect, "v4LightAmbientColor");
  ASSERT_NE(ambientColour, nullptr);
  EXPECT_EQ(ambientColour->values[0], std::bit_cast<std::uint32_t>(0.1f)) << "the engine's ambient light";
  // The part's transform: the object's position in the last row, view and projection identity.
  const d3dx9::RecordedUpload* wvp = FindUpload(effect, "m44ModelViewProj");
  ASSERT_NE(wvp, nullptr);
  ASSERT_EQ(wvp->values.size(), 16u);
  // Words 12 to 15 are the last row of the 4 x 4 matrix. With identity view and projection it is
  // the position followed by 1.
  EXPECT_EQ(std::vector<std::uint32_t>(wvp->values.begin() + 12, wvp->values.end()),
            (std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(1.0f), std::bit_cast<std::uint32_t>(2.0f),
                                        std::bit_cast<std::uint32_t>(3.0f), std::bit_cast<std::uint32_t>(1.0f)}));
  // The one-word lighting stream the file is written for.
  const d3dx9::RecordedUpload* words = FindUpload(effect, "StandardLightingWords");
  ASSERT_NE(words, nullptr);
  // One word a vertex agrees with the stride of 4 expected of the lighting stream below.
  EXPECT_EQ(words->values, std::vector<std::uint32_t>{1u});
  // The device: the shared-mesh declaration and static indices once, then the static copy and
  // the lighting stream, and one draw.
  EXPECT_EQ(log->Count("SetVertexDeclaration"), 1u);
  EXPECT_EQ(log->Count("SetIndices"), 1u);
  const auto& lighting = static_cast<ZRenderObjectInstanceStandardMeshD3D&>(*instance).GetLighting();
  const std::vector<std::string> streams = log->Texts("SetStreamSource");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_NE(streams[1].find(", " + std::to_string(lighting.GetStart()) + ", 4)"), std::string::npos) << streams[1];
  EXPECT_EQ(log->Count("DrawIndexedPrimitive"), 1u);
  sub->EndPass();
  sub->EndLayer();
  // The instance goes before its object, and both before the buffer whose material made them.
  instance.reset();
  object.reset();
  buffer.Unload();
}

// The lighting layer samples the diffuse texture with the material's filters, whatever the
// pass drawn before it left on the sampler: the shadow drop's point filter, or another
// material's ambient pass.
TEST_F(StandardEffects, EveryLayerSamplesTheDiffuseTextureWithTheMaterialsFilters) {
  using namespace test;
  ZMaterialDataWriter w;
  // Makes the description of one layer; the three layers differ in nothing but their name.
  auto layer = [](const char* name) {
    return MatList("LAYE", {MatText("NAME", name), MatText("PATH", "Standard"), MatText("IDEN", name),
                            MatText("VALI", ""), MatText("TYPE", "FX")});
  };
  w.AddClass({"Standard", MatClassRoot("Standard", {MatSubClass("Static", "Mesh", "Standard", {},
                                                                 {layer("Ambient"), layer("ShadowDrop"),
                                                                  layer("Lighting")})})});
  // Both materials use texture 1. The first names no filters and so shows the defaults, while the
  // second asks for point filtering throughout.
  ZMaterialDataWriter::MaterialDesc plain, pointed;
  plain.root = MatMaterialRoot("Plain", {MatDef("TEXT", {MatText("NAME", "mapDiffuse"), MatUInt("TXID", {1})})});
  pointed.root = MatMaterialRoot(
      "Pointed", {MatDef("TEXT", {MatText("NAME", "mapDiffuse"), MatUInt("TXID", {1}), MatText("FMIN", "Point"),
                                  MatText("FMAG", "Point"), MatText("FMIP", "Point")})});
  w.AddMaterial(plain);
  w.AddMaterial(pointed);
  const std::vector<std::uint8_t> bytes = w.Write();
  // The materials' texture binders are made against the renderer's texture manager.
  ZTextureManagerD3D textures(manager, d3d);
  // Must be set before Build, which is when the texture binders are made.
  D3DState().textures = &textures;
  ZRenderMaterialBufferD3D buffer;
  buffer.SetResource(&shared->Effects());
  buffer.SetData(bytes.data(), std::uint32_t(bytes.size()), std::uint32_t(bytes.size()));
  ASSERT_TRUE(buffer.Build()) << buffer.DescribeIssues();
  ZRenderMaterialInstanceD3D* materials[2] = {buffer.GetMaterialD3D(1), buffer.GetMaterialD3D(2)};
  ASSERT_NE(materials[0], nullptr);
  ASSERT_NE(materials[1], nullptr);
  auto* sub = dynamic_cast<ZRenderMaterialSubClassStandardMeshD3D*>(materials[0]->GetSubClassD3D());
  ASSERT_NE(sub, nullptr);
  // The steps below begin layers on one sub-class for both materials, which is sound only if they
  // share it.
  ASSERT_EQ(materials[1]->GetSubClassD3D(), sub);
  MeshPrim prim(300, 1, 6);
  std::unique_ptr<ZRenderObject> objects[2];
  std::unique_ptr<ZRenderObjectInstance> instances[2];
  for (int m = 0; m < 2; ++m) {
    objects[m].reset(materials[m]->CreateRenderObject(prim.Ref()));
    ASSERT_NE(objects[m], nullptr);
    instances[m].reset(objects[m]->CreateInstance(0));
    ASSERT_TRUE(instances[m]->UpdateColours(nullptr, 0));
  }
  // The positions in the sub-class at which the three layers declared above are found.
  constexpr int kAmbient = 1, kShadowDrop = 3, kLighting = 5;
  constexpr std::uint32_t kPoint = 1, kLinear = 2, kNone = 0;
  struct Step {
    int layer;
    int material;                  // 0 plain (bilinear by default), 1 pointed
    std::uint32_t min, mag, mip;   // sampler 0 while it draws
  } steps[] = {
      {kLighting, 0, kLinear, kLinear, kLinear},  {kShadowDrop, 0, kPoint, kPoint, kNone},
      {kLighting, 0, kLinear, kLinear, kLinear},  {kAmbient, 0, kLinear, kLinear, kLinear},
      {kLighting, 1, kPoint, kPoint, kPoint},     {kAmbient, 1, kPoint, kPoint, kPoint},
      {kLighting, 0, kLinear, kLinear, kLinear},
  };
  // Starts from reset device state, so the first step does not depend on what building the
  // materials left behind.
  ASSERT_EQ(manager->BeginSceneAndReset(), d3d9::kOk);
  ZMaterialDrawContext context;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ": layer " + std::to_string(step.layer) + ", material " +
                 materials[step.material]->GetName());
    ASSERT_EQ(sub->BeginLayer(step.layer, 0), 1);
    sub->BeginPass(0, 0);
    sub->ApplyMaterialBinders(*materials[step.material], context);
    ZRenderObjectInstance* drawn[] = {instances[step.material].get()};
    sub->DrawObjects(*materials[step.material], drawn, 1, context);
    // Read while the pass is still open, so these are the filters the draw itself used and not
    // what closing the pass may leave.
    EXPECT_EQ(ZDirect3DDevice::SamplerState(0, d3d9::samp::kMinFilter).current, step.min);
    EXPECT_EQ(ZDirect3DDevice::SamplerState(0, d3d9::samp::kMagFilter).current, step.mag);
    EXPECT_EQ(ZDirect3DDevice::SamplerState(0, d3d9::samp::kMipFilter).current, step.mip);
    sub->EndPass();
    sub->EndLayer();
  }
  // Instances go first, then the objects they came from, then the buffer that owns the materials.
  for (auto& instance : instances) instance.reset();
  for (auto& object : objects) object.reset();
  buffer.Unload();
  // The texture manager is a local of this test, so the global pointer to it is cleared before it
  // goes out of scope.
  D3DState().textures = nullptr;
}

}  // namespace
}  // namespace vq
