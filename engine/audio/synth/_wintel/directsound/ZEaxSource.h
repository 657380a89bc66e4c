// ZEaxSource: the occlusion and reverb send of one 3D voice, set through its buffer's property
// set. A fresh source holds zeros but for an occlusion LF ratio of 0.25 and an occlusion room
// ratio of 0.5; attaching with defaults sets the usual send (deferred, applied with the next
// commit of the listener).
#pragma once

#include "engine/audio/synth/_wintel/directsound/ZEaxBase.h"

namespace vq {

class ZEaxSource final : public ZEaxBase {
 public:
  ZEaxSource();

  bool Attach(dsound::SoundBuffer* buffer, bool defaults);
  // Sets the block, all parameters, deferred, with the automatic distance flags on.
  bool Apply();
  bool SetDefaults();

  dsound::EaxBufferProperties& Block() { return m_Block; }

 private:
  dsound::EaxBufferProperties m_Block;
};

}  // namespace vq
