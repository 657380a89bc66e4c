// ZTextureAnim ("ZSTDOBJ_TextureAnim"): cycles the frames of its owner mesh's animated texture
// at a fixed speed (frames per second, may be negative). The frame set is always inside
// [0, frame count); a mesh without an animated texture (or with no frames) ends the event at
// its first update. Message 2054 (a render entry was made) sets the current frame again.
// Saved games keep the current frame and whether it updates; a restored event measures its
// next step from the time of the save.
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZSTDOBJ;

class ZTextureAnim final : public CBaseEvent<ZSTDOBJ>, public IScenePropertyTarget {
 public:
  int GetUpdatePriority() const override { return 4; }
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;

  float m_fSpeed = 0.0f;         // frames per second
  float m_fCurrentFrame = 0.0f;  // the frame last set

 private:
  EngineTicks m_LastUpdate = -1;  // clock at the previous update; -1 before the first
};

void LinkTextureAnim();

}  // namespace vq
