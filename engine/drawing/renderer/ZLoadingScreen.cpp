/*
 * Keeps the single loading screen player: StartLoadingScreen replaces it through the installed
 * creator, and the progress and stop calls do nothing while there is none.
 */
#include "engine/drawing/renderer/ZLoadingScreen.h"

namespace vq {

namespace {

ZLoaderSequencePlayerCreator s_pCreator = nullptr;
ZLoader_Sequence_Player_Base* s_pPlayer = nullptr;

}  // namespace

ZLoaderSequencePlayerCreator SetLoadingScreenPlayerCreator(ZLoaderSequencePlayerCreator creator) {
  const ZLoaderSequencePlayerCreator previous = s_pCreator;
  s_pCreator = creator;
  return previous;
}

ZLoaderSequencePlayerCreator GetLoadingScreenPlayerCreator() { return s_pCreator; }

void StartLoadingScreen(const char* scenePath) {
  if (s_pPlayer) {
    s_pPlayer->End();
    delete s_pPlayer;
    // Clearing the pointer matters: without a creator the function returns next, and later calls
    // would otherwise use a deleted player.
    s_pPlayer = nullptr;
  }
  if (!s_pCreator) return;
  s_pPlayer = s_pCreator();
  if (s_pPlayer) s_pPlayer->Start(scenePath ? scenePath : "");
}

void SetLoadingProgress(float fraction) {
  if (s_pPlayer) s_pPlayer->SetProgress(fraction);
}

void StopLoadingScreen() {
  if (!s_pPlayer) return;
  s_pPlayer->End();
  s_pPlayer->End();
  delete s_pPlayer;
  s_pPlayer = nullptr;
}

ZLoader_Sequence_Player_Base* GetLoadingScreenPlayer() { return s_pPlayer; }

}  // namespace vq
