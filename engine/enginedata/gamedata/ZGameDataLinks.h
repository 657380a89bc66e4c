// What the game data reaches of subsystems that live above or beside the scene layer: the
// player characters and their camera, the path finder's boid manager, the game's scene hook, the interface
// sound list, the level controller, and (through its host, the scene database) the animation database, the sound
// engine's listener, the localised texts and the scene path. Each is a narrow interface the
// owning subsystem implements; a missing one is skipped.
#pragma once

#include <cstdint>

namespace vq {

// A player character as the game data sees it.
class IGamePlayer {
 public:
  // The player's state flags; 0x400 keeps a mission's time rating from its floor of 50.
  virtual std::uint32_t GetStateFlags() const = 0;

 protected:
  ~IGamePlayer() = default;
};

// The first player's game camera, as the scene events see it: the mode on top of its mode
// stack, and pushing a mode onto the stack or popping one off (a non-zero `mode` pops only
// when it is the one on top, so a caller never takes away a mode somebody pushed later).
class IGamePlayerCamera {
 public:
  virtual std::int32_t GetPlayerCameraMode() const = 0;
  virtual void PushPlayerCameraMode(std::int32_t mode) = 0;
  virtual void PopPlayerCameraMode(std::int32_t mode) = 0;

 protected:
  ~IGamePlayerCamera() = default;
};

// The game's picture-in-picture view, as the scene events see it: hidden while a cut sequence
// shows. Hiding is counted: the view shows again once every hide has been matched by a show.
class IGamePictureInPicture {
 public:
  virtual void HidePictureInPicture() = 0;
  virtual void ShowPictureInPicture() = 0;

 protected:
  ~IGamePictureInPicture() = default;
};

// The boids of the scene's path finder; the game data owns it and steps it every frame.
class IBoidManager {
 public:
  virtual ~IBoidManager() = default;
  virtual void Step() = 0;
};

// The game's object told when a scene starts and ends.
class IGameSceneHook {
 public:
  virtual void OnSceneStart() = 0;
  virtual void OnSceneEnd() = 0;

 protected:
  ~IGameSceneHook() = default;
};

// An interface sound list of the menus.
class IInterfaceSoundList {
 public:
  virtual void SetEnabled(bool enabled) = 0;

 protected:
  ~IInterfaceSoundList() = default;
};

// The level's music controller, as the audio events see it: it keeps the sound geom that
// gives the level's music a place (a ZGEOMREF; 0 none).
class IGameMusicControl {
 public:
  virtual void SetPositionalMusicSource(std::uint32_t soundGeom) = 0;

 protected:
  ~IGameMusicControl() = default;
};

// The current mission's level controller, as the audio controllers see it: the mode its music
// controller is in (0, 1 or 2; what each means is the game's), and the music controller itself
// (null while it has none).
class IGameLevelControl {
 public:
  virtual int GetMusicMode() const = 0;
  virtual IGameMusicControl* GetMusicControl() const { return nullptr; }

 protected:
  ~IGameLevelControl() = default;
};

// The scene database's side of the game data.
class IGameDataHost {
 public:
  static constexpr int kMissingChannel = 127;

  // The animation database's channel id for the name, kMissingChannel when it has none.
  virtual int FindAnimChannel(const char* name) = 0;
  // Hands the first player to the sound engine as the owner of the listener.
  virtual void SetListenerOwner(IGamePlayer* player) = 0;
  // The localised text for a text, or null when there is none.
  virtual const char* LocaliseText(const char* text) = 0;
  // The scene database's scene path.
  virtual const char* GetScenePath() = 0;

 protected:
  ~IGameDataHost() = default;
};

}  // namespace vq
