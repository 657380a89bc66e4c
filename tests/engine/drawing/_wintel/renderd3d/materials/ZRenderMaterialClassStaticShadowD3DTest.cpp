// The static shadow material on the recorded null device: its objects copy the 16-byte
// vertices and the indices as stored and draw them; one whose vertex range could not be had
// draws nothing, and the next object draws as usual.
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassStaticShadowD3D.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "tests/engine/drawing/_wintel/renderd3d/materials/MaterialTestPrims.h"

namespace vq {
namespace {

struct StaticShadowMaterial : test::MaterialDevice {};

TEST_F(StaticShadowMaterial, StaticShadowMeshesDrawTheirCopyAndAnEmptyOneDrawsNothing) {
  ZRenderMaterialClassStaticShadowD3D cls(test::RegistrationOf("StaticShadow"), manager, shared);
  test::PrimBlocks blocks;
  const test::TestSubMesh sub = test::NumberedSubMesh(5, 16, 2);
  const PrimRef prim = test::AddMeshPrim(blocks, {sub});

  // The vertex buffer full: the first object holds no vertices.
  ZStaticBufferAllocator& vertices = *shared->StaticVertexAllocator();
  const std::uint32_t free = vertices.FreeSize();
  const std::int32_t filler = vertices.Alloc(free);
  ASSERT_GE(filler, 0);
  ZRenderObjectStaticMeshD3D empty(cls, nullptr, prim, 16);
  vertices.Free(std::uint32_t(filler), free);
  ZRenderObjectStaticMeshD3D object(cls, nullptr, prim, 16);
  EXPECT_FALSE(empty.GetGeometry().CanDraw());
  ASSERT_TRUE(object.GetGeometry().CanDraw());
  const ZStaticBufferRange& range = object.GetGeometry().GetVertexRange();
  EXPECT_EQ(range.GetStride(), 16u);
  EXPECT_EQ(std::memcmp(StaticVertex(range.GetStart()), sub.vertices.data(), sub.vertices.size()), 0);
  const ZRenderParamBlock::Block block = object.GetGeometry().GetIndexRanges().GetBlock(0);
  EXPECT_EQ(block.size, 6u);
  EXPECT_EQ(StaticIndex(block.offset + 2), 2u);

  std::unique_ptr<ZRenderObjectInstance> a(empty.CreateInstance(0)), b(object.CreateInstance(0));
  EXPECT_FALSE(b->UpdateColours(nullptr, 0));
  ZMaterialDrawContext context;
  log->Clear();
  a->Draw(context);
  EXPECT_TRUE(log->Texts().empty()) << "an empty object asks nothing of the device";
  b->Draw(context);
  const std::vector<std::string> streams = log->Texts("SetStreamSource");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_NE(streams[0].find(", " + std::to_string(range.GetStart()) + ", 16)"), std::string::npos) << streams[0];
  EXPECT_EQ(log->Count("SetIndices"), 1u);
  EXPECT_EQ(log->Texts("DrawIndexedPrimitive"),
            std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 5, " + std::to_string(block.offset) + ", 2)"});
}

}  // namespace
}  // namespace vq
