// ZActor's saved state, in its saved order: the character with hands, the flag words, the
// walker (its steering state with its agent's location), the reservation, the state, the door keys, the ground, the route (or the
// program queue without one), the path end data, the move set and variation, the animation
// channels, the script upper-body animation, the hold pose and the head target; then, in games
// whose stream flags say so (ZSaveGameFlags.h), the off-screen throttle: a restored actor makes
// its full updates in the frames the saved one would have, and draws no first-update random
// number the saved run did not draw. A game saved without it loads with the actor's own throttle.
//
// A saved state is outside data. Counts, queue positions, program numbers, move-set numbers
// and animation indices are checked before anything indexes with them; a damaged save is
// reported and fails the whole load (the geom buffer is marked damaged) instead of indexing a
// table out of range.
#include <cmath>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/actor/LocomotionStates.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSaveGameFlags.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace {

template <int Type, class T>
bool ActorKeyed(ISerializerStream& s, const char* name, T& value) {
  const std::int32_t key = s.GetKeyId(name);
  const bool ok = s.BeginField(key, Type);
  if (ok) {
    if constexpr (Type == kFieldShort) s.SerializeShort(value);
    if constexpr (Type == kFieldChar) {
      char c = char(value);
      s.SerializeChar(c);
      value = T(c);
    }
  }
  s.EndField(Type);
  return ok;
}

bool ActorShort(ISerializerStream& s, const char* name, std::int16_t& v) {
  return ActorKeyed<kFieldShort>(s, name, v);
}
bool ActorInt8(ISerializerStream& s, const char* name, std::int8_t& v) {
  return ActorKeyed<kFieldChar>(s, name, v);
}

bool ActorVec3(ISerializerStream& s, const char* name, ZVec3& v) {
  s.SerializeFloatArray(s.GetKeyId(name), &v.x, 3);
  return ZVec3::IsFinite(v);
}

// An animation saved by its index: -1 = none; anything else must lie in the database.
bool ActorAnimation(ISerializerStream& s, const char* name, const Animation::Header*& header, bool writing) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  std::int32_t index = writing && header && db ? db->GetHeaderIndex(header) : -1;
  if (!SerializeKeyedInt(s, name, index)) return false;
  if (writing) return true;
  if (index == -1) {
    header = nullptr;
    return true;
  }
  if (!db || index < 0 || index >= db->GetHeaderCount()) return false;
  header = db->GetHeader(index);
  return true;
}

bool ActorProgramFits(std::uint8_t program) { return program == ZActor::kProgramNone || program < 20; }

}  // namespace

void ZActor::Exchange(ISerializerStream* stream, bool writing) {
  // Where the actor's group stands before the actor's part is read is put back after it. While
  // the group stays under the same parent its own local transform is put back: taking the world
  // transform back down through the groups above is exact only for exact rotations, and a state
  // loaded back would then save other bytes than it was loaded from.
  ZMat3 savedRotation;
  ZVec3 savedPosition;
  GetActorTransform(savedRotation, savedPosition);
  ZGROUP* const group = m_pBaseGeom->GetParentGroup();
  const ZBaseGeom* const groupParent = group ? group->m_pBaseGeom->m_pParent : nullptr;
  const ZMat3 groupRotation = group ? group->m_pBaseGeom->m_mRotation : savedRotation;
  const ZVec3 groupPosition = group ? group->m_pBaseGeom->m_vPosition : savedPosition;
  ZGeomBuffer& buffer = GetGeomBuffer();
  const bool loadOkBefore = buffer.LastLoadSucceeded();
  ZLNKWHANDS::Exchange(stream, writing);
  ISerializerStream& s = *stream;
  // The character part was damaged: reading on would misread every field after it.
  if (!writing && loadOkBefore && !buffer.LastLoadSucceeded()) return;
  std::string path;
  GetPathName(path, false);
  auto damaged = [&](const char* what) {
    Log("Scene state: the actor %s: %s; the load fails", path.c_str(), what);
    buffer.MarkLoadDamaged();
  };
  PF4::ZInterface* pathFinder = GetPathSystem();

  bool ok = SerializeKeyedUInt(s, "m_Mask1", m_Mask1);
  ok = SerializeKeyedUInt(s, "m_Mask2", m_Mask2) && ok;
  // The walker registers its agent again at the saved location (a location off the mesh fails).
  if (!m_pBoid->Serialize(s, writing) && !writing) return damaged("its walker is damaged");

  bool reserved = m_Reservation.IsRegistered();
  ok = SerializeKeyedBool(s, "Reservation_Registered", reserved) && ok;
  ZNavLocation reservation = m_Reservation.location;
  if (reserved && !SerializeNavLocation(s, reservation) && !writing)
    return damaged("its path-finder reservation is damaged");

  std::uint8_t state = std::uint8_t(m_ActorState);
  ok = SerializeKeyedUChar(s, "m_ActorState", state) && ok;
  ok = SerializeKeyedUInt(s, "m_iPathfinderDoorKeyMask", m_iPathfinderDoorKeyMask) && ok;
  ok = ActorVec3(s, "m_ContactNormal", m_ContactNormal) && ok;
  ok = SerializeKeyedUInt(s, "m_lShootIntoGroundFlag", m_lShootIntoGroundFlag) && ok;
  if (!writing) {
    if (!ok || s.HasError()) return damaged("its flags or ground state are damaged");
    m_ActorState = std::int8_t(state);
    if (pathFinder) {
      pathFinder->RemoveAgent(m_Reservation);
      if (reserved) {
        pathFinder->InsertAgent(m_Reservation, reservation);
        if (!m_Reservation.IsRegistered()) return damaged("its path-finder reservation lies off the mesh");
      }
    }
    ReleaseRoute();
  }

  bool pathIsValid = HasRoute();
  ok = SerializeKeyedBool(s, "pathIsValid", pathIsValid);
  if (pathIsValid) {
    // The route in the path finder's own saved form; a load stores it in the path finder's pool.
    if (!m_Path.Serialize(s) && !writing) return damaged("its route does not fit the navigation mesh");
    ok = SerializeKeyedUChar(s, "m_iEndAction", m_iEndAction) && ok;
    if (!writing) {
      if (!ActorProgramFits(m_iEndAction)) return damaged("its end action is not a program");
      BuildProgram();
    }
    std::int16_t quePos = m_iQuePos;
    ok = ActorShort(s, "m_iQuePos", quePos) && ok;
    ok = ActorShort(s, "m_iNextPathTarget", m_iNextPathTarget) && ok;
    bool notifySent = (m_Mask1 & kMask1PathNotifyMsgSent) != 0;
    bool doneSent = (m_Mask1 & kMask1PathDoneMsgSent) != 0;
    bool cancel = (m_Mask1 & kMask1CancelPathWhenPossible) != 0;
    ok = SerializeKeyedBool(s, "m_bPathNotifyMsgSent", notifySent) && ok;
    ok = SerializeKeyedBool(s, "m_bPathDoneMsgSent", doneSent) && ok;
    ok = SerializeKeyedBool(s, "m_bCancelPathWhenPossible", cancel) && ok;
    if (!writing) {
      if (!ok || s.HasError()) return damaged("its path state is damaged");
      if (quePos < -1 || quePos >= m_iProgramQueSize)
        return damaged("its queue position lies outside its program");
      if (m_iNextPathTarget < 0 || m_iNextPathTarget >= m_Path.GetSize())
        return damaged("its next path target lies outside its route");
      m_iQuePos = quePos;
      SetMask1(kMask1PathNotifyMsgSent, notifySent);
      SetMask1(kMask1PathDoneMsgSent, doneSent);
      SetMask1(kMask1CancelPathWhenPossible, cancel);
      m_Action0 = quePos >= 0 ? m_ProgramQueue[quePos].m_Program : kProgramNone;
      m_Action1 = quePos + 1 < m_iProgramQueSize ? m_ProgramQueue[quePos + 1].m_Program : kProgramNone;
      if (m_Action0 == kProgramFollowPath && (m_iNextPathTarget < m_ProgramQueue[quePos].m_StartIndex ||
                                              m_iNextPathTarget > m_ProgramQueue[quePos].m_EndIndex))
        return damaged("its next path target lies outside its program entry");
    }
  } else {
    ok = SerializeKeyedUChar(s, "m_Action0", m_Action0) && ok;
    ok = SerializeKeyedUChar(s, "m_Action1", m_Action1) && ok;
    std::int16_t quePos = m_iQuePos, size = m_iProgramQueSize;
    ok = ActorShort(s, "m_iQuePos", quePos) && ok;
    ok = ActorShort(s, "m_iProgramQueSize", size) && ok;
    if (!writing) {
      if (!ok || s.HasError()) return damaged("its program is damaged");
      if (size < 0 || size > kProgramQueueSize)
        return damaged("its program queue holds more entries than it can");
      if (quePos < -1 || quePos >= size) return damaged("its queue position lies outside its program");
      if (!ActorProgramFits(m_Action0) || !ActorProgramFits(m_Action1))
        return damaged("its programs are not programs");
      m_iQuePos = quePos;
      m_iProgramQueSize = size;
    }
    for (int i = 0; i < m_iProgramQueSize; ++i) {
      ProgramEntry& e = m_ProgramQueue[i];
      std::int8_t start = std::int8_t(e.m_StartIndex), end = std::int8_t(e.m_EndIndex);
      ok = ActorInt8(s, "m_StartIndex", start) && ok;
      ok = ActorInt8(s, "m_EndIndex", end) && ok;
      e.m_StartIndex = start;
      e.m_EndIndex = end;
      ok = SerializeKeyedUChar(s, "m_Program", e.m_Program) && ok;
      ok = SerializeKeyedUChar(s, "m_PathAction", e.m_PathAction) && ok;
      if (!writing && (!ok || s.HasError() || !ActorProgramFits(e.m_Program)))
        return damaged("its program queue is damaged");
    }
    if (!writing && m_iProgramQueSize < kProgramQueueSize)
      m_ProgramQueue[m_iProgramQueSize] = ProgramEntry{0, 0, kProgramNone, 255};
  }

  ok = ActorVec3(s, "m_vEndDir", m_vEndDir) && ok;
  ok = ActorVec3(s, "m_vEndPos", m_vEndPos) && ok;
  ok = SerializeKeyedFloat(s, "m_fEndDist", m_fEndDist) && ok;
  ok = SerializeKeyedFloat(s, "m_fPathNotify", m_fPathNotify) && ok;
  ok = SerializeKeyedFloat(s, "m_fPathNotifyNext", m_fPathNotifyNext) && ok;
  ok = ActorInt8(s, "m_lPathDoneFlag", m_lPathDoneFlag) && ok;
  ok = ActorInt8(s, "m_ePathCancelReason", m_ePathCancelReason) && ok;
  float multiplier = m_fMoveSpeedMultiplier;
  ok = SerializeKeyedFloat(s, "m_fMoveSpeedMultiplier", multiplier) && ok;
  if (!writing) {
    // A multiplier outside 0 .. 1000 would make the gait's speeds negative or overflow them;
    // the setters refuse what is refused here.
    const bool finite = std::isfinite(m_fEndDist) && std::isfinite(m_fPathNotify) &&
                        std::isfinite(m_fPathNotifyNext) && multiplier >= 0.0f &&
                        multiplier <= kMaxMoveSpeedMultiplier;
    const bool flag =
        m_lPathDoneFlag == 0 || m_lPathDoneFlag == 1 || m_lPathDoneFlag == 2 || m_lPathDoneFlag == 4;
    if (!ok || s.HasError() || !finite || !flag) return damaged("its path end data are damaged");
    m_fMoveSpeedMultiplier = multiplier;
  }
  if (!m_pBoid->SerializeSubTarget(s, writing) && !writing) return damaged("its walker's sub-target is damaged");

  std::uint8_t moveSet = m_MoveSetNr, preferred = m_PreferredState;
  ok = SerializeKeyedUChar(s, "m_MoveSetNr", moveSet) && ok;
  ok = SerializeKeyedUChar(s, "m_PreferredState", preferred) && ok;
  ok = SerializeKeyedUChar(s, "m_LastPreferredState", m_LastPreferredState) && ok;
  ok = SerializeKeyedFloat(s, "m_VariationSeed", m_VariationSeed) && ok;
  ok = SerializeKeyedInt(s, "m_VariationMask", m_VariationMask) && ok;
  if (!writing) {
    if (!ok || s.HasError() || !std::isfinite(m_VariationSeed)) return damaged("its move set is damaged");
    if (moveSet != 255 && moveSet >= GetMoveSetCount()) return damaged("its move set is not in the table");
  }

  if (!SerializeActiveAnimations(s, writing) && !writing)
    return damaged("its animation channels are damaged");
  ok = ActorAnimation(s, "m_pScriptUBAnimToPlay", m_pScriptUBAnimToPlay, writing);
  ok = SerializeKeyedFloat(s, "m_fScriptUBAnimToPlayPrct", m_fScriptUBAnimToPlayPrct) && ok;
  ok = SerializeKeyedInt(s, "m_nCurrentScriptUBAnimID", m_nCurrentScriptUBAnimID) && ok;
  ok = SerializeKeyedFloat(s, "m_fScriptUBAnimPitch", m_fScriptUBAnimPitch) && ok;
  ok = ActorAnimation(s, "m_pAnimUBHoldRifle", m_pAnimUBHoldRifle, writing) && ok;
  ok = SerializeKeyedUInt(s, "m_rHeadTarget", m_rHeadTarget) && ok;
  // The stagger is the class's, the same in every actor's save; the last actor read sets it.
  float accum = m_fUpdateAccum, interval = m_fUpdateInterval, stagger = s_fOffscreenStagger;
  const bool throttle = (s.Flags() & kSaveGameActorThrottle) != 0;
  bool throttleOk = true;
  if (throttle) {
    throttleOk = SerializeKeyedFloat(s, "m_fUpdateAccum", accum);
    throttleOk = SerializeKeyedFloat(s, "m_fUpdateInterval", interval) && throttleOk;
    throttleOk = SerializeKeyedFloat(s, "s_fOffscreenStagger", stagger) && throttleOk;
  }
  if (writing) return;
  if (!ok || s.HasError() || !std::isfinite(m_fScriptUBAnimToPlayPrct) ||
      !std::isfinite(m_fScriptUBAnimPitch))
    return damaged("its animations are damaged (an index outside the level's animations?)");
  if (throttle) {
    if (!throttleOk || !std::isfinite(accum) || accum < 0.0f || !std::isfinite(interval) || stagger < 0.0f ||
        !(stagger < kOffscreenInterval))
      return damaged("its off-screen throttle is damaged");
    m_fUpdateAccum = accum;
    m_fUpdateInterval = interval;
    s_fOffscreenStagger = stagger;
  }
  if (m_nCurrentScriptUBAnimID > 0) KeepPlayIdsAbove(m_nCurrentScriptUBAnimID);

  // The saved move set is measured again with its variation kept.
  if (moveSet != 255) {
    m_MoveSetNr = 255;
    ApplyMoveSet(moveSet, preferred, true);
  } else {
    m_MoveSetNr = 255;
    m_PreferredState = preferred;
  }
  // The running state is entered again; a route's segment continues at the saved target.
  if (HasRoute()) {
    const std::int16_t next = m_iNextPathTarget;
    if (Locomotion::ZState* state = Locomotion::GetState(m_Action0)) state->Enter(*this, true);
    if (m_Action0 == kProgramFollowPath) {
      m_iNextPathTarget = next;
      SetUpSegment(m_iQuePos);
    }
  }
  SynchroniseProgram();
  if (group && m_pBaseGeom->GetParentGroup() == group && group->m_pBaseGeom->m_pParent == groupParent)
    group->m_pBaseGeom->SetMatrixAndPosition(groupRotation, groupPosition);
  else
    PlaceParentAt(savedRotation, savedPosition);
  m_pBaseGeom->m_Flags |= kRecordAfterLoad;
}

}  // namespace vq
