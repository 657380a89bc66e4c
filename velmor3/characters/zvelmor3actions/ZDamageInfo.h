// ZDamageInfo: the record an action hands to a victim with the damage message: who hit, with
// what, where and from which direction (the hit record, a line test whose start, segment and
// hit point describe the blow), the damage kind and its amount. Kinds the player's actions
// send: 4 a syringe, 8 a charge hit (amount 10).
//
// The record lives in memory only (it travels as a message payload, never to disk). Its first
// field points at its own hit record; a copy points at the copy's own record, never back at
// the record it was copied from.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

struct ZDamageInfo {
  static constexpr std::int32_t kKindSyringe = 4;
  static constexpr std::int32_t kKindChargeHit = 8;

  ZDamageInfo() { Init(0, 0); }
  ZDamageInfo(const ZDamageInfo& other);
  ZDamageInfo& operator=(const ZDamageInfo& other);

  // Clears everything (hit record included, its hit reference and flag too), stores the kind
  // and the attacker, and sets the amount to 1.
  void Init(std::int32_t kind, ZGEOMREF attacker);

  ZLineTest* m_pHit = nullptr;  // always &m_Hit
  std::uint32_t m_Reserved0 = 0;
  ZGEOMREF m_rWeapon = 0;  // 0 none
  ZGEOMREF m_rAttacker = 0;
  std::uint32_t m_Reserved1 = 0;
  std::uint32_t m_Reserved2 = 0;
  ZLineTest m_Hit;
  std::int32_t m_nKind = 0;
  std::uint32_t m_Reserved3 = 0;
  float m_fAmount = 1.0f;
  std::uint32_t m_Reserved4 = 0;
};

}  // namespace vq
