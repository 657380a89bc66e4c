// What the renderer registers before it draws, in one place and in this order: the named input
// actions of its two developer tools (a debug display menu and a post-filter editor; the tools
// themselves are not part of this program, so nothing reads them), the render-entry factories,
// and the loading screen (its player creator and the scene database's side of it). The
// post-filter editor's default bindings are among the action manager's default scripts
// ("DebugAlways" / "EditPostfilter": hold the controller's left1, left2, right1, right2); the
// debug display menu has none.
#pragma once

#include <span>

#include "engine/system/input/ZActionHandle.h"

namespace vq {

// The fifteen actions: the debug display menu's eleven ("DDTUp" … "DDTHideMenu"), then the
// post-filter editor's four ("EPFViewFinishAlpha", "EPFViewZBufferAlpha", "EPFViewLast",
// "EPFViewBloom").
std::span<ZActionHandle> GetRendererDebugActions();

// Registers the entry factories and installs the loading screen; calling it again is harmless.
void RegisterRendererStartUp();
// Takes the loading screen out again (module shut-down).
void UnregisterRendererStartUp();

}  // namespace vq
