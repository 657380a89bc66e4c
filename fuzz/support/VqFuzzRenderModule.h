// Start-up shared by the targets that load a scene package into the game's render module on
// the null device (its prim control and material buffer are what they exercise).
#pragma once

#include "engine/startup/ZEngineStartup.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzRender.h"
#include "fuzz/support/VqFuzzScene.h"

namespace vq::fuzz {

// Pins the system, makes the game's render module on the null device the process's render
// module and links the scene classes; nonzero when the classes cannot be linked.
inline int StartRenderModuleTarget(PinnedSystem*& sys, NullDeviceRender*& render) {
  QuietLog();
  sys = new PinnedSystem;
  render = new NullDeviceRender(*sys);
  return LinkSceneClasses() ? 0 : 1;
}

}  // namespace vq::fuzz
