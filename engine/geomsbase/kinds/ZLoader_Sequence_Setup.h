// ZLoader_Sequence_Setup: the settings object of the loading-screen sequence, a name and a
// table of geom references that the loading-screen code reads. The scene gives "m_Name" and
// reference n as the geom path "m_Reference<n>" (below the root); the paths are resolved at
// init stage 0 (0 for a path that names no geom, with a log line).
#pragma once

#include <string>
#include <vector>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/text/ZInternString.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZLoader_Sequence_Setup : public ZSTDOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZLoader_Sequence_Setup)

 public:
  void DescribeSelf(std::string& out) const override;
  static constexpr int kMaxReferences = 64;

  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  void OnInitStage0() override;
  void OnInitStage1() override {}

  ZInternString m_Name;
  REFTAB32 m_References;  // ZGEOMREFs

 private:
  std::vector<std::string> m_ReferencePaths;  // from the scene, until resolved
};

}  // namespace vq
