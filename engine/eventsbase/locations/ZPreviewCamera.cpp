/*
 * Drives an owner camera in preview mode: its normal update runs first, then the free-camera move
 * is applied on top.
 */
#include "engine/eventsbase/locations/ZPreviewCamera.h"

#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

VQ_ROUTINE_CLASS(ZPreviewCamera, ZCAMERA, PreviewCamera, 0, 0x110);

void LinkPreviewCamera() {}

void ZPreviewCamera::OnFrameUpdate() {
  if (!GetSceneServices().IsPreview()) return;
  ZCAMERA* camera = GetOwnerGeom();
  // Taken before the camera's update, because afterwards this event may no longer exist to be
  // asked.
  const ZEVENTREF self = GetRef();
  camera->OnFrameUpdate();
  // The camera's own update may have taken it, and this event, out of the scene.
  if (GetEventFromRef(self) != this) return;
  // The move is tried first on each frame; the flag silences just the log line.
  if (MoveFreeCamera(camera->GetBaseGeom(), kFreeCameraSpeed) || m_bNoFreeCameraSaid) return;
  m_bNoFreeCameraSaid = true;
  std::string path;
  camera->GetPathName(path, false);
  Log("PreviewCamera: \"%s\": the game has no free-camera controls; the camera stays where it is", path.c_str());
}

}  // namespace vq
