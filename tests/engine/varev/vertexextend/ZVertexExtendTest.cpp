// Vertex extensions write their particles into the meshes an object is drawn with: the editable
// copies of the renderer's deforming entry, which its drawn model names, never the scene's
// shared mesh.
#include "engine/varev/vertexextend/ZVertexExtend.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/entry/ZRenderEntryPrims.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZGeomDeformer.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "tests/engine/drawing/_wintel/renderd3d/MeshPrimsTestSupport.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/varev/VqDynamicsEntries.h"

namespace vq {
namespace {

// A standard object whose mesh moves (by the extension bound to it): the renderer draws it
// from editable copies of its meshes. It moves nothing itself.
class VertexDrivenGeom : public ZSTDOBJ, public IGeomDeformer {
  VQ_GEOM_CLASS(VertexDrivenGeom)

 public:
  static constexpr std::int32_t kConstant = 0x7E2000F7;
  void Simulate(const ZMat3&, const ZVec3&) override {}
  void UpdateRenderMeshes(ZPrimAccessMesh* const*, int) override {}
};
ZGeomClassEntry s_VertexDrivenGeom(VertexDrivenGeom::kConstant,
                                   ZGeomClassInfo("VertexDrivenGeom", sizeof(VertexDrivenGeom), "ZSTDOBJ",
                                                  VertexDrivenGeom::kConstant),
                                   &CreateGeomOfClass<VertexDrivenGeom>);

}  // namespace

ZGeomClassEntry& VertexDrivenGeom::StaticClassEntry() { return s_VertexDrivenGeom; }

namespace {

using Rig = test::MeshPrimsRig;

using test::MeshPositions;

class ZVertexExtendTest : public test::SceneTest {
 protected:
  ZVertexExtendTest() {
    RegisterRenderEntriesD3D();
    rig.source.AddEntryTable(&table);
    // A model of two meshes: a box (8 vertices) and a triangle.
    Rig::Mesh triangle;
    triangle.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    model = rig.Install({{Rig::Box({0, 0, 0}, {10, 10, 10}), triangle}})[0];
  }
  ~ZVertexExtendTest() override { table.ReleaseAllEntries(); }

  // An object of the class at `at`, turned a quarter about y, drawn by an entry of the table.
  ZRenderEntry* Object(std::int32_t cls, ZVec3 at) {
    record = MakeGeomOf(cls, "Cloth")->GetBaseGeom();
    record->m_RenderPrim = model;
    ZMat3 turn;
    ZMat3::SetAxisAngle(turn, 1.5707964f, ZVec3{0, 1, 0});
    record->SetWorldTransform(turn, at);
    return table.GetOrCreateEntry(record, nullptr);
  }
  // An extension of a chain of 9 particles, mapper 0 on the box (its vertex k on particle
  // k + 1) and `triangleMapper` particles for the triangle when given.
  void Build(std::vector<std::uint16_t> triangleMapper = {}) {
    ZDynamicsExtendEntry e = test::ChainEntry(9, 10.0f, 1, 0, 0);
    e.mappers = ZExtendMappers();
    SVertexMapper box;
    for (std::uint16_t k = 0; k < 8; ++k) box.particles.push_back(std::uint16_t(k + 1));
    e.mappers.vertexMappers.push_back(box);
    if (!triangleMapper.empty()) {
      SVertexMapper t;
      t.particles = triangleMapper;
      e.mappers.vertexMappers.push_back(t);
    }
    e.mappers.vertexMapperCount = std::uint16_t(e.mappers.vertexMappers.size());
    ASSERT_TRUE(ext->Init(e.desc, e.mappers));
  }
  ZVec3 Particle(std::uint16_t index) const { return ext->GetSystem().GetBody(0).GetParticle(index).position; }
  ZVec3 InObject(ZVec3 world) const {
    record->WorldToLocalPoint(world);
    return world;
  }
  std::vector<ZVec3> SharedBox() {
    ZPrimAccessMesh* mesh = rig.source.OpenMesh(model, 0);
    EXPECT_NE(mesh, nullptr);
    if (!mesh) return {};
    std::vector<ZVec3> out = MeshPositions(mesh);
    mesh->Release();
    return out;
  }

  Rig rig;
  test::TestEntryTable table;
  PrimRef model = 0;
  ZBaseGeom* record = nullptr;
  std::unique_ptr<ZVertexExtend> ext = std::make_unique<ZVertexExtend>();
};

// A particle moved by the extension moves its vertex in the copy the object's drawn model names,
// in the object's space; the shared mesh keeps its vertices. The walk ends with true at the
// first mapper past the model's meshes.
TEST_F(ZVertexExtendTest, AMovedParticleReachesTheDrawnMesh) {
  auto* entry = dynamic_cast<ZRenderEntryDeformerD3D*>(Object(VertexDrivenGeom::kConstant, {50, 0, 20}));
  ASSERT_NE(entry, nullptr);
  Build();
  ASSERT_NE(ext->WakeBody(0), nullptr);
  ASSERT_TRUE(ext->GetSystem().GetBody(0).MoveParticle(3, ZVec3{0, 25, 0}, true, true));
  EXPECT_TRUE(ext->Apply(0, *record->GetGeom()));

  ZPrimAccessMesh* drawn = rig.source.GetDrawnMesh(*record, 0);
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn, entry->GetMeshCopies()[0]);
  const ZEntryPrim drawnModel = ViewEntryPrim(entry->GetPrim());
  EXPECT_EQ(ViewEntryPrim(drawnModel.U32(primdata::model::kSubPrims)).U32(0), drawn->GetPrim());
  const std::vector<ZVec3> positions = MeshPositions(drawn);
  ASSERT_EQ(positions.size(), 8u);
  for (std::uint16_t k = 0; k < 8; ++k) {
    const ZVec3 expected = InObject(Particle(std::uint16_t(k + 1)));
    EXPECT_NEAR(positions[k].x, expected.x, 1e-3f) << k;
    EXPECT_NEAR(positions[k].y, expected.y, 1e-3f) << k;
    EXPECT_NEAR(positions[k].z, expected.z, 1e-3f) << k;
  }
  EXPECT_NEAR(positions[2].y - positions[1].y, 25.0f - 10.0f, 1e-3f) << "particle 3 rose 25 above the chain";
  const std::vector<ZVec3> shared = SharedBox();
  const std::vector<ZVec3> box = Rig::Box({0, 0, 0}, {10, 10, 10}).positions;
  ASSERT_EQ(shared.size(), box.size());
  for (std::size_t k = 0; k < box.size(); ++k) EXPECT_TRUE(ZVec3::Equals(shared[k], box[k])) << k;
}

// What is refused writes nothing: an inactive body, an object drawn from the shared prims, a
// mapper whose vertex count is not its mesh's, one naming a particle the body lacks.
TEST_F(ZVertexExtendTest, WhatDoesNotFitWritesNothing) {
  const std::vector<ZVec3> box = Rig::Box({0, 0, 0}, {10, 10, 10}).positions;
  const auto untouched = [&](ZPrimAccessMesh* mesh) {
    const std::vector<ZVec3> p = MeshPositions(mesh);
    for (std::size_t k = 0; k < box.size(); ++k)
      if (!ZVec3::Equals(p[k], box[k])) return false;
    return true;
  };
  ASSERT_NE(Object(VertexDrivenGeom::kConstant, {0, 0, 0}), nullptr);
  Build();
  EXPECT_FALSE(ext->Apply(0, *record->GetGeom())) << "inactive";
  EXPECT_FALSE(ext->Apply(5, *record->GetGeom())) << "no such body";
  EXPECT_TRUE(untouched(rig.source.GetDrawnMesh(*record, 0)));
  const struct {
    const char* name;
    std::int32_t cls;
    std::vector<std::uint16_t> triangle;
    bool applied;
  } cases[] = {
      {"both meshes", VertexDrivenGeom::kConstant, {1, 2, 3}, true},
      {"drawn from the shared prims", geomclass::ZSTDOBJ.classConstant, {}, false},
      {"a mapper of two vertices for three", VertexDrivenGeom::kConstant, {1, 2}, false},
      {"a particle the body lacks", VertexDrivenGeom::kConstant, {1, 2, 9}, false},
  };
  for (const auto& c : cases) {
    ext = std::make_unique<ZVertexExtend>();
    Build(c.triangle);
    ASSERT_NE(ext->WakeBody(0), nullptr);
    ASSERT_NE(Object(c.cls, {0, 0, 0}), nullptr) << c.name;
    EXPECT_EQ(ext->Apply(0, *record->GetGeom()), c.applied) << c.name;
    if (ZPrimAccessMesh* triangle = rig.source.GetDrawnMesh(*record, 1)) {
      const ZVec3 first = MeshPositions(triangle)[0];
      EXPECT_EQ(ZVec3::Equals(first, InObject(Particle(1))), c.applied) << c.name;
    } else {
      EXPECT_EQ(c.cls, geomclass::ZSTDOBJ.classConstant) << c.name;
    }
  }
}

}  // namespace
}  // namespace vq
