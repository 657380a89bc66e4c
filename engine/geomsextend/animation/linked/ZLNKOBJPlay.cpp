// ZLNKOBJ: starting, stopping and posing animations, the per-frame update of its channels and
// the root motion that moves the parent group.
#include <cmath>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace linkedplay {

using Animation::ActiveAnimation;

// One counter serves all objects, so a play id is not tied to the object that started the
// animation.
std::int32_t s_NextPlayId = 0;

// Poses do not count as playing. They are set from outside and released through the controller
// instead of running to an end frame.
bool IsPlaying(const ActiveAnimation& c) {
  const std::uint32_t state = c.GetState();
  return state == Animation::kStateLoop || state == Animation::kStateOnce;
}

bool IsFullBody(const Animation::Header* h) { return !(h->m_Flags2 & Animation::kFlag2UpperBody); }

// Gives -1 without a database. Callers mask the result with kNoAnimation, which turns -1 into
// kNoAnimation itself.
int HeaderIndex(const Animation::Header* h) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  return db ? db->GetHeaderIndex(h) : -1;
}

bool HasRootTrack(const Animation::Header* h) {
  return h->HasBoneTrack(ZAnimDataBase::Current(), Animation::kRootBone);
}

// Mode bits a play flag word gives a channel.
std::uint32_t ModeBitsOf(std::uint32_t flags) {
  std::uint32_t mode = 0;
  if (flags & playflags::kMirrored) mode |= Animation::kModeMirrored;
  if (flags & playflags::kMode1000) mode |= linkmode::kExtra1000;
  if (flags & playflags::kKeepShortBlend) mode |= Animation::kModeNoMinBlend;
  if (flags & playflags::kPriority2) mode |= linkmode::kPriority2;
  if (flags & playflags::kMode8000000) mode |= linkmode::kExtra8000000;
  return mode;
}

// The blend length in frames. A blend-in of 3 is raised to 8, but with a limit of 5 the result is
// 5, because the limit is applied last.
float BlendOf(const Animation::Header* h, std::uint32_t flags, float limit) {
  if (flags & playflags::kNoBlend) return 0.0f;
  float blend = h->m_fBlendIn;
  if (!(flags & playflags::kKeepShortBlend) && blend < 8.0f) blend = 8.0f;
  return std::fmin(blend, limit);
}

// Without a header, a database or a root track the result is a default ZQuatPos, so callers need
// no test of their own. The frame is clamped to the clip, so a frame past the end gives the last
// root.
ZQuatPos RootAt(const Animation::Header* h, float frame, bool mirror) {
  ZQuatPos t;
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  if (h && db && h->m_nFrames > 0 && h->HasBoneTrack(db, Animation::kRootBone)) {
    frame = std::fmin(std::fmax(frame, 0.0f), float(h->m_nFrames - 1));
    h->SampleRootTrack(db, frame, &t.q, &t.pos, mirror);
  }
  return t;
}

}  // namespace linkedplay

using Animation::ActiveAnimation;

// Ids given out are positive: 0 tells callers that nothing was started, and poses carry -1.
std::int32_t ZLNKOBJ::NewPlayId() {
  if (++linkedplay::s_NextPlayId <= 0) linkedplay::s_NextPlayId = 1;
  return linkedplay::s_NextPlayId;
}

// The counter is raised but not lowered. With it at 10, an id of 25 makes the next one 26, while
// an id of 4 leaves 11 as the next.
void ZLNKOBJ::KeepPlayIdsAbove(std::int32_t id) {
  if (id > linkedplay::s_NextPlayId) linkedplay::s_NextPlayId = id;
}

// --- Starting

ActiveAnimation* ZLNKOBJ::PlayAnimation(const Animation::Header* header, std::uint32_t flags, float startFrame,
                                        float endFrame, float speed) {
  if (!header) return nullptr;
  ZBaseGeom* parent = m_pBaseGeom->m_pParent;
  const ZGeomClassEntry* item = ItemClass();
  // Asks for updates under bit 0x10 while the parent is an item; OnFrameUpdate drops the same bit
  // once all channels are free.
  if (parent && item && parent->IsKindOf(item)) EnableGeomUpdate(0x10);
  const float last = float(header->m_nFrames - 1);
  if (endFrame == -1.0f) endFrame = last;
  // Written as a negated range test so that a NaN frame fails too. A header without frames has
  // `last` at -1 and is also turned away here, before any channel has been changed.
  if (!(startFrame >= 0.0f && startFrame <= endFrame && endFrame <= last)) return nullptr;
  if (!std::isfinite(speed)) return nullptr;
  const bool fullBody = linkedplay::IsFullBody(header);

  ZLnkAnimController& c = *m_pController;
  // Stopping comes before the search for a free channel, so a channel released here can take the
  // new animation. Only channels of the same kind, full-body or upper-body, are stopped, and poses
  // are left alone.
  if (flags & playflags::kStopSameKind) {
    for (ActiveAnimation& channel : c.m_Channels) {
      if (!linkedplay::IsPlaying(channel) || ((channel.m_Mode & Animation::kModeFullBody) != 0) != fullBody) continue;
      // Sent while the channel still carries the id of the animation being stopped.
      if (HasPassedInitStages()) SendAnimationFinished(channel.m_iPlayId);
      channel.ClearCallbacks(true);
      channel.m_Mode = 0;
      OnAnimationEnded(&channel, m_pBaseGeom->m_Flags);
    }
  }
  ActiveAnimation* channel = nullptr;
  for (ActiveAnimation& candidate : c.m_Channels) {
    if (candidate.GetState() == Animation::kStateFree) {
      channel = &candidate;
      break;
    }
  }
  // With all channels in use nothing is started; animations stopped above stay stopped.
  if (!channel) return nullptr;

  const bool mirrored = (flags & playflags::kMirrored) != 0;
  const std::uint32_t index = std::uint32_t(linkedplay::HeaderIndex(header)) & ZLnkAnimController::kNoAnimation;
  const std::uint32_t mirrorBit = mirrored ? ZLnkAnimController::kLastMirrored : 0u;
  if (fullBody) {
    // Root motion is measured from the previous root, so it starts at the first frame played.
    // Otherwise the first update would move the parent by the gap between two unrelated clips.
    m_PreviousRoot = linkedplay::RootAt(header, startFrame, mirrored);
    // -1 marks that there is no ground window; GetGroundAnimDestination tests for it.
    m_GroundAnimDestStartFrame = -1.0f;
    m_GroundAnimDestEndFrame = -1.0f;
    c.m_LastFullBody = index | mirrorBit;
    // Or-ing sets the index bits to kNoAnimation and keeps the other bits, including the mirror
    // bit.
    c.m_LastUpperBody |= ZLnkAnimController::kNoAnimation;
  } else {
    c.m_LastUpperBody = index | mirrorBit;
  }

  // Callbacks left from the channel's former animation go before the new ones are added.
  channel->ClearCallbacks(false);
  if (m_bMetaKeyCallBacks) {
    const ZAnimDataBase* db = ZAnimDataBase::Current();
    const int events = db && header->m_EventOffset != -1 ? db->GetEventCount(header->m_EventOffset) : 0;
    const Animation::Event* table = events > 0 ? db->GetEvents(header->m_EventOffset) : nullptr;
    // Each event becomes a callback on its own frame, carrying its index times 16: event 3 carries
    // 48.
    for (int i = 0; i < events; ++i)
      channel->AddCallback(float(table[i].m_nFrame), kCallbackMetaKeyEvent, std::uint32_t(i) * 16u, 0, 0);
  }
  c.m_bPlayedThisUpdate = true;
  channel->m_pHeader = header;
  channel->m_fFrame = startFrame;
  channel->m_fStartFrame = startFrame;
  channel->m_fEndFrame = endFrame;
  // The blend cannot outlast the part being played: from frame 10 to 15 it is at most 5 frames.
  channel->m_fBlend = linkedplay::BlendOf(header, flags, endFrame - startFrame);
  // Frames per second, which UpdateAnimation multiplies by the elapsed seconds. A speed of 1 runs
  // at kFramesPerSecond.
  channel->m_fDFrame = speed * kFramesPerSecond;
  channel->m_fRemCallBackFrame = -1.0f;
  channel->m_iPlayId = NewPlayId();
  std::uint32_t mode = (flags & playflags::kLoop) ? Animation::kStateLoop : Animation::kStateOnce;
  mode |= linkedplay::ModeBitsOf(flags);
  if (fullBody) mode |= Animation::kModeFullBody;
  if (linkedplay::HasRootTrack(header)) mode |= Animation::kModeRootMotion;
  // The mode word is replaced as a whole, so bits of the former animation, such as kGroundWindow,
  // do not carry over.
  channel->m_Mode = mode;
  // Called last because it is handed the channel and its new play id.
  PlayAnimationSound(std::int32_t(header->m_CharacterWord12), (header->m_Flags & Animation::kFlagAim) != 0, channel,
                     startFrame, false, channel->m_iPlayId);
  return channel;
}

ActiveAnimation* ZLNKOBJ::PlayAnimationById(ZAnimSlotId id, std::uint32_t flags, float startFrame, float endFrame,
                                            float speed) {
  return PlayAnimation(GetAnimation(id), flags, startFrame, endFrame, speed);
}

// A null header still sends the finished message, with id 0, so a caller that waits for the end is
// not left waiting. When PlayAnimation itself refuses, the result is 0 and no message is sent for
// the refused animation.
std::int32_t ZLNKOBJ::PlayAnimationGetId(const Animation::Header* header, std::uint32_t flags, float startFrame,
                                         float endFrame, float speed) {
  if (!header) {
    SendAnimationFinished(0);
    return 0;
  }
  ActiveAnimation* channel = PlayAnimation(header, flags, startFrame, endFrame, speed);
  return channel ? channel->m_iPlayId : 0;
}

std::int32_t ZLNKOBJ::PlayAnimationIndexGetId(int index, std::uint32_t flags, float startFrame, float endFrame,
                                              float speed) {
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  // An index out of range becomes a null header and so takes the path that reports the end at
  // once.
  const Animation::Header* header = db && index >= 0 && index < db->GetHeaderCount() ? db->GetHeader(index) : nullptr;
  return PlayAnimationGetId(header, flags, startFrame, endFrame, speed);
}

// --- Poses

ActiveAnimation* ZLNKOBJ::SetPoseFromAnimation(const Animation::Header* header, float value, float blendSeconds,
                                               bool absolute, std::uint32_t flags) {
  // Rejects a header without frames, for which the last frame would be -1, and a value that is not
  // finite.
  if (!header || header->m_nFrames < 1 || !std::isfinite(value)) return nullptr;
  const float last = float(header->m_nFrames - 1);
  float frame = value;
  if (!absolute) {
    float phase = value;
    // A phase of exactly 1 is kept as the last frame; fmod would turn it into 0. Other values
    // wrap: 1.25 becomes 0.25 and -0.25 becomes 0.75, which is frame 30 when the last frame is 40.
    if (phase != 1.0f) {
      phase = std::fmod(phase, 1.0f);
      if (phase < 0.0f) phase += 1.0f;
    }
    frame = last * phase;
  }
  // A source rate of 0 (or below) is no rate: the frame stays in 25ths of a second.
  if (header->m_nSourceRate > 0 && header->m_nSourceRate != 25)
    frame = std::fmin(frame * 25.0f / float(header->m_nSourceRate), last);
  // An absolute value has not been limited before this, so negative or overlong ones are brought
  // into the clip here.
  frame = std::fmin(std::fmax(frame, 0.0f), last);

  ZLnkAnimController& c = *m_pController;
  c.m_bPlayedThisUpdate = true;
  ActiveAnimation* channel = nullptr;
  // Takes the first channel that is free or already poses this header, whichever comes earlier in
  // the array.
  for (ActiveAnimation& candidate : c.m_Channels) {
    const std::uint32_t state = candidate.GetState();
    if (state == Animation::kStateFree || (state == Animation::kStatePose && candidate.m_pHeader == header)) {
      channel = &candidate;
      break;
    }
  }
  if (!channel) return nullptr;
  const bool fullBody = linkedplay::IsFullBody(header);
  const bool mirrored = (flags & playflags::kMirrored) != 0;
  const std::uint32_t index = std::uint32_t(linkedplay::HeaderIndex(header)) & ZLnkAnimController::kNoAnimation;
  const std::uint32_t mirrorBit = mirrored ? ZLnkAnimController::kLastMirrored : 0u;
  // Records the last animation as PlayAnimation does, but leaves the previous root and the ground
  // window alone, because a pose is never picked as the root motion channel.
  if (fullBody) {
    c.m_LastFullBody = index | mirrorBit;
    c.m_LastUpperBody |= ZLnkAnimController::kNoAnimation;
  } else {
    c.m_LastUpperBody = index | mirrorBit;
  }
  std::uint32_t mode = Animation::kStatePose;
  if (flags & playflags::kPriority2) mode |= linkmode::kPriority2;
  if (fullBody) mode |= Animation::kModeFullBody;
  if (mirrored) mode |= Animation::kModeMirrored;
  if (flags & playflags::kKeepShortBlend) mode |= Animation::kModeNoMinBlend;
  channel->m_Mode = mode;
  channel->m_pHeader = header;
  channel->m_fFrame = frame;
  channel->m_fDFrame = kFramesPerSecond;
  channel->m_fStartFrame = 0.0f;
  channel->m_fEndFrame = last;
  // Poses have no play id of their own, and FindActiveAnimation skips them.
  channel->m_iPlayId = -1;
  if (flags & playflags::kNoBlend) {
    channel->m_fBlend = 0.0f;
  } else if (flags & playflags::kOwnBlend) {
    // The caller's blend is in seconds and the channel's in frames, hence the conversion.
    channel->m_fBlend = blendSeconds * kFramesPerSecond;
  } else {
    // A pose has no play range to limit the blend, so the limit is set too high to matter and the
    // minimum of 8 frames still applies.
    channel->m_fBlend = linkedplay::BlendOf(header, flags, 1e30f);
  }
  return channel;
}

void ZLNKOBJ::PlayBlendedPose(const Animation::Header* first, float firstPhase, const Animation::Header* second,
                              float secondPhase, float secondBlend, float firstBlend) {
  if (!first || !second) return;
  ZLnkAnimController& c = *m_pController;
  // Needs two neighbouring free channels, and stops one short of the end so that i + 1 stays in
  // the array. Without such a pair nothing is changed.
  for (int i = 0; i + 1 < ZLnkAnimController::kChannels; ++i) {
    ActiveAnimation& a = c.m_Channels[i];
    ActiveAnimation& b = c.m_Channels[i + 1];
    if (a.GetState() != Animation::kStateFree || b.GetState() != Animation::kStateFree) continue;
    // The kind of the first animation decides for both channels, so the pair is treated alike
    // whatever the second header says.
    const std::uint32_t fullBody = linkedplay::IsFullBody(first) ? Animation::kModeFullBody : 0u;
    auto fill = [&](ActiveAnimation& ch, const Animation::Header* h, float phase, float blend, std::uint32_t mode) {
      const float lastFrame = float(h->m_nFrames - 1);
      ch.m_pHeader = h;
      ch.m_fFrame = std::fmin(std::fmax(lastFrame * phase, 0.0f), lastFrame);
      ch.m_Mode = mode | fullBody;
      ch.m_fDFrame = kFramesPerSecond;
      ch.m_fStartFrame = 0.0f;
      ch.m_fEndFrame = lastFrame;
      ch.m_iPlayId = -1;
      ch.m_fBlend = blend;
    };
    // The first pose goes into the lower channel. The two mode words differ only in bit 0x8, which
    // the first one has.
    fill(a, first, firstPhase, firstBlend, 0x2000a);
    fill(b, second, secondPhase, secondBlend, 0x20002);
    c.m_bPlayedThisUpdate = true;
    return;
  }
}

// --- Stopping

void ZLNKOBJ::StopAnimations(bool keepUpperBody) {
  for (ActiveAnimation& channel : m_pController->m_Channels) {
    if (!linkedplay::IsPlaying(channel)) continue;
    if (keepUpperBody && !(channel.m_Mode & Animation::kModeFullBody)) continue;
    // The end is announced while the header, mode and play id are still in place; clearing the
    // mode comes afterwards.
    OnAnimationEnded(&channel, m_pBaseGeom->m_Flags);
    if (HasPassedInitStages()) SendAnimationFinished(channel.m_iPlayId);
    const bool slot0 = channel.m_pHeader && (channel.m_pHeader->m_Flags & Animation::kFlagAim);
    channel.ClearCallbacks(true);
    channel.m_Mode = 0;
    StopAnimationSound(slot0, 0, false);
  }
}

// Ends upper-body animations quietly: neither OnAnimationEnded nor the finished message is sent,
// unlike in StopAnimations.
void ZLNKOBJ::StopUpperBodyAnimations() {
  for (ActiveAnimation& channel : m_pController->m_Channels) {
    if (!linkedplay::IsPlaying(channel) || (channel.m_Mode & Animation::kModeFullBody)) continue;
    const bool slot0 = channel.m_pHeader && (channel.m_pHeader->m_Flags & Animation::kFlagAim);
    channel.ClearCallbacks(true);
    channel.m_Mode = 0;
    StopAnimationSound(slot0, 0, false);
  }
}

// Also quiet, for a single channel. Free channels and poses are ignored, so passing a pointer to a
// channel that has already ended does nothing.
void ZLNKOBJ::StopActiveAnimation(ActiveAnimation* channel) {
  if (!channel || !linkedplay::IsPlaying(*channel)) return;
  // Read before the channel is cleared, since it picks which sound to stop.
  const bool slot0 = channel->m_pHeader && (channel->m_pHeader->m_Flags & Animation::kFlagAim);
  StopAnimationSound(slot0, 0, false);
  channel->ClearCallbacks(true);
  channel->m_Mode = 0;
}

void ZLNKOBJ::SendAnimationFinished(std::int32_t playId) {
  HandleMessage(kMsgAnimationFinished, std::uint32_t(playId), nullptr);
}

void ZLNKOBJ::StepAnimationControllerNow() {
  m_pController->ReleasePoseChannels(0.0f);
  // Tells the next UpdateAnimation that the pose channels have been released already, so it skips
  // that step once.
  m_FramesReset = true;
}

// --- Queries

bool ZLNKOBJ::IsAnimationPlaying(const Animation::Header* header) const {
  // Poses count here as well, unlike in FindActiveAnimationByHeader, which accepts looping and
  // one-shot channels only.
  for (const ActiveAnimation& c : m_pController->m_Channels)
    if (c.GetState() != Animation::kStateFree && c.m_pHeader == header) return true;
  return false;
}

// The pointer refers to a channel that is reused for later animations, so keep the id rather than
// the pointer.
ActiveAnimation* ZLNKOBJ::FindActiveAnimation(std::int32_t playId) {
  for (ActiveAnimation& c : m_pController->m_Channels) {
    const std::uint32_t state = c.GetState();
    if (state != Animation::kStateFree && state != Animation::kStatePose && c.m_iPlayId == playId) return &c;
  }
  return nullptr;
}

ActiveAnimation* ZLNKOBJ::FindActiveAnimationByHeader(const Animation::Header* header) {
  for (ActiveAnimation& c : m_pController->m_Channels)
    if (linkedplay::IsPlaying(c) && c.m_pHeader == header) return &c;
  return nullptr;
}

bool ZLNKOBJ::IsUpperBodyAnimationPlaying() const {
  // Relies on the numeric order of the states: anything above kStateOnce is not counted.
  for (const ActiveAnimation& c : m_pController->m_Channels)
    if (c.GetState() != Animation::kStateFree && c.GetState() <= Animation::kStateOnce &&
        !(c.m_Mode & Animation::kModeFullBody))
      return true;
  return false;
}

// The first match in channel order wins. The header's root motion flag is tested here, not whether
// it has a root track; IsRootMotionActive adds that check.
ActiveAnimation* ZLNKOBJ::GetRootMotionChannel() const {
  for (ActiveAnimation& c : m_pController->m_Channels)
    if (linkedplay::IsPlaying(c) && (c.m_Mode & Animation::kModeFullBody) && c.m_pHeader &&
        (c.m_pHeader->m_Flags & Animation::kFlagRootMotion))
      return &c;
  return nullptr;
}

bool ZLNKOBJ::IsRootMotionActive() const {
  const ActiveAnimation* c = GetRootMotionChannel();
  if (!c) return false;
  // A ground window makes root motion active by itself, even for an aim animation or one without a
  // root track.
  return (c->m_Mode & linkmode::kGroundWindow) ||
         (!(c->m_pHeader->m_Flags & Animation::kFlagAim) && linkedplay::HasRootTrack(c->m_pHeader));
}

std::uint32_t ZLNKOBJ::GetRootAnimExtraFlag() const {
  const ActiveAnimation* c = GetRootMotionChannel();
  return c && (c->m_Mode & linkmode::kExtra1000) ? 0x20u : 0u;
}

// --- Per frame

float ZLNKOBJ::GameFrameSeconds() {
  if (g_pSys) return g_pSys->FrameSeconds();
  // Without a system interface the scene's clock since the object's previous update.
  const ZSceneServices* scene = FindSceneServices();
  const std::int64_t now = scene ? std::int64_t(scene->GetGameTime()) : 0;
  // The clock runs at 1024 ticks a second, so 512 ticks give 0.5. A negative stored time or a
  // clock that has not advanced gives 0 seconds, not a jump.
  const float seconds = m_LastUpdateTicks >= 0 && now > m_LastUpdateTicks ? float(now - m_LastUpdateTicks) / 1024.0f : 0.0f;
  m_LastUpdateTicks = now;
  return seconds;
}

bool ZLNKOBJ::UpdateAnimation(float seconds) {
  // A negative value asks for the game's own frame time; OnFrameUpdate passes -1.
  if (seconds < 0.0f) seconds = GameFrameSeconds();
  ZLnkAnimController& c = *m_pController;
  if (!m_FramesReset) c.ReleasePoseChannels(seconds);
  m_FramesReset = false;

  // An animation that ends in this update no longer counts as playing, so GetRootMotionChannel
  // would miss it. It is remembered here so that its last bit of motion still reaches the parent.
  ActiveAnimation* finishedRoot = nullptr;
  for (ActiveAnimation& channel : c.m_Channels) {
    if (!linkedplay::IsPlaying(channel) || (channel.m_Mode & Animation::kModeHeld)) continue;
    // With the end at 40 and steps of 1, a channel at 39.5 is held at 40 in this update, reaches
    // 41 in the next and ends then.
    const float previous = channel.m_fFrame;
    channel.m_fFrame += seconds * channel.m_fDFrame;
    // The last frame is shown once before the channel ends or wraps.
    if (previous < channel.m_fEndFrame && channel.m_fEndFrame < channel.m_fFrame) channel.m_fFrame = channel.m_fEndFrame;
    // Fired before the end test, so callbacks on the last frame run before the channel finishes or
    // wraps.
    channel.FireCallbacks();
    if (!(channel.m_fFrame > channel.m_fEndFrame)) continue;
    const bool slot0 = channel.m_pHeader && (channel.m_pHeader->m_Flags & Animation::kFlagAim);
    StopAnimationSound(slot0, channel.m_iPlayId, false);
    if (channel.GetState() == Animation::kStateOnce) {
      // Only the state bits are cleared. The mirror and root motion bits are still needed by
      // ComputeRootMotion below.
      channel.m_Mode &= ~Animation::kModeStateMask;
      if ((channel.m_Mode & Animation::kModeFullBody) && (channel.m_Mode & Animation::kModeRootMotion))
        finishedRoot = &channel;
      if (HasPassedInitStages()) SendAnimationFinished(channel.m_iPlayId);
      OnAnimationEnded(&channel, m_pBaseGeom->m_Flags);
      channel.ClearCallbacks(false);
    } else {
      PlayAnimationSound(channel.m_pHeader ? std::int32_t(channel.m_pHeader->m_CharacterWord12) : 0, slot0, &channel,
                         0.0f, false, channel.m_iPlayId);
      // A loop from 10 to 30 that has reached 31 goes on at 11: the overshoot is kept, so the
      // timing does not slip at the wrap.
      const float length = channel.m_fEndFrame - channel.m_fStartFrame;
      // A zero-length loop holds its one frame.
      channel.m_fFrame = length > 0.0f
                             ? channel.m_fStartFrame + std::fmod(channel.m_fFrame - channel.m_fStartFrame, length)
                             : channel.m_fStartFrame;
      // Without this the next delta would run from the clip's end back to its start and drag the
      // parent backwards.
      m_PreviousRoot = ZQuatPos();
      channel.m_fRemCallBackFrame = -1.0f;
    }
  }
  UpdateLipSync();

  ActiveAnimation* root = GetRootMotionChannel();
  // A channel that is still playing takes precedence over one that has just finished.
  if (!root) root = finishedRoot;
  bool moved = false;
  if (root && (root->m_Mode & (linkmode::kGroundWindow | Animation::kModeRootMotion))) {
    ComputeRootMotion(root);
    moved = true;
  } else {
    // Clears the delta of the last update so that it cannot be applied a second time.
    ZMat3::SetIdentity(m_RootDeltaRotation);
    m_RootDeltaPosition = {0.0f, 0.0f, 0.0f};
  }
  return moved;
}

void ZLNKOBJ::ComputeRootMotion(ActiveAnimation* channel) {
  // A channel that has just finished stands past its end frame, so the root is read at the end
  // frame instead.
  const float f = std::fmin(channel->m_fFrame, channel->m_fEndFrame);
  const bool mirrored = (channel->m_Mode & Animation::kModeMirrored) != 0;
  const ZQuatPos r = linkedplay::RootAt(channel->m_pHeader, f, mirrored);
  ZQuatPos delta;
  if (!(channel->m_Mode & linkmode::kGroundWindow)) {
    // The motion since the last update, expressed in the frame of the previous root.
    ZQuatPos::RelativeTo(delta, r, m_PreviousRoot);
  } else {
    float t = 1.0f;
    // Past the window's end the correction is due in full, so t stays 1. The window then moves on
    // to cover the rest of the clip.
    if (f >= m_GroundAnimDestEndFrame) {
      m_GroundAnimDestStartFrame = m_GroundAnimDestEndFrame;
      m_GroundAnimDestEndFrame = channel->m_fEndFrame;
    } else {
      const float span = m_GroundAnimDestEndFrame - m_GroundAnimDestStartFrame;
      // In a window from frame 10 to 20, frame 15 gives t = 0.5 and so half of the correction. An
      // empty window gives the whole of it.
      t = span > 0.0f ? std::fmin(1.0f, std::fmax(0.0f, (f - m_GroundAnimDestStartFrame) / span)) : 1.0f;
    }
    ZQuatPos partial;
    const ZQuat identity{0.0f, 0.0f, 0.0f, 1.0f};
    ZQuat::Slerp(partial.q, identity, m_PendingCorrection.q, t);
    ZVec3::ScaleTo(partial.pos, m_PendingCorrection.pos, t);
    ZQuatPos target, from;
    ZQuatPos::Compose(target, r, partial);
    ZQuatPos::Compose(from, m_PreviousRoot, m_AppliedCorrection);
    // Both ends include the correction reached at their time, so the delta holds the clip's motion
    // plus only the newly added share. Going from t = 0.25 to 0.5 on an offset of 8 adds 2.
    ZQuatPos::RelativeTo(delta, target, from);
    m_AppliedCorrection = partial;
    // Once it has been applied in full the correction is emptied, so later updates follow the clip
    // alone.
    if (t >= 1.0f) {
      m_PendingCorrection = ZQuatPos();
      m_AppliedCorrection = ZQuatPos();
    }
  }
  // Stored after both branches have used the old value; the next delta starts here.
  m_PreviousRoot = r;
  delta.ToMat3(m_RootDeltaRotation);
  m_RootDeltaPosition = delta.pos;
}

// Plans a correction so that the object reaches the given world transform within `frames` frames.
// ComputeRootMotion spreads it over that window. Without a root motion channel nothing is changed.
bool ZLNKOBJ::AdvanceRootMotion(const ZMat3& rotation, const ZVec3& position, float frames) {
  ActiveAnimation* channel = GetRootMotionChannel();
  if (!channel) return false;
  m_GroundAnimDestStartFrame = channel->m_fFrame;
  // The window cannot run beyond the channel's end, so the target is then reached in fewer frames
  // than asked for.
  m_GroundAnimDestEndFrame = std::fmin(channel->m_fFrame + frames, channel->m_fEndFrame);
  const bool mirrored = (channel->m_Mode & Animation::kModeMirrored) != 0;
  const ZQuatPos end = linkedplay::RootAt(channel->m_pHeader, m_GroundAnimDestEndFrame, mirrored);
  ZMat3 wr;
  ZVec3 wp;
  m_pBaseGeom->GetWorldTransform(wr, wp);
  ZQuatPos world;
  ZMat3::ToQuat(world.q, wr);
  world.pos = wp;
  ZQuatPos target;
  ZMat3::ToQuat(target.q, rotation);
  target.pos = position;
  ZQuatPos still, wanted;
  // `still` is what the clip will contribute by itself, `wanted` what is needed from here. The
  // pending correction is the difference: if the clip covers 3 units and the target is 5 away, it
  // is 2.
  ZQuatPos::RelativeTo(still, end, m_PreviousRoot);
  ZQuatPos::RelativeTo(wanted, target, world);
  ZQuatPos::RelativeTo(m_PendingCorrection, wanted, still);
  // Shares of an earlier correction are already part of the world transform read above, so
  // counting starts again from none.
  m_AppliedCorrection = ZQuatPos();
  channel->m_Mode |= linkmode::kGroundWindow;
  return true;
}

bool ZLNKOBJ::GetGroundAnimDestination(ZMat3& rotation, ZVec3& position) const {
  // On false the outputs keep their old values.
  if (m_GroundAnimDestStartFrame == -1.0f) return false;
  const ActiveAnimation* channel = GetRootMotionChannel();
  if (!channel || !(channel->m_Mode & (linkmode::kGroundWindow | Animation::kModeRootMotion))) return false;
  const bool mirrored = (channel->m_Mode & Animation::kModeMirrored) != 0;
  const ZQuatPos end = linkedplay::RootAt(channel->m_pHeader, m_GroundAnimDestEndFrame, mirrored);
  ZQuatPos target, from, d;
  ZQuatPos::Compose(target, end, m_PendingCorrection);
  ZQuatPos::Compose(from, m_PreviousRoot, m_AppliedCorrection);
  // The motion still to come, formed as in ComputeRootMotion but with the whole pending correction
  // at the window's end. It is then applied to the present world transform.
  ZQuatPos::RelativeTo(d, target, from);
  ZMat3 wr;
  ZVec3 wp;
  m_pBaseGeom->GetWorldTransform(wr, wp);
  ZVec3 offset;
  ZMat3::RotateVec(offset, d.pos, wr);
  ZVec3::Add(position, wp, offset);
  ZMat3 dm;
  d.ToMat3(dm);
  ZMat3::MulRotateVec(rotation, dm, wr);
  return true;
}

void ZLNKOBJ::GetAnimationRootTransform(ZMat3& rotation, ZVec3& position, const Animation::Header* header,
                                        float frame, bool mirror) {
  const ZQuatPos r = linkedplay::RootAt(header, frame, mirror);
  r.ToMat3(rotation);
  position = r.pos;
}

// The root's move from frameA to frameB, in the frame of the root at frameA and without mirroring.
// Both frames are clamped to the clip, so a span across a loop's wrap has to be split by the
// caller.
void ZLNKOBJ::GetAnimationRootMotion(ZMat3& rotation, ZVec3& position, const Animation::Header* header,
                                     float frameA, float frameB) {
  const ZQuatPos a = linkedplay::RootAt(header, frameA, false);
  const ZQuatPos b = linkedplay::RootAt(header, frameB, false);
  ZQuatPos d;
  ZQuatPos::RelativeTo(d, b, a);
  d.ToMat3(rotation);
  position = d.pos;
}

void ZLNKOBJ::OnFrameUpdate() {
  ZBaseGeom* parent = m_pBaseGeom->m_pParent;
  const ZGeomClassEntry* item = ItemClass();
  if (parent && item && parent->IsKindOf(item)) {
    bool busy = false;
    // Checked before the channels advance, so an animation that ends in this update still has its
    // motion applied; the update bit is dropped a frame later.
    for (const ActiveAnimation& c : m_pController->m_Channels) busy = busy || c.GetState() != Animation::kStateFree;
    if (!busy) DisableGeomUpdate(0x10);
  }
  // UpdateAnimation stands first in the condition, so channels, callbacks and sounds advance even
  // when there is no parent to move.
  if (!UpdateAnimation(-1.0f) || !parent || !parent->GetGeom()) return;

  ZMat3 mp;
  ZVec3 pp;
  parent->GetTransform(mp, pp);
  ZMat3 m = m_RootDeltaRotation;
  // The delta is in the group's own frame, so both its rotation and its offset are turned by the
  // group's matrix before the position is added.
  ZMat3::RotateRowsByMat3(m, mp);
  ZVec3 offset;
  ZMat3::RotateVec(offset, m_RootDeltaPosition, mp);
  ZVec3 p;
  ZVec3::Add(p, pp, offset);
  // Rows drift from a rotation over many frames; they are made orthonormal again.
  ZVec3::Cross(m.row1, m.row0, m.row2);
  // Row 2 keeps its direction, row 1 was rebuilt from rows 0 and 2, and row 0 now follows from
  // those two. Lengths are set afterwards, since a cross product of drifted rows does not have
  // length 1.
  ZVec3::Cross(m.row0, m.row2, m.row1);
  ZVec3::Normalize(m.row2);
  ZVec3::Normalize(m.row1);
  ZVec3::Normalize(m.row0);
  // A position that is not finite drops this step, and the group stays where it was.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
  ZGEOM* group = parent->GetGeom();
  const ZGeomClassEntry* actor = ActorClass();
  // For an actor whose group has a parent of its own, the result is carried through that parent's
  // world transform and set in world space. In the other cases it is set directly, relative to the
  // parent.
  if (actor && IsKindOf(actor) && parent->m_pParent) {
    ZBaseGeom* grand = parent->m_pParent;
    ZMat3 gm;
    ZVec3 gp;
    grand->GetWorldTransform(gm, gp);
    ZMat3 wm;
    ZMat3::MulRotateVec(wm, m, gm);
    ZVec3 wp;
    ZMat3::RotateVec(wp, p, gm);
    ZVec3::AddTo(wp, gp);
    group->SetWorldTransform(wm, wp);
  } else {
    group->SetMatrixAndPosition(m, p);
  }
}

}  // namespace vq
