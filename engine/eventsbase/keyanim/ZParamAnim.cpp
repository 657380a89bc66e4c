/*
 * Plays keyed float channels on the owner and, when that is a camera, sets its field of view and
 * clear colour. Scene positions arrive in frames and are turned into seconds once, then the
 * owner's parameter chunk is bound to the player. Each update turns the clock into a time along
 * the track and evaluates it; past the end the owner is deleted or disabled. A start time of 0
 * stands for "not started yet" and is filled by the first update, while unpausing shifts it.
 */
#include "engine/eventsbase/keyanim/ZParamAnim.h"

#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZParamAnim, ZGEOM, ParamAnim, 100, 0x10, &ZParamAnim::s_SceneValues);

void LinkParamAnim() {}

namespace param_anim {

ZMessageId s_msgPause("Pause");
ZMessageId s_msgUnPause("UnPause");

constexpr ZSceneValue kRows[] = {
    {"m_bDeleteAtEnd", ZSceneValueType::kBool},  {"m_fStartPosition", ZSceneValueType::kFloat},
    {"m_fEndPosition", ZSceneValueType::kFloat}, {"m_StartMessage", ZSceneValueType::kString},
    {"m_bRunOffScreen", ZSceneValueType::kBool}, {"m_bLoop", ZSceneValueType::kBool},
    {"m_fFps", ZSceneValueType::kFloat},         {"m_ePhase", ZSceneValueType::kInt},
};

constexpr float kRadiansToDegrees = 57.295776f;

EngineTicks Now() { return GetSceneServices().GetGameTime(); }

}  // namespace param_anim

const ZSceneValues ZParamAnim::s_SceneValues{param_anim::kRows, std::size(param_anim::kRows)};

bool ZParamAnim::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using Bool = ZAnimValueRow<ZParamAnim, bool>;
  using Float = ZAnimValueRow<ZParamAnim, float>;
  static constexpr Bool kBools[] = {
      {"m_bDeleteAtEnd", &ZParamAnim::m_bDeleteAtEnd},
      {"m_bRunOffScreen", &ZParamAnim::m_bRunOffScreen},
      {"m_bLoop", &ZParamAnim::m_bLoop},
  };
  static constexpr Float kFloats[] = {
      {"m_fStartPosition", &ZParamAnim::m_fStartPosition},
      {"m_fEndPosition", &ZParamAnim::m_fEndPosition},
      {"m_fFps", &ZParamAnim::m_fFps},
  };
  if (SetAnimValue(stream, value, kBools, *this) || SetAnimValue(stream, value, kFloats, *this)) return true;
  // An item that matches none of the names is reported as not taken.
  return SetAnimStartAndPhase(stream, value, m_iStartMessage, m_ePhase).value_or(false);
}

const RTP::cDescriptor* ZParamAnim::GetPropertyDescriptor() const {
  using eventsave::Field;
  using A = ZParamAnim;
  static const RTP::cProperty kSaved[] = {
      Field("m_bDeleteAtEnd", &A::m_bDeleteAtEnd),
      Field("m_PauseTime", &A::m_PauseTime),
      Field("m_StartTime", &A::m_StartTime),
      Field("m_fStartPosition", &A::m_fStartPosition),
      Field("m_fEndPosition", &A::m_fEndPosition),
      Field("m_StartMessage", &A::m_iStartMessage),
      Field("m_bRunOffScreen", &A::m_bRunOffScreen),
      Field("m_bLoop", &A::m_bLoop),
      Field("m_fFps", &A::m_fFps),
      Field("m_ePhase", &A::m_ePhase),
      eventsave::FrameUpdateField<A>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZParamAnim::Save(ISerializerStream* stream) {
  // The base fields precede the player's, and Load depends on that order. The player uses the same
  // Serialize call for both directions.
  RTP::cBase::Save(stream);
  if (eventsave::IsSaveGame(stream)) m_Player.Serialize(*stream);
}

void ZParamAnim::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  // Saved positions are seconds already.
  m_bPositionsInFrames = false;
  m_Player.Serialize(*stream);
}

// Converts only once, guarded by the flag: 50 frames at 25 per second become 2.0, and a second
// call must not divide again. CopyFrom copies the flag along with the positions, so a copy knows
// which unit it holds.
void ZParamAnim::ScenePositionsToSeconds() {
  if (!m_bPositionsInFrames) return;
  m_bPositionsInFrames = false;
  // A rate that is 0 or not a usable number plays at the standard 25 frames per second.
  if (!(std::isfinite(m_fFps) && m_fFps != 0.0f)) m_fFps = 25.0f;
  m_fStartPosition /= m_fFps;
  m_fEndPosition /= m_fFps;
}

bool ZParamAnim::BindChannels(bool loop) {
  std::size_t available = 0;
  const std::uint8_t* chunk = FindOwnerChunk(GetOwnerGeom(), kParamChunkTag, available);
  if (!chunk) return false;
  // These 8 bytes are the start and end frame words, which BuildAnimExtraInitData writes ahead of
  // the channels.
  if (SerializedChunkDataSize(chunk) < 8) {
    std::string path;
    GetOwnerGeom()->GetPathName(path, false);
    Log("\"%s\": its parameter channels have no frame numbers; the parameter animation is not played", path.c_str());
    return false;
  }
  m_Player.Init(chunk, available, loop, m_fFps);
  return true;
}

void ZParamAnim::OnInit() {
  ZGEOM* owner = GetOwnerGeom();
  ScenePositionsToSeconds();
  // Zero leaves the choice of the start to the first update, so time spent waiting for a render
  // entry does not use up the track.
  m_StartTime = 0;
  m_PauseTime = 0;
  if (!BindChannels(m_bLoop)) {
    Stop();
    return;
  }
  if (!m_bRunOffScreen) {
    owner->SetRenderNotify(true);
    DisableFrameUpdate();
  }
}

// Binds the chunk of this event's own owner, not the source's, and the run starts afresh with both
// times at 0. The rate has to be copied before BindChannels, which hands it to the player.
void ZParamAnim::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZParamAnim*>(source);
  if (!other) return;
  m_StartTime = 0;
  m_PauseTime = 0;
  m_bRunOffScreen = other->m_bRunOffScreen;
  m_bDeleteAtEnd = other->m_bDeleteAtEnd;
  m_iStartMessage = other->m_iStartMessage;
  m_fStartPosition = other->m_fStartPosition;
  m_fEndPosition = other->m_fEndPosition;
  m_fFps = other->m_fFps;
  m_bPositionsInFrames = other->m_bPositionsInFrames;
  if (!BindChannels(true)) {
    Stop();
    return;
  }
  if (!m_bRunOffScreen) {
    GetOwnerGeom()->SetRenderNotify(true);
    DisableFrameUpdate();
  }
}

// Moves the start back by the drawn share of the track. With a share of 0.5, frames 0 to 100 and
// 25 frames per second, that is 2 seconds, or 2048 ticks before now.
EngineTicks ZParamAnim::StartTicks() const {
  const float x = DrawAnimPhase(GetOwnerGeom(), m_ePhase);
  const float fps = m_fFps != 0.0f ? m_fFps : 25.0f;
  const float span = float(m_Player.GetEndFrameNo() - m_Player.GetStartFrameNo());
  return param_anim::Now() - SecondsToTicks(x * span / fps);
}

// Works the start out anew from the current clock rather than reading m_StartTime.
float ZParamAnim::GetStartTime() const { return float(StartTicks()) / 1024.0f; }

void ZParamAnim::OnFrameUpdate() {
  if (m_StartTime == 0) m_StartTime = StartTicks();
  // The start position is added to the elapsed time, so with no phase shift a start of 1.0 second
  // makes the first update evaluate tick 1024.
  const EngineTicks d = param_anim::Now() + SecondsToTicks(m_fStartPosition) - m_StartTime;
  const float frame = m_Player.Evaluate(d);
  // An end position of 0, below 0 or NaN sets no limit. The end is measured from the start of the
  // track, not of the run: start 1.0 and end 3.0 play for 2 seconds without a phase shift.
  if (frame >= 0.0f && (!(m_fEndPosition > 0.0f) || SecondsToTicks(m_fEndPosition) >= d)) {
    ZGEOM* owner = GetOwnerGeom();
    // For any other kind of owner the track still runs to its end and triggers the end action, but
    // its values are not applied.
    if (owner->IsKindOf<ZCAMERA>()) {
      auto* camera = static_cast<ZCAMERA*>(owner);
      float value = 0.0f;
      // The channel holds radians and the camera is given degrees: 1.0 becomes about 57.3.
      if (m_Player.GetParam(kParamChannelTagA, &value)) camera->SetFov(value * param_anim::kRadiansToDegrees);
      if (m_Player.GetParam(kParamChannelTagB, &value)) {
        // The colour travels as a whole number in the channel's value; one the colour word
        // cannot hold (or not a number) is left out.
        if (value >= 0.0f && value < 4294967296.0f) camera->SetClearColor(std::uint32_t(value));
      }
    }
    return;
  }
  ZGEOM* owner = GetOwnerGeom();
  if (m_bDeleteAtEnd) {
    ZGEOM::DeleteGeom(owner);  // this event goes with it
  } else {
    owner->Disable();
  }
}

int ZParamAnim::OnMessage(std::uint16_t message, std::uint32_t data) {
  const EngineTicks now = param_anim::Now();
  if (message == 2053 || message == 2054) {
    // An event that runs off-screen ignores both render messages and keeps its update state.
    if (!m_bRunOffScreen) {
      if (message == 2053) {
        DisableFrameUpdate();
      } else {
        EnableFrameUpdate(false);
      }
    }
  } else if (message == 2058) {
    // Counts frames at a fixed 0.04 seconds, whatever m_fFps is: 50 gives 2.0 seconds. The word is
    // read as signed.
    m_fStartPosition = float(std::int32_t(data)) * 0.04f;
  } else if (message == 2059) {
    m_fEndPosition = float(std::int32_t(data)) * 0.04f;
  } else if (m_iStartMessage != 0 && message == std::uint32_t(m_iStartMessage)) {
    // A run that ended without deleting has disabled the owner, so it is enabled again before the
    // restart.
    GetOwnerGeom()->Enable();
    EnableFrameUpdate(false);
    // Replaces the old start time before the update below, which would otherwise go on from the
    // earlier run.
    m_StartTime = StartTicks();
    OnFrameUpdate();  // may delete the owner and this event
  } else if (param_anim::s_msgPause.Id() != 0 && message == param_anim::s_msgPause.Id()) {
    m_PauseTime = now;
  } else if (param_anim::s_msgUnPause.Id() != 0 && message == param_anim::s_msgUnPause.Id()) {
    // Moves the start by the length of the pause, so the elapsed time picks up where it was: a
    // pause of 512 ticks starts the run 512 ticks later.
    m_StartTime += now - m_PauseTime;
  }
  return 0;
}

}  // namespace vq
