// Where an effect's pass states go. The effect calls these for every state assignment of a
// pass when the pass begins and, for assignments that read parameters, again when a changed
// parameter is committed. A caller that filters or tracks device state (the renderer's
// state manager) implements it; without one the effect sets the states on its device.
#pragma once

#include <cstdint>

#include "platform/d3d9/D3d9Device.h"

namespace vq::d3dx9 {

class EffectStateManager {
 public:
  virtual d3d9::Result SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
  virtual d3d9::Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) = 0;
  virtual d3d9::Result SetTexture(std::uint32_t sampler, d3d9::BaseTexture* texture) = 0;

 protected:
  ~EffectStateManager() = default;  // an effect borrows its manager, never deletes it
};

}  // namespace vq::d3dx9
