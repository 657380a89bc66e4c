// The Direct3D layers of the render object and its instance; the concrete materials derive
// their render objects from these.
#pragma once

#include <cstdint>

#include "engine/drawing/material/ZRenderObject.h"

namespace vq {

class ZRenderObjectD3D : public ZRenderObject {
 public:
  using ZRenderObject::ZRenderObject;
};

class ZRenderObjectInstanceD3D : public ZRenderObjectInstance {
 public:
  using ZRenderObjectInstance::ZRenderObjectInstance;
  virtual void InstanceHook(std::uint32_t a, std::uint32_t b, std::uint32_t c) { (void)a, (void)b, (void)c; }
};

}  // namespace vq
