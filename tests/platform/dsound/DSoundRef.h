// Holds an object of the sound device layer and releases it at the end of a scope.
#pragma once

#include <memory>

#include "platform/dsound/DSound.h"

namespace vq::dsound {

struct Releaser {
  void operator()(Unknown* u) const {
    if (u) u->Release();
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Releaser>;

}  // namespace vq::dsound
