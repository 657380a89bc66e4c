// ZVertAnim ("ZSTDOBJ_VertAnim"): plays its owner mesh's vertex-animation keys (first frame
// f0, s frames per key, k keys), looping or once with an end action (delete the owner or its
// parent group when it is the only child, disable it, or stop updating).
//
// Positions are counted in 1/1024 frames with the integer part of the frame rate. The keys'
// layout comes from the renderer's resources and the rate from the scene, so a layout with no
// frames per key or no keys ends the event, a single key never moves, and a rate that is not a
// usable number plays nothing. While the owner is not rendered the event does not update
// unless it runs off-screen.
//
// Saved games keep the current frame, the start time (the run goes on from where it was) and
// whether it updates.
#pragma once

#include <cstdint>

#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZSTDOBJ;

class ZVertAnim final : public CBaseEvent<ZSTDOBJ>, public IScenePropertyTarget {
 public:
  int GetUpdatePriority() const override { return 4; }
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void CopyFrom(const ZEventBase* source) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  std::int32_t m_iStartMessage = 0;
  float m_fCurrentFrame = 0.0f;
  std::int32_t m_iStartFrame = 0;  // frames added to the played position
  std::int32_t m_iEndFrame = 0;    // read and copied; playback does not use it
  EngineTicks m_StartTime = 0;
  float m_fFps = 25.0f;  // its integer part is used
  bool m_bRunOffScreen = false;
  bool m_bSpare = false;  // read and copied; playback does not use it
  bool m_bDeleteAtEnd = true;
  bool m_bDeleteParentIfOnlyChild = false;
  bool m_bDisableAtEnd = false;
  bool m_bLoop = true;
  bool m_bStartPlaying = true;
  EAnimPhase m_ePhase = EAnimPhase::eNeutral;

 private:
  void Init(bool withPhase);
  void SetFrame();
};

void LinkVertAnim();

}  // namespace vq
