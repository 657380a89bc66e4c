/*
 * Works out the vertex-animation frame of a mesh from the time since m_StartTime, not by adding up
 * steps, so late or skipped updates cause no drift. Init sets the start time and first frame,
 * OnFrameUpdate derives the position and applies the end action, and OnMessage pauses, resumes or
 * restarts the run. Because the position follows from the start time alone, moving m_StartTime
 * back is how a phase is applied.
 */
#include "engine/eventsbase/texanim/ZVertAnim.h"

#include <cmath>
#include <iterator>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZRenderResourceTable.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZVertAnim, ZSTDOBJ, VertAnim, 100, 0x30, &ZVertAnim::s_SceneValues);

void LinkVertAnim() {}

namespace vert_anim {

constexpr ZSceneValue kRows[] = {
    {"m_StartMessage", ZSceneValueType::kString}, {"m_iStartFrame", ZSceneValueType::kInt},
    {"m_iEndFrame", ZSceneValueType::kInt},     {"m_fFps", ZSceneValueType::kFloat},
    {"m_bRunOffScreen", ZSceneValueType::kBool}, {"m_bSpare", ZSceneValueType::kBool},
    {"m_bDeleteAtEnd", ZSceneValueType::kBool}, {"m_bDeleteParentIfOnlyChild", ZSceneValueType::kBool},
    {"m_bDisableAtEnd", ZSceneValueType::kBool}, {"m_bLoop", ZSceneValueType::kBool},
    {"m_bStartPlaying", ZSceneValueType::kBool}, {"m_ePhase", ZSceneValueType::kInt},
};

struct Layout {
  std::int32_t first = 0, perKey = 0, keys = 0;
};

// The mesh's key layout; false when it has none or one no frame can be played from.
bool GetLayout(const ZGEOM* owner, Layout& out) {
  return GetRenderResourceTable().GetVertexAnimInfo(owner->GetBaseGeom()->m_RenderPrim, out.first, out.perKey,
                                                    out.keys) &&
         out.perKey > 0 && out.keys > 0;
}

// The integer part of the rate, 0 for one that is not a usable number (beyond a million
// frames a second no product below stays inside 64 bits over a run of 2^31 ticks).
std::int64_t WholeRate(float fps) {
  // The fraction is dropped toward zero: 29.97 plays as 29 and -12.5 as -12, while a rate between
  // -1 and 1 becomes 0 and holds the position still.
  return std::isfinite(fps) && std::fabs(fps) < 1.0e6f ? std::int64_t(fps) : 0;
}

}  // namespace vert_anim

const ZSceneValues ZVertAnim::s_SceneValues{vert_anim::kRows, std::size(vert_anim::kRows)};

bool ZVertAnim::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using Bool = ZAnimValueRow<ZVertAnim, bool>;
  using Int = ZAnimValueRow<ZVertAnim, std::int32_t>;
  static constexpr Bool kBools[] = {
      {"m_bRunOffScreen", &ZVertAnim::m_bRunOffScreen},
      {"m_bSpare", &ZVertAnim::m_bSpare},
      {"m_bDeleteAtEnd", &ZVertAnim::m_bDeleteAtEnd},
      {"m_bDeleteParentIfOnlyChild", &ZVertAnim::m_bDeleteParentIfOnlyChild},
      {"m_bDisableAtEnd", &ZVertAnim::m_bDisableAtEnd},
      {"m_bLoop", &ZVertAnim::m_bLoop},
      {"m_bStartPlaying", &ZVertAnim::m_bStartPlaying},
  };
  static constexpr Int kInts[] = {{"m_iStartFrame", &ZVertAnim::m_iStartFrame},
                                  {"m_iEndFrame", &ZVertAnim::m_iEndFrame}};
  static constexpr ZAnimValueRow<ZVertAnim, float> kFloats[] = {{"m_fFps", &ZVertAnim::m_fFps}};
  if (SetAnimValue(stream, value, kBools, *this)) return true;
  // An engaged result means the key was the start message or the phase, and its bool is the final
  // answer; the integer and float rows are tried only when it is empty.
  if (const auto taken = SetAnimStartAndPhase(stream, value, m_iStartMessage, m_ePhase)) return *taken;
  return SetAnimValue(stream, value, kInts, *this) || SetAnimValue(stream, value, kFloats, *this);
}

const RTP::cDescriptor* ZVertAnim::GetPropertyDescriptor() const {
  // The start time carries the run across a load. The frame is saved as well because message 2054
  // sets it again before any update has worked it out anew.
  static const RTP::cProperty kSaved[] = {
      eventsave::Field("m_fCurrentFrame", &ZVertAnim::m_fCurrentFrame),
      eventsave::Field("m_StartTime", &ZVertAnim::m_StartTime),
      eventsave::FrameUpdateField<ZVertAnim>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

// Shared by OnInit and CopyFrom; only OnInit asks for a phase. The clock is read before the
// layout, so m_StartTime is set even when the mesh has no playable keys and the event stops.
void ZVertAnim::Init(bool withPhase) {
  ZGEOM* owner = GetOwnerGeom();
  owner->SetEventListBit1(true);
  if (!m_bStartPlaying) DisableFrameUpdate();
  m_StartTime = GetSceneServices().GetGameTime();
  vert_anim::Layout layout;
  if (!vert_anim::GetLayout(owner, layout)) {
    Stop();
    return;
  }
  m_fCurrentFrame = float(layout.first);
  owner->SetRenderNotify(true);
  // An event that does not run off-screen starts without updates and gets them when message 2054
  // arrives.
  if (!m_bRunOffScreen) DisableFrameUpdate();
  if (!withPhase) return;
  const float x = DrawAnimPhase(owner, m_ePhase);
  const std::int64_t rate = vert_anim::WholeRate(m_fFps);
  if (x != 0.0f && rate != 0) {
    // A full run lasts (keys - 1) * perKey / rate seconds, and x is the share of it already
    // played. With 5 keys, 4 frames per key and a rate of 25 that is 0.64 s, so an x of 0.5 moves
    // the start back by 0.32 s.
    m_StartTime -= SecondsToTicks(x * float(layout.keys - 1) / float(rate) * float(layout.perKey));
  }
}

void ZVertAnim::OnInit() { Init(true); }

// Takes over the settings but not the phase, the current frame or the start time; Init(false) then
// starts this event from the present clock. A source of another class changes nothing.
void ZVertAnim::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZVertAnim*>(source);
  if (!other) return;
  m_iStartMessage = other->m_iStartMessage;
  m_iStartFrame = other->m_iStartFrame;
  m_iEndFrame = other->m_iEndFrame;
  m_fFps = other->m_fFps;
  m_bRunOffScreen = other->m_bRunOffScreen;
  m_bSpare = other->m_bSpare;
  m_bDeleteAtEnd = other->m_bDeleteAtEnd;
  m_bDeleteParentIfOnlyChild = other->m_bDeleteParentIfOnlyChild;
  m_bDisableAtEnd = other->m_bDisableAtEnd;
  m_bLoop = other->m_bLoop;
  m_bStartPlaying = other->m_bStartPlaying;
  Init(false);
}

void ZVertAnim::SetFrame() { GetRenderResourceTable().SetVertexAnimFrame(GetRefFromGeom(GetOwnerGeom()), m_fCurrentFrame); }

void ZVertAnim::OnFrameUpdate() {
  ZGEOM* owner = GetOwnerGeom();
  vert_anim::Layout layout;
  if (!vert_anim::GetLayout(owner, layout)) {
    Stop();
    return;
  }
  // One key leaves no interval to play. Going on would make the period below 0 and the remainder a
  // division by zero.
  if (layout.keys == 1) return;
  const std::int64_t elapsed = std::int64_t(GetSceneServices().GetGameTime()) - m_StartTime;
  const std::int64_t advance = elapsed * vert_anim::WholeRate(m_fFps);
  const std::int64_t span = std::int64_t(layout.keys - 1) * layout.perKey;
  if (!m_bLoop) {
    // Both sides of the end test are in 1/1024 frames, and m_iStartFrame plays no part in it.
    const std::int64_t position = std::int64_t(layout.first) * 1024 + advance;
    if (position > (layout.first + span) * 1024) {
      if (m_bDeleteAtEnd) {
        DeleteAnimOwner(owner, m_bDeleteParentIfOnlyChild);  // this event goes with it
      } else if (m_bDisableAtEnd) {
        owner->Disable();
      } else {
        DisableFrameUpdate();
      }
      return;
    }
  }
  // Key positions in 1/1024 keys, wrapped into the k - 1 key intervals (both at least 1 here).
  const std::int64_t period = std::int64_t(layout.keys - 1) * 1024;
  // With 5 keys of 4 frames, a rate of 25 and 512 ticks elapsed, advance is 12800 and p is 3200 of
  // a period of 4096. That is 3.125 keys, or frame 12.5 above the first.
  std::int64_t p = (std::int64_t(m_iStartFrame) * 1024 + advance) / layout.perKey;
  p %= period;
  if (p < 0) p += period;
  m_fCurrentFrame = float(p) / 1024.0f * float(layout.perKey) + float(layout.first);
  SetFrame();
}

int ZVertAnim::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  if (message == 2053) {
    if (!m_bRunOffScreen) DisableFrameUpdate();
  } else if (message == 2054) {
    if (!m_bRunOffScreen) EnableFrameUpdate(false);
    SetFrame();
  } else if (m_iStartMessage != 0 && message == std::uint32_t(m_iStartMessage)) {
    // The owner may have been disabled by an earlier end, so it is enabled before the updates are.
    // The clock is reset before OnFrameUpdate, which then starts from zero elapsed time and shows
    // the new run at once.
    GetOwnerGeom()->Enable();
    EnableFrameUpdate(false);
    m_StartTime = GetSceneServices().GetGameTime();
    m_fCurrentFrame = 0.0f;
    OnFrameUpdate();  // may delete the owner and this event
  }
  return 0;
}

}  // namespace vq
