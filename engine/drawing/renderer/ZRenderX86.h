// ZRenderX86: the renderer layer of the render options and the processor-level mathematics
// (lighting and shadow fitting live in engine/drawing/lighting/). It holds the window the
// renderer draws into, the suspended flag (a host application may suspend drawing and mouse
// input), the render options with their defaults, the shading switch the materials read, the
// edge-flag mode of triangle clipping, and the display-mode hooks the game window fills in.
#pragma once

#include <cstdint>

#include "engine/drawing/renderer/ZRender.h"

namespace vq {

namespace window {
class Window;
}

// A display mode: width, height, colour depth in bits, aspect class (0 4:3, 1 5:4, 2 16:9,
// 3 16:10), full-screen flag (0 in the tables).
struct ZDisplayMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;
  std::uint32_t aspect = 0;
  std::uint32_t fullScreen = 0;
};

class ZRenderX86 : public ZRender {
 public:
  ZRenderX86(void* instance, window::Window* window) : m_pInstance(instance), m_pWindow(window) {}

  // Nothing is drawn while suspended.
  void RenderFrame() override {
    if (!m_bSuspended) ZRender::RenderFrame();
  }
  virtual void SetRenderModuleName(const char* name) { (void)name; }
  virtual void SetDisplayMode(const ZDisplayMode& mode) { (void)mode; }
  // The modes the options menu offers, ending with an all-zero entry; null when none.
  virtual const ZDisplayMode* GetDisplayModeList() const { return nullptr; }
  // Option 9: the character LOD table from threshold row `value` (0..4); the device renderer
  // serves more options. Gamma is set through SetGamma.
  virtual void SetRenderOption(int option, int value) {
    if (option == 9) SetCharacterLodRow(value);
  }
  // The render module's value of an option: 1 anisotropy, 2 anti-alias level, 3 DXT textures
  // allowed (0/1), 7 bump mapping allowed (0/1), 8 trilinear filtering (0/1), 9 100. Any other
  // option, or no render module, leaves `value` as it is.
  virtual void GetRenderOption(int option, int& value) const;
  float GetGamma() const { return m_fGamma; }
  virtual void SetGamma(float gamma) { m_fGamma = gamma; }

  window::Window* GetWindow() const { return m_pWindow; }
  void SetWindow(window::Window* window) { m_pWindow = window; }
  bool IsSuspended() const { return m_bSuspended; }
  void SetShadingSwitch(bool on) { m_bShadingSwitch = on; }
  bool GetShadingSwitch() const { return m_bShadingSwitch; }
  // Clipped triangles carry their new edges (ZClipTriangles.h) while set.
  void SetEdgeFlagMode(bool on) { m_bEdgeFlagMode = on; }
  bool GetEdgeFlagMode() const { return m_bEdgeFlagMode; }
  void SetSuspended(bool on) { m_bSuspended = on; }

 protected:
  void* m_pInstance;
  window::Window* m_pWindow;
  window::Window* m_pSecondWindow = nullptr;
  bool m_bSuspended = false;
  bool m_bShadingSwitch = false;
  bool m_bEdgeFlagMode = false;
  float m_fGamma = 1.0f;
};

}  // namespace vq
