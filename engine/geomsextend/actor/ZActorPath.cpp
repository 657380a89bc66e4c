// The actor's route and program queue: building the queue from the route's waypoint flags,
// ending a path and reporting the outcome to the actor itself through the path messages, and
// the per-frame driver.
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/navigation/ZHumanBoid.h"

namespace vq {

namespace {

// Program of a waypoint flag byte: plain walking follows the path, every link its own state.
std::uint8_t ActorPathActionProgram(std::uint8_t flag) {
  return flag == 0 ? ZActor::kProgramFollowPath : ZActor::kProgramSpecialLink;
}

}  // namespace

void ZActor::SetEndDirection(const ZVec3* direction) {
  if (!direction) {
    m_Mask1 &= ~kMask1EndDirection;
    return;
  }
  ZVec3 flat{direction->x, 0.0f, direction->z};
  const float len = ZVec3::Length(flat);
  if (len > 0.0f) ZVec3::Scale(flat, 1.0f / len);
  m_vEndDir = flat;
  m_Mask1 |= kMask1EndDirection;
}

void ZActor::EnablePathMovement(bool on) {
  SetMask1(kMask1PathMovement, on);
  m_RootDeltaPosition.x = 0.0f;
  m_RootDeltaPosition.z = 0.0f;
}

void ZActor::BuildProgram() {
  m_iQuePos = -1;
  m_iProgramQueSize = 0;
  const int n = m_Path.GetWaypointCount();
  bool overflow = false;
  auto append = [&](const ProgramEntry& e) {
    if (m_iProgramQueSize >= kProgramQueueSize) {
      overflow = true;
      return;
    }
    m_ProgramQueue[m_iProgramQueSize++] = e;
  };
  if (n > 0) {
    ProgramEntry open;
    open.m_StartIndex = 0;
    open.m_PathAction = m_Path.GetWaypointFlags(0);
    open.m_Program = ActorPathActionProgram(open.m_PathAction);
    for (int i = 1; i < n && !overflow; ++i) {
      if (m_iProgramQueSize >= kProgramQueueSize) {
        overflow = true;
        break;
      }
      const std::uint8_t flag = m_Path.GetWaypointFlags(i);
      if (flag == open.m_PathAction) continue;
      open.m_EndIndex = std::int8_t(i - 1);
      append(open);
      open.m_PathAction = flag;
      open.m_Program = ActorPathActionProgram(flag);
      open.m_StartIndex = std::int8_t(open.m_Program != kProgramFollowPath ? i : i - 1);
    }
    if (!overflow) {
      open.m_EndIndex = std::int8_t(n - 1);
      append(open);
    }
  }
  if (!overflow && m_iEndAction != kProgramNone) append(ProgramEntry{0, 0, m_iEndAction, 255});
  if (!overflow) append(ProgramEntry{0, 0, kProgramIdle, 255});
  if (!overflow) {
    if (m_iProgramQueSize < kProgramQueueSize) {
      m_ProgramQueue[m_iProgramQueSize] = ProgramEntry{0, 0, kProgramNone, 255};
    } else {
      overflow = true;
    }
  }
  if (overflow) {
    // Too many links for the queue: drop the route and cancel at the next opportunity.
    m_Path.Clear();
    m_iEndAction = kProgramNone;
    BuildProgram();
    m_Mask1 |= kMask1CancelPathWhenPossible;
  }
}

void ZActor::StopPath(std::int8_t doneFlag, std::int8_t reason) {
  m_lPathDoneFlag = doneFlag;
  m_ePathCancelReason = reason;
  m_iEndAction = kProgramNone;
  if (!HasRoute()) return;
  if (PF4::ZInterface* service = m_Path.GetInterface()) service->ReleasePath(m_Path);
  m_Path.Clear();
  BuildProgram();
  if (doneFlag != 1) m_Mask1 &= ~kMask1EndDirection;
  DispatchPathResult();
}

void ZActor::DispatchPathResult() {
  switch (m_lPathDoneFlag) {
    case 0:
      break;
    case 1:
      if (!HasRoute()) SendPathFinished(0);
      break;
    case 2:
      VQ_ASSERT_MSG(m_ePathCancelReason != 0, "a canceled path needs a reason");
      SendPathCanceled(std::uint32_t(std::int32_t(m_ePathCancelReason)));
      break;
    case 4:
      SendPathError(0);
      break;
    default:
      VQ_FATAL("unknown path result");
  }
  m_lPathDoneFlag = 0;
  m_ePathCancelReason = 0;
}

void ZActor::SendPathRequest(std::uint32_t data) { HandleMessage(charmsg::PATHREQUEST.Id(), data, this); }

void ZActor::SendPathFinished(std::uint32_t data) {
  if (m_Mask1 & kMask1PathDoneMsgSent) return;
  m_Mask1 |= kMask1PathDoneMsgSent;
  if (m_fPathNotify < 0.0f) SendPathNotify();
  m_fPathNotify = 0.0f;
  m_Mask1 &= ~kMask1AwaitingPathResult;
  HandleMessage(charmsg::PATHFINISHED.Id(), data, this);
}

void ZActor::SendPathCanceled(std::uint32_t data) {
  if (m_Mask1 & kMask1PathDoneMsgSent) return;
  m_Mask1 |= kMask1PathDoneMsgSent;
  m_fPathNotify = 0.0f;
  m_Mask1 &= ~kMask1AwaitingPathResult;
  HandleMessage(charmsg::PATHCANCELED.Id(), data, this);
}

void ZActor::SendPathCanceledLockedDoor(std::uint32_t data) {
  if (m_Mask1 & kMask1PathDoneMsgSent) return;
  m_Mask1 |= kMask1PathDoneMsgSent;
  m_fPathNotify = 0.0f;
  m_Mask1 &= ~kMask1AwaitingPathResult;
  HandleMessage(charmsg::PATHCANCELEDLOCKEDDOOR.Id(), data, this);
}

void ZActor::SendPathError(std::uint32_t data) {
  if (m_Mask1 & kMask1PathDoneMsgSent) return;
  m_Mask1 |= kMask1PathDoneMsgSent;
  m_fPathNotify = 0.0f;
  m_Mask1 &= ~kMask1AwaitingPathResult;
  HandleMessage(charmsg::PATHERROR.Id(), data, this);
}

void ZActor::SendPathNotify() {
  if (m_Mask1 & kMask1PathNotifyMsgSent) return;
  m_Mask1 |= kMask1PathNotifyMsgSent;
  m_fPathNotify = 0.0f;
  m_Mask1 &= ~kMask1AwaitingPathResult;
  HandleMessage(charmsg::PATHNOTIFY.Id(), 0, this);
}

float ZActor::UpdateLocomotion() {
  if (!(m_Mask1 & kMask1Locomotion)) return 0.0f;
  const float frameTime = m_fFrameTime;
  ZVec3 p = GetActorPosition();
  if (m_pBoid) {
    const ZVec3& w = m_pBoid->GetPosition();
    if (p.x != w.x || p.z != w.z) {
      p.x = w.x;
      p.z = w.z;
      SetWorldPosition(p);
    }
  }
  m_fHeadTargetPrc = std::fmax(0.0f, m_fHeadTargetPrc - frameTime);
  m_GaitFlags &= std::uint8_t(~kGaitRan);
  if (s_bFullUpdate) {
    if (m_Mask2 & kMask2StopAtStopPoint) {
      if (!m_pBoid->HasStopPoint() || (m_pBoid->HasStoppedAtStopPoint() &&
                                       (m_pBoid->m_fSpeed <= 0.0f || GetGaitMode() == kGaitStanding))) {
        m_Mask1 |= kMask1CancelPathWhenPossible;
        m_Mask2 &= ~kMask2StopAtStopPoint;
      }
    }
    if ((m_Mask1 & kMask1CancelPathWhenPossible) && HasRoute()) StopPath(2, 4);
    if (HasRoute()) {
      const float r = m_pBoid->GetRemainingDistance();
      if (m_fPathNotify < 0.0f && -m_fPathNotify > r) SendPathNotify();
      if (!(m_Mask1 & kMask1NearEndRequestSent) && r < 150.0f) {
        m_Mask1 |= kMask1NearEndRequestSent;
        SendPathRequest(1);
      }
      if (r <= 0.5f) {
        StopPath(1, 0);
        m_pBoid->Stop();
      }
    }
    if (!(m_GaitFlags & kGaitRan)) ResetGait();
  } else if ((m_Mask1 & kMask1CancelPathWhenPossible) && HasRoute()) {
    StopPath(2, 4);
  }
  return 0.0f;
}

}  // namespace vq
