// The fur material on the recorded null device: which sub-mesh each of the three meshes
// comes from, and which mesh each layer draws.
#include "engine/drawing/_wintel/renderd3d/materials/ZRenderMaterialClassFurD3D.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"
#include "tests/engine/drawing/_wintel/renderd3d/materials/MaterialTestPrims.h"

namespace vq {
namespace {

struct FurMaterial : test::MaterialDevice {};

TEST_F(FurMaterial, FurLayersDrawTheBaseFinOrShellMesh) {
  ZRenderMaterialClassFurD3D cls(test::RegistrationOf("Fur"), manager, shared);
  std::unique_ptr<ZRenderMaterialSubClassD3D> sub(cls.CreateSubClass("Fur", 8, 3, 0));
  ASSERT_NE(sub, nullptr);
  ZRenderMaterialInstanceD3D material("M", sub.get(), ZRenderMaterialRecord{});

  // Sub-meshes of 3, 4 and 5 vertices; the vertex count tells which one a draw takes.
  const std::vector<test::TestSubMesh> subs = {test::NumberedSubMesh(3, 52), test::NumberedSubMesh(4, 52),
                                               test::NumberedSubMesh(5, 52)};
  struct Case {
    const char* what;
    std::uint8_t fins, shells;
    std::uint32_t recordSize;
    int base, finMesh, shellMesh;  // vertices each layer draws, 0: nothing
  } cases[] = {
      {"fins and shells", 1, 1, 84, 3, 4, 5},
      {"shells without fins take sub-mesh 1", 0, 1, 84, 3, 0, 4},
      {"fins only", 1, 0, 84, 3, 4, 0},
      {"a record too short for the fin flag", 1, 1, 76, 3, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PrimBlocks blocks;
    static std::uint8_t s_Fins, s_Shells;
    static std::uint32_t s_Size;
    s_Fins = c.fins, s_Shells = c.shells, s_Size = c.recordSize;
    const PrimRef prim = test::AddMeshPrim(blocks, subs, c.recordSize, [](std::uint8_t* r) {
      // A short record ends before the flags: its bytes past 56 hold its flags' neighbours.
      if (s_Size > 80) r[80] = s_Fins;
      if (s_Size > 72) r[72] = s_Shells;
    });
    ZRenderObjectFurD3D object(cls, &material, prim);
    std::unique_ptr<ZRenderObjectInstance> instance(object.CreateInstance(0));
    ZMaterialDrawContext context;
    const struct {
      int layer, vertices;
    } layers[] = {{1, c.base}, {14, c.finMesh}, {15, c.shellMesh}, {2, 0}, {0, 0}};
    for (const auto& l : layers) {
      SCOPED_TRACE(l.layer);
      sub->BeginLayer(l.layer, 0);
      log->Clear();
      instance->Draw(context);
      const std::vector<std::string> draws = log->Texts("DrawIndexedPrimitive");
      if (!l.vertices) {
        EXPECT_TRUE(draws.empty());
        continue;
      }
      ASSERT_EQ(draws.size(), 1u);
      EXPECT_NE(draws[0].find(", 0, 0, " + std::to_string(l.vertices) + ", "), std::string::npos) << draws[0];
      EXPECT_NE(log->Texts("SetStreamSource")[0].find(", 52)"), std::string::npos);
      EXPECT_EQ(log->Count("SetIndices"), 1u);
    }
  }
  // A fin mesh the sub-mesh table does not hold is left empty.
  test::PrimBlocks blocks;
  const PrimRef prim = test::AddMeshPrim(blocks, {subs[0]}, 84, [](std::uint8_t* r) { r[80] = 1; });
  ZRenderObjectFurD3D object(cls, &material, prim);
  EXPECT_TRUE(object.GetMesh(ZRenderObjectFurD3D::kBase).CanDraw());
  EXPECT_FALSE(object.GetMesh(ZRenderObjectFurD3D::kFins).CanDraw());
}

}  // namespace
}  // namespace vq
