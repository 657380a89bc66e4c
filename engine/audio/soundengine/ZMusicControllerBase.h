// The base of the game's music controller. Constructing one registers it as the sound engine's
// music controller when an engine exists; the game's controller overrides SetLocationMusic,
// which the base leaves empty. A controller that goes away while still registered unregisters
// itself, so the engine never keeps a dangling one.
#pragma once

#include <cstdint>

namespace vq {

class ZMusicControllerBase;

// What the sound engine offers the music controller.
class IMusicControllerHost {
 public:
  virtual ~IMusicControllerHost() = default;
  virtual void SetMusicController(ZMusicControllerBase* controller) = 0;
  virtual ZMusicControllerBase* GetMusicController() const = 0;
};

class ZMusicControllerBase {
 public:
  explicit ZMusicControllerBase(IMusicControllerHost* engine);
  virtual ~ZMusicControllerBase();
  ZMusicControllerBase(const ZMusicControllerBase&) = delete;
  ZMusicControllerBase& operator=(const ZMusicControllerBase&) = delete;

  // The player entered (or left) a music location.
  virtual void SetLocationMusic(std::int32_t location, bool entering);

 private:
  IMusicControllerHost* m_pEngine;
};

}  // namespace vq
