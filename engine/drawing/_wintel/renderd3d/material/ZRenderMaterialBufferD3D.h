// ZRenderMaterialBufferD3D: the material buffer of the Direct3D renderer. Build reads the
// block through the material table reader (ZMaterialTableD3D), makes one class object per
// class record through the material-class registry, lets each class make its materials'
// sub-classes and instances, and sorts the instances into the draw order:
//   by (sort key, class index, sub-class index within the class), ascending; an instance's
//   rank is its position (0-based). Boundary 1 is the rank of the last material whose sort
//   key is at most 15, boundary 2 of the last at most 95 (0 when none). The draw lists put a
//   material in group 1 up to boundary 1, in group 2 up to boundary 2, else in group 4.
// It also tells the prim accessors which accessor a mesh's material makes.
//
// The block is a scene package's "mat" entry: every table, record, list, string and value is
// checked. An unregistered class name, a missing "NAME" or "BIND", a material whose class
// index names no class, and the invalid data the classes and binders find are issues: Build
// goes on with the rest, returns false and Issues() names each (class or material slot); the
// owner refuses the data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialTableD3D.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "engine/drawing/prim/ZPrimAccessMaterials.h"

namespace vq {

class ZRenderMaterialClassD3D;
class ZRenderMaterialInstanceD3D;
class ZRenderMaterialResourceD3D;
class ZTextureManagerD3D;

class ZRenderMaterialBufferD3D final : public ZRenderMaterialBuffer, public IPrimAccessMaterials {
 public:
  static constexpr std::uint32_t kMaxClasses = ZMaterialTableD3D::kMaxClasses;
  static constexpr std::uint32_t kMaxMaterials = ZMaterialTableD3D::kMaxMaterials;
  static constexpr std::uint32_t kGroup1SortKey = 15;
  static constexpr std::uint32_t kGroup2SortKey = 95;
  static constexpr int kMaxAnimationTextures = 64;

  struct Issue {
    bool isClass = false;  // a class slot, else a material slot
    std::uint32_t slot = 0;
    std::string error;
  };

  ZRenderMaterialBufferD3D();
  ~ZRenderMaterialBufferD3D() override;
  ZRenderMaterialBufferD3D(const ZRenderMaterialBufferD3D&) = delete;
  ZRenderMaterialBufferD3D& operator=(const ZRenderMaterialBufferD3D&) = delete;

  const std::uint8_t* Resolve(std::uint32_t offset) const override;
  void SetData(const std::uint8_t* data, std::uint32_t size, std::uint32_t capacity) override;
  void Release() override;
  bool Build() override;
  void Unload() override;
  ZRenderMaterialInstance* GetMaterial(std::uint32_t id) const override;
  std::uint32_t FindSpriteMaterial(std::uint32_t subType) const override;
  std::uint32_t FindTextureBinderValue(std::uint32_t id, const char* name) const override;
  int GetTextureIds(std::uint32_t id, std::int32_t* out, int capacity) const override;
  int GetMaxAnimationFrames(std::uint32_t id) const override;
  int GetMaterialCount() const override { return int(m_nMaterialCount); }

  // --- IPrimAccessMaterials: the accessor material `materialId`'s sub-class makes.
  ZPrimAccess* CreatePrimAccess(std::uint16_t materialId, PrimRef prim) override;

  // The effect resource that makes the sub-classes' layers and lets them go on Unload
  // (borrowed; null: materials without layers).
  void SetResource(ZRenderMaterialResourceD3D* resource) { m_pResource = resource; }
  ZRenderMaterialResourceD3D* GetResource() const { return m_pResource; }
  // The textures the animation-frame query asks (borrowed; null: none).
  void SetTextures(ZTextureManagerD3D* textures) { m_pTextures = textures; }
  // Told after each material is made: the load fraction 0.25 + 0.1 * j / n.
  void SetProgress(std::function<void(float)> progress) { m_Progress = std::move(progress); }

  bool HasData() const { return !m_Block.empty(); }
  bool IsBuilt() const { return m_bBuilt; }
  const ZRenderMaterialData& Data() const { return m_Data; }
  const ZMaterialTableD3D& Table() const { return m_Table; }
  // Why the last Build failed (empty after a clean one), and the same as one line.
  const std::vector<Issue>& Issues() const { return m_Issues; }
  std::string DescribeIssues() const;
  std::uint32_t GetBoundary1() const override { return m_lBoundary1; }
  std::uint32_t GetBoundary2() const override { return m_lBoundary2; }
  int GetClassCount() const { return int(m_nClassCount); }
  // Class `index` (1 .. 31), or null.
  ZRenderMaterialClassD3D* GetClass(std::uint32_t index) const;
  ZRenderMaterialInstanceD3D* GetMaterialD3D(std::uint32_t id) const;
  // The instances in rank order.
  const std::vector<ZRenderMaterialInstanceD3D*>& Ranked() const { return m_Ranked; }

 private:
  bool BuildClasses();
  void BuildMaterials();
  void Rank();

  std::vector<std::uint8_t> m_Block;  // the data, with room for its capacity
  ZRenderMaterialData m_Data{nullptr, 0};
  ZMaterialTableD3D m_Table;
  std::unique_ptr<ZRenderMaterialClassD3D> m_pClasses[kMaxClasses + 1];  // index 0 stays empty
  std::unique_ptr<ZRenderMaterialInstanceD3D> m_pMaterials[kMaxMaterials + 1];
  std::vector<ZRenderMaterialInstanceD3D*> m_Ranked;
  std::vector<Issue> m_Issues;
  std::uint32_t m_nClassCount = 0;
  std::uint32_t m_nMaterialCount = 0;
  std::uint32_t m_lBoundary1 = 0;
  std::uint32_t m_lBoundary2 = 0;
  bool m_bBuilt = false;
  ZRenderMaterialResourceD3D* m_pResource = nullptr;
  ZTextureManagerD3D* m_pTextures = nullptr;
  std::function<void(float)> m_Progress;
};

}  // namespace vq
