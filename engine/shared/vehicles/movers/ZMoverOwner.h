// ZMoverOwner: what a mover asks of the vehicle it drives. The vehicle geom answers the rest
// itself: its world transform, its box half size, its flags (0x400: disabled) and the
// "PATHFINISHED" message it sends itself; its engine sounds play at it.
#pragma once

#include <cstdint>

namespace vq {

class ZGEOM;

class ZMoverOwner {
 public:
  // The vehicle geom; never null while the mover runs.
  virtual ZGEOM* GetMoverGeom() = 0;
  // Sets the move model's m_bMoveWithPath: the model follows the mover only while set.
  virtual void SetMoveWithPath(bool on) = 0;
  // The sound id of a variation of the vehicle's engine sound list (0 none): 0 turn, 1 engine
  // loop, 2 stop, 3 start.
  virtual std::int32_t GetEngineSound(std::int32_t variation) const = 0;

 protected:
  ~ZMoverOwner() = default;
};

}  // namespace vq
