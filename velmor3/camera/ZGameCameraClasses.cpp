/*
 * Gathers the camera classes behind one start-up call, touching each so that the linker keeps its
 * registration in the program.
 */
#include "velmor3/camera/ZGameCameraClasses.h"

#include "engine/camera/ZBaseCamera.h"
#include "velmor3/background/eventcamera/ZEventCameraAtGeom.h"
#include "velmor3/camera/ZWQ3CameraClass.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3LevelCamAngles.h"
#include "velmor3/camera/ZWQ3OverlayCameraClass.h"
#include "velmor3/camera/ZWQ3ScopeNumberDisplay.h"
#include "velmor3/items/ZWQ3WeaponScope.h"

namespace vq {

void LinkGameCamera() {
  LinkBaseCamera();
  // The class entries returned here are dropped: the calls are made so that the classes are linked
  // in.
  ZWQ3CameraClassBase::StaticClassEntry();
  ZWQ3CameraClass::StaticClassEntry();
  LinkWQ3Camera();
  LinkLevelCamAngles();
  ZWQ3OverlayCameraClass::StaticClassEntry();
  ZWQ3ScopeNumberDisplay::StaticClassEntry();
  LinkWeaponScope();
  LinkEventCameraAtGeom();
}

}  // namespace vq
