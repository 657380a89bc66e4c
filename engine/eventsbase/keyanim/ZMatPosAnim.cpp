/*
 * Plays a rotation-and-position key track on the geom that owns the event. At init the owner's
 * keys are bound, the player is started and a base placement is settled; each update then
 * evaluates the track, combines the key with that base and moves the owner, after nearby players
 * were asked to make room. Messages start, stop and re-base the run through the playing flag, the
 * stop time and the frame-update switch. A negative frame marks the end of a run, which may delete
 * the owner and this event, so members must not be touched after it.
 */
#include "engine/eventsbase/keyanim/ZMatPosAnim.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/buffers/ZMoveModifyRecord.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/lights/ZLIGHT.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZMatPosAnim, ZGEOM, MatPosAnim, 100, 0x30, &ZMatPosAnim::s_SceneValues);

void LinkMatPosAnim() {}

namespace mat_pos_anim {

ZMessageId s_msgStopAnim("StopAnim");
ZMessageId s_msgForceStopAnim("ForceStopAnim");
ZMessageId s_msgContinueAnim("ContinueAnim");
ZMessageId s_msgGetFrameNr("MSG_GetMatPosFrameNr");
ZMessageId s_msgRunOffScreen("RunOffScreen");
ZMessageId s_msgFrameCurrent("FrameCurrent");
ZMessageId s_msgMoveModify("MSG_MOVEMODIFY");

// A share above 1.0 asks for a free push: the player makes room and the geom moves on.
constexpr float kFreePush = 2.0f;
// How far beyond its own bounding sphere a player hears of the geom's move.
constexpr float kPushReach = 500.0f;

// Before the owner moves from where it stands to (rotation, position), in its parent's space:
// every player near enough is told, so that a solid geom pushes it aside rather than moving
// into it. Only a geom that stands in the collision world (a category bit and a box) asks.
void PushPlayers(ZGEOM* owner, const ZMat3& rotation, const ZVec3& position) {
  ZBaseGeom* record = owner->GetBaseGeom();
  const ZVec3& half = record->GetSize();
  // The box test is written as a negated "greater than", so a NaN half size counts as no box, just
  // like zero.
  if (!g_pGameData || !s_msgMoveModify.Id() || ZGROUP::IsGroupRecord(record) || !(record->GetFlags() & kGeomCategoryBits) ||
      !(half.x > 0.0f && half.y > 0.0f && half.z > 0.0f)) {
    return;
  }
  ZMat3 startRotation;
  ZVec3 startPosition;
  record->GetTransform(startRotation, startPosition);
  // An exact byte comparison: an owner that stays put asks nobody, while the smallest change in a
  // float, even 0.0 to -0.0, counts as a move.
  if (std::memcmp(&startRotation, &rotation, sizeof(ZMat3)) == 0 &&
      std::memcmp(&startPosition, &position, sizeof(ZVec3)) == 0) {
    return;
  }
  // The distance is measured from the centre where the owner stands now, not from where it is
  // going.
  ZVec3 centre = record->GetCenter();
  record->LocalToWorldPoint(centre);
  const float reach = record->GetRadius() + kPushReach;
  // Taken before the first message, because a handler can delete the owner and the raw pointer
  // alone could not show that.
  const ZGEOMREF self = GetRefFromGeom(owner);
  for (int i = 0; i < ZGameData::kMaxPlayers; ++i) {
    auto* player = dynamic_cast<ZGEOM*>(g_pGameData->GetPlayer(i));
    if (!player || player == owner || (player->GetBaseGeom()->GetFlags() & kGeomDisabled)) continue;
    ZVec3 at;
    player->GetWorldPosition(at);
    ZVec3 apart;
    ZVec3::Sub(apart, at, centre);
    // Compares squares to spare the root. A radius of 100 gives a reach of 600; the player's own
    // size is not added.
    if (ZVec3::LengthSq(apart) > reach * reach) continue;
    ZMoveModifyRecord push;
    push.record = record;
    push.share = kFreePush;
    push.halfSize = half;
    push.startRotation = startRotation;
    push.startPosition = startPosition;
    push.endRotation = rotation;
    push.endPosition = position;
    // The payload points at a local record, so it is valid only while HandleMessage runs.
    ZMessagePayload<ZMoveModifyRecord*> payload(&push);
    player->HandleMessage(s_msgMoveModify.Id(), payload.Handle(), owner);
    // A player's answer may not take the geom away; when it did, nobody else is asked.
    if (GetGeomFromRef(self) != owner) return;
  }
}
ZMessageId s_msgReloadRelativePos("ReloadRelativePos");

// SetSceneProperty and, for m_vBasePosition, SetSceneArray match these names again to store the
// values. A new row needs its counterpart there.
constexpr ZSceneValue kRows[] = {
    {"m_StartMessage", ZSceneValueType::kString},
    {"m_vBasePosition", ZSceneValueType::kVec3},
    {"m_bDeleteAtEnd", ZSceneValueType::kBool},
    {"m_bDisableAtEnd", ZSceneValueType::kBool},
    {"m_bDeleteParentIfOnlyChild", ZSceneValueType::kBool},
    {"m_bRunOffScreen", ZSceneValueType::kBool},
    {"m_bRelativeToStart", ZSceneValueType::kBool},
    {"m_bLoop", ZSceneValueType::kBool},
    {"m_bApplyAtInit", ZSceneValueType::kBool},
    {"m_bRelativeToCurrent", ZSceneValueType::kBool},
    {"m_bStartPlaying", ZSceneValueType::kBool},
    {"m_fSpare", ZSceneValueType::kFloat},
    {"m_fFps", ZSceneValueType::kFloat},
    {"m_iStartFrame", ZSceneValueType::kInt},
    {"m_iEndFrame", ZSceneValueType::kInt},
    {"m_ePhase", ZSceneValueType::kInt},
};

EngineTicks Now() { return GetSceneServices().GetGameTime(); }

// An id of 0 matches nothing, so a name without an id cannot catch message 0.
bool Is(std::uint16_t message, const ZMessageId& id) { return id.Id() != 0 && message == id.Id(); }

}  // namespace mat_pos_anim

const ZSceneValues ZMatPosAnim::s_SceneValues{mat_pos_anim::kRows, std::size(mat_pos_anim::kRows)};

bool ZMatPosAnim::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using Bool = ZAnimValueRow<ZMatPosAnim, bool>;
  using Float = ZAnimValueRow<ZMatPosAnim, float>;
  using Int = ZAnimValueRow<ZMatPosAnim, std::int32_t>;
  static constexpr Bool kBools[] = {
      {"m_bDeleteAtEnd", &ZMatPosAnim::m_bDeleteAtEnd},
      {"m_bDisableAtEnd", &ZMatPosAnim::m_bDisableAtEnd},
      {"m_bDeleteParentIfOnlyChild", &ZMatPosAnim::m_bDeleteParentIfOnlyChild},
      {"m_bRunOffScreen", &ZMatPosAnim::m_bRunOffScreen},
      {"m_bRelativeToStart", &ZMatPosAnim::m_bRelativeToStart},
      {"m_bLoop", &ZMatPosAnim::m_bLoop},
      {"m_bApplyAtInit", &ZMatPosAnim::m_bApplyAtInit},
      {"m_bRelativeToCurrent", &ZMatPosAnim::m_bRelativeToCurrent},
      {"m_bStartPlaying", &ZMatPosAnim::m_bStartPlaying},
  };
  static constexpr Float kFloats[] = {{"m_fSpare", &ZMatPosAnim::m_fSpare}, {"m_fFps", &ZMatPosAnim::m_fFps}};
  static constexpr Int kInts[] = {{"m_iStartFrame", &ZMatPosAnim::m_iStartFrame},
                                  {"m_iEndFrame", &ZMatPosAnim::m_iEndFrame}};
  if (SetAnimValue(stream, value, kBools, *this)) return true;
  // An empty result means the item is neither the start message nor the phase, and the search goes
  // on. Otherwise the inner bool is the final answer, even when it is false.
  if (const auto taken = SetAnimStartAndPhase(stream, value, m_iStartMessage, m_ePhase)) return *taken;
  return SetAnimValue(stream, value, kFloats, *this) || SetAnimValue(stream, value, kInts, *this);
}

bool ZMatPosAnim::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (key != stream.GetKeyId("m_vBasePosition")) return false;
  // Takes exactly three floats and stores them only after all have been checked, so a malformed
  // array leaves the base position as it was.
  if (elements.size() != 3) return false;
  float v[3];
  for (int i = 0; i < 3; ++i) {
    if (elements[std::size_t(i)].kind != ZPackedItem::kFloat) return false;
    v[i] = elements[std::size_t(i)].real;
  }
  m_vBasePosition = {v[0], v[1], v[2]};
  return true;
}

const RTP::cDescriptor* ZMatPosAnim::GetPropertyDescriptor() const {
  using eventsave::Field;
  using A = ZMatPosAnim;
  static const RTP::cProperty kSaved[] = {
      Field("m_vRelativeBase", &A::m_vRelativeBase),
      Field("m_mBaseRotation", &A::m_mBaseRotation),
      Field("m_bPlaying", &A::m_bPlaying),
      Field("m_mExtraRotation", &A::m_mExtraRotation),
      Field("m_StopTime", &A::m_StopTime),
      Field("m_fPhaseOffset", &A::m_fPhaseOffset),
      Field("m_iStartFrame", &A::m_iStartFrame),
      Field("m_iEndFrame", &A::m_iEndFrame),
      Field("m_vBasePosition", &A::m_vBasePosition),
      Field("m_bRunOffScreen", &A::m_bRunOffScreen),
      eventsave::FrameUpdateField<A>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

// The fields go first and the player's state after them; Load must read in the same order.
void ZMatPosAnim::Save(ISerializerStream* stream) {
  RTP::cBase::Save(stream);
  if (eventsave::IsSaveGame(stream)) m_Player.Save(*stream);
}

void ZMatPosAnim::Load(ISerializerStream* stream) {
  RTP::cBase::Load(stream);
  if (!eventsave::IsSaveGame(stream)) return;
  m_Player.Load(*stream);
  // The player works on m_Data of this object, so it is given that address again after a load.
  // Without keys it stays unbound and ApplyAtTicks leaves the owner alone.
  if (HasKeys()) m_Player.SetData(&m_Data);
}

// A null source or one of another class changes nothing. The bound track and the player are not
// taken over; OnInit is what binds them for this event's own owner.
void ZMatPosAnim::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZMatPosAnim*>(source);
  if (!other) return;
  m_iStartMessage = other->m_iStartMessage;
  m_vBasePosition = other->m_vBasePosition;
  m_mBaseRotation = other->m_mBaseRotation;
  m_bDeleteAtEnd = other->m_bDeleteAtEnd;
  m_bDisableAtEnd = other->m_bDisableAtEnd;
  m_bDeleteParentIfOnlyChild = other->m_bDeleteParentIfOnlyChild;
  m_bRunOffScreen = other->m_bRunOffScreen;
  m_mExtraRotation = other->m_mExtraRotation;
  m_StopTime = other->m_StopTime;
  m_fPhaseOffset = other->m_fPhaseOffset;
  m_bPlaying = other->m_bPlaying;
  m_fSpare = other->m_fSpare;
  m_bLoop = other->m_bLoop;
  m_bApplyAtInit = other->m_bApplyAtInit;
  m_bRelativeToCurrent = other->m_bRelativeToCurrent;
  m_fFps = other->m_fFps;
  m_bStartPlaying = other->m_bStartPlaying;
  m_iStartFrame = other->m_iStartFrame;
  m_iEndFrame = other->m_iEndFrame;
}

// Solves the placement formula of ApplyAtTicks backwards, so that the key at this time lands on
// where the owner stands. With no extra rotation and not relative to start, an owner at x 100 and
// a key at x 30 give a base of 70; a later key at 50 then puts the owner at 120.
void ZMatPosAnim::TakeCurrentPlacement(EngineTicks time) {
  GetOwnerGeom()->GetBaseGeom()->GetTransform(m_mBaseRotation, m_vBasePosition);
  ZMat3 r0;
  ZVec3 p0;
  m_Player.Evaluate(time, r0, p0);
  // ApplyAtTicks turns the key by the same extra rotation, so it must be turned here before it is
  // subtracted.
  ZVec3::RotateByMat3(p0, m_mExtraRotation);
  m_vBasePosition = {m_vBasePosition.x - p0.x, m_vBasePosition.y - p0.y, m_vBasePosition.z - p0.z};
  // Undoes the row rotation that ApplyAtTicks applies; the two must stay exact opposites.
  ZMat3::InvRotateRowsByMat3(m_mBaseRotation, r0);
}

void ZMatPosAnim::OnInit() {
  ZGEOM* owner = GetOwnerGeom();
  if (!BindOwnerKeys(owner, m_Data)) {
    Stop();
    return;
  }
  const EngineTicks now = mat_pos_anim::Now();
  m_Player.Init(&m_Data, now, m_bLoop, m_fFps);
  // This stands when the event is not relative to the current placement; otherwise
  // TakeCurrentPlacement overwrites it.
  ZMat3::SetIdentity(m_mBaseRotation);
  // Both this base and the relative base below are taken while the player still has the range Init
  // gave it. The scene's start and end frames follow afterwards.
  if (m_bRelativeToCurrent) TakeCurrentPlacement(now);
  if (m_bRelativeToStart) {
    ZMat3 r0;
    ZVec3 p0;
    m_Player.Evaluate(now, r0, p0);
    m_vRelativeBase = {-p0.x, -p0.y, -p0.z};
  }
  // Zero leaves the player's own range alone, so a scene value cannot ask for frame 0 explicitly.
  // Messages 2058 and 2059 do pass a 0 on.
  if (m_iStartFrame != 0) m_Player.SetStartFrame(float(m_iStartFrame));
  if (m_iEndFrame != 0) m_Player.SetEndFrame(float(m_iEndFrame));
  if (m_bApplyAtInit) {
    ZMat3 r0;
    ZVec3 p0;
    m_Player.Evaluate(now, r0, p0);
    // Places the owner directly, without asking players to make room.
    owner->SetMatrixAndPosition(r0, {p0.x + m_vBasePosition.x, p0.y + m_vBasePosition.y, p0.z + m_vBasePosition.z});
  }
  if (!m_bStartPlaying) {
    // Forced off-screen so that visibility messages do not start it before its message.
    m_bRunOffScreen = true;
    DisableFrameUpdate();
    m_bPlaying = false;
  }
  owner->SetEventListBit1(true);
  // Must come after the block above: a waiting event has just been forced off-screen and so skips
  // this. For the others updates stay off until the message that a render entry was made.
  if (!m_bRunOffScreen) {
    owner->SetRenderNotify(true);
    DisableFrameUpdate();
  }
  if (owner->IsKindOf<ZLIGHT>()) owner->SetControlBit4(true);
  // Runs after the frame range is set, since the shift scales with its length. The offset is
  // subtracted here and again from the clock in OnFrameUpdate, so a positive draw puts the run
  // ahead.
  const float x = DrawAnimPhase(owner, m_ePhase);
  m_fPhaseOffset -= x * (m_Player.GetEndFrame() - m_Player.GetStartFrame());
}

float ZMatPosAnim::ApplyAt(float seconds) { return ApplyAtTicks(SecondsToTicks(seconds)); }

float ZMatPosAnim::ApplyAtTicks(EngineTicks time) {
  // Without a bound track (none, or not bound again after a saved state) the owner stays put.
  if (!HasKeys()) return 0.0f;
  ZMat3 r;
  ZVec3 p;
  const float frame = m_Player.Evaluate(time, r, p);
  ZVec3::RotateByMat3(p, m_mExtraRotation);
  if (m_bRelativeToStart) {
    const ZVec3& d = m_vRelativeBase;
    // Turns the path about its first key. With a first key at x 10, d is -10; a key at 14 gives 4,
    // a base rotation that flips x makes it -4, and taking d off again gives 6.
    ZVec3 q{p.x + d.x, p.y + d.y, p.z + d.z};
    ZVec3::RotateByMat3(q, m_mBaseRotation);
    p = {q.x - d.x, q.y - d.y, q.z - d.z};
  }
  ZMat3 m = m_mBaseRotation;
  ZMat3::RotateRowsByMat3(m, r);
  p = {p.x + m_vBasePosition.x, p.y + m_vBasePosition.y, p.z + m_vBasePosition.z};
  // Must precede the move, because PushPlayers reads the starting placement from the owner itself.
  mat_pos_anim::PushPlayers(GetOwnerGeom(), m, p);
  GetOwnerGeom()->SetMatrixAndPosition(m, p);
  return frame;
}

// Deleting wins over disabling. In the last case the event stays and its start message can play
// the track again. The path is fetched and logged first, while the owner still exists.
void ZMatPosAnim::RunEndAction() {
  ZGEOM* owner = GetOwnerGeom();
  std::string path;
  owner->GetPathName(path, false);
  Log("MatPosAnim: \"%s\" reached the end of its key track", path.c_str());
  if (m_bDeleteAtEnd) {
    DeleteAnimOwner(owner, m_bDeleteParentIfOnlyChild);  // this event goes with it
  } else if (m_bDisableAtEnd) {
    owner->Disable();
  } else {
    DisableFrameUpdate();
    m_bPlaying = false;
  }
}

void ZMatPosAnim::OnFrameUpdate() {
  const EngineTicks now = mat_pos_anim::Now();
  // Only a negative frame ends the run; frame 0 is an ordinary result.
  if (ApplyAtTicks(now - SecondsToTicks(m_fPhaseOffset)) >= 0.0f) return;
  RunEndAction();
}

// Switching on resumes a playing event at once, since its owner may not be rendered. Switching off
// does not stop updates here; the next message that the render entry was removed does.
void ZMatPosAnim::SetRunOffScreen(bool on) {
  if (on && m_bPlaying) EnableFrameUpdate(false);
  m_bRunOffScreen = on;
}

int ZMatPosAnim::OnMessage(std::uint16_t message, std::uint32_t data) {
  using namespace mat_pos_anim;
  const EngineTicks now = Now();
  if (message == kMsgRenderEntryRemoved) {
    if (!m_bRunOffScreen && m_bPlaying) DisableFrameUpdate();
  } else if (message == kMsgRenderEntryMade) {
    if (!m_bRunOffScreen && m_bPlaying) EnableFrameUpdate(false);
  } else if (message == kMsgSetStartFrame) {
    // The word is read as signed, so 0xFFFFFFFF means frame -1.
    m_Player.SetStartFrame(float(std::int32_t(data)));
  } else if (message == kMsgSetEndFrame) {
    m_Player.SetEndFrame(float(std::int32_t(data)));
  } else if (Is(message, s_msgStopAnim)) {
    // A second stop while already stopped keeps the first stop time.
    if (m_StopTime < 1024) {
      m_StopTime = now;
      DisableFrameUpdate();
      m_bPlaying = false;
    }
  } else if (Is(message, s_msgForceStopAnim)) {
    // Leaves the playing flag set, so unless the event runs off-screen a newly made render entry
    // turns updates on again.
    DisableFrameUpdate();
  } else if (Is(message, s_msgContinueAnim)) {
    if (m_StopTime >= 1024) {
      m_StopTime = 0;
      EnableFrameUpdate(false);
      m_bPlaying = true;
    }
  } else if (m_iStartMessage != 0 && message == std::uint32_t(m_iStartMessage)) {
    std::string path;
    GetOwnerGeom()->GetPathName(path, false);
    Log("MatPosAnim: \"%s\" plays its key track", path.c_str());
    m_bPlaying = true;
    // The start time has to be set before the update below, so that the first frame is evaluated
    // from the start of the run.
    m_Player.SetStartTime(now);
    EnableFrameUpdate(false);
    if (m_fPhaseOffset == 0.0f) OnFrameUpdate();  // may delete the owner and this event
  } else if (Is(message, s_msgGetFrameNr)) {
    // A data word that does not resolve to a payload gets no answer. The evaluated placement is
    // thrown away, so asking does not move the owner.
    if (float* const* out = ZMessagePayload<float*>::Resolve(data)) {
      ZMat3 r;
      ZVec3 p;
      **out = (m_Flags & kEventFrameUpdate) ? m_Player.Evaluate(now, r, p) : -1.0f;
    }
  } else if (Is(message, s_msgRunOffScreen)) {
    SetRunOffScreen(data != 0);
  } else if (Is(message, s_msgFrameCurrent)) {
    const float fps = m_Player.GetFps();
    // Converts the frame to seconds: 50 at 25 frames per second is 2.0. A rate of 0 is ignored, as
    // it would divide by zero.
    if (fps != 0.0f) ApplyAt(float(std::int32_t(data)) / fps);
  } else if (Is(message, s_msgReloadRelativePos)) {
    // Takes out the key at the run's start time, so the owner's present placement becomes the
    // point the run begins from.
    TakeCurrentPlacement(m_Player.GetStartTime());
  }
  return 0;
}

}  // namespace vq
