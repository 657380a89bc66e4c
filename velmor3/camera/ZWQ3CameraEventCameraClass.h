// ZWQ3CameraEventCameraClass: the picture-in-picture camera that shows a level event in a
// corner of the screen. The least of it: the hide counter the full-screen camera modes raise
// and lower (the picture is shown while it is 0), and the event it is asked to show (its view
// type, the geom and the point it looks from), which keeps it busy until it is ended; the view
// itself is not built yet.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZWQ3CameraEventCameraClass {
 public:
  void Hide() { ++m_nHideCount; }
  // Never below 0.
  void Unhide() {
    if (m_nHideCount > 0) --m_nHideCount;
  }
  bool IsHidden() const { return m_nHideCount > 0; }

  // Shows the level event of view type `type` (1 to 11; 9 a falling body) on `geom` from
  // `from` (world); busy until EndEvent.
  void ShowEvent(std::int32_t type, ZGEOMREF geom, const ZVec3& from) {
    m_nEventType = type;
    m_rEventGeom = geom;
    m_vEventFrom = from;
  }
  void EndEvent() { m_nEventType = 0; }
  bool IsBusy() const { return m_nEventType != 0; }

  std::int32_t m_nHideCount = 0;  // saved with the camera
  std::int32_t m_nEventType = 0;  // the view type shown; 0 none
  ZGEOMREF m_rEventGeom = 0;
  ZVec3 m_vEventFrom{0.0f, 0.0f, 0.0f};
};

}  // namespace vq
