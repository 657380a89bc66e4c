// What the action arbiter asks of its members that are actors: the actor's state (0 down,
// 1 alive, 2 dead, 3 a further state of the game). The actor class implements it; a member of
// the actor class that does not counts as no actor.
#pragma once

#include <cstdint>

namespace vq {

class IActorState {
 public:
  virtual std::int8_t GetActorState() const = 0;

 protected:
  ~IActorState() = default;
};

}  // namespace vq
