// The Direct3D module's render entries: one class per framework kind (sprite, geom, camera,
// light, deformer) plus the Direct3D-only reflector and environment-sampler entries, and the
// factories that make them. The camera records its scene pass in Render
// (ZRenderEntryCameraD3D.h), a light its per-pixel light and shadow pass
// (ZRenderEntryLightD3D.h). The reflector and environment-sampler entries have headers of their
// own (ZRenderEntryReflectorD3D.h, ZRenderEntryEnvSamplerD3D.h).
#pragma once

#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryLightD3D.h"
#include "engine/drawing/entry/ZRenderEntryDeformer.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"

namespace vq {

class ZRenderEntryBones;
class ZPrimAccessMesh;

class ZRenderEntrySpriteD3D final : public ZRenderEntrySprite {
 public:
  explicit ZRenderEntrySpriteD3D(const ZRenderEntryRequest& request) : ZRenderEntrySprite(request) {}
};

// A plain geom. Its items are lit per vertex: when its items or lighting changed, the lights
// that reach its record are gathered once and every item that needs it recomputes its colours
// (all of them when the geom's lighting changed, else those whose instance asks to).
class ZRenderEntryGeomD3D : public ZRenderEntryGeom {
 public:
  explicit ZRenderEntryGeomD3D(const ZRenderEntryRequest& request) : ZRenderEntryGeom(request) {}

  void Update() override;

 protected:
  void Relight();
};

// A shared pose block: several placements of one skinned model drawn from one entry, each with
// its world transform, skinning matrices and bone-matrix source. Owned by whoever sets it on
// the entry, and kept alive while it is set.
struct ZEntryInstance {
  ZMatPos transform{};
  const float* boneMatrices = nullptr;
  const void* boneSource = nullptr;
};
struct ZEntryInstanceBlock {
  std::uint32_t count = 0;
  const ZEntryInstance* instances = nullptr;
};

// The table entry of a skinned linked object: a geom entry with bones whose draw calls carry
// the skinning matrices and bone-matrix source of the character's skinned entry
// (ZRenderEntryBones, which the character owns and the skeleton update fills). It joins the
// environment list (3) when its model renders into textures (model flag 0x10 or 0x20), and is
// flagged an IK object (entry flag bit 7) when its geom is a character (ZIKLNKOBJ).
class ZRenderEntryBonesD3D : public ZRenderEntryGeomD3D {
 public:
  explicit ZRenderEntryBonesD3D(const ZRenderEntryRequest& request);
  // The level of detail from the distance through the characters' table, which keeps a
  // character's finest level further out than an object's. With an instance block: distance
  // 0 and every level. A character seen at its finest level from inside one of its bone boxes
  // (the camera in its head) is not drawn in that pass (level mask 0), unless it is drawn in
  // the foreground.
  void ComputeLod(ZLodRequest& request) const override;
  // The instances of the instance block; 1 without one.
  std::uint32_t GetInstanceCount(std::uint32_t argument) const override;
  // Shares `block` (null: none) for the entry's draws.
  void SetInstanceBlock(const ZEntryInstanceBlock* block) { m_pInstanceBlock = const_cast<ZEntryInstanceBlock*>(block); }
  const ZEntryInstanceBlock* GetInstanceBlock() const { return static_cast<const ZEntryInstanceBlock*>(m_pInstanceBlock); }
  // Whether a point of the object's space lies inside one of the character's bone boxes.
  bool IsInsideBoneVolumes(const ZVec3& point) const;
  // Keeps the nearest distance any view saw the character at this frame, scaled to the
  // reference field of view (distance x LOD scale x 100), then prepares items as a geom.
  void PrepareItems(ZLodRequest& request) override;
  // Forgets the frame's distance before the geom's end of frame.
  void EndFrame() override;
  // The nearest scaled distance of this frame; 1e38 while no view has collected the entry.
  float GetDistance() const override { return m_fDistance; }
  void FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const override;
  // The decal items of the character's bone marks: a mark without meshes has them cut from
  // the model (in its default pose, with the skin's bone weights), then every mesh of every
  // mark becomes a dynamic item, drawn with the character's skinning matrices.
  void RebuildItems() override;
  // The geoms hanging on the character's bones (held items), so that a view drawing the
  // character draws them too: a group attachment's members that the skeleton update places (no
  // group, a prim, none of the record flags 0x2C00: not disabled, hidden or switched off), and
  // an attachment that is no group and no linked object when it has a prim and none of 0x2800.
  // A disabled member (an item kept in a closed case) is left out: its entry would not be placed.
  void AddDependents(ZEntryDependents& pairs) override;
  // The character's skinned entry (null while it has none), and its bone count.
  ZRenderEntryBones* GetSkinnedEntry() const;
  int GetBoneCount() const;

 private:
  float m_fDistance = 1e38f;
};

// The entry of a linked object whose model hangs rigid meshes on bones (model flag bit 2):
// each mesh follows the bone its value at 60 names (the bone's pose under the entry's
// transform), and is left out while that bone is hidden.
class ZRenderEntryBonesRigidD3D final : public ZRenderEntryBonesD3D {
 public:
  explicit ZRenderEntryBonesRigidD3D(const ZRenderEntryRequest& request);
  // As a skinned entry, then the hidden-bone mask from the character's bones.
  void Update() override;
  std::uint32_t GetHiddenBoneMask() const override { return m_lHiddenBones; }
  // 1 << (the mesh's bone & 31).
  std::uint32_t GetMeshBoneMask(PrimRef mesh) const override;
  // The transform of the mesh's bone: its pose, placed by the entry's transform.
  void FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const override;

 private:
  void TakeHiddenBones();
  std::uint32_t m_lHiddenBones = 0;
};

// The entry of a geom that moves its own mesh (IGeomDeformer, cloth). It draws a private copy
// of its model whose meshes are editable copies of the model's (a mesh that cannot be copied is
// drawn as it is), and each update steps the geom at its world transform, hands it the
// copies' accessors, one per mesh of the model (null where there is no copy), and lights every
// item again from the lights that reach the geom, as a plain geom's are lit, so that the
// colours follow the positions and normals the geom wrote. The copies follow the record's prim
// when it changes, and go with the entry.
class ZRenderEntryDeformerD3D final : public ZRenderEntryDeformer {
 public:
  explicit ZRenderEntryDeformerD3D(const ZRenderEntryRequest& request);
  ~ZRenderEntryDeformerD3D() override;
  void Update() override;
  // The accessors handed to the geom (for tests).
  const std::vector<ZPrimAccessMesh*>& GetMeshCopies() const { return m_Meshes; }

 private:
  void MakePrivateModel();
  void ReleasePrivateModel();
  std::vector<ZPrimAccessMesh*> m_Meshes;
  std::vector<std::uint8_t> m_ModelCopy, m_ListCopy;  // the private model record and mesh list
  PrimRef m_lModelRef = 0, m_lListRef = 0;             // their direct references, 0 = none
  PrimRef m_lSourcePrim = 0;                           // the record's prim the copies were made from
};

// Registers the module's factories and then the framework's, so that the walk asks the room
// factory first and the plain geom factory last. Idempotent.
void RegisterRenderEntriesD3D();

}  // namespace vq
