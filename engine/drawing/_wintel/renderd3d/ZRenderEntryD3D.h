// The Direct3D module's render entries: one class per framework kind (sprite, geom, camera,
// light, deformer) plus the Direct3D-only reflector and environment-sampler entries, and the
// factories that make them. The camera records its scene pass in Render
// (ZRenderEntryCameraD3D.h), a light its per-pixel light and shadow pass
// (ZRenderEntryLightD3D.h); the passes of reflectors and environment samplers are not built
// yet and record nothing.
#pragma once

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryLightD3D.h"
#include "engine/drawing/entry/ZRenderEntryDeformer.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/entry/ZRenderEntrySprite.h"

namespace vq {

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

class ZRenderEntryDeformerD3D final : public ZRenderEntryDeformer {
 public:
  explicit ZRenderEntryDeformerD3D(const ZRenderEntryRequest& request) : ZRenderEntryDeformer(request) {}
};

// A planar reflector: a plain object whose model renders into a texture before the scene.
class ZRenderEntryReflectorD3D final : public ZRenderEntryGeomD3D {
 public:
  explicit ZRenderEntryReflectorD3D(const ZRenderEntryRequest& request);
  int GetKind() const override { return kRenderEntryReflector; }
};

// An environment sampler: captures the scene into its channel's cube map.
class ZRenderEntryEnvSamplerD3D final : public ZRenderEntryGeomD3D {
 public:
  explicit ZRenderEntryEnvSamplerD3D(const ZRenderEntryRequest& request);
  int GetKind() const override { return kRenderEntryEnvSampler; }
};

// Registers the module's factories and then the framework's, so that the walk asks the room
// factory first and the plain geom factory last. Idempotent.
void RegisterRenderEntriesD3D();

}  // namespace vq
