// The actor's route and program queue: building the queue from the route's waypoint flags,
// ending a path and reporting the outcome to the actor itself through the path messages, and
// the per-frame driver.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/actor/LocomotionStates.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/ZPathRequestBudget.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/navigation/pf4/ZNavPathRequest.h"

namespace vq {

namespace {

// Program of a waypoint flag byte, through the path-action table.
std::uint8_t ActorPathActionProgram(std::uint8_t flag) {
  return std::uint8_t(Locomotion::GetPathActionProgram(flag));
}

// A value the path finder or a save cannot take: logged and refused.
bool ActorPathValueFits(const ZActor& actor, const char* what, float value) {
  // Infinities are turned away as well as NaN, and the callers then leave the stored distance at
  // its previous value.
  if (std::isfinite(value)) return true;
  std::string path;
  actor.GetPathName(path, false);
  Log("Actor %s: %s %g is refused (not a number)", path.c_str(), what, double(value));
  return false;
}

}  // namespace

// The direction is flattened and normalised, so (3, 5, 4) is stored as (0.6, 0, 0.8). A purely
// vertical or zero vector still sets the flag but stores zero, which UpdateFollowPath hands to the
// walker just as if no direction were wanted. Null clears the flag and leaves the old vector in
// place.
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

void ZActor::SetEndDistance(float distance) {
  if (ActorPathValueFits(*this, "an end distance of", distance)) m_fEndDist = distance;
}

void ZActor::SetPathNotifyNext(float value) {
  if (ActorPathValueFits(*this, "a path notify distance of", value)) m_fPathNotifyNext = value;
}

// The horizontal root motion gathered so far is dropped on either switch, so it cannot be applied
// under the new mode. The vertical part is kept.
void ZActor::EnablePathMovement(bool on) {
  SetMask1(kMask1PathMovement, on);
  m_RootDeltaPosition.x = 0.0f;
  m_RootDeltaPosition.z = 0.0f;
}

void ZActor::BuildProgram() {
  std::uint8_t flags[ZNavPath::kBufferWaypoints];
  const int n = std::min(m_Path.GetSize(), ZNavPath::kBufferWaypoints);
  for (int i = 0; i < n; ++i) flags[i] = m_Path.GetWaypointFlags(i);
  BuildProgramFromFlags(flags, n);
}

// Runs of equal flag bytes become one queue entry each, followed by the end action if there is
// one, and then by idle. The position is reset to -1, meaning before the first entry, so whoever
// starts the queue must step it once. Runs are split on the flag and not on the program: two
// different flags that map to the same program still give two entries.
void ZActor::BuildProgramFromFlags(const std::uint8_t* flags, int n) {
  m_iQuePos = -1;
  m_iProgramQueSize = 0;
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
    open.m_PathAction = flags[0];
    open.m_Program = ActorPathActionProgram(open.m_PathAction);
    for (int i = 1; i < n && !overflow; ++i) {
      if (m_iProgramQueSize >= kProgramQueueSize) {
        overflow = true;
        break;
      }
      const std::uint8_t flag = flags[i];
      if (flag == open.m_PathAction) continue;
      open.m_EndIndex = std::int16_t(i - 1);
      append(open);
      open.m_PathAction = flag;
      open.m_Program = ActorPathActionProgram(flag);
      // A follow-path entry begins at the waypoint that ended the previous entry, so the walker
      // has a stretch to walk from there; other programs begin at their own waypoint. With W for a
      // walking flag and D for another, W W D W W gives W 0..1, D 2..2 and W 2..4.
      open.m_StartIndex = std::int16_t(open.m_Program != kProgramFollowPath ? i : i - 1);
    }
    if (!overflow) {
      open.m_EndIndex = std::int16_t(n - 1);
      append(open);
    }
  }
  if (!overflow && m_iEndAction != kProgramNone) append(ProgramEntry{0, 0, m_iEndAction, 255});
  if (!overflow) append(ProgramEntry{0, 0, kProgramIdle, 255});
  if (!overflow) {
    if (m_iProgramQueSize < kProgramQueueSize) {
      // The terminator is written behind the last entry and is not counted in the size. It still
      // needs a slot, so the queue holds at most kProgramQueueSize - 1 counted entries.
      m_ProgramQueue[m_iProgramQueSize] = ProgramEntry{0, 0, kProgramNone, 255};
    } else {
      overflow = true;
    }
  }
  if (overflow) {
    // Too many links for the queue: drop the route and cancel at the next opportunity.
    ReleaseRoute();
    // The end action is cleared so that the rebuilt queue is as short as possible. The cancel flag
    // is set last because RequestPathTo tests it straight after BuildProgram and then reports an
    // error instead of starting to walk.
    m_iEndAction = kProgramNone;
    BuildProgram();
    m_Mask1 |= kMask1CancelPathWhenPossible;
  }
}

// Results are 1 finished, 2 cancelled with a non-zero reason, and 4 error. The route is released
// and the queue rebuilt before the message goes out, because the finished message is only sent
// once no route is held, and so that the handler finds the actor without its old path. Only a
// finished path keeps its wanted end direction. Without a route the outcome is stored but nothing
// is sent from here.
void ZActor::StopPath(std::int8_t doneFlag, std::int8_t reason) {
  m_lPathDoneFlag = doneFlag;
  m_ePathCancelReason = reason;
  m_iEndAction = kProgramNone;
  if (!HasRoute()) return;
  ReleaseRoute();
  BuildProgram();
  if (doneFlag != 1) m_Mask1 &= ~kMask1EndDirection;
  DispatchPathResult();
}

void ZActor::ReleaseRoute() {
  if (PF4::ZInterface* pathFinder = GetPathSystem(); pathFinder && m_Path.GetStorage()) {
    pathFinder->FreePath(m_Path);
  } else {
    // The path finder that lent the storage is gone with its scene: nothing to give back.
    m_Path.SetStorage(nullptr, 0);
  }
  // The path is bound to the current scene's path finder on both branches, ready for the next
  // request.
  m_Path.SetInterface(GetPathSystem());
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
      // The reason is widened with its sign before it becomes unsigned: 4 stays 4, while -1 would
      // arrive as 0xFFFFFFFF.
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

// Finished, cancelled, locked door and error share one latch, so a request reports a single
// outcome; RequestPathTo opens the latch again. It is set before the message is handled, so a
// handler that stops the path cannot cause a second report. A notification still pending as a
// negative distance is sent first, which keeps notify ahead of finished.
void ZActor::SendPathFinished(std::uint32_t data) {
  if (m_Mask1 & kMask1PathDoneMsgSent) return;
  m_Mask1 |= kMask1PathDoneMsgSent;
  if (m_fPathNotify < 0.0f) SendPathNotify();
  m_fPathNotify = 0.0f;
  m_Mask1 &= ~kMask1AwaitingPathResult;
  HandleMessage(charmsg::PATHFINISHED.Id(), data, this);
}

// Unlike a finished path, a cancelled one drops a pending notification without sending it.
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

// This has a latch of its own, apart from the outcome's. Zeroing the distance also stops the
// per-frame distance test in UpdateLocomotion from firing again.
void ZActor::SendPathNotify() {
  if (m_Mask1 & kMask1PathNotifyMsgSent) return;
  m_Mask1 |= kMask1PathNotifyMsgSent;
  m_fPathNotify = 0.0f;
  m_Mask1 &= ~kMask1AwaitingPathResult;
  HandleMessage(charmsg::PATHNOTIFY.Id(), 0, this);
}

// Returns 0 when the frame's budget is used up, in which case nothing has been changed and the
// caller can ask again, and also when the search succeeds but yields no route. Returns 2 once the
// request has been dealt with, which includes failure: that is reported through SendPathError and
// not through the result.
int ZActor::RequestPathTo(const ZVec3& destination, const ZVec3* endDirection) {
  ZPathRequestBudget& budget = ZPathRequestBudget::Shared();
  const ZSceneServices* scene = FindSceneServices();
  // Requests of one frame share the budget: the game time names the frame.
  const std::uint32_t frame = std::uint32_t(scene ? scene->GetGameTime() : 0);
  if (!budget.CanRequest(frame)) return 0;
  const std::uint64_t started = budget.Start();
  // The latches are opened before the first check that can fail; otherwise the outcome of an
  // earlier request would swallow this one's error message.
  m_Mask1 &= ~(kMask1PathDoneMsgSent | kMask1CancelPathWhenPossible | kMask1PathNotifyMsgSent);
  m_Mask2 &= ~kMask2StopAtStopPoint;
  if (Locomotion::ZState* state = Locomotion::GetState(m_Action0); state && !state->CanRequestPath(*this)) {
    SendPathError(0);
    budget.AddSpent(started);
    return 2;
  }
  m_Mask1 &= ~(kMask1Bit16 | kMask1FullBody);
  m_vEndPos = destination;
  SetEndDirection(endDirection);

  PF4::ZInterface* pathFinder = GetPathSystem();
  ZNavLocation target;
  if (pathFinder) pathFinder->Locate(destination, target);
  // The actor's own path object must be registered as well, since its location is the start of the
  // search.
  if (!pathFinder || target.m_Component < 0 || !m_PathObject.IsRegistered()) {
    SendPathError(0);
    budget.AddSpent(started);
    return 2;
  }
  ReleaseRoute();
  // The reservation stands for the actor in the crowd check: the path finder moves it to the
  // route's end, so that other actors' routes end clear of it.
  if (!m_Reservation.IsRegistered()) pathFinder->InsertAgent(m_Reservation, m_PathObject.location);
  const ZNavLocation start = m_PathObject.location;
  ZNavPathRequest request;
  request.m_pStart = &start;
  request.m_pGoal = &target;
  request.m_pAgent = m_Reservation.IsRegistered() ? &m_Reservation : nullptr;
  request.m_pPath = &m_Path;
  request.m_bAppendGoal = false;
  // Only the low 16 bits of the door key mask reach the path finder.
  request.m_Mask = std::int32_t(m_iPathfinderDoorKeyMask & 0xFFFFu);
  request.m_fTruncate = m_fEndDist > 0.0f ? -m_fEndDist : 0.0f;
  if (pathFinder->FindPath(request)) {
    if (!HasRoute()) {
      ReleaseRoute();
      BuildProgram();
      return 0;
    }
    m_pBoid->m_fPauseMovementAtDistance = -1.0f;
    // The notify distance serves one request. A negative value counts back from the route's end:
    // -200 on a route of 150 notifies at once. A positive value counts from the start and is
    // converted by subtracting the length: 200 on a route of 300 becomes -100, so the message
    // comes when less than 100 remains. 500 on the same route stays positive, and the distance
    // test never fires.
    m_fPathNotify = m_fPathNotifyNext;
    m_fPathNotifyNext = 0.0f;
    const float length = m_Path.GetCost();
    if (length < -m_fPathNotify) SendPathNotify();
    if (m_fPathNotify > 0.0f) m_fPathNotify -= length;
    // An end distance also serves one request. The end direction is dropped with it, as it was
    // meant for arriving at the destination itself.
    if (m_fEndDist != 0.0f) {
      m_Mask1 &= ~kMask1EndDirection;
      m_fEndDist = 0.0f;
    }
    m_Mask1 |= kMask1PathMovement;
    m_Mask1 &= ~kMask1NearEndRequestSent;
    OnPathStarted();
    if (GetGaitMode() == kGaitNone) StartStandingGait();
    if (Locomotion::ZState* state = Locomotion::GetState(m_Action0)) state->Exit(*this, true);
    BuildProgram();
    // BuildProgram may have dropped a route with too many entries, so the route is tested again
    // before the walk begins.
    if (!HasRoute() || (m_Mask1 & kMask1CancelPathWhenPossible)) {
      SendPathError(0);
      ReleaseRoute();
      BuildProgram();
    } else {
      m_Action0 = kProgramFollowPath;
      Locomotion::GetState(kProgramFollowPath)->Enter(*this, true);
      // The queue position moves from -1 to 0 only after the state was entered. AdvanceProgram
      // keeps the same order: while a state's Enter runs, the position still names the entry
      // before it.
      ++m_iQuePos;
      m_Action1 = m_iQuePos + 1 < m_iProgramQueSize ? m_ProgramQueue[m_iQuePos + 1].m_Program : kProgramNone;
    }
  } else {
    SendPathError(0);
    ReleaseRoute();
    BuildProgram();
  }
  budget.AddSpent(started);
  return 2;
}

namespace {

// Waypoint `index` of the route handed to the walker as its next waypoint: its position, its
// direction, the route length after it to the entry's end and whether it ends the entry.
void ActorHandWaypoint(ZHumanBoid& walker, const ZNavPath& route, int index, int endIndex, float toEnd) {
  ZVec3 position, direction{0.0f, 0.0f, 0.0f};
  route.GetWaypointPosition(index, position);
  route.GetWaypointDirection(index, direction);
  // The length left is measured along the route: with the entry's end at 500 and this waypoint at
  // 320, the walker is told 180.
  walker.SetNextWaypoint(position, direction, toEnd - route.GetLengthTo(index), index == endIndex);
}

}  // namespace

// Requires m_iNextPathTarget to lie within the entry already; EnterFollowPath sets it just before.
void ZActor::SetUpSegment(int entry) {
  VQ_ASSERT(entry >= 0 && entry < m_iProgramQueSize);
  const ProgramEntry& e = m_ProgramQueue[entry];
  VQ_ASSERT_MSG(m_iNextPathTarget >= e.m_StartIndex && m_iNextPathTarget <= e.m_EndIndex,
                "the next path target lies outside its program entry");
  const float toEnd = m_Path.GetLengthTo(e.m_EndIndex);
  // The walker takes its waypoints one after the other: the second call makes the first current.
  ActorHandWaypoint(*m_pBoid, m_Path, m_iNextPathTarget, e.m_EndIndex, toEnd);
  // On the entry's last waypoint the index is clamped, so the same waypoint is handed over twice
  // and serves as both current and next.
  ActorHandWaypoint(*m_pBoid, m_Path, std::min<int>(m_iNextPathTarget + 1, e.m_EndIndex), e.m_EndIndex, toEnd);
  // This is the route length beyond the entry: a route of 900 whose entry ends at 500 leaves 400.
  m_pBoid->m_PathRemaining = m_Path.GetCost() - toEnd;
}

// The walker is kept one waypoint ahead of the target. In an entry 2..5 with target 3, the target
// becomes 4 and waypoint 5 is handed over; the following call makes the target 5 and only
// advances. The caller must check that the target is still below the entry's end.
void ZActor::TakeNextWaypoint(int entry) {
  const ProgramEntry& e = m_ProgramQueue[entry];
  ++m_iNextPathTarget;
  if (m_iNextPathTarget < e.m_EndIndex) {
    ActorHandWaypoint(*m_pBoid, m_Path, m_iNextPathTarget + 1, e.m_EndIndex, m_Path.GetLengthTo(e.m_EndIndex));
  } else {
    // The entry's last waypoint is already the next one: it becomes current and stays next.
    m_pBoid->AdvanceWaypoint();
  }
}

void ZActor::EnterFollowPath(int entry) {
  if (entry < 0 || entry >= m_iProgramQueSize || !HasRoute()) return;
  const ProgramEntry& e = m_ProgramQueue[entry];
  m_iNextPathTarget = e.m_StartIndex;
  // The body stands on the first waypoint already: the walker heads for the next.
  ZVec3 first;
  m_Path.GetWaypointPosition(e.m_StartIndex, first);
  const ZVec3& at = m_pBoid->GetTracker();
  // Closeness is judged on the ground plane, within one unit. An entry of a single waypoint is
  // never skipped, which keeps the target inside the range SetUpSegment asserts.
  if (e.m_StartIndex < e.m_EndIndex && std::hypot(first.x - at.x, first.z - at.z) < 1.0f) ++m_iNextPathTarget;
  SetUpSegment(entry);
  m_pBoid->m_eState = ZBoid::kSteering;
  m_fGaitSpeed = m_fDefaultGaitSpeed;
}

void ZActor::UpdateFollowPath(float frameTime, bool inView) {
  if (!HasRoute() || m_iQuePos < 0 || m_iQuePos >= m_iProgramQueSize) return;
  // The walker asks for its next waypoint (2) until it keeps going (3) or has arrived (1); the
  // loop runs at most once per waypoint of the entry.
  const int entry = m_iQuePos;
  const int waypoints = m_ProgramQueue[entry].m_EndIndex - m_ProgramQueue[entry].m_StartIndex + 1;
  for (int guard = 0; guard <= waypoints; ++guard) {
    if (m_pBoid->GetArrivalState() != ZHumanBoid::kTakeNext ||
        m_iNextPathTarget >= m_ProgramQueue[entry].m_EndIndex)
      break;
    TakeNextWaypoint(entry);
  }
  const ProgramEntry& e = m_ProgramQueue[entry];
  float endSpeed = 0.0f;
  // The speed at the entry's end is what the following program wants to start with, so the walker
  // slows in time for it. The keep-speed flag overrides this with the full gait speed, and with no
  // following state the walker comes to a halt.
  if (m_Mask1 & kMask1KeepSpeedAtSegmentEnd) {
    endSpeed = m_fGaitSpeed * m_fMoveSpeedMultiplier;
    VQ_ASSERT_MSG(std::isfinite(endSpeed), "the walker's end speed is not a number");
  } else if (Locomotion::ZState* next = Locomotion::GetState(m_Action1)) {
    endSpeed = next->GetEntrySpeed(*this);
  }
  m_pBoid->m_fEndSpeed = endSpeed;
  const bool routeEnd = e.m_EndIndex == m_Path.GetSize() - 1;
  // The end direction applies only when this entry reaches the route's last waypoint. The second
  // component of the flat vector holds z.
  m_pBoid->m_vEndDir =
      (m_Mask1 & kMask1EndDirection) && routeEnd ? ZVec2{m_vEndDir.x, m_vEndDir.z} : ZVec2{0.0f, 0.0f};
  m_pBoid->m_eState = ZBoid::kSteering;
  if (inView) {
    ZMat3 m;
    ZVec3 p;
    GetActorTransform(m, p);
    ZVec3 walker, facing;
    UpdatePathMovement(p, m.row0, walker, facing, frameTime != 0.0f, frameTime);
  } else {
    UpdatePathMovementSimple(frameTime);
  }
  ApplyWalkerPush();
}

// With no time passed the tracker is not pulled: the wanted speed is kept, but the actual speed is
// zero.
void ZActor::MoveWalker(float travel, float speed, float frameTime) {
  if (frameTime > 0.0f) {
    m_pBoid->PullTracker(travel, speed, frameTime);
  } else {
    m_pBoid->m_fSpeed = speed;
    m_pBoid->m_ActualSpeed = 0.0f;
  }
}

void ZActor::ApplyWalkerPush() {
  const ZVec2 push = m_pBoid->GetPush();
  if (push.x == 0.0f && push.y == 0.0f) return;
  PF4::ZInterface* pathFinder = GetPathSystem();
  ZVec3 pushed = m_pBoid->m_Tracker;
  pushed.x += push.x;
  pushed.z += push.y;
  // A push never takes the body off the walkable floor.
  if (!pathFinder || !pathFinder->IsOnMesh(pushed)) return;
  // Tracker and body are moved together, because UpdateLocomotion sets the body back onto the
  // tracker in the next update. The body keeps its own height.
  m_pBoid->m_Tracker = pushed;
  ZVec3 p = GetActorPosition();
  p.x = pushed.x;
  p.z = pushed.z;
  SetWorldPosition(p);
}

// The tests run in order of priority, so a dead actor whose ragdoll is active gets the full-body
// program and not the dead one. The queue decides only when none of the overriding conditions
// holds and a route exists.
std::uint8_t ZActor::GetDesiredProgram() const {
  const Animation::ActiveAnimation* root = GetRootMotionChannel();
  if ((root && !(root->m_Mode & 0x2000u)) || (m_pBones && m_pBones->IsRagdollActive()))
    return kProgramFullBody;
  if (m_ActorState != kStateAlive) return kProgramDead;
  if (m_Mask1 & kMask1Wounded) return kProgramWounded;
  if (!HasRoute()) return kProgramIdle;
  return m_iQuePos >= 0 && m_iQuePos < m_iProgramQueSize ? m_ProgramQueue[m_iQuePos].m_Program : kProgramNone;
}

// A change of program waits until the running state allows the interruption; until then an
// existing route simply advances. When the change goes through, the route is cancelled first, then
// the old state is forced out and the new one entered.
void ZActor::SynchroniseProgram() {
  const std::uint8_t desired = GetDesiredProgram();
  Locomotion::ZState* current = Locomotion::GetState(m_Action0);
  if (desired != m_Action0 && (m_Action0 == kProgramNone || !current || current->CanBeInterrupted(*this))) {
    if (HasRoute()) StopPath(2, 4);
    m_iEndAction = kProgramNone;
    BuildProgram();
    if (current) current->Exit(*this, true);
    m_Action0 = desired;
    if (Locomotion::ZState* state = Locomotion::GetState(desired)) state->Enter(*this, true);
    m_Action1 = kProgramNone;
  } else if (HasRoute()) {
    AdvanceProgram();
  }
  // The queue has reached its last entry while the route is still held. Clearing both actions lets
  // the next call pick a program without asking a running state for permission.
  if (m_iQuePos + 1 >= m_iProgramQueSize && HasRoute() && Locomotion::GetState(m_Action0)) {
    Locomotion::GetState(m_Action0)->Exit(*this, true);
    m_Action0 = m_Action1 = kProgramNone;
  }
}

// Passing false to Exit or Enter asks the state whether it is ready, and true forces it. The queue
// steps either when the current state is willing to leave or when the next one is willing to begin
// early. A second round lets a program that is done at once hand over within the same update. The
// calls into the states can end the route, hence the repeated tests.
void ZActor::AdvanceProgram() {
  for (int step = 0; step < 2; ++step) {
    if (!HasRoute() || m_iQuePos + 1 >= m_iProgramQueSize) return;
    Locomotion::ZState* current = Locomotion::GetState(m_Action0);
    Locomotion::ZState* next = Locomotion::GetState(m_Action1);
    bool stepped = false;
    if (current && current->Exit(*this, false)) {
      if (HasRoute()) {
        if (next) next->Enter(*this, true);
        ++m_iQuePos;
        stepped = true;
      }
    } else if (next && next->Enter(*this, false)) {
      // The next state began but lost the route in doing so. It is forced out again and the
      // current program stays in place.
      if (!HasRoute()) {
        next->Exit(*this, true);
        return;
      }
      if (current) current->Exit(*this, true);
      ++m_iQuePos;
      stepped = true;
    }
    if (!HasRoute()) {
      m_Action0 = m_Action1 = kProgramNone;
      return;
    }
    m_Action0 = m_ProgramQueue[m_iQuePos].m_Program;
    m_Action1 = m_iQuePos + 1 < m_iProgramQueSize ? m_ProgramQueue[m_iQuePos + 1].m_Program : kProgramNone;
    if (!stepped) return;
  }
}

// The body is first put onto the walker's ground position, then the program is synchronised and
// updated, and only then are stopping, notification and arrival judged, so that they see this
// frame's movement. The reduced update merely advances the queue, honours a cancel and updates the
// state.
float ZActor::UpdateLocomotion() {
  if (!(m_Mask1 & kMask1Locomotion)) return 0.0f;
  const float frameTime = m_fFrameTime;
  ZVec3 p = GetActorPosition();
  if (m_pBoid) {
    const ZVec3& w = m_pBoid->GetTracker();
    if (p.x != w.x || p.z != w.z) {
      p.x = w.x;
      p.z = w.z;
      SetWorldPosition(p);
    }
  }
  m_fHeadTargetPrc = std::fmax(0.0f, m_fHeadTargetPrc - frameTime);
  // The flag is cleared before the state update and tested after it: if it is still clear by then,
  // the gait is reset.
  m_GaitFlags &= std::uint8_t(~kGaitRan);
  if (s_bFullUpdate) {
    SynchroniseProgram();
    if (Locomotion::ZState* state = Locomotion::GetState(m_Action0)) {
      // Following a path is updated with the frame's own time, other programs with the accumulated
      // update time.
      state->Update(*this, m_Action0 == kProgramFollowPath ? frameTime : m_fUpdateAccum);
    }
    if (m_Mask2 & kMask2StopAtStopPoint) {
      const bool hasStopPoint = m_pBoid->m_fPauseMovementAtDistance >= 0.0f;
      const bool stoppedThere = hasStopPoint && m_pBoid->m_ActualSpeed <= 0.0f;
      // Without a stop point the cancel is due at once. With one, the walker must actually have
      // halted, and either want no speed or already be in the standing gait. The flag set here
      // takes effect a few lines below in the same update.
      if (!hasStopPoint || (stoppedThere && (m_pBoid->m_fSpeed <= 0.0f || GetGaitMode() == kGaitStanding))) {
        m_Mask1 |= kMask1CancelPathWhenPossible;
        m_Mask2 &= ~kMask2StopAtStopPoint;
      }
    }
    if ((m_Mask1 & kMask1CancelPathWhenPossible) && HasRoute()) StopPath(2, 4);
    if (HasRoute()) {
      const float r = m_pBoid->GetRemainingDistance();
      if (m_fPathNotify < 0.0f && -m_fPathNotify > r) SendPathNotify();
      // Sent once per route, when less than 150 units remain; RequestPathTo clears the flag for
      // the next route.
      if (!(m_Mask1 & kMask1NearEndRequestSent) && r < 150.0f) {
        m_Mask1 |= kMask1NearEndRequestSent;
        SendPathRequest(1);
      }
      // Half a unit from the end counts as arrived; the finished message goes out from within
      // StopPath.
      if (r <= 0.5f) {
        StopPath(1, 0);
        m_pBoid->SetSpeed(0.0f);
      }
    }
    if (!(m_GaitFlags & kGaitRan)) ResetGait();
  } else if (HasRoute()) {
    // SynchroniseProgram does not run in this branch, so both actions are read afresh from the
    // queue before it is advanced.
    if (m_iQuePos >= 0 && m_iQuePos < m_iProgramQueSize) {
      m_Action0 = m_ProgramQueue[m_iQuePos].m_Program;
      m_Action1 = m_iQuePos + 1 < m_iProgramQueSize ? m_ProgramQueue[m_iQuePos + 1].m_Program : kProgramNone;
    }
    AdvanceProgram();
    if (m_Mask1 & kMask1CancelPathWhenPossible) StopPath(2, 4);
    if (HasRoute()) {
      if (Locomotion::ZState* state = Locomotion::GetState(m_Action0)) state->Update(*this, frameTime);
    }
  }
  return 0.0f;
}

}  // namespace vq
