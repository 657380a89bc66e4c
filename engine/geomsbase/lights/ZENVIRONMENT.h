// ZENVIRONMENT, the environment light of a room (10-word block). Its box is always empty and
// it always counts in its parents' bounds. At init stage 0 a room's environment finds the two
// character environments beside it (siblings named "*_env_character*" marked
// kEnvironmentCharacterA or B) and takes the on and off values of block words 4 and 8 that
// light switches later put back with SetEnvironmentState.
//
// Scene values, beside the light's: the bools "m_bEnvironmentFlag1000",
// "m_bEnvironmentFlag2000", "m_bCharacterEnvironmentA" and "m_bCharacterEnvironmentB" (the
// flags kEnvironmentFlag1000, kEnvironmentFlag2000, kEnvironmentCharacterA and B).
#pragma once

#include <cstdint>

#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsbase/lights/ZLIGHT.h"

namespace vq {

class ZENVIRONMENT : public ZLIGHT {
  VQ_GEOM_CLASS(ZENVIRONMENT)

 public:
  // The values it takes from the scene (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  // Flags kEnvironmentFlag1000 | kEnvironmentFlag2000; both character environments itself.
  ZENVIRONMENT();

  void UpdateBounds() override;
  bool IsExcludedFromBounds() const override { return false; }
  void OnInitStage0() override;
  // The other light's flags, then the events.
  void CopyFrom(ZGEOM* other) override;
  // Word 5 and word 4, always written; the light is marked changed.
  void SetLightFloat5(float value) override;
  void SetLightWord4(std::uint32_t value) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;

  // Writes the on or the off pair into words 4 and 8 and marks the light changed.
  void SetEnvironmentState(bool on);
  // The character environments (this environment itself while none was found or when the
  // one found has been deleted).
  ZENVIRONMENT* GetCharEnvA();
  ZENVIRONMENT* GetCharEnvB();

  ZGEOMREF m_rCharEnvA = 0;  // 0: this environment
  ZGEOMREF m_rCharEnvB = 0;
  std::uint32_t m_lOnWord4 = 0;  // 0: not yet taken
  std::uint32_t m_lOnWord8 = 0;
  std::uint32_t m_lOffWord4 = 0;
  std::uint32_t m_lOffWord8 = 0;

 private:
  ZENVIRONMENT* ResolveCharEnv(ZGEOMREF ref);
};

}  // namespace vq
