#include "velmor3/camera/ZGameCameraClasses.h"

#include "velmor3/camera/ZWQ3LevelCamAngles.h"

namespace vq {

void LinkGameCamera() { LinkLevelCamAngles(); }

}  // namespace vq
