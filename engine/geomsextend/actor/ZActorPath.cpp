// The actor's route and program queue: building the queue from the route's waypoint flags,
// ending a path and reporting the outcome to the actor itself through the path messages, and
// the per-frame driver.
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/navigation/ZHumanBoid.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/ZPathRequestBudget.h"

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

int ZActor::RequestPathTo(const ZVec3& destination, const ZVec3* endDirection) {
  ZPathRequestBudget& budget = ZPathRequestBudget::Shared();
  const ZSceneServices* scene = FindSceneServices();
  // Requests of one frame share the budget: the game time names the frame.
  const std::uint32_t frame = std::uint32_t(scene ? scene->GetGameTime() : 0);
  if (!budget.CanRequest(frame)) return 0;
  const std::uint64_t started = budget.Start();
  m_Mask1 &= ~(kMask1PathDoneMsgSent | kMask1CancelPathWhenPossible | kMask1PathNotifyMsgSent);
  m_Mask2 &= ~kMask2StopAtStopPoint;
  m_Mask1 &= ~(kMask1Bit16 | kMask1FullBody);
  m_vEndPos = destination;
  SetEndDirection(endDirection);

  PF4::ZInterface* service = GetPathService();
  PF4::ZLocation target;
  if (service && !service->Locate(destination, target)) {
    PF4::ZLocation nearest;
    if (service->LocateNearest(destination, nearest)) service->SnapLocation(nearest, target, 1);
  }
  if (!service || !target.HasNode() || !m_PathObject.location.HasNode()) {
    SendPathError(0);
    budget.AddSpent(started);
    return 2;
  }
  if (HasRoute()) service->ReleasePath(m_Path);
  m_Path.Clear();
  m_Path.SetInterface(service);
  PF4::ZPathRequest request;
  request.start = m_PathObject.location;
  request.target = target;
  request.reservation = &m_Reservation;
  request.doorKeyMask = m_iPathfinderDoorKeyMask;
  request.option = (m_Mask1 & kMask1PathOption) != 0;
  request.endDistance = m_fEndDist;
  request.route = &m_Path;
  if (service->FindPath(request)) {
    if (!HasRoute()) {
      m_Path.Clear();
      BuildProgram();
      return 0;
    }
    m_pBoid->m_fPauseMovementAtDistance = -1.0f;
    m_fPathNotify = m_fPathNotifyNext;
    m_fPathNotifyNext = 0.0f;
    const float length = m_Path.GetLength();
    if (length < -m_fPathNotify) SendPathNotify();
    if (m_fPathNotify > 0.0f) m_fPathNotify -= length;
    if (m_fEndDist != 0.0f) {
      m_Mask1 &= ~kMask1EndDirection;
      m_fEndDist = 0.0f;
    }
    m_Mask1 |= kMask1PathMovement;
    m_Mask1 &= ~kMask1NearEndRequestSent;
    OnPathStarted();
    if (GetGaitMode() == kGaitNone) StartStandingGait();
    BuildProgram();
    if (!HasRoute() || (m_Mask1 & kMask1CancelPathWhenPossible)) {
      SendPathError(0);
      m_Path.Clear();
      BuildProgram();
    } else {
      m_iQuePos = 0;
      m_Action0 = m_ProgramQueue[0].m_Program;
      m_Action1 = m_iProgramQueSize > 1 ? m_ProgramQueue[1].m_Program : kProgramNone;
      if (m_Action0 == kProgramFollowPath) EnterFollowPath();
    }
  } else {
    SendPathError(0);
    m_Path.Clear();
    BuildProgram();
  }
  budget.AddSpent(started);
  return 2;
}

void ZActor::SetUpSegment(int entry) {
  VQ_ASSERT(entry >= 0 && entry < m_iProgramQueSize);
  const ProgramEntry& e = m_ProgramQueue[entry];
  VQ_ASSERT_MSG(m_iNextPathTarget >= e.m_StartIndex && m_iNextPathTarget <= e.m_EndIndex,
                "the next path target lies outside its program entry");
  const float toEnd = m_Path.GetLengthTo(e.m_EndIndex);
  for (int k = 0; k < 2; ++k) {
    const int index = m_iNextPathTarget + k;
    if (index > e.m_EndIndex) break;
    ZVec3 following = m_Path.GetWaypointPosition(index);
    m_Path.GetPositionAfter(index, following);
    const bool last = index == e.m_EndIndex;
    m_pBoid->SetTarget(k, m_Path.GetWaypointPosition(index), following, toEnd - m_Path.GetLengthTo(index),
                       last);
    if (last && k == 0) {
      m_pBoid->ClearSecondTarget();
      break;
    }
  }
  m_pBoid->SetRemainingAfterSegment(m_Path.GetLength() - toEnd);
}

void ZActor::EnterFollowPath() {
  if (m_iQuePos < 0 || m_iQuePos >= m_iProgramQueSize) return;
  const ProgramEntry& e = m_ProgramQueue[m_iQuePos];
  m_iNextPathTarget = e.m_StartIndex;
  // Standing on the first waypoint already: head for the next.
  const ZVec3 here = GetActorPosition();
  const ZVec3& first = m_Path.GetWaypointPosition(e.m_StartIndex);
  if (e.m_StartIndex < e.m_EndIndex && std::hypot(first.x - here.x, first.z - here.z) < 1.0f)
    ++m_iNextPathTarget;
  m_pBoid->SetPosition(here);
  SetUpSegment(m_iQuePos);
  m_pBoid->SetMode(ZHumanBoid::kModeFollowing);
  m_fGaitSpeed = m_fDefaultGaitSpeed;
}

void ZActor::UpdateFollowPath(float frameTime, bool inView) {
  if (!HasRoute() || m_iQuePos < 0 || m_iQuePos >= m_iProgramQueSize) return;
  const ProgramEntry& e = m_ProgramQueue[m_iQuePos];
  // The walker asks for its next waypoint (2) until it follows (1) or stands at the segment's
  // end (3); a walker that keeps asking at the last waypoint, or answers anything else, ends
  // the loop: it runs at most once per waypoint of the entry.
  for (int guard = 0; guard <= e.m_EndIndex - e.m_StartIndex + 1; ++guard) {
    const int state = m_pBoid->GetPathState();
    if (state != ZHumanBoid::kPathAdvance || m_iNextPathTarget >= e.m_EndIndex) break;
    ++m_iNextPathTarget;
    SetUpSegment(m_iQuePos);
  }
  const bool keep = (m_Mask1 & kMask1KeepSpeedAtSegmentEnd) != 0;
  m_pBoid->m_fEndSpeed = keep ? m_fGaitSpeed * m_fMoveSpeedMultiplier : 0.0f;
  if ((m_Mask1 & kMask1EndDirection) && m_iQuePos + 1 < m_iProgramQueSize &&
      m_ProgramQueue[m_iQuePos + 1].m_Program == kProgramIdle) {
    m_pBoid->m_vEndDirection = ZVec2{m_vEndDir.x, m_vEndDir.z};
  } else {
    m_pBoid->m_vEndDirection = ZVec2{0.0f, 0.0f};
  }
  m_pBoid->SetMode(ZHumanBoid::kModeFollowing);
  if (inView) {
    ZMat3 m;
    ZVec3 p;
    GetActorTransform(m, p);
    ZVec3 walker, facing;
    UpdatePathMovement(p, m.row0, walker, facing, true, frameTime);
  } else {
    UpdatePathMovementSimple(frameTime);
  }
  if (PF4::ZInterface* service = GetPathService(); service && m_PathObject.registered) {
    service->MoveRecord(m_PathObject, GetActorPosition());
  }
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
  const bool inView = (m_pBaseGeom->m_Flags & kRecordInView) != 0;
  if (HasRoute() && m_Action0 == kProgramFollowPath) {
    // Off screen the simple step walks the whole time since the last full update.
    if (s_bFullUpdate) UpdateFollowPath(inView ? frameTime : m_fUpdateAccum, inView);
  }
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
