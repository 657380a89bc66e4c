// The player's movement ids: the index of each movement state in the player's table of 32
// entries. The player registers exactly these; 4, 6 and 16 stay empty, and the shared base of
// the ladder and the drain pipe is never registered itself.
//
// Choosing the current state: every frame the player asks the registered states from the
// highest id down whether they want to be active; the first that answers true wins, and it
// becomes current only when the current state agrees to be left. A state that refuses keeps
// the player, and the winner is asked again the next frame. The primary move (id 3) always
// answers true, so it is current whenever no higher state wants to be.
#pragma once

#include <cstdint>

namespace vq::wq3movement {

enum MovementId : std::int32_t {
  kAnimation = 1,
  kStand = 2,
  kPrimaryMove = 3,
  kGuide = 5,
  kFall = 7,
  kGuideToMatPos = 8,
  kHumanShield = 9,
  kClimbWall = 10,
  kHugWall = 11,
  kClimbBox = 12,
  kPassObstacle = 13,
  kClimbThroughWindow = 14,
  kScaleWall = 15,
  kClimbLadder = 17,
  kClimbDrainPipe = 18,
  kDead = 19,
  kKillTargetAnimLineup = 20,
  kCutsequence = 21,
  kDialog = 22,
  kJumpBalcony = 23,
  kOnTable = 24,
};

constexpr int kTableSize = 32;
// The state a player falls back to when a saved id names no state of the table.
constexpr std::int32_t kDefaultId = kPrimaryMove;

struct MovementIdEntry {
  std::int32_t id;
  const char* className;
};

// Ids in ascending order with the class registered there.
inline constexpr MovementIdEntry kMovementIds[] = {
    {kAnimation, "ZMovementAnimation"},
    {kStand, "ZMovementStand"},
    {kPrimaryMove, "ZWQ3MovementPrimaryMove"},
    {kGuide, "ZWQ3MovementGuide"},
    {kFall, "ZWQ3MovementFall"},
    {kGuideToMatPos, "ZWQ3MovementGuideToMatPos"},
    {kHumanShield, "ZWQ3MovementHumanShield"},
    {kClimbWall, "ZWQ3MovementClimbWall"},
    {kHugWall, "ZWQ3MovementHugWall"},
    {kClimbBox, "ZWQ3MovementClimbBox"},
    {kPassObstacle, "ZWQ3MovementPassObstacle"},
    {kClimbThroughWindow, "ZWQ3MovementClimbThroughWindow"},
    {kScaleWall, "ZWQ3MovementScaleWall"},
    {kClimbLadder, "ZWQ3MovementClimbLadder"},
    {kClimbDrainPipe, "ZWQ3MovementClimbDrainPipe"},
    {kDead, "ZWQ3MovementDead"},
    {kKillTargetAnimLineup, "ZWQ3MovementKillTargetAnimLineup"},
    {kCutsequence, "ZWQ3MovementCutsequence"},
    {kDialog, "ZWQ3MovementDialog"},
    {kJumpBalcony, "ZWQ3MovementJumpBalcony"},
    {kOnTable, "ZWQ3MovementOnTable"},
};

// The class registered at `id`; null for an id the table leaves empty or outside 0..31.
constexpr const char* MovementClassName(std::int32_t id) {
  for (const MovementIdEntry& e : kMovementIds)
    if (e.id == id) return e.className;
  return nullptr;
}

constexpr bool IsMovementId(std::int32_t id) { return MovementClassName(id) != nullptr; }

// Walls, ledges, fences, boxes, obstacles, windows, ladders, pipes and balcony jumps.
constexpr bool IsClimbingId(std::int32_t id) {
  return (id >= kClimbWall && id <= kScaleWall) || id == kClimbLadder || id == kClimbDrainPipe ||
         id == kJumpBalcony;
}

}  // namespace vq::wq3movement
