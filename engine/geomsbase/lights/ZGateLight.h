// Gate lights: an omni, spot or square spot light that drives a list of clone lights. Every
// switch, enabled change and SetLightFloat5 reaches the clones that still exist first, then
// the gate itself; at init stage 1 each clone learns its gate; deleting the gate deletes its
// clones. A gate is never itself a clone.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/zstdlib/containers/ZRefTab.h"

namespace vq {

// What the three gate lights share: two words and two reference tables from the property
// data; m_Clones holds the ZGEOMREFs of the clone lights.
struct ZGateLightData {
  std::uint32_t m_lGateWordA = 0;
  REFTAB m_GateRefs{1, 0};
  std::uint32_t m_lGateWordB = 0;
  REFTAB m_Clones{4, 0};

  // Links every clone to `gate`; false (logged) when the gate is itself a clone.
  bool LinkClones(ZLIGHT& gate);
  // Deletes every clone that resolves, then empties the tables.
  void DeleteClones(const ZGEOM* self);
  void CopyFrom(ZGateLightData& other);
  void Clear();
  // The clone references, in table order (resolve each before use).
  void GetCloneRefs(std::vector<ZGEOMREF>& out);
};

class ZGateLightOmni : public ZOMNILIGHT {
  VQ_GEOM_CLASS(ZGateLightOmni)

 public:
  ~ZGateLightOmni() override;
  void OnEnabledChanged(bool enabled) override;
  void SetControlBit0(bool on) override;
  void LightOn() override;
  void LightOff() override;
  void SetLightFloat5(float value) override;
  void OnInitStage1() override;
  // Words and tables emptied, then taken from another ZGateLightOmni; then the light's copy.
  void CopyFrom(ZGEOM* other) override;

  ZGateLightData m_Gate;
  REFTAB m_GateRefs2{4, 0};
};

class ZGateLightSpot : public ZSPOTLIGHT {
  VQ_GEOM_CLASS(ZGateLightSpot)

 public:
  ~ZGateLightSpot() override;
  void OnEnabledChanged(bool enabled) override;
  void LightOn() override;
  void LightOff() override;
  void SetLightFloat5(float value) override;
  void OnInitStage1() override;
  // Words and tables taken only from another ZGateLightSpot; then the light's copy.
  void CopyFrom(ZGEOM* other) override;

  ZGateLightData m_Gate;
};

class ZGateLightSpotSquare : public ZSPOTLIGHTSQUARE {
  VQ_GEOM_CLASS(ZGateLightSpotSquare)

 public:
  ~ZGateLightSpotSquare() override;
  void OnEnabledChanged(bool enabled) override;
  void LightOn() override;
  void LightOff() override;
  void SetLightFloat5(float value) override;
  void OnInitStage1() override;
  void CopyFrom(ZGEOM* other) override;

  ZGateLightData m_Gate;
};

// The gate data of a gate light of any of the three kinds; null for any other geom.
ZGateLightData* FindGateLightData(ZGEOM* geom);

}  // namespace vq
