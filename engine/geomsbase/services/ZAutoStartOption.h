// A geom with an option to start on its own when the scene starts (a particle emitter's
// start-automatically bit). Owners that hand such geoms out themselves, as a cigarette pool
// does, switch it off at init.
#pragma once

namespace vq {

class IAutoStartOption {
 public:
  virtual ~IAutoStartOption() = default;
  virtual void SetStartAutomatically(bool on) = 0;
};

}  // namespace vq
