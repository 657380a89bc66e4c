// A character of the standard skeleton as a linked object's render entry binds it: the
// animation controller with a channel pose, the facial set and the bone records of the CPU
// skinned render entry, its ZBones, and a bone-pass frame at a fixed world place. The bone
// pass runs on it with nothing else of a scene. Header-only; the user links
// vq_engine_geomsextend and vq_engine_drawing.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/drawing/prim/ZRenderBoneResources.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZBonePass.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"

namespace vq::test {

struct StandardCharacter : public IBonesObject {
  ZSkeletonPrim skeleton = MakeStandardSkeleton();
  ZRenderBoneResources resources = ZRenderBoneResources::FromSkeleton(skeleton, 1);
  ZLnkAnimController controller;
  std::unique_ptr<ZRenderEntryBones> entry;
  ZBones bones{kStandardSkeletonBones};
  ZBonePassFrame frame;

  // Frames of `frameTime` seconds sampling from `db`.
  StandardCharacter(const ZAnimDataBase& db, float frameTime) {
    entry = std::make_unique<ZRenderEntryBones>(controller, resources, ZRenderEntryBones::Ids{1, 1, 1, 1, 1}, true,
                                                kStandardSkeletonBones);
    ZMat3::SetIdentity(frame.worldRotation);
    frame.worldPosition = {10.0f, 0.0f, 20.0f};
    frame.frameTime = frameTime;
    frame.db = &db;
  }
  const ZSkeletonPrim* GetSkeleton() const override { return &skeleton; }
  float* GetRenderBoneSet() override { return controller.m_pBoneRecords; }
  bool IsGeomAlive(std::uint32_t) const override { return true; }

  // The next frame's bone pass.
  void RunPass() {
    ++frame.frameNumber;
    ZBonePass::Run(controller, bones, skeleton, *this, frame);
  }
};

}  // namespace vq::test
