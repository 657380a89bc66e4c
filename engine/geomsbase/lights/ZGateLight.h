// Gate lights: an omni, spot or square spot light that drives a list of clone lights. Every
// switch, enabled change and SetLightFloat5 reaches the clones that still exist first, then
// the gate itself; at init stage 1 each clone learns its gate; deleting the gate deletes its
// clones. A gate is never itself a clone, and never reached again through its clones: a clone
// that would lead back to the gate (the gate itself, or a gate light whose clones lead there)
// is refused with a message, and a walk that meets the gate again goes no further.
//
// Scene values, beside the light's: "m_lGateWordA", "m_lGateWordB" (ints), "m_GateRefs" and
// "m_Clones" (geom paths below the root); ZGateLightOmni also "m_GateRefs2" (geom paths).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/services/ZSceneValueTable.h"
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

  bool m_bForwarding = false;  // a call is passing through the clones
  bool m_bCycleReported = false;

  // The clone table becomes the references given, in order, less those that would lead back
  // to `gate` (logged).
  void SetClones(ZLIGHT& gate, const std::vector<ZGEOMREF>& refs);
  // The gate's scene values (see above); false when the value is not one of them.
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value);
  bool SetSceneArray(ZLIGHT& gate, ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements);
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
  // The values it takes from the scene (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  ~ZGateLightOmni() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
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
  // The values it takes from the scene (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  ~ZGateLightSpot() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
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
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                     const std::vector<ZPackedItem>& elements) override;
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
// Whether a call forwarded by `from` to its clones (and theirs) comes to `gate`.
bool CloneLeadsToGate(ZGEOM* from, const ZGEOM* gate);

}  // namespace vq
