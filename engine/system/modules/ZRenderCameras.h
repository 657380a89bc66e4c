// The renderer's camera list: the cameras the views draw through, in priority order, the camera
// each view is attached to, and the number of cut-sequence cameras running. Cameras are named
// by their scene references. The list is the renderer's; until the renderer lands this one
// process-wide object serves every caller (the renderer will own it then).
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

struct ZRenderCameraEntry {
  std::uint32_t camera = 0;
  int view = 0;
  int priority = 0;
};

class ZRenderCameras {
 public:
  // Lowest priority value first; equal priorities keep the order they were added in.
  const std::vector<ZRenderCameraEntry>& GetCameraList() const { return m_Cameras; }
  // Adds the camera for the view (a camera already listed for the view takes the new priority).
  void AddCamera(std::uint32_t camera, int view, int priority);
  // Drops the camera from the view's entries and, when attached there, from the view.
  void RemoveCamera(std::uint32_t camera, int view);
  // The view draws through the camera.
  void AttachCamera(std::uint32_t camera, int view);
  // The camera the view draws through, 0 for none.
  std::uint32_t GetAttachedCamera(int view) const;

  int GetCutSceneCameraCount() const { return m_nCutSceneCameras; }
  void AddCutSceneCamera() { ++m_nCutSceneCameras; }
  // False, changing nothing, when none is counted.
  bool RemoveCutSceneCamera();

  void Clear();

 private:
  std::vector<ZRenderCameraEntry> m_Cameras;
  std::vector<std::uint32_t> m_Attached;  // by view
  int m_nCutSceneCameras = 0;
};

ZRenderCameras& GetRenderCameras();

}  // namespace vq
