// The "Old" material on the recorded null device: the converted static copy, the colour
// stream (halved or lit), the key frames a tweened mesh binds, the rigid and weighted draws and
// the quad list of the sprite materials.
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassOldD3D.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/drawing/lighting/ZLightRecord.h"
#include "tests/engine/drawing/_wintel/renderd3d/materials/MaterialTestPrims.h"

namespace vq {
namespace {

// Runs the "Old" material's render objects and checks them from two sides: the bytes they leave in
// the static buffers, and the text of the device calls they log when drawn. Each mesh test packs a
// small sub-mesh into a prim, builds a render object of one sub type from it, creates an instance
// and draws that. Expected stream offsets are computed from the ranges the object and instance
// report, so they hold wherever the buffers place the data. The log is cleared just before the
// draws, since building objects may add calls of its own.
struct OldMaterial : test::MaterialDevice {};

namespace mesh = primdata::mesh;

// Carries a time to an instance: the tween test stores the float's bits with SetViewSpaceValue and
// attaches the entry with SetEntry.
struct TimedEntry : ZRenderEntry {
  TimedEntry() : ZRenderEntry(ZRenderEntryRequest{}) {}
  int GetKind() const override { return 1; }
};

// `perFrame` legacy vertices a frame: vertex i at (i, 0, 0), normal up, colour `colour`, uv (i, 1).
test::TestSubMesh LegacySubMesh(std::uint32_t perFrame, std::uint32_t frames, std::uint32_t colour) {
  test::TestSubMesh s;
  // The count is that of one frame, while the vertex bytes hold all frames one after another: 6
  // vertices in 4 frames give a count of 6 and 24 * 36 = 864 bytes.
  s.count = perFrame;
  s.vertices.resize(std::size_t(perFrame) * frames * 36);
  // The index runs on through the frames, so with 6 vertices a frame, frame 1 starts at x = 6.
  // Fields not stored here stay zero from the resize.
  for (std::uint32_t i = 0; i < perFrame * frames; ++i) {
    std::uint8_t* v = s.vertices.data() + 36 * i;
    StoreLE32(v, std::bit_cast<std::uint32_t>(float(i)));
    StoreLE32(v + 16, std::bit_cast<std::uint32_t>(1.0f));
    StoreLE32(v + 24, colour);
    StoreLE32(v + 28, std::bit_cast<std::uint32_t>(float(i)));
    StoreLE32(v + 32, std::bit_cast<std::uint32_t>(1.0f));
  }
  s.indices = {0, 1, 2};
  s.value = 77;
  return s;
}

TEST_F(OldMaterial, PlainMeshesCopyConvertedVerticesAndHalveOrLightTheirColours) {
  ZRenderMaterialClassOldD3D cls(test::RegistrationOf("Old"), manager, shared);
  test::PrimBlocks blocks;
  const test::TestSubMesh sub = LegacySubMesh(40, 1, 0xFF804020u);
  const PrimRef unlit = test::AddMeshPrim(blocks, {sub});
  // The same sub-mesh as the unlit prim; only the flag in the record differs, so any difference in
  // colour comes from that flag.
  const PrimRef lit = test::AddMeshPrim(blocks, {sub}, 56, [](std::uint8_t* r) { StoreLE32(r + mesh::kFlags, 0x80); });

  ZRenderObjectOldMeshD3D object(cls, nullptr, unlit, 0);
  ASSERT_TRUE(object.GetGeometry().CanDraw());
  const ZStaticBufferRange& range = object.GetGeometry().GetVertexRange();
  EXPECT_EQ(range.GetStride(), 32u);
  EXPECT_EQ(object.GetGeometry().GetIndexRanges().GetValue(), 77u) << "the sub-mesh's value";
  // Vertex 39: position and normal as stored, the colour dropped, then u, v.
  const std::uint8_t* v = StaticVertex(range.GetStart() + 39 * 32);
  EXPECT_EQ(std::memcmp(v, sub.vertices.data() + 39 * 36, 24), 0);
  EXPECT_EQ(LoadLEFloat(v + 24), 39.0f);
  EXPECT_EQ(LoadLEFloat(v + 28), 1.0f);

  std::unique_ptr<ZRenderObjectInstance> instance(object.CreateInstance(0));
  auto& old = static_cast<ZRenderObjectInstanceOldMeshD3D&>(*instance);
  ASSERT_EQ(old.GetColours().GetCount(), 40u);
  EXPECT_FALSE(instance->UpdateColours(nullptr, 0));
  // Each channel is halved, alpha included: FF, 80, 40, 20 become 7F, 40, 20, 10.
  EXPECT_EQ(LoadLE32(StaticVertex(old.GetColours().GetStart() + 4 * 39)), 0x7F402010u);

  // Lit on the CPU: no light leaves the halved alpha alone; a white light one unit above vertex
  // 0 lights it to its halved colour.
  ZLightSource source;
  ZMat3::SetIdentity(source.rotation);
  // Vertex 0 lies at the origin with its normal up, so the light stands exactly along the normal,
  // at distance 1 and well within the inner range of 10.
  source.position = ZVec3{0, 1, 0};
  source.type = kLightPoint;
  source.colour = 0xFFFFFF;
  source.intensity = 1.0f;
  source.innerRange = 10.0f;
  source.outerRange = 20.0f;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZLightRecord light;
  ASSERT_TRUE(FillLightRecord(light, source, identity, ZVec3{0, 0, 0}));
  ZRenderObjectOldMeshD3D litObject(cls, nullptr, lit, 0);
  std::unique_ptr<ZRenderObjectInstance> litInstance(litObject.CreateInstance(0));
  const std::uint32_t at = static_cast<ZRenderObjectInstanceOldMeshD3D&>(*litInstance).GetColours().GetStart();
  litInstance->UpdateColours(nullptr, 0);
  EXPECT_EQ(LoadLE32(StaticVertex(at)), 0x7F000000u);
  // The result must be worked out from the mesh's own halved colour again. Starting from the black
  // that the call without lights left in the buffer could not give 402010.
  litInstance->UpdateColours(&light, 1);
  EXPECT_EQ(LoadLE32(StaticVertex(at)), 0x7F402010u);

  ZMaterialDrawContext context;
  log->Clear();
  instance->Draw(context);
  const std::vector<std::string> streams = log->Texts("SetStreamSource");
  ASSERT_EQ(streams.size(), 2u);
  // The separators around the numbers make the search match whole arguments, so an offset of 32 is
  // not found inside 132.
  EXPECT_NE(streams[0].find(", " + std::to_string(range.GetStart()) + ", 32)"), std::string::npos) << streams[0];
  EXPECT_NE(streams[1].find(", " + std::to_string(old.GetColours().GetStart()) + ", 4)"), std::string::npos);
  EXPECT_EQ(log->Count("DrawIndexedPrimitive"), 1u);
}

// Four frames, tween start 0 and length 10: at time 35 frame 3 pairs with itself; at time 0
// frames 0 and 1; far past the end (or a length of 0) the last frame is never passed.
TEST_F(OldMaterial, TweenedMeshesBindTheKeyFramesOfTheEntrysTime) {
  ZRenderMaterialClassOldD3D cls(test::RegistrationOf("Old"), manager, shared);
  test::PrimBlocks blocks;
  const test::TestSubMesh sub = LegacySubMesh(6, 4, 0xFFFFFFFFu);
  struct Case {
    float time;
    std::uint16_t length;
    // k is time / length cut to a whole number and k2 the frame after it, both held at 3. Time 12
    // with length 10 gives 1 and 2; time 1000 gives 100, so 3 and 3. A length of 0 must give 0 and
    // 1.
    std::uint32_t k, k2;
  } cases[] = {{35.0f, 10, 3, 3}, {0.0f, 10, 0, 1}, {12.0f, 10, 1, 2}, {1000.0f, 10, 3, 3}, {25.0f, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.time) + " / " + std::to_string(c.length));
    // The record callback captures nothing, so the length reaches it through a static that has to
    // be set before AddMeshPrim runs.
    static std::uint16_t s_Length;
    s_Length = c.length;
    const PrimRef prim = test::AddMeshPrim(
        blocks, {sub}, 56, [](std::uint8_t* r) { StoreLE16(r + mesh::kAnim2, s_Length); }, 4);
    ZRenderObjectOldMeshD3D object(cls, nullptr, prim, 1);
    ASSERT_EQ(object.GetGeometry().GetVertexRange().GetCount(), 24u);
    std::unique_ptr<ZRenderObjectInstance> instance(object.CreateInstance(0));
    TimedEntry entry;
    entry.SetViewSpaceValue(std::bit_cast<std::uint32_t>(c.time));
    instance->SetEntry(&entry);
    ZMaterialDrawContext context;
    log->Clear();
    instance->Draw(context);
    const std::uint32_t v = object.GetGeometry().GetVertexRange().GetStart();
    const std::uint32_t col = static_cast<ZRenderObjectInstanceOldMeshD3D&>(*instance).GetColours().GetStart();
    const std::vector<std::string> streams = log->Texts("SetStreamSource");
    ASSERT_EQ(streams.size(), 4u);
    // Streams come in pairs, vertices then colours, for frame k and then for k2. At time 12 the
    // vertex offsets are v + 192 and v + 384, the colour offsets col + 24 and col + 48.
    const std::string expected[4] = {", " + std::to_string(v + c.k * 6 * 32) + ", 32)",
                                     ", " + std::to_string(col + c.k * 6 * 4) + ", 4)",
                                     ", " + std::to_string(v + c.k2 * 6 * 32) + ", 32)",
                                     ", " + std::to_string(col + c.k2 * 6 * 4) + ", 4)"};
    for (int s = 0; s < 4; ++s) EXPECT_NE(streams[s].find(expected[s]), std::string::npos) << streams[s];
    // The entry is declared after the instance and so destroyed first; detaching it keeps the
    // instance from holding a pointer to a dead entry.
    instance->SetEntry(nullptr);
  }
}

TEST_F(OldMaterial, RigidMeshesDrawListsAndWeightedMeshesStrips) {
  ZRenderMaterialClassOldD3D cls(test::RegistrationOf("Old"), manager, shared);
  test::PrimBlocks blocks;
  test::TestSubMesh rigidSub = test::NumberedSubMesh(4, 36, 2);
  test::TestSubMesh weightedSub = test::NumberedSubMesh(4, 52);
  // Read as a strip, four indices make two triangles, the primitive count of 2 expected below.
  weightedSub.indices = {0, 1, 2, 3};
  ZRenderObjectOldMeshD3D rigid(cls, nullptr, test::AddMeshPrim(blocks, {rigidSub}), 2);
  ZRenderObjectOldMeshD3D weighted(cls, nullptr, test::AddMeshPrim(blocks, {weightedSub}), 3);
  EXPECT_EQ(std::memcmp(StaticVertex(rigid.GetGeometry().GetVertexRange().GetStart()), rigidSub.vertices.data(),
                        rigidSub.vertices.size()),
            0)
      << "rigid vertices as stored";
  std::unique_ptr<ZRenderObjectInstance> r(rigid.CreateInstance(0)), w(weighted.CreateInstance(0));
  // Without a colour range a rigid draw sets a single stream, so the two draws together log two.
  EXPECT_TRUE(static_cast<ZRenderObjectInstanceOldMeshD3D&>(*r).GetColours().IsEmpty());
  ZMaterialDrawContext context;
  log->Clear();
  r->Draw(context);
  w->Draw(context);
  const std::vector<std::string> streams = log->Texts("SetStreamSource");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_NE(streams[0].find(", 36)"), std::string::npos);
  EXPECT_NE(streams[1].find(", 52)"), std::string::npos);
  const std::vector<std::string> draws = log->Texts("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  // Primitive type 4 is a triangle list and 5 a triangle strip; rfind from position 0 tests only
  // the start of the text.
  EXPECT_EQ(draws[0].rfind("DrawIndexedPrimitive(4, ", 0), 0u) << "a list: " << draws[0];
  EXPECT_EQ(draws[1], "DrawIndexedPrimitive(5, 0, 0, 4, " +
                          std::to_string(weighted.GetGeometry().GetIndexRanges().GetBlock(0).offset) + ", 2)");
}

TEST_F(OldMaterial, QuadListsIndexFourVerticesAQuad) {
  ZD3DDynamicBuffer& indices = *shared->DynamicIndices16();
  log->Clear();
  DrawQuadList(*manager, indices, 0);
  // 16384 quads use 65536 vertices, whose last index, 65535, just fits 16 bits. One quad more does
  // not fit, so nothing may be drawn, as with 0 quads.
  DrawQuadList(*manager, indices, 16385);
  EXPECT_EQ(log->Count("DrawIndexedPrimitive"), 0u);
  DrawQuadList(*manager, indices, 2);
  const std::vector<std::string> draws = log->Texts("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  // Where the fill started: the buffer's write offset less the 12 indices.
  const std::uint32_t first = indices.WriteOffset() / 2 - 12;
  EXPECT_EQ(draws[0], "DrawIndexedPrimitive(4, 0, 0, 8, " + std::to_string(first) + ", 4)");
  std::uint16_t* written = nullptr;
  // Lock takes bytes: index number first lies at 2 * first, and 12 indices of 2 bytes are 24.
  ASSERT_EQ(static_cast<d3d9::IndexBuffer*>(indices.GetBuffer())->Lock(2 * first, 24, reinterpret_cast<void**>(&written), 0),
            d3d9::kOk);
  // The indices are copied out before Unlock, since the locked pointer is good only until then.
  const std::vector<std::uint16_t> got(written, written + 12);
  static_cast<d3d9::IndexBuffer*>(indices.GetBuffer())->Unlock();
  // Each quad is split along the diagonal from corner 1 to corner 3, and the second quad repeats
  // the pattern with 4 added.
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7}));
}

}  // namespace
}  // namespace vq
