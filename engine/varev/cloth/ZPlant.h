// ZPlant: cloth with bend constraints, each keeping particle c within the maximum bend
// distance of the point a x wa + b x wb between two others. The bends come from a second prim
// ("BendPrim": a u32 count, then 16-byte records). Scene values add "MaxBendDistance" and
// "BendPrim"; the message "ChangeCurvature" (float payload) sets the maximum bend distance.
#pragma once

#include <vector>

#include "engine/varev/cloth/ZCloth.h"

namespace vq {

class ZPlant : public ZCloth {
  VQ_GEOM_CLASS(ZPlant)

 public:
  // Saved games (channel 1) keep the settings messages change and the motion state.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  static constexpr std::uint32_t kMaxBends = 65536;
  // A bend whose movable particles weigh less than this in sum (wa² ia + wb² ib + ic) is
  // skipped: meeting it would throw them without bound.
  static constexpr float kMinBendMobility = 1e-3f;

  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  // The cloth's set-up, then the bends of the bend prim the scene named (the cloth block is
  // known by then).
  void OnInitStage0() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  void SolveExtraConstraints(ZClothParticles& row) override;

  // The prim's bend block; false, with a log line, when it does not fit the cloth (no bends).
  bool SetBendPrim(std::uint32_t prim);
  bool SetBendData(const std::uint8_t* block, std::uint32_t size);

  std::vector<ZPlantBend> m_Bends;
  float m_fMaxBend = 0.0f;
  std::uint32_t m_BendPrim = 0;  // the scene's bend prim, taken at OnInitStage0; 0 = none
};

}  // namespace vq
