#include "engine/eventsbase/keyanim/ZParamAnim.h"

#include <cmath>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventValues.h"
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
  const auto named = [&](const char* name, ZPackedItem::Kind kind) {
    return value.key == stream.GetKeyId(name) && value.kind == kind;
  };
  if (named("m_bDeleteAtEnd", ZPackedItem::kBool)) {
    m_bDeleteAtEnd = value.boolean;
  } else if (named("m_fStartPosition", ZPackedItem::kFloat)) {
    m_fStartPosition = value.real;
  } else if (named("m_fEndPosition", ZPackedItem::kFloat)) {
    m_fEndPosition = value.real;
  } else if (value.key == stream.GetKeyId("m_StartMessage")) {
    // A message name (or number) from the scene: the scene's id of it.
    std::uint16_t id = 0;
    if (!eventvalues::AsMessage(value, id)) return false;
    m_iStartMessage = id;
  } else if (named("m_bRunOffScreen", ZPackedItem::kBool)) {
    m_bRunOffScreen = value.boolean;
  } else if (named("m_bLoop", ZPackedItem::kBool)) {
    m_bLoop = value.boolean;
  } else if (named("m_fFps", ZPackedItem::kFloat)) {
    m_fFps = value.real;
  } else if (named("m_ePhase", ZPackedItem::kInt)) {
    m_ePhase = value.integer >= 0 && value.integer <= 2 ? EAnimPhase(value.integer) : EAnimPhase::eNeutral;
  } else {
    return false;
  }
  return true;
}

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

EngineTicks ZParamAnim::StartTicks() const {
  const float x = DrawAnimPhase(GetOwnerGeom(), m_ePhase);
  const float fps = m_fFps != 0.0f ? m_fFps : 25.0f;
  const float span = float(m_Player.GetEndFrameNo() - m_Player.GetStartFrameNo());
  return param_anim::Now() - SecondsToTicks(x * span / fps);
}

float ZParamAnim::GetStartTime() const { return float(StartTicks()) / 1024.0f; }

void ZParamAnim::OnFrameUpdate() {
  if (m_StartTime == 0) m_StartTime = StartTicks();
  const EngineTicks d = param_anim::Now() + SecondsToTicks(m_fStartPosition) - m_StartTime;
  const float frame = m_Player.Evaluate(d);
  if (frame >= 0.0f && (!(m_fEndPosition > 0.0f) || SecondsToTicks(m_fEndPosition) >= d)) {
    ZGEOM* owner = GetOwnerGeom();
    if (owner->IsKindOf<ZCAMERA>()) {
      auto* camera = static_cast<ZCAMERA*>(owner);
      float value = 0.0f;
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
    if (!m_bRunOffScreen) {
      if (message == 2053) {
        DisableFrameUpdate();
      } else {
        EnableFrameUpdate(false);
      }
    }
  } else if (message == 2058) {
    m_fStartPosition = float(std::int32_t(data)) * 0.04f;
  } else if (message == 2059) {
    m_fEndPosition = float(std::int32_t(data)) * 0.04f;
  } else if (m_iStartMessage != 0 && message == std::uint32_t(m_iStartMessage)) {
    GetOwnerGeom()->Enable();
    EnableFrameUpdate(false);
    m_StartTime = StartTicks();
    OnFrameUpdate();  // may delete the owner and this event
  } else if (param_anim::s_msgPause.Id() != 0 && message == param_anim::s_msgPause.Id()) {
    m_PauseTime = now;
  } else if (param_anim::s_msgUnPause.Id() != 0 && message == param_anim::s_msgUnPause.Id()) {
    m_StartTime += now - m_PauseTime;
  }
  return 0;
}

}  // namespace vq
