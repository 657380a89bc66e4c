// ZMatPosAnim ("ZGEOM_MatPosAnim"): plays the rotation-and-position key track ("KEYS") of its
// owner's extra init data on the owner.
//
// By default the track plays relative to where the owner stands at init (the first key maps
// onto that placement) and loops. Each applied placement is
//   rotation = base rotation with its rows turned by the key rotation R,
//   position = E*p (E the extra rotation), relative to start: B*(E*p + d) - d with d the
//              negated first key, then + base position.
// A one-shot run ends with the first of: delete the owner (or its parent group when it is
// the only child), disable it, stop updating. Without a track the event ends at init and the
// owner never moves. While the owner is not rendered the event does not update unless it
// runs off-screen; an event that does not start playing waits for its start message.
//
// Before each move a solid owner (a category bit and a box) asks the players near it to make
// room: "MSG_MOVEMODIFY" with a free push (ZMoveModifyRecord, share above 1.0), so the geom
// pushes them aside instead of moving into them.
//
// Messages: 2053/2054 (render entry removed/made) stop/resume updates; 2058/2059 set the
// start/end frame (the data word is the frame); "StopAnim", "ForceStopAnim", "ContinueAnim",
// the start message, "MSG_GetMatPosFrameNr" (data: a ZMessagePayload<float*> to answer in),
// "RunOffScreen" (data word != 0), "FrameCurrent" (data word: a frame), "ReloadRelativePos".
//
// Saved games keep the relative base, base rotation, playing, extra rotation, stop time, phase
// offset, start and end frame, then the base position and run off-screen (both change at run
// time), whether it updates, and last the player's own fields; the player is bound to the
// "KEYS" data again after loading.
#pragma once

#include <cstdint>

#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZAnimTrack.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZMatPosAnim final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  static constexpr std::uint16_t kMsgRenderEntryRemoved = 2053;
  static constexpr std::uint16_t kMsgRenderEntryMade = 2054;
  static constexpr std::uint16_t kMsgSetStartFrame = 2058;
  static constexpr std::uint16_t kMsgSetEndFrame = 2059;

  int GetUpdatePriority() const override { return 4; }
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void CopyFrom(const ZEventBase* source) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;

  // Evaluates the run at t seconds of the engine clock and places the owner; the frame, or -1
  // once a one-shot run has passed its end.
  float ApplyAt(float seconds);
  void SetExtraRotation(const ZMat3& rotation) { m_mExtraRotation = rotation; }
  void SetBasePosition(const ZVec3& position) { m_vBasePosition = position; }
  void SetRunOffScreen(bool on);
  const ZRunMatPosAnim& GetPlayer() const { return m_Player; }
  bool HasKeys() const { return m_Data.sampleCount != 0; }

  // Scene values.
  std::int32_t m_iStartMessage = 0;
  ZVec3 m_vBasePosition{0.0f, 0.0f, 0.0f};
  bool m_bDeleteAtEnd = true;
  bool m_bDisableAtEnd = false;
  bool m_bDeleteParentIfOnlyChild = false;
  bool m_bRunOffScreen = false;
  bool m_bRelativeToStart = false;
  bool m_bLoop = true;
  bool m_bApplyAtInit = false;
  bool m_bRelativeToCurrent = true;
  bool m_bStartPlaying = true;
  float m_fSpare = 0.0f;  // read and copied; playback does not use it
  float m_fFps = 25.0f;
  std::int32_t m_iStartFrame = 0;  // 0: the track's first frame
  std::int32_t m_iEndFrame = 0;    // 0: the track's last frame
  EAnimPhase m_ePhase = EAnimPhase::eNeutral;

  // Run state.
  ZVec3 m_vRelativeBase{0.0f, 0.0f, 0.0f};
  ZMat3 m_mBaseRotation{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  ZMat3 m_mExtraRotation{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  bool m_bPlaying = true;
  EngineTicks m_StopTime = 0;  // below 1024: not stopped
  float m_fPhaseOffset = 0.0f;  // seconds subtracted from the clock

 private:
  float ApplyAtTicks(EngineTicks time);
  // B and P from the owner's local placement, the key at 'time' taken out of them.
  void TakeCurrentPlacement(EngineTicks time);
  void RunEndAction();

  ZMatPosAnimData m_Data;
  ZRunMatPosAnim m_Player;
};

// Keeps the class's registration linked into programs that use the event library.
void LinkMatPosAnim();

}  // namespace vq
