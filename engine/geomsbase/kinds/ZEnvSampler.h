// ZEnvSampler: samples the environment lighting over the box of its parent group. At init
// stage 0 it takes that box over: the parent's box centre, carried to world space and back
// into the sampler's frame, becomes its centre, the parent's half size its half size. Its
// seven settings words (the scene value "m_EnvSamplerData") travel with CopyFrom.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZEnvSampler : public ZSTDOBJ, public IScenePropertyTarget {
  VQ_GEOM_CLASS(ZEnvSampler)

 public:
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
  void OnInitStage0() override;
  // The events, and the settings of another sampler.
  void CopyFrom(ZGEOM* other) override;

  std::uint32_t m_EnvSamplerData[7] = {};
};

}  // namespace vq
