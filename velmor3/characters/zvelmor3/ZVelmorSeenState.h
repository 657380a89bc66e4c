// What the NPCs see the player doing: his perceived state, two flag words he condenses each
// frame and sends to every NPC that sees him (message 2338, "objectvisibleupdate", with a
// ZVelmorSeenState). The bits are defined here once, for the player that sets them and the
// characters that read them.
#pragma once

#include <cstdint>

namespace vq {

// The record of message 2338.
struct ZVelmorSeenState {
  std::uint32_t player = 0;  // the player's geom reference
  std::uint32_t flags1 = 0;
  std::uint32_t flags2 = 0;
};

namespace seenstate {

constexpr std::uint32_t kMessage = 2338;

// Word 1.
constexpr std::uint32_t kBase = 0x10000000;           // always set
constexpr std::uint32_t kHidden = 0x1000;             // in a hiding place
constexpr std::uint32_t kPeeking = 0x2000;            // looking through a peek hole
constexpr std::uint32_t kCrouchedStill = 0x10000;
constexpr std::uint32_t kRunning = 0x20000;
constexpr std::uint32_t kClimbing = 0x40000;
constexpr std::uint32_t kHostage = 0x80000;           // holding a human shield
constexpr std::uint32_t kLockPicking = 0x100000;
constexpr std::uint32_t kChangingClothes = 0x400000;  // where changing is not allowed
constexpr std::uint32_t kSneaking = 0x800000;
constexpr std::uint32_t kViolent = 0x1000000;         // any of the word-2 bits kViolentMask
constexpr std::uint32_t kItemsBetrayOutfit = 0x2000000;
constexpr std::uint32_t kDragging = 0x4000000;
constexpr std::uint32_t kTrespassing = 0x8000000;

// Word 2.
constexpr std::uint32_t kPushing = 0x1000000;
constexpr std::uint32_t kInjecting = 0x2000000;
constexpr std::uint32_t kThrowing = 0x4000000;
constexpr std::uint32_t kFiring = 0x10000000;
constexpr std::uint32_t kStrangling = 0x20000000;
constexpr std::uint32_t kPunching = 0x80000000;
constexpr std::uint32_t kViolentMask = 0xB3000000;

// Word-1 bits that make anyone who sees him take notice, however well he is disguised:
// running, holding a hostage, a violent act, dragging a body.
constexpr std::uint32_t kConspicuous = kRunning | kHostage | kViolent | kDragging;

}  // namespace seenstate
}  // namespace vq
