// The player's state flag word as the movement modes read it: the movement input the game's
// controls set each frame, and the states the player and its modes keep.
#pragma once

#include <cstdint>

namespace vq::movement {

constexpr std::uint32_t kWalk = 0x1;  // forward; with kBackward backward
constexpr std::uint32_t kRun = 0x2;   // forward; with kBackward backward
constexpr std::uint32_t kBackward = 0x4;
constexpr std::uint32_t kLeft = 0x8;
constexpr std::uint32_t kRight = 0x10;
constexpr std::uint32_t kTurnLeft = 0x20;
constexpr std::uint32_t kTurnRight = 0x40;
constexpr std::uint32_t kSneak = 0x400;  // the sneak table and the sneak stand
constexpr std::uint32_t kDrag = 0x800;   // dragging a body: the drag table and stand
constexpr std::uint32_t kSideStepLeft = 0x2000;
constexpr std::uint32_t kSideStepRight = 0x4000;
constexpr std::uint32_t kSideStepMirrored = 0x8000;
constexpr std::uint32_t kSideStepFixed = 0x10000;  // side steps with the fixed entries 19 / 20
constexpr std::uint32_t kDown = 0x40000;
constexpr std::uint32_t kOnGuide = 0x400000;  // set and cleared by the guide mode
constexpr std::uint32_t kNoFootsteps = 0x8000000;

constexpr std::uint32_t kWalkOrRun = kWalk | kRun;
// Any of these keeps the move mode alive.
constexpr std::uint32_t kMoveInput = 0x7b;

// Movement ids of the engine's modes (their indices in the player's mode table).
constexpr int kAnimationMode = 1;
constexpr int kStandMode = 2;
constexpr int kMoveMode = 3;
constexpr int kGuideMode = 5;
constexpr int kMaxModeId = 31;

// Ticks of 1/60 s per animation frame at 25 frames a second.
constexpr float kTicksPerAnimFrame = 2.4f;

}  // namespace vq::movement
