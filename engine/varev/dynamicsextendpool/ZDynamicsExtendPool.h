// The scene's dynamics extensions: the bone extension pool and the vertex extension pool, each
// a runtime component ("ZBoneExtendPool", "ZVertexExtendPool") of which one instance lives
// while the runtime components do. A scene load fills them from the scene's dynamics block
// (LoadDynamicsExtensions, block format in ZDynamicsExtendBlock.h); the next load replaces
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/basic/ZComponent.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/varev/boneextend/ZBoneExtend.h"
#include "engine/varev/vertexextend/ZVertexExtend.h"

namespace vq {

class ZBoneExtendPool final : public ZComponentSingleton<ZBoneExtendPool, ZRuntimeComponentBase> {
 public:
  // Destroys the previous extensions and makes `count` uninitialised ones (none for 0).
  void Allocate(std::uint16_t count);
  std::uint16_t GetCount() const { return std::uint16_t(m_Extensions.size()); }
  // Null for an index not below the count.
  ZBoneExtend* Get(std::uint16_t index) const;

 private:
  std::vector<std::unique_ptr<ZBoneExtend>> m_Extensions;
};

class ZVertexExtendPool final : public ZComponentSingleton<ZVertexExtendPool, ZRuntimeComponentBase> {
 public:
  void Allocate(std::uint16_t count);
  std::uint16_t GetCount() const { return std::uint16_t(m_Extensions.size()); }
  ZVertexExtend* Get(std::uint16_t index) const;

 private:
  std::vector<std::unique_ptr<ZVertexExtend>> m_Extensions;
};

// The live pools, null outside the runtime components' lifetime.
ZBoneExtendPool* GetBoneExtendPool();
ZVertexExtendPool* GetVertexExtendPool();

// Fills the pools from a scene's dynamics block: false (with a log line naming what is wrong)
// for a block that is not one, an entry whose extension refuses its description, or pools
// that do not exist; the pools then hold what was made before the failure.
bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size);

// The scene load's hand-over of the block to LoadDynamicsExtensions (InstallSceneDynamics).
class ZSceneDynamicsExtensions final : public ISceneDynamics {
 public:
  bool LoadDynamicsExtensions(const std::uint8_t* block, std::size_t size) override {
    return vq::LoadDynamicsExtensions(block, size);
  }
};

}  // namespace vq
