// The states of a crowd person. A state is a stateless object shared by all persons of one
// flow and indexed by the person's state byte: it moves the person over the grid when the
// scheduler reaches it and says how many frames (1-255) to wait before the next update, sets
// the person's timer (seconds) on entry, decides whether the person may leave it, and names
// the animation (group, mode) drawing shows.
//
// Flow state table: 1 stand, 2 walk, 3 dance (a derived crowd's), 4 panic, 5 parade, 6 dead,
// 7 beer stand (a derived crowd's). A dead or balcony-dancing person never leaves its state.
#pragma once

#include <cstdint>

#include "velmor3/background/crowds/ZHFlow.h"

namespace vq {

class ZHFlow::ZStateBase {
 public:
  virtual ~ZStateBase() = default;

  // The person's draw instance: palette, lighting record, world rotation and position.
  virtual void FillInstance(ZHFlow& flow, ZHFlowInstance& person, ZHFlowDrawInstance& out);
  // Frames until the person's next update (1-255). dt30 = frame time * 30.
  virtual std::uint8_t Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) = 0;
  virtual bool CanLeave(const ZHFlowInstance& person, std::uint8_t newState) const {
    (void)person;
    (void)newState;
    return true;
  }
  // Sets the timer to 1 + int(4r).
  virtual void Enter(ZHFlow& flow, ZHFlowInstance& person);
  virtual void Leave(ZHFlow& flow, ZHFlowInstance& person) {
    (void)flow;
    (void)person;
  }
  virtual const ZHFlowPalette* GetPalette(ZHFlow& flow, ZHFlowInstance& person) = 0;

  // --- Steering shared by the states
  // A heading whose quadrant is open enough (see the .cpp), from the cell's openness nibbles.
  static std::uint16_t ChooseHeading(std::uint32_t cell, std::uint16_t heading, std::uint16_t spread,
                                     int threshold);
  // Steps along the heading by `distance` cells when the cell there is open (non-zero low 16
  // bits, on the grid); the height eases 0.1 toward `floor` either way.
  static void MoveForward(ZHFlowInstance& person, float distance, const ZHFlowGrid& grid, int floor);
  // Turns the person toward `target`, by at most 2048 when the openness of its current
  // quadrant is 1, else 256.
  static void TurnNearEdge(ZHFlowInstance& person, std::uint32_t cell, std::uint16_t target);
  // The walk steering of Walk and of Parade near an edge: choose, turn, step.
  static void SteerAndWalk(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float speed);
  // Variant of a person: its index in the person array & 7.
  static int Variant(const ZHFlow& flow, const ZHFlowInstance& person) { return int(flow.PersonIndex(person) & 7); }
};

class ZHFlow::ZStateStand : public ZHFlow::ZStateBase {
 public:
  std::uint8_t Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) override;
  const ZHFlowPalette* GetPalette(ZHFlow& flow, ZHFlowInstance& person) override;
};

class ZHFlow::ZStateWalk : public ZHFlow::ZStateBase {
 public:
  std::uint8_t Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) override;
  const ZHFlowPalette* GetPalette(ZHFlow& flow, ZHFlowInstance& person) override;
};

class ZHFlow::ZStateBalconyDance : public ZHFlow::ZStateBase {
 public:
  std::uint8_t Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) override;
  bool CanLeave(const ZHFlowInstance& person, std::uint8_t newState) const override;
  const ZHFlowPalette* GetPalette(ZHFlow& flow, ZHFlowInstance& person) override;
};

class ZHFlow::ZStatePanic : public ZHFlow::ZStateBase {
 public:
  std::uint8_t Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) override;
  // Timer 15 seconds.
  void Enter(ZHFlow& flow, ZHFlowInstance& person) override;
  const ZHFlowPalette* GetPalette(ZHFlow& flow, ZHFlowInstance& person) override;
};

class ZHFlow::ZStateParade : public ZHFlow::ZStateBase {
 public:
  std::uint8_t Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) override;
  const ZHFlowPalette* GetPalette(ZHFlow& flow, ZHFlowInstance& person) override;
};

class ZHFlow::ZStateDead : public ZHFlow::ZStateBase {
 public:
  std::uint8_t Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) override;
  bool CanLeave(const ZHFlowInstance& person, std::uint8_t newState) const override;
  // Chooses the death pose, then the timer.
  void Enter(ZHFlow& flow, ZHFlowInstance& person) override;
  const ZHFlowPalette* GetPalette(ZHFlow& flow, ZHFlowInstance& person) override;
};

class ZHFlow::ZStateBeerStand : public ZHFlow::ZStateBase {
 public:
  std::uint8_t Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) override;
  const ZHFlowPalette* GetPalette(ZHFlow& flow, ZHFlowInstance& person) override;
};

}  // namespace vq
