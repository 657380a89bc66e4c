// ZRenderWintelD3D: the renderer on the graphics device, last of the chain ZRender ->
// ZRenderX86 -> ZRenderWintel -> ZRenderWintelD3D. It makes the device (one per process, with
// the state manager and the shared device resources, all outliving any renderer), chooses the
// adapter, formats, multisampling and depth format from the device's capabilities and the
// options, begins and ends scenes, presents, recovers a lost device, follows window resizes and
// answers capability and option requests; its drawing services (ZRenderWintelD3DDraw.cpp)
// serve the passes, post filters, loading screen and video player. Set-up failures throw
// ZExceptionRenderD3D ("Direct3D", message); after set-up nothing throws: a lost device only
// skips frames until a Present manages the reset.
//
// The device backend is OpenGL when a context can be made (a window on a display, or headless
// through EGL), else the null device, with a line in the log saying why.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/drawing/_wintel/ZRenderWintel.h"
#include "platform/d3d9/D3d9Device.h"

namespace vq {

class ZDirect3DDevice;
class ZMaterialDrawContext;
struct ZCameraView;
class ZStaticBufferAllocator;
struct ZMat3;
struct ZVec3;
class ZRenderMaterialBuffer;
class ZTextureManagerD3D;

class ZExceptionRenderD3D : public ZExceptionRender {
 public:
  explicit ZExceptionRenderD3D(const std::string& message) : ZExceptionRender("Direct3D", message) {}
};

// The process-wide device state shared by every Direct3D renderer.
struct ZD3DDeviceState {
  d3d9::Direct3D* direct3d = nullptr;
  ZDirect3DDevice* device = nullptr;  // the state manager every device call passes through
  bool multiGpu = false;
  bool inScene = false;
  bool deviceLost = false;
  bool resetRequested = false;
  bool resetting = false;  // read by the effect resource while it releases
  // The sampler defaults the material binders use when a material names none.
  std::uint32_t magFilter = 2, minFilter = 2, mipFilter = 2, maxAnisotropy = 1;
  // The texture manager, made with the device (it decides the texture formats).
  ZTextureManagerD3D* textures = nullptr;
  // The render module's material buffer (borrowed): unloaded before a device reset, built
  // again after it.
  ZRenderMaterialBuffer* materials = nullptr;
  // What the texture manager found the device takes.
  bool dxt1Supported = false;
  bool bumpSupported = false;
  bool glBackend = false;  // the OpenGL backend, not the null device
  // The device draws into a window on a display and its Present can wait for the refresh.
  bool presentsToDisplay = false;
  // What the drawing services keep between calls.
  std::uint32_t fogColour = 0;  // the last fog colour, alpha forced to 0xFF
  float fogStart = 0.0f;
  float fogEnd = 1.0f;
  // Set while a mirrored pass draws (reflections): the material binders swap their culling.
  bool invertedCulling = false;
  float lastLoadingFraction = 0.0f;  // drawn last by DrawLoadingBar
  d3d9::Viewport savedViewport{};    // before the first BeginShadowMap, for EndShadowMap
  bool viewportSaved = false;
};
ZD3DDeviceState& D3DState();

// Makes the adapter enumerator of the device backend; tests install one over the null device.
// Returns the enumerator with a reference for the caller, or null with the reason in `error`.
using ZDirect3DFactory = d3d9::Direct3D* (*)(std::string* error);
ZDirect3DFactory SetDirect3DFactory(ZDirect3DFactory factory);

class ZRenderWintelD3D : public ZRenderWintel {
 public:
  ZRenderWintelD3D(void* instance, window::Window* window);
  ~ZRenderWintelD3D() override;

  // Places the window, sets the device up and reads the refresh rate.
  void InitDevice(window::Window* window);

  void Stop() override;
  void Detach() override {}
  void OnOpenScene() override;
  bool BeginFrame() override;
  bool EndFrame() override;
  void Present() override;
  bool SaveScreenshot(const char* fileName) override;
  // The device viewport from pixel values, each truncated toward zero; with render switch B
  // the rectangle is squashed to half its height. A rectangle beyond the screen is refused.
  void SetViewport(float x, float y, float width, float height);
  void SetViewport(int x, int y, int width, int height) override;
  void Clear(std::uint32_t flags, std::uint32_t colour) override;
  const char* GetDeviceName() const override { return "Direct3D9"; }
  void CreateDevice() override;
  void OnPaint() override {}
  void OnResize(int width, int height) override;
  void RequestReset() override;
  int GetMaxAnisotropy() const override { return int(m_Caps.maxAnisotropy); }
  void ApplyWindowMode(const char* title) override;
  void SetRenderOption(int option, int value) override;
  void SetGamma(float gamma) override;
  // Word 0: 0x1 anisotropy, 0x2 multisampling, 0x4 bump maps, 0x8 DXT1, 0x10 trilinear;
  // word 1: bit n - 1 for each multisample type n (2..15).
  void GetCaps(std::uint32_t caps[2]) const;

  // The loading screen's frames, drawn on its own thread while the main thread loads: a scene
  // begun, ended and presented on the device alone. They touch nothing the main thread uses
  // meanwhile (the frame count, the render entries, the scene flag, the reset path). Present
  // answers false when the device is lost; the caller stops drawing and hands that over with
  // NoteDeviceLost (on the main thread, once its thread has stopped), so that the next Present
  // resets the device.
  bool BeginOffThreadScene();
  bool EndOffThreadSceneAndPresent();
  void NoteDeviceLost();

  void CreateSwapChainSurfaces();
  void ReleaseSwapChainSurfaces();
  void RecreateSharedResources();
  void QueryMultiGpu();

  // --- drawing services for the passes, post filters, loading screen and video player
  // The rectangle (left, top, right, bottom) from values truncated toward zero; off: only
  // the scissor test goes off.
  void SetScissor(float left, float right, float bottom, float top, bool enable);
  void SetFog(std::uint32_t colour, float start, float end) override;
  // Colour to the fog colour and depth to 1 over the whole screen.
  bool FillWithFogColour();
  // False without stencil bits (the caller draws unmasked); else stencil cleared and on.
  bool BeginStencilMask();
  void WriteStencilMask();
  void TestStencilMask();
  void EndStencilMask();
  int GetShadowMapKind() const { return 2; }
  int GetShadowTechnique() const { return 1; }
  void BeginShadowCasters() {}
  void EndShadowCasters() {}
  // Shadow map `index` becomes the target, cleared to white; with `scissor` a one-pixel
  // border stays untouched. The viewport in use is kept for EndShadowMap.
  int BeginShadowMap(int ignored, int index, bool scissor);
  void EndShadowMap();
  // Draws the bar when the fraction (clamped to 0..1) moved by 0.02 or more, and presents.
  void DrawLoadingBar(float fraction, std::uint32_t colour, int style) override;
  bool CreateVideoTexture(int width, int height);
  void ReleaseVideoTexture();
  // Level 0 locked whole: its bits, with its pitch and size; null when there is none.
  void* LockVideoTexture(int& pitch, int& width, int& height);
  void UnlockVideoTexture();
  // Full width, letterboxed, centred vertically.
  void DrawVideoTexture();
  d3d9::Texture* GetVideoTexture() const { return m_pVideoTexture; }
  // With `resolve` and multisampling the multisampled scene is copied into the scene surface.
  d3d9::Texture* GetSceneTexture(bool resolve);
  d3d9::Surface* GetPostFilterSurface(bool second) const;
  // Post-filter texture 0 is the target planar reflections draw into ("mapReflection2D"),
  // texture 1 the copy of the scene refractive materials read ("mapRefraction2D").
  d3d9::Texture* GetPostFilterTexture(int index) const { return m_pPostFilterTextures[index & 1]; }
  // True when every range the allocator holds lies inside a buffer of `size` units. The place
  // and name are those of a debug display this renderer does not draw.
  static bool CheckBufferRanges(int x, int y, const char* name, const ZStaticBufferAllocator& allocator,
                                std::uint32_t size);

  // Projection builders (row-vector matrices, left-handed, depth 0..1).
  static d3d9::Matrix& BuildOrthoProjection(d3d9::Matrix& out, float l, float r, float b, float t, float zn, float zf);
  // Top before bottom.
  static d3d9::Matrix& BuildOffCenterProjection(d3d9::Matrix& out, float l, float r, float t, float b, float zn,
                                                float zf);
  // A perspective moved by (dx, dy) pixels of a width × height target.
  static d3d9::Matrix& BuildFovProjection(d3d9::Matrix& out, float fov, float aspect, float zn, float zf, float dx,
                                          float dy, float width, float height);
  static d3d9::Matrix& BuildShiftedProjection(d3d9::Matrix& out, float l, float r, float b, float t, float zn,
                                              float zf, float dx, float dy, float width, float height);
  // The projection of a camera view for the view rectangle `rect` (x, y, width, height in
  // pixels): orthographic or perspective as the view is, with the foreground pass's field of
  // view when `foreground`, and the far plane at infinity when `infinite`. The near distance
  // is at least 5.
  d3d9::Matrix& BuildProjection(d3d9::Matrix& out, const ZCameraView& view, const float rect[4], bool infinite,
                                bool foreground) const;
  // Rows (X, 0), (Y, 0), (Z, 0), (position, 1) from the engine's rotation (rows Z, Y, X).
  static d3d9::Matrix& PackTransform(d3d9::Matrix& out, const ZMat3& rotation, const ZVec3& position);
  static void UnpackTransform(const d3d9::Matrix& in, ZMat3& rotation, ZVec3& position);

  const d3d9::PresentParameters& GetPresentParameters() const { return m_Present; }
  const d3d9::Caps& GetDeviceCaps() const { return m_Caps; }
  d3d9::Format GetDepthFormat() const { return m_DepthFormat; }
  bool HasStencil() const { return m_bStencil; }
  bool NeedsPowerOfTwo() const { return m_bPowerOfTwo; }
  d3d9::Surface* GetBackBufferSurface() const { return m_pBackBuffer; }
  d3d9::Surface* GetSceneSurface() const { return m_pSceneSurface; }
  d3d9::Surface* GetDepthSurface() const { return m_pDepth; }
  // The surface of post-filter texture `index` (GetPostFilterTexture).
  d3d9::Surface* GetPostFilterTargetSurface(int index) const { return m_pPostFilterSurfaces[index & 1]; }
  // The depth surface drawn with the post-filter targets (the reflection target's).
  d3d9::Surface* GetPostFilterDepthSurface() const { return m_pPostFilterDepth; }
  d3d9::Surface* GetMultisampledSceneSurface() const { return m_pMultisampledScene; }
  bool IsAntiAliased() const {
    return m_pMultisampledScene && m_Present.multiSampleType != d3d9::MultiSampleType::None;
  }
  int GetRefreshRate() const { return m_iRefreshRate; }

  // Debug switches the shader constants read: bit 1 of the debug flags turns lighting off
  // ("vDebugDisableLighting"); wire frames show ("vDebugWireFrameColor" alpha 1) when bit 1
  // and bit 0 are each set in either of the two debug-draw words.
  std::uint32_t m_lDebugFlags = 0;
  std::uint32_t m_lDebugDraw[2] = {};
  // Letterbox clears of the camera passes clear the whole picture instead (no bands).
  bool m_bNoLetterbox = false;

  // The draw context of this renderer's frames: the command interpreter fills it, the
  // materials read it.
  ZMaterialDrawContext& GetDrawContext() { return *m_pDrawContext; }
  // What the last view command set: its render flags and the fill mode they give (3 solid,
  // 2 or 1 solid with a debug switch, 0 wireframe: the shadow-buffer commands then do nothing).
  std::uint32_t m_lFillFlags = 0;
  std::uint32_t m_lFillMode = 3;
  // The player character's foreground drawing, switched by the foreground commands.
  bool m_bForegroundMode = false;

 private:
  void ChooseFormats();
  void BindTargets();

  std::unique_ptr<ZMaterialDrawContext> m_pDrawContext;
  bool m_bVideoTexturePending = false;
  int m_iVideoWidth = 0, m_iVideoHeight = 0;
  d3d9::Caps m_Caps{};
  d3d9::PresentParameters m_Present{};
  std::uint32_t m_lAdapter = 0;
  d3d9::DeviceType m_DeviceType = d3d9::DeviceType::Hal;
  d3d9::Format m_DisplayFormat = d3d9::Format::X8R8G8B8;
  d3d9::Format m_DepthFormat = d3d9::Format::D24S8;
  d3d9::SwapChain* m_pSwapChain = nullptr;
  bool m_bOwnSwapChain = false;  // an additional chain (windowed) holds a reference
  d3d9::Surface* m_pBackBuffer = nullptr;
  d3d9::Surface* m_pDepth = nullptr;
  bool m_bPowerOfTwo = false;
  bool m_bStencil = false;
  d3d9::Texture* m_pSceneTexture = nullptr;
  d3d9::Surface* m_pSceneSurface = nullptr;
  d3d9::Surface* m_pMultisampledScene = nullptr;
  d3d9::Texture* m_pPostFilterTextures[2] = {};
  d3d9::Surface* m_pPostFilterSurfaces[2] = {};
  d3d9::Surface* m_pPostFilterDepth = nullptr;
  d3d9::Texture* m_pVideoTexture = nullptr;
  int m_iRefreshRate = 60;
};

}  // namespace vq
