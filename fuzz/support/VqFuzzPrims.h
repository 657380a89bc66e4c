// What the prim targets ask of a prim that passed the prim check: every query a scene object or
// the renderer makes of it, and a copy of it in the dynamic area. Reads stay inside the prim's
// blocks (the sanitizers see any that does not).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"

namespace vq::fuzz {

inline void ExercisePrim(ZPrimControlWintel& prims, PrimRef h) {
  using namespace primdata;
  volatile float sink = 0.0f;
  float centre[3], half[3];
  if (prims.GetBounds(h, centre, half, true)) sink = sink + centre[0] + half[2];
  PrimRef chain[16];
  const int n = prims.ListChain(h, chain, 16);
  sink = sink + float(n + prims.GetChainLength(h) + prims.GetMaxVariant(h) + prims.GetBoneCount(h));
  char text[32];
  prims.DescribePrimText(text, sizeof text, h);
  for (int a = 0; a < 7; ++a) sink = sink + float(prims.GetBoneArray(h, a).size);
  ZPrimHeaderView view;
  prims.DescribePrim(h, view);
  for (int i = 0; i < view.subPrimCount; ++i) sink = sink + float(prims.GetSubPrimMaterialId(h, std::uint32_t(i)));
  for (int i = 0; i < 4 * view.planeCount; ++i) sink = sink + view.planes[i];
  if (auto mesh = prims.CreatePrimAccess(h)) {
    ZVec3 corners[3 * ZPrimTriangleAccess::kBatch];
    const int triangles = std::min(mesh->GetTriangleCount(), 256);
    for (int at = 0; at < triangles; at += ZPrimTriangleAccess::kBatch)
      sink = sink + float(mesh->GetTriangles(at, ZPrimTriangleAccess::kBatch, corners));
  }
  const std::uint16_t type = prims.GetPrimTypeOf(h);
  if (type == kTypeLegacyMesh || type == kTypeLegacyMeshExtra) {
    for (int element : {1, 2, 4, 8, 16}) {
      const std::uint32_t count = std::min<std::uint32_t>(prims.GetLegacyElementCount(h, element), 4096);
      std::vector<float> out(std::size_t(count) * 3 + 1);
      sink = sink + float(prims.GetLegacyVertexElements(h, element, out.data(), count));
    }
  }
  if (type == kTypeLight) {
    ZLightDescription d;
    const std::uint8_t kind = prims.View(h).U8(light::kKind);
    if (kind == light::kKindPoint) prims.GetPointLight(h, d);
    if (kind == light::kKindCone) prims.GetConeLight(h, d);
    if (kind == light::kKindProjector) prims.GetProjectorLight(h, d);
    if (kind >= light::kKindUnbounded) prims.GetUnboundedLight(h, d);
    std::uint32_t words[17];
    if (prims.GetLightBlock(h, words, int(light::SizeOfKind(kind) / 4))) sink = sink + float(words[3]);
    sink = sink + prims.GetLightStrength(h, 1.0f);
  }
  int knots = 0;
  prims.GetSplineKnots(h, knots);
  // A copy at the bottom end resolves to the same record.
  if (const PrimRef copy = prims.DuplicatePrim(h, 0)) sink = sink + float(prims.View(copy).Type());
  (void)sink;
}

// The scene the run-time prim states are put into (the primsave target and its seeds): a mesh
// model and a light.
inline std::vector<std::uint8_t> PrimSaveScene() {
  ZPrimDataWriter w;
  ZPrimDataWriter::MeshDesc mesh;
  mesh.vertexCount = 3;
  mesh.vertices.assign(3 * 40, 0);
  mesh.indices = {0, 1, 2};
  ZPrimDataWriter::ModelDesc model;
  model.subPrims = {w.AddMesh(mesh)};
  w.AddModel(model);
  w.AddLight(ZPrimDataWriter::LightDesc{});
  return w.Write();
}
constexpr std::size_t kPrimSaveSpace = 4096;  // its dynamic area

}  // namespace vq::fuzz
