// ZParamAnim ("ZGEOM_ParamAnim"): plays the parameter channels (extra init data chunk
// 0x80004) of its owner and applies the camera ones to a camera owner: channel 0x100001 is
// the field of view in radians, 0x100002 the clear colour.
//
// The run starts at the first frame update (or at the start message), measured from
// "start position" seconds into the track; it ends, deleting or disabling the owner, when the
// player reports its end or when "end position" (when above 0) is reached, looping or not.
// The scene gives the positions as frames; they become seconds at init (a frame rate of 0
// reads as 25). "Pause" and "UnPause" move the start by the time in between; 2058/2059 set the
// start/end position from a frame at 25 frames per second (the data word is the frame).
//
// Saved games keep delete at end, the pause and start times, the start and end positions (in
// seconds), the start message, run off-screen, loop, the frame rate and the phase, whether it
// updates, then the player's state ("m_lStartFrameNo", "m_lEndFrameNo", "m_fFps", "m_bLoop",
// "m_fFrameNr"), after which the player is bound to the channels again.
#pragma once

#include <cstdint>

#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZRunParamAnim.h"

namespace vq {

constexpr std::uint32_t kParamChunkTag = 0x80004;

class ZParamAnim final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  int GetUpdatePriority() const override { return 4; }
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void CopyFrom(const ZEventBase* source) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;

  // Seconds of the engine clock the run counts from: now, moved back by the phase.
  float GetStartTime() const;
  const ZRunParamAnim& GetPlayer() const { return m_Player; }

  bool m_bDeleteAtEnd = false;
  EngineTicks m_PauseTime = 0;
  EngineTicks m_StartTime = 0;  // 0: not started
  float m_fStartPosition = 0.0f;  // seconds into the track (frames until init)
  float m_fEndPosition = 0.0f;    // seconds; above 0 ends the run there (frames until init)
  std::int32_t m_iStartMessage = 0;
  bool m_bRunOffScreen = false;
  bool m_bLoop = false;
  float m_fFps = 0.0f;  // 0 reads as 25
  EAnimPhase m_ePhase = EAnimPhase::eNeutral;

 private:
  EngineTicks StartTicks() const;
  // The frames the scene gave become seconds, once.
  void ScenePositionsToSeconds();
  bool BindChannels(bool loop);

  ZRunParamAnim m_Player;
  bool m_bPositionsInFrames = true;
};

void LinkParamAnim();

}  // namespace vq
