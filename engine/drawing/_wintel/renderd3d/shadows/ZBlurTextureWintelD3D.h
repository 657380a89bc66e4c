// ZBlurTextureWintelD3D: softens a square shadow map on the device. The map is shrunk through
// a chain of ever smaller render targets (level k is (width >> k) × (height >> k), k = 1, 2, …
// while both sides stay above 1, at most 8 levels) with a four-tap filter and, unless its
// border must stay sharp, grown back into the input texture.
//
// A blur of `amount` runs min(amount, levels) down passes (the whole part); the fraction left
// is written as the alpha of the four-tap passes. An amount below 1 runs no pass and returns
// the input. With the keep-border byte exactly one level is used and the level is returned:
// its pass first clears the level to white and is scissored to (1, 1)–(width − 2, height − 2)
// (right and bottom exclusive), so a white frame of one pixel at the left and top and two at
// the right and bottom stays around the blurred area. Up passes run only when two levels or
// more were used and the border need not stay: the result is then the input texture.
//
// The filters are effect programs (technique "FourTap": four taps around the texel centre,
// each weighted by a constant, alpha from a constant; "Copy": one tap; "Binarise": 1 where
// red ≥ 1, else 0). Every pass draws one quad covering its target with no depth surface.
//
// Device objects (levels, quad, declaration, effect) are default-pool: made by
// RestoreDeviceObjects at the size SetSize gave, released by ReleaseDeviceObjects around
// device resets. Begin saves render target 0, the depth surface and the viewport; End restores
// them: every Blur sits between the two. Device results are not checked: a missing object
// makes its pass draw nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/d3d9/D3d9Device.h"

namespace vq {

class ZDirect3DDevice;
namespace d3dx9 {
class Effect;
}  // namespace d3dx9

class ZBlurTextureWintelD3D {
 public:
  static constexpr int kMaxLevels = 8;
  // Blur flag bit 1: the first down pass reads the input with the four-tap filter (else a
  // linear stretch).
  static constexpr std::uint32_t kFlagFourTapFirst = 2;
  // Bytes of one quad vertex: position (3 floats) and one texture-coordinate pair.
  static constexpr std::uint32_t kVertexBytes = 20;

  ZBlurTextureWintelD3D();
  virtual ~ZBlurTextureWintelD3D();
  ZBlurTextureWintelD3D(const ZBlurTextureWintelD3D&) = delete;
  ZBlurTextureWintelD3D& operator=(const ZBlurTextureWintelD3D&) = delete;

  // The size the next RestoreDeviceObjects makes the levels for (sides below 1 count as 1).
  virtual void SetSize(std::uint32_t width, std::uint32_t height);
  // Makes the level chain, the quad, the declaration and the filters on `device` (released
  // first when made already).
  virtual void RestoreDeviceObjects(ZDirect3DDevice& device);
  // Releases every device object; nothing when none is made.
  virtual void ReleaseDeviceObjects();

  void Begin();
  void End();
  // The blurred texture: see the file comment. `ignored` is not read. The input must be a
  // square map of the size given to SetSize; null gives null.
  d3d9::Texture* Blur(d3d9::Texture* texture, float amount, std::uint32_t ignored, std::uint32_t flags,
                      bool keepBorder);

  std::uint32_t GetWidth() const { return m_lWidth; }
  std::uint32_t GetHeight() const { return m_lHeight; }
  // Levels made (0..8).
  int GetLevelCount() const { return m_nLevels; }
  // Level k (1..GetLevelCount()); null outside.
  d3d9::Texture* GetLevel(int k) const { return k >= 1 && k <= m_nLevels ? m_pLevels[k - 1] : nullptr; }
  // The fraction of the last blur's amount (its alpha).
  float GetFraction() const { return m_fFraction; }
  // Down and up passes the last Blur drew.
  int GetLastPassCount() const { return m_nLastPasses; }

 private:
  enum class Filter { FourTap, Copy, Binarise };
  struct Pass;
  void DrawPass(d3d9::Texture* source, d3d9::Texture* target, Filter filter, float alpha, bool keepBorder);
  void SetPassStates();
  void ResetPassStates();

  std::uint32_t m_lWidth = 1;
  std::uint32_t m_lHeight = 1;
  d3d9::Surface* m_pSavedTarget = nullptr;
  d3d9::Surface* m_pSavedDepth = nullptr;
  d3d9::Viewport m_SavedViewport{};
  ZDirect3DDevice* m_pDevice = nullptr;  // borrowed while the device objects are made
  int m_nLevels = 0;
  float m_fFraction = 0.0f;
  int m_nLastPasses = 0;
  d3d9::VertexDeclaration* m_pDeclaration = nullptr;
  d3d9::VertexBuffer* m_pQuad = nullptr;
  std::unique_ptr<d3dx9::Effect> m_pEffect;
  d3d9::Texture* m_pLevels[kMaxLevels] = {};
};

}  // namespace vq
