// The answers of the camera control's queries. A sender passes one as a ZMessagePayload in the
// message's data word and reads it back after the call; the camera that answers writes into
// it (hence the mutable fields), and a camera that does not answer leaves it as it was.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

// "MainCameraControl_GetFollowGeom": the geom the camera follows (0: none).
struct ZFollowGeomQuery {
  mutable ZGEOMREF geom = 0;
};

// "Camera_RequestQuality": the camera's quality value.
struct ZCameraQualityQuery {
  mutable float quality = 0.0f;
};

// "MainCameraControl_IsFreeCam": 1 while the debug free camera flies, else 0.
struct ZFreeCamQuery {
  mutable std::uint8_t freeCam = 0;
};

}  // namespace vq
