#include "velmor3/camera/ZGameCameraClasses.h"

#include "engine/camera/ZBaseCamera.h"
#include "velmor3/camera/ZWQ3CameraClass.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3LevelCamAngles.h"

namespace vq {

void LinkGameCamera() {
  LinkBaseCamera();
  ZWQ3CameraClassBase::StaticClassEntry();
  ZWQ3CameraClass::StaticClassEntry();
  LinkWQ3Camera();
  LinkLevelCamAngles();
}

}  // namespace vq
