#include "engine/drawing/_wintel/renderd3d/ZEngineConstants.h"

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"

namespace vq {

void ZEffectConstantTarget::SetFloats(const float* values, std::uint32_t count) {
  m_Effect.SetFloatArray(m_Handle, values, count);
}

void ZEffectConstantTarget::SetTexture(d3d9::BaseTexture* texture) { m_Effect.SetTexture(m_Handle, texture); }

void ZEngineConstants::Apply(std::uint32_t id, ZMaterialDrawContext& context, ZEngineConstantTarget& target) {
  (void)id, (void)context, (void)target;
}

void ZEngineConstants::Apply(std::uint32_t id, ZMaterialDrawContext& context, d3dx9::Effect& effect,
                             d3dx9::Handle handle) {
  ZEffectConstantTarget target(effect, handle);
  Apply(id, context, target);
}

}  // namespace vq
