// What texture scrolling needs of the renderer: a texture transform to set the offset of, and a
// material record that scrolls by itself when given speeds. The renderer installs its answer;
// without one no texture transform exists.
#pragma once

#include <cstdint>

namespace vq {

// A material the renderer scrolls itself at the speeds it is given (units per second).
class IScrollMaterial {
 public:
  virtual void SetScrollSpeed(float u, float v) = 0;

 protected:
  ~IScrollMaterial() = default;
};

class IScrollTextureRender {
 public:
  virtual ~IScrollTextureRender() = default;
  // Sets the (u, v) offset of texture transform `id`; false when there is no such transform.
  virtual bool SetTextureOffset(std::uint32_t id, float u, float v) = 0;
};

// Installs (null removes) the renderer's answer; returns the previous one.
IScrollTextureRender* SetScrollTextureRender(IScrollTextureRender* render);
IScrollTextureRender* FindScrollTextureRender();

}  // namespace vq
