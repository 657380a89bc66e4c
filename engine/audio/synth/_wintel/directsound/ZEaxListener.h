// ZEaxListener: the room reverb the listener hears, set through the listener property set of
// a buffer (its own small buffer when none is given). It keeps the block last applied and the
// environment index.
#pragma once

#include <cstdint>

#include "engine/audio/synth/_wintel/directsound/ZEaxBase.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxProperties.h"

namespace vq {

class ZEaxListener final : public ZEaxBase {
 public:
  ZEaxListener();
  ~ZEaxListener() override;

  // Takes `buffer`'s property set and, with `defaults`, sets the generic room (deferred).
  bool Attach(dsound::SoundBuffer* buffer, bool defaults);
  // Sets the current block, all parameters, at once.
  bool Apply();
  bool SetDefaults();
  // Attaches to `buffer`, or to a mono 64-byte 3D hardware buffer of its own made on `device`.
  bool InitEax(dsound::Device* device, dsound::SoundBuffer* buffer, bool defaults);
  bool SetEnvironment(std::uint32_t environment);
  bool SetEnvironmentSize(float size);
  bool SetEnvironmentIndex(std::uint32_t index);
  std::uint32_t GetEnvironmentIndex() const { return m_nEnvironment; }

  ZEaxListenerBlock& Block() { return m_Block; }

 private:
  dsound::SoundBuffer* m_pOwnBuffer = nullptr;
  std::uint32_t m_nEnvironment = 0;
  ZEaxListenerBlock m_Block;
};

}  // namespace vq
