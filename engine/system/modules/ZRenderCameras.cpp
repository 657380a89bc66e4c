/*
 * Keeps one list of camera, view and priority entries sorted by priority, plus a table indexed by
 * view of the camera that view is attached to. Camera 0 in that table means none, and the table
 * grows as higher views are attached. Removing an entry also clears a matching attachment.
 */
#include "engine/system/modules/ZRenderCameras.h"

#include <algorithm>

namespace vq {

void ZRenderCameras::AddCamera(std::uint32_t camera, int view, int priority) {
  RemoveCamera(camera, view);
  // upper_bound finds the first entry with a greater priority, so adding 2 to priorities 1, 2, 5
  // inserts before the 5.
  auto at = std::upper_bound(m_Cameras.begin(), m_Cameras.end(), priority,
                             [](int p, const ZRenderCameraEntry& e) { return p < e.priority; });
  m_Cameras.insert(at, ZRenderCameraEntry{camera, view, priority});
}

void ZRenderCameras::RemoveCamera(std::uint32_t camera, int view) {
  std::erase_if(m_Cameras, [&](const ZRenderCameraEntry& e) { return e.camera == camera && e.view == view; });
  if (view >= 0 && std::size_t(view) < m_Attached.size() && m_Attached[std::size_t(view)] == camera) {
    m_Attached[std::size_t(view)] = 0;
  }
}

void ZRenderCameras::AttachCamera(std::uint32_t camera, int view) {
  if (view < 0) return;
  if (std::size_t(view) >= m_Attached.size()) m_Attached.resize(std::size_t(view) + 1, 0);
  m_Attached[std::size_t(view)] = camera;
}

std::uint32_t ZRenderCameras::GetAttachedCamera(int view) const {
  return view >= 0 && std::size_t(view) < m_Attached.size() ? m_Attached[std::size_t(view)] : 0;
}

bool ZRenderCameras::RemoveCutSceneCamera() {
  if (m_nCutSceneCameras <= 0) return false;
  --m_nCutSceneCameras;
  return true;
}

void ZRenderCameras::Clear() {
  m_Cameras.clear();
  m_Attached.clear();
  m_nCutSceneCameras = 0;
}

ZRenderCameras& GetRenderCameras() {
  static ZRenderCameras cameras;
  return cameras;
}

}  // namespace vq
