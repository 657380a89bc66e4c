// The loading screen seen from the scene database: a player (ZLoader_Sequence_Player_Base) that
// the renderer's start-up makes through an installed creator, started when a scene load begins,
// fed the load's progress and stopped when it ends. One player at a time; main thread only.
#pragma once

#include "engine/enginedata/database/ZSceneSubsystems.h"

namespace vq {

class ZLoader_Sequence_Player_Base {
 public:
  virtual ~ZLoader_Sequence_Player_Base() = default;
  // Loads the sequence of the scene at `scenePath` (its folder holds the package) and starts
  // showing it; without one the screen goes black and SetProgress draws a progress bar.
  virtual void Start(const char* scenePath) = 0;
  // Shows the load finished and waits until the sequence has played out.
  virtual void End() = 0;
  // The load's progress, clamped to 0..1.
  virtual void SetProgress(float fraction) = 0;
  // Return once the drawing has stopped (Pause) or started again (Resume).
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

using ZLoaderSequencePlayerCreator = ZLoader_Sequence_Player_Base* (*)();

// Installs the creator (null: none); returns the previous one.
ZLoaderSequencePlayerCreator SetLoadingScreenPlayerCreator(ZLoaderSequencePlayerCreator creator);
ZLoaderSequencePlayerCreator GetLoadingScreenPlayerCreator();

// An existing player is ended and deleted; a new one is made when a creator is installed, made
// current and started.
void StartLoadingScreen(const char* scenePath);
// The current player's progress, when there is one.
void SetLoadingProgress(float fraction);
// The current player is ended (twice), deleted and forgotten.
void StopLoadingScreen();
// The current player, or null.
ZLoader_Sequence_Player_Base* GetLoadingScreenPlayer();

// The scene database's side of the three functions above.
class ZLoadingScreenScene final : public ISceneLoadingScreen {
 public:
  void StartLoadingScreen(const char* scenePath) override { vq::StartLoadingScreen(scenePath); }
  void SetLoadProgress(float progress) override { SetLoadingProgress(progress); }
  void StopLoadingScreen() override { vq::StopLoadingScreen(); }
};

}  // namespace vq
