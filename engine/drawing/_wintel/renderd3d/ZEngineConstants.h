// ZEngineConstants: what the engine-constant binder writes for each constant id of the shader
// constant table (engine/drawing/material/ZShaderConstantTable.h), computed from the draw
// context when the binder is applied: material-list constants once per pass, object-list
// constants before each drawn part. Values go out as floats, textures as textures, both to a
// target (the binder's effect parameter); ids that write nothing leave the target untouched.
//
// Matrices are built as the effects read them: row vectors (v × M), products in the order of
// application (W × V applies the object transform first), most transposed before they are
// written; bias matrices take clip space to texture, viewport and shadow-map texel space.
// Main thread only: the bone palette and bone lights remember, in the context, what they wrote
// last for the object being drawn.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3d9Types.h"
#include "platform/d3dx9/Effect.h"

namespace vq {

class ZMaterialDrawContext;

// Where an engine constant's value goes.
class ZEngineConstantTarget {
 public:
  virtual ~ZEngineConstantTarget() = default;
  virtual void SetFloats(const float* values, std::uint32_t count) = 0;
  virtual void SetTexture(d3d9::BaseTexture* texture) = 0;
};

// An effect parameter as target: SetFloatArray and SetTexture on its handle.
class ZEffectConstantTarget final : public ZEngineConstantTarget {
 public:
  ZEffectConstantTarget(d3dx9::Effect& effect, d3dx9::Handle handle) : m_Effect(effect), m_Handle(handle) {}
  void SetFloats(const float* values, std::uint32_t count) override;
  void SetTexture(d3d9::BaseTexture* texture) override;

 private:
  d3dx9::Effect& m_Effect;
  d3dx9::Handle m_Handle;
};

class ZEngineConstants {
 public:
  static constexpr std::uint32_t kBoneFloats = 312;  // 26 bones of 3×4

  // Writes constant `id` from `context` to `target`; unknown ids write nothing.
  static void Apply(std::uint32_t id, ZMaterialDrawContext& context, ZEngineConstantTarget& target);
  // The same to parameter `handle` of `effect`.
  static void Apply(std::uint32_t id, ZMaterialDrawContext& context, d3dx9::Effect& effect,
                    d3dx9::Handle handle);
  // The engine time the constants animate by: the system's game ticks / 1024 (0 without a
  // system interface).
  static float EngineSeconds();
};

}  // namespace vq
