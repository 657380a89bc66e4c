// The audio interface: turns sound-definition ids into records of the loaded "snd" block and
// back. A standard component, created at start-up; Get() answers it (null when none). The sound
// engine hands it the block when a scene's sound loads and an empty view when it ends.
#pragma once

#include <cstdint>

#include "common/basic/ZComponent.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"

namespace vq {

class IAudioInterface final : public ZComponentSingleton<IAudioInterface, ZStandardComponentBase> {
 public:
  static IAudioInterface* Get() { return Instance(); }

  void SetBlock(const ZSoundBlockView& block) { m_Block = block; }
  const ZSoundBlockView& GetBlock() const { return m_Block; }

  // Null for 0, for an id whose first word does not lie inside the block, or with no block.
  std::uint8_t* Resolve(std::uint32_t id) const { return m_Block.At(id, 4); }
  // 0 with no block or for a pointer outside it.
  std::uint32_t GetHandle(const void* record) const { return m_Block.IdOf(record); }
  const char* GetName(const std::uint8_t* record) const { return m_Block.GetName(record); }

 private:
  ZSoundBlockView m_Block;
};

}  // namespace vq
