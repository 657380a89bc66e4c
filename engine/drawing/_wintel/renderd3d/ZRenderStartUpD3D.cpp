/*
 * Hooks the Direct3D renderer into the engine: its entry factories, the creator of the
 * loading-screen player and one static scene for the loading screen. Start-up and shut-down use
 * the same static objects, which lets shut-down recognise what it installed.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderStartUpD3D.h"

#include <iterator>

#include "engine/drawing/_wintel/renderd3d/loading/ZLoaderSequenceWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/renderer/ZLoadingScreen.h"

namespace vq {

namespace {

ZActionHandle s_Actions[] = {
    ZActionHandle("DDTUp"),          ZActionHandle("DDTDown"),          ZActionHandle("DDTLeft"),
    ZActionHandle("DDTRight"),       ZActionHandle("DDTSelect"),        ZActionHandle("DDTExit"),
    ZActionHandle("DDTUpHold"),      ZActionHandle("DDTDownHold"),      ZActionHandle("DDTLeftHold"),
    ZActionHandle("DDTRightHold"),   ZActionHandle("DDTHideMenu"),      ZActionHandle("EPFViewFinishAlpha"),
    ZActionHandle("EPFViewZBufferAlpha"), ZActionHandle("EPFViewLast"), ZActionHandle("EPFViewBloom"),
};

ZLoadingScreenScene s_LoadingScreen;

}  // namespace

std::span<ZActionHandle> GetRendererDebugActions() { return {s_Actions, std::size(s_Actions)}; }

void RegisterRendererStartUp() {
  RegisterRenderEntriesD3D();
  SetLoadingScreenPlayerCreator(&ZLoader_Sequence_Wintel_D3D::Create);
  InstallSceneLoadingScreen(&s_LoadingScreen);
}

void UnregisterRendererStartUp() {
  // The running screen stops before its creator and scene are withdrawn. Each is cleared only if
  // it is still ours, so a replacement installed meanwhile stays.
  StopLoadingScreen();
  if (GetInstalledSceneLoadingScreen() == &s_LoadingScreen) InstallSceneLoadingScreen(nullptr);
  if (GetLoadingScreenPlayerCreator() == &ZLoader_Sequence_Wintel_D3D::Create) SetLoadingScreenPlayerCreator(nullptr);
}

}  // namespace vq
