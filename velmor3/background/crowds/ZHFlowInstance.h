// A crowd person: a small record the crowd owns in one array, never an actor. Position and
// heading are in grid space (cell units; heading 65536 to a turn, moving adds (cos, sin) of
// heading * 2pi / 65536 to (x, z)). The two links chain a person into its spatial-hash cell
// and its scheduler slot; they live in memory only (a save stores the schedule link as a
// 1-based person index).
//
// Also the draw record a person's state fills for the instanced draw.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZHFlowPalette;

struct ZHFlowInstance {
  // Flag bits.
  static constexpr std::uint8_t kMale = 1u << 1;
  static constexpr std::uint8_t kSecondSet = 1u << 2;  // draws with the second animation set
  static constexpr std::uint8_t kDrunk = 1u << 3;
  static constexpr std::uint8_t kBeer = 1u << 4;
  static constexpr std::uint8_t kParade = 1u << 5;    // cleared by the parade update
  static constexpr std::uint8_t kUnsaved = 1u << 6;   // cleared in saved copies
  static constexpr std::uint8_t kStateLocal = 1u << 7;  // blocked while panicking, drinking at a stand
  static constexpr std::uint8_t kNoAccessory = 255;

  std::int32_t m_BlendTick;  // start of the current cross-fade, or the death pose's play count
  std::uint8_t m_LastGroup, m_LastVariant, m_LastMode;  // the animation last shown
  std::uint8_t m_Timer;      // seconds until the crowd's OnPersonTimer
  std::uint8_t m_Flags;
  std::uint8_t m_Accessory;  // template * 18 + accessory number; 255 = none
  float m_X, m_Z;            // grid position
  float m_Height;            // units above the flow's origin
  std::int16_t m_Heading;
  std::uint8_t m_State;      // index into the flow's state table (0 = none; < 16)
  std::uint8_t m_Template;   // low 4 bits: template index; high 4 bits kept
  ZHFlowInstance* m_pCellNext;      // next person in the same spatial-hash cell
  ZHFlowInstance* m_pScheduleNext;  // next person in the same scheduler slot

  int TemplateIndex() const { return m_Template & 15; }
  bool IsDrunk() const { return (m_Flags & kDrunk) != 0; }
  int SetNumber() const { return (m_Flags & kSecondSet) ? 1 : 0; }
};

// One person's instance for the instanced draw: world rotation and position, the bone palette
// (null: the default pose) and the lighting record of the grid it stands on.
struct ZHFlowDrawInstance {
  ZMat3 rotation;
  ZVec3 position;
  const ZHFlowPalette* palette;
  const std::uint8_t* lighting;
};

}  // namespace vq
