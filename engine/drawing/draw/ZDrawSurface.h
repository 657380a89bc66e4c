// ZDrawSurface: where a view draws. The base draws straight into the device's current target
// and does nothing on Begin, End or SetRect; a back-end's surface switches to and from its own
// off-screen target and re-creates it at the view's size.
#pragma once

#include <cstdint>

namespace vq {

class ZDrawSurface {
 public:
  explicit ZDrawSurface(bool onScreen) : m_lOnScreen(onScreen ? 1u : 0u) {}
  virtual ~ZDrawSurface() = default;
  ZDrawSurface(const ZDrawSurface&) = delete;
  ZDrawSurface& operator=(const ZDrawSurface&) = delete;

  virtual void Begin() {}
  virtual void End() {}
  // Pixel rectangle of the view.
  virtual void SetRect(int x, int y, int width, int height) { (void)x, (void)y, (void)width, (void)height; }

  bool IsOnScreen() const { return m_lOnScreen != 0; }

 private:
  std::uint32_t m_lOnScreen;  // the flag given at creation
};

}  // namespace vq
