// ZHFlowM11: the dance party's crowd. Everybody dances (state 3, ZStateDanceM11, which a dancer
// may leave when panic or death comes), and every frame the grid's light-index map is relit
// from the party's spotlights, so that people under a spotlight are drawn with brighter
// lighting records.
//
// Lights: up to 16 light geoms of the spotlight list. A ZSPOTLIGHT lights a radius of its range
// (in cells, at most 16) with full strength inside its inner range (at most 3/4 of the radius)
// and a strength from its intensity; any other light a radius of 8 cells, inner 3, strength
// 128. Inside the radius the weight falls linearly from 1 at the inner radius to 0; the map
// adds int(weight x strength) per light and stops at 255.
#pragma once

#include <cstdint>
#include <vector>

#include "velmor3/background/crowds/ZHFlow.h"
#include "velmor3/background/crowds/ZHFlowStates.h"

namespace vq {

class ZHFlowM11 : public ZHFlow {
  VQ_GEOM_CLASS(ZHFlowM11)

 public:
  static constexpr std::int32_t kClassConstant = 0x200504;
  static constexpr int kMaxSpotlights = 16;

  class ZStateDanceM11 : public ZHFlow::ZStateBase {
   public:
    std::uint8_t Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) override;
    const ZHFlowPalette* GetPalette(ZHFlow& flow, ZHFlowInstance& person) override;
  };

  // Takes the light geoms of the list, at most 16.
  void SetSpotlights(const std::vector<ZGEOMREF>& geoms) override;
  // Index 3 dances, then the base states.
  void CreateStates() override;
  void OnPersonTimer(ZHFlowInstance& person) override;
  // The base fill, then the light-index map rebuilt from the spotlights.
  void BeginInstanceFill() override;

  // Clears the grid's light-index map and adds every spotlight's light.
  void RelightMap();

  // What a spotlight lights: radius and inner radius in cells, strength 0-255.
  struct Light {
    float radius = 8.0f;
    float inner = 3.0f;
    int strength = 128;
  };
  // A ZSPOTLIGHT's light from its range and inner range (units), its intensity and the grid's
  // cells per unit: radius = range x k (at most 16), inner = inner range x k (at most 3/4 of
  // the radius), strength = (intensity + 0.5) x 2/3 x 128 (0-255). Values that are not numbers
  // light nothing.
  static Light LightFromValues(float range, float innerRange, float intensity, float cellsPerUnit);
  int GetSpotlightCount() const { return m_nLights; }

 private:
  ZGEOMREF m_arLights[kMaxSpotlights] = {};
  int m_nLights = 0;
};

void LinkCrowdVariants();

}  // namespace vq
