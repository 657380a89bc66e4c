// The Direct3D module's render entries: one class per framework kind (sprite, geom, camera,
// light, deformer) plus the Direct3D-only reflector and environment-sampler entries, and the
// factories that make them. The camera records its scene pass in Render
// (ZRenderEntryCameraD3D.h), a light its per-pixel light and shadow pass
// (ZRenderEntryLightD3D.h). The reflector and environment-sampler entries have headers of their
// own (ZRenderEntryReflectorD3D.h, ZRenderEntryEnvSamplerD3D.h).
#pragma once

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryLightD3D.h"
#include "engine/drawing/entry/ZRenderEntryDeformer.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"

namespace vq {

class ZRenderEntryBones;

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

// The table entry of a skinned linked object: a geom entry with bones whose draw calls carry
// the skinning matrices and bone-matrix source of the character's skinned entry
// (ZRenderEntryBones, which the character owns and the skeleton update fills).
class ZRenderEntryBonesD3D final : public ZRenderEntryGeomD3D {
 public:
  explicit ZRenderEntryBonesD3D(const ZRenderEntryRequest& request);
  // The level of detail from the distance through the characters' table, which keeps a
  // character's finest level further out than an object's.
  void ComputeLod(ZLodRequest& request) const override;
  // Keeps the nearest distance any view saw the character at this frame, scaled to the
  // reference field of view (distance x LOD scale x 100), then prepares items as a geom.
  void PrepareItems(ZLodRequest& request) override;
  // Forgets the frame's distance before the geom's end of frame.
  void EndFrame() override;
  // The nearest scaled distance of this frame; 1e38 while no view has collected the entry.
  float GetDistance() const override { return m_fDistance; }
  void FillDrawCall(ZEntryDrawCall& call, const ZLodRequest& request) const override;
  // The character's skinned entry (null while it has none), and its bone count.
  const ZRenderEntryBones* GetSkinnedEntry() const;
  int GetBoneCount() const;

 private:
  float m_fDistance = 1e38f;
};

class ZRenderEntryDeformerD3D final : public ZRenderEntryDeformer {
 public:
  explicit ZRenderEntryDeformerD3D(const ZRenderEntryRequest& request) : ZRenderEntryDeformer(request) {}
};

// Registers the module's factories and then the framework's, so that the walk asks the room
// factory first and the plain geom factory last. Idempotent.
void RegisterRenderEntriesD3D();

}  // namespace vq
