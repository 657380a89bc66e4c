// ZLoader_Sequence_Setup: the settings object of the loading-screen sequence, a name and a
// table of geom references that the loading-screen code reads. It has no behaviour of its own.
#pragma once

#include "engine/geomsbase/ZSTDOBJ.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/text/ZInternString.h"

namespace vq {

class ZLoader_Sequence_Setup : public ZSTDOBJ {
  VQ_GEOM_CLASS(ZLoader_Sequence_Setup)

 public:
  void OnInitStage1() override {}

  ZInternString m_Name;
  REFTAB32 m_References;  // ZGEOMREFs
};

}  // namespace vq
