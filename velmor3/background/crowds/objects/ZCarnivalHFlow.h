// ZCarnivalHFlow: the street festival's crowd. Besides the base crowd it has beer drinkers (a
// person carrying the accessory "Male_Beer" always goes back to the beer stand, state 7),
// balcony dancers (state 3, who never leave), a parade route the walkers may join, and up to 16
// parade floats (ZCarnivalFloat) whose footprints nobody spawns on and out of which people are
// pushed: through the nearest edge of the footprint, turned toward it and set walking.
//
// A float's footprint: its half length and half width (widened by 40) along the two of its axes
// that are not the one most nearly parallel to the crowd's up axis, around its last position.
#pragma once

#include <cstdint>
#include <vector>

#include "velmor3/background/crowds/ZHFlow.h"

namespace vq {

class ZCarnivalFloat;

class ZCarnivalHFlow : public ZHFlow {
  VQ_GEOM_CLASS(ZCarnivalHFlow)

 public:
  static constexpr std::int32_t kClassConstant = 0x200503;
  static constexpr int kMaxFloats = 16;
  static constexpr int kMaxFootprintCells = 32;

  // "m_Floats" (geoms: the ZCarnivalFloat ones are taken, at most 16), then the base values.
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // Index 7 the beer stand, index 3 the balcony dance, then the base states.
  void CreateStates() override;
  // The base persons; those carrying "Male_Beer" get their beer.
  void CreatePersons() override;
  int ListSpawnCells(std::vector<std::int32_t>& out, int max) override;
  void SeparatePersons() override;
  void OnPersonTimer(ZHFlowInstance& person) override;
  void OnInitStage1() override;
  void OnFrameUpdate() override { ZHFlow::OnFrameUpdate(); }

  // The footprint's corners of a float in grid space (x, z), in order round it.
  void GetFootprint(const ZCarnivalFloat& carnivalFloat, float corners[4][2]) const;
  void PushOutOfFloats();
  void SetFloats(const std::vector<ZGEOMREF>& refs);
  int GetFloatCount() const { return m_nFloats; }

 private:
  ZGEOMREF m_arFloats[kMaxFloats] = {};
  int m_nFloats = 0;
};

}  // namespace vq
