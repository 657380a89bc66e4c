// Test support for code that reads or writes the meshes of scene objects: a prim control with
// installed prims whose meshes are standard-material meshes made from vertex positions (material
// id 1), and the renderer's physics mesh source over that control, installed while the rig
// lives; and the positions a mesh accessor reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZPhysicsMeshSourceD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"
#include "engine/drawing/prim/ZPrimAccessMaterials.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::test {

class MeshPrimsRig {
 public:
  struct Mesh {
    std::vector<ZVec3> positions;
    std::vector<std::uint16_t> indices;  // triangles; one of the first three vertices when empty
    std::uint32_t flags = 0;             // the header flag word (bit 23: hidden)
    std::uint16_t materialId = 1;        // 1: the standard material; another makes no accessor
  };
  // The eight corners of a box (+ + +, + + -, ... - - -) and its twelve triangles.
  static Mesh Box(ZVec3 centre, ZVec3 half, std::uint32_t flags = 0) {
    Mesh m;
    for (int k = 0; k < 8; ++k)
      m.positions.push_back(ZVec3{centre.x + ((k & 4) ? -half.x : half.x), centre.y + ((k & 2) ? -half.y : half.y),
                                  centre.z + ((k & 1) ? -half.z : half.z)});
    m.indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    m.flags = flags;
    return m;
  }

  MeshPrimsRig() {
    materials.Set(1, ZPrimAccessMaterialsD3D::KindOf("Standard", 8, 0));
    m_pPreviousMaterials = GetPrimAccessMaterials();
    SetPrimAccessMaterials(&materials);
    m_pPreviousSource = SetPhysicsMeshSource(&source);
  }
  ~MeshPrimsRig() {
    SetPhysicsMeshSource(m_pPreviousSource);
    SetPrimAccessMaterials(m_pPreviousMaterials);
  }
  MeshPrimsRig(const MeshPrimsRig&) = delete;
  MeshPrimsRig& operator=(const MeshPrimsRig&) = delete;

  // Installs one model per list of meshes; their handles, in order.
  std::vector<PrimRef> Install(const std::vector<std::vector<Mesh>>& models) {
    ZPrimDataWriter writer;
    std::vector<PrimRef> refs;
    for (const std::vector<Mesh>& meshes : models) {
      ZPrimDataWriter::ModelDesc model;
      for (const Mesh& m : meshes) model.subPrims.push_back(writer.AddMesh(Describe(m)));
      refs.push_back(writer.AddModel(model));
    }
    const std::vector<std::uint8_t> file = writer.Write();
    EXPECT_TRUE(prims.InstallPrimData(file, file.size() + primdata::kDynamicReserve));
    return refs;
  }

  ZPrimAccessMaterialsD3D materials;  // before the prims, which go first
  ZPrimControlWintel prims;
  ZPhysicsMeshSourceD3D source{prims};

 private:
  static ZPrimDataWriter::MeshDesc Describe(const Mesh& m) {
    ZPrimDataWriter::MeshDesc d;
    d.materialId = m.materialId;
    d.flags = m.flags;
    d.vertexStride = kLayoutStandard.size;
    d.recordSize = kLayoutStandard.headerSize;
    d.vertexCount = std::uint32_t(m.positions.size());
    d.vertices.assign(m.positions.size() * kLayoutStandard.size, 0);
    for (std::size_t i = 0; i < m.positions.size(); ++i)
      std::memcpy(&d.vertices[i * kLayoutStandard.size], &m.positions[i].x, 12);
    d.indices = m.indices.empty() ? std::vector<std::uint16_t>{0, 1, 2} : m.indices;
    return d;
  }

  IPrimAccessMaterials* m_pPreviousMaterials = nullptr;
  IPhysicsMeshSource* m_pPreviousSource = nullptr;
};

// Every vertex position of the mesh, read under a read lock.
inline std::vector<ZVec3> MeshPositions(ZPrimAccessMesh* mesh) {
  std::vector<ZVec3> out(std::size_t(mesh->GetVertexCount()));
  mesh->Lock(ZPrimAccess::kLockRead);
  if (!out.empty()) mesh->GetPositions(0, int(out.size()), &out[0].x);
  mesh->Unlock();
  return out;
}

}  // namespace vq::test
