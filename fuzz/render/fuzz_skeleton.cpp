// Skeleton data of models with bones: a "prm" entry (prim data whose models reach bone records,
// their arrays holding the skeleton with its constraint list and facial set), compacted and
// installed as a scene load does, then every prim of the first handles that passes the prim
// check: its skeleton posed in its default pose, bounded, constrained, asked the bone queries
// (transforms, boxes, screen extent) and bound to an animation controller through its bone
// resources; a spline prim serves its knots inside its bounds. The resource directory's blocks
// are read back. The first byte picks the form: 0 the input is one skeleton block, added as a
// model whose bone record holds its arrays, otherwise a "prm" entry.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzPrims.h"

using namespace vq;

namespace {

// A linked object of the skeleton, drawn with the given bone records.
struct FuzzObject final : IBonesObject {
  const ZSkeletonPrim* skeleton = nullptr;
  float* records = nullptr;
  const ZSkeletonPrim* GetSkeleton() const override { return skeleton; }
  float* GetRenderBoneSet() override { return records; }
  bool IsGeomAlive(std::uint32_t) const override { return false; }
};

void Exercise(ZPrimControlWintel& prims, std::uint32_t prim) {
  const ZSkeletonPrim* skeleton = prims.GetBonePrim(prim);
  if (!skeleton) return;
  std::vector<float> records(std::size_t(12 * skeleton->BoneCount()), 0.0f);
  ZBones::ComposeDefaultPose(*skeleton, records.data());
  ZBones bones(skeleton->BoneCount());
  bones.UpdateBounds(records.data(), *skeleton);
  bones.FinishPose(records.data(), *skeleton);
  volatile bool inside = bones.ContainsPoint({0.0f, 90.0f, 0.0f}, records.data(), *skeleton);
  (void)inside;
  // The queries other subsystems ask, from the default pose and from the posed records.
  FuzzObject object;
  object.skeleton = skeleton;
  for (float* set : {static_cast<float*>(nullptr), records.data()}) {
    object.records = set;
    ZMat3 m;
    ZVec3 p, c, h;
    for (int id = 0; id < ZSkeletonPrim::kStandardIds; ++id) bones.GetChannelBoneTransform(m, p, id, object);
    bones.GetBonesBox(c, h, object);
    ZMat3 view;
    ZMat3::SetIdentity(view);
    float rect[4];
    bones.GetScreenExtent(object, rect, view, ZVec3{0.0f, 100.0f, -400.0f});
  }
  ZLnkAnimController controller;
  ZRenderEntryBones entry(controller, *prims.GetBoneResources(prim), ZPrimControlWintel::EntryIds(), true,
                          skeleton->BoneCount());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  ZPrimControlWintel prims;
  if (data[0] == 0) {
    auto skeleton = std::make_unique<ZSkeletonPrim>();
    std::string error;
    if (ReadSkeletonBlock(data + 1, size - 1, *skeleton, error)) {
      fuzz::NoteLoaded();
      Exercise(prims, prims.AddSkinnedModel(skeleton.get()));
    }
    return 0;
  }
  std::vector<std::uint8_t> entry(data + 1, data + size);
  const std::size_t used = prims.CompactPrimData(entry, entry.size());
  if (!used || !prims.InstallPrimData(std::move(entry), used + primdata::kDynamicReserve)) return 0;
  fuzz::NoteLoaded();
  const std::uint32_t last = std::min<std::uint32_t>(prims.Data().HandleCount(), 64);
  for (std::uint32_t i = 1; i < last; ++i) {
    std::string why;
    if (!prims.CheckPrim(i, why)) continue;
    Exercise(prims, i);
    fuzz::ExercisePrim(prims, i);
    // A spline prim that loaded serves finite knots inside its bounds.
    int count = 0;
    const ZSplineKnot* knots = prims.GetSplineKnots(i, count);
    ZVec3 centre, half;
    const bool bounded = prims.GetPrimBounds(i, centre, half);
    if (knots && !bounded) std::abort();
    for (int k = 0; knots && k < count; ++k) {
      const ZVec3& p = knots[k].position;
      if (!(std::fabs(p.x - centre.x) <= half.x * 1.0001f + 1e-3f) ||
          !(std::fabs(p.y - centre.y) <= half.y * 1.0001f + 1e-3f) ||
          !(std::fabs(p.z - centre.z) <= half.z * 1.0001f + 1e-3f))
        std::abort();
    }
  }
  for (const auto& [id, block] : prims.Resources()) {
    if (block.size > 0) {
      volatile std::uint8_t end = block.data[block.size - 1];
      (void)end;
    }
  }
  return 0;
}
