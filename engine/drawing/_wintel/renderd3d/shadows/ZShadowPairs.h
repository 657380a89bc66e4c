// ZShadowPairs: the light and caster pairs a camera pass draws dynamic character shadows for,
// at most 16, sorted by priority, highest first. A pair's strength is the light's reach of
// the caster (ShadowLightStrength) times a distance term that falls to zero at a
// level-of-detail distance of 2000; its priority is the strength times the darkness of the
// light's shadow colour. The player character's pair always has priority 64, the ceiling, so
// it is never pushed out by another character's.
#pragma once

#include <cstdint>

#include "engine/drawing/lighting/ZShadowList.h"

namespace vq {

class ZBaseGeom;

namespace shadowpairs {
constexpr int kMaxRecords = 16;
constexpr float kDistanceLimit = 2000.0f;
constexpr float kDistanceScale = 0.21333334f;  // 64 / 300
constexpr float kPriorityCeiling = 64.0f;
constexpr float kDistanceDamping = 0.0005f * 0.3f;
constexpr float kSelfShadowDistance = 1300.0f;
constexpr float kBlurDistance = 700.0f;
constexpr float kFadeScale = 4.24f;
}  // namespace shadowpairs

// One chosen pair (28 bytes of values; pointers borrowed from the scene and the shadow list).
struct ZShadowRecord {
  ZBaseGeom* caster = nullptr;
  ZBaseGeom* light = nullptr;           // after the environment substitution
  const ZShadowSlot* receivers = nullptr;  // the caster's receivers in the shadow list
  int receiverCount = 0;
  float priority = 0.0f;
  float strength = 0.0f;
  float lodDistance = 0.0f;             // camera distance scaled to the reference field of view
};

// How strongly the light reaches the caster, 0..1, from the light's prim: 1 for hemisphere
// and directional lights (kinds 3, 4), 0 for unknown kinds and lights without a light prim;
// for the others a range term, faded with the light's height above the caster when
// `dotFade`, and for cones and projectors a smooth edge term (0 behind the light).
float ShadowLightStrength(const ZBaseGeom& light, const ZBaseGeom& caster, bool dotFade);

// The distance term of a caster at level-of-detail distance `d`; 0 or less drops the pair.
float ShadowDistanceBase(float d);

// The light that stands for an environment light for the caster: the light of the
// environment of the first room of the caster's room owner; null when a link is missing.
ZBaseGeom* EnvironmentLightOf(ZBaseGeom* caster);

class ZShadowPairs {
 public:
  void Clear() { m_nCount = 0; }
  // Weighs one pair and keeps it when it ranks among the 16 strongest. `isPlayer`: the
  // caster is the player character. False when the pair was dropped (too far, too weak,
  // an environment light without links, or outranked).
  bool Offer(ZBaseGeom* caster, ZBaseGeom* light, const ZShadowSlot* receivers, int receiverCount,
             float lodDistance, bool isPlayer, bool dotFade);
  // Keeps the array sorted by descending priority: the record goes behind every record of
  // greater or equal priority; with 16 held it is dropped when it would go last, else the
  // last one is. False when dropped.
  bool Insert(const ZShadowRecord& record);

  int GetCount() const { return m_nCount; }
  const ZShadowRecord& Get(int i) const { return m_Records[i]; }
  // Whether `caster` is the caster of a held record.
  bool HoldsCaster(const ZBaseGeom* caster) const;

 private:
  ZShadowRecord m_Records[shadowpairs::kMaxRecords];
  int m_nCount = 0;
};

}  // namespace vq
