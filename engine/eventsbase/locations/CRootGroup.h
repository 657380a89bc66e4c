// CRootGroup ("ZGROUP_RootGroup"): marks the scene root. It keeps six state bytes, cleared at
// init, and does nothing else.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGROUP;

class CRootGroup final : public CBaseEvent<ZGROUP> {
 public:
  void OnInit() override;

  std::uint8_t m_State[6] = {};
};

void LinkRootGroup();

}  // namespace vq
