// Start-up shared by the targets that load a scene package into the headless render module
// (its prim control and material buffer are what they exercise).
#pragma once

#include "engine/drawing/standin/ZRenderModuleStandIn.h"
#include "engine/startup/ZEngineStartup.h"
#include "fuzz/VqFuzz.h"
#include "fuzz/VqFuzzScene.h"

namespace vq::fuzz {

// Pins the system, makes the module the game's render module and links the scene classes;
// nonzero when the classes cannot be linked.
inline int StartRenderModuleTarget(PinnedSystem*& sys, ZRenderModuleStandIn*& module) {
  QuietLog();
  sys = new PinnedSystem;
  module = new ZRenderModuleStandIn;
  g_pRenderModule = module;
  return LinkSceneClasses() ? 0 : 1;
}

}  // namespace vq::fuzz
