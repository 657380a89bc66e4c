// What the scene's cameras ask of the render device: a hook when a camera is switched on or
// off, the wide-screen output flag, and the device's render views (each drawn through one
// camera, with a pixel size and a level-of-detail value). Cameras are named to the device by
// their geom reference (ZGEOMREF, 0 = none). The render module hands its device out through
// ZRenderModule::GetRenderDevice; without one a camera has no views and is never wide-screen.
#pragma once

#include <cstdint>

namespace vq {

class ZRenderView {
 public:
  virtual ~ZRenderView() = default;
  // True when the view draws through that camera.
  virtual bool UsesCamera(std::uint32_t cameraRef) const = 0;
  virtual void SetLodValue(std::int32_t lod) = 0;
  // Size in pixels.
  virtual float GetWidth() const = 0;
  virtual float GetHeight() const = 0;
};

class ZRenderDevice {
 public:
  virtual ~ZRenderDevice() = default;
  // A camera became active (true) or inactive (false).
  virtual void OnCameraChanged(std::uint32_t cameraRef, bool active) = 0;
  virtual bool IsWideScreenOutput() const = 0;
  // The views in list order; index from 0 to GetViewCount() - 1.
  virtual int GetViewCount() const = 0;
  virtual ZRenderView* GetView(int index) = 0;
};

}  // namespace vq
