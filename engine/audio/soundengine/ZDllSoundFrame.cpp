// The sound engine's frame: the listener, the sequence and controller steps, the refresh of
// started instances, culling against the listener's room and the sound graph, priorities, the
// command batch and the replies.
//
// A batch never outgrows the command area: a stop that does not fit stays on the pending-stop
// list for the next frame, and an instance whose play record does not fit stays waiting to
// start, so nothing asked of the synthesiser is lost when a frame is crowded.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/IAudioControllerType.h"
#include "engine/audio/soundengine/ISoundOwnerGeom.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZStructEvent.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

namespace {

// These categories have no place in the world: they skip the position refresh, the distance tests
// and the range scale, so only the room test can cull them.
bool IsNonPositional(std::int32_t category) {
  return category == 3 || category == 4 || category == 6 || category == 7 || category == 11;
}

// Only these two categories are culled by distance in CullAndClassify; the other positional ones
// pass on the room test alone.
bool IsDistanceCategory(std::int32_t category) { return category == 0 || category == 10; }

// Message ids are looked up by name on every call. An id of 0 stands for a geom or scene that does
// not resolve, or a name that got no id, and then nothing is sent.
void SendToGeom(ZGEOMREF ref, const char* message, std::uint32_t data) {
  ZGEOM* geom = GetGeomFromRef(ref);
  ZSceneServices* scene = FindSceneServices();
  const std::uint16_t id = geom && scene ? scene->RegisterMessageName(message) : 0;
  if (id != 0) geom->HandleMessage(id, data, nullptr);
}

// Instance replies carry their handle as a little-endian word at byte 8; a further value, where
// there is one, follows at byte 12.
ZSoundInstanceHandle HandleOf(const std::uint8_t* record) { return LoadLE32(record + 8); }

}  // namespace

// Camera 2 is bound again here whenever it is not set, because the frame cannot go past its first
// steps without it. The result is false only when it is still missing after that.
bool ZDllSound::Update() {
  ++m_nFrame;
  if (!GetCamera2()) BindCamera2();
  return UpdateFrame(m_Sources);
}

// Builds the listener from the two cameras according to the mode. If a camera the mode needs is
// missing, the initial rotation and the origin are stored instead of last frame's values.
void ZDllSound::ComputeListener() {
  ZGEOM* cam1 = GetCamera1();
  ZGEOM* cam2 = GetCamera2();
  ZMat3 rotation{};
  ZVec3 position{0, 0, 0};
  switch (m_iListenerMode) {
    case 1:
      if (cam1 && cam2) {
        ZVec3 unused;
        cam1->GetWorldTransform(rotation, position);
        // The second call overwrites the rotation, so the listener stands at camera 1 but is
        // oriented like camera 2. Swapping the two calls would orient it like camera 1.
        cam2->GetWorldTransform(rotation, unused);
      }
      break;
    case 2:
      if (cam1) {
        cam1->GetWorldTransform(rotation, position);
        // Negating rows 0 and 2 together is a half turn about the row 1 axis, so the matrix stays
        // a proper rotation instead of becoming a mirror.
        rotation.row0 = ZVec3{-rotation.row0.x, -rotation.row0.y, -rotation.row0.z};
        rotation.row2 = ZVec3{-rotation.row2.x, -rotation.row2.y, -rotation.row2.z};
      }
      break;
    default:
      // Mode 3 also lands here; it differs from the other default modes only in the range scale
      // that UpdateFrame works out.
      if (cam2) cam2->GetWorldTransform(rotation, position);
      break;
  }
  m_mListener = rotation;
  m_vListener = position;
  // UpdatePointListeners later resets the listener's matrix and position, but not this copy, which
  // keeps the camera position of the frame.
  m_vListenerCopy = position;
}

// Starts the instances a sequence hands over in this step. A child that cannot be started is freed
// at once, since no source list would hold it.
void ZDllSound::StepSequence(ZSoundInstance& instance) {
  std::vector<ZSoundInstanceHandle> collected;
  instance.StepSequence(collected);
  for (ZSoundInstanceHandle handle : collected) {
    ZSoundInstance* child = GetInstance(handle);
    if (child && !StartInstanceRecord(child)) ReleaseAndFree(*child);
  }
}

void ZDllSound::StepSequences() {
  // Segments start instances and finished sequences go: walk a copy.
  const std::vector<ZSoundInstanceHandle> sources = m_Sources;
  // All sequences are stepped before one is ended, and both passes look the handle up again
  // because a step may have freed an instance that comes later in the copy.
  for (ZSoundInstanceHandle handle : sources)
    if (ZSoundInstance* instance = GetInstance(handle)) StepSequence(*instance);
  for (ZSoundInstanceHandle handle : sources)
    if (ZSoundInstance* instance = GetInstance(handle)) instance->EndSequence();
}

// Runs one frame in a fixed order: listener, sequences, controllers, refresh of the started
// instances, selection and sorting, then the command batch. It returns false only without camera
// 2, and by then the listener, sequences and controllers have already been stepped.
bool ZDllSound::UpdateFrame(std::vector<ZSoundInstanceHandle>& sources) {
  ComputeListener();
  StepSequences();
  // A paused engine holds back the controller updaters only; the sequences above have been stepped
  // regardless.
  if (!m_bPaused) AudioUpdaterCalls().Dispatch();
  ZGEOM* cam2 = GetCamera2();
  if (!cam2) return false;

  m_Audible.clear();
  m_Direct.clear();
  m_Stopped.clear();
  m_Sorted.clear();
  m_Paused.clear();
  const bool followsAttached = IsRoomFollowingCamera(cam2);
  if (cam2->IsKindOf<ZCAMERA>()) {
    // The rooms around the camera decide the geom it is attached to (the listener's room).
    constexpr int kMaxRooms = 8;
    ZVec3 centre;
    cam2->GetWorldPosition(centre);
    ZROOM* rooms[kMaxRooms];
    // The clamp keeps the count inside both fixed arrays whatever the query returns; a negative
    // count is treated as no rooms.
    const int count = std::clamp(GetCollisionWorld().FindRoomsAtPoint(centre, rooms, kMaxRooms), 0, kMaxRooms);
    ZGEOM* geoms[kMaxRooms];
    for (int i = 0; i < count; ++i) geoms[i] = rooms[i];
    if (count > 0) static_cast<ZCAMERA*>(cam2)->SelectTarget(geoms, count);
  }
  // This must come before the selection below, which relies on the refreshed world positions and
  // on ended instances having left the source list.
  UpdateStarted(sources, m_Stopped);
  // With point listeners there is no room or graph culling: the sorted list is filled directly and
  // the audible list stays empty.
  if (m_bPointListenerMode) {
    UpdatePointListeners(sources, m_Sorted);
  } else {
    CullAndClassify(sources, m_Audible, m_Direct, m_Stopped);
    SortByPriority(m_Direct, m_Sorted);
  }
  // Timing, states and priorities have been brought up to date by now, so without a running
  // synthesiser only the commands are left out.
  if (!m_bSynthRunning) return true;

  // Paused instances leave the sorted list; the others get their range scale.
  ZGEOM* cam1 = GetCamera1();
  // Range scaling applies only in listener mode 3 with camera 1 present, no point listeners and a
  // camera 2 whose room is not following.
  const bool scaleRanges = !followsAttached && m_iListenerMode == 3 && !m_bPointListenerMode && cam1;
  ZVec3 cam1Position{0, 0, 0};
  if (cam1) {
    cam1->GetWorldPosition(cam1Position);
    // Distances to camera 1 are measured from a point 180 units above it on the y axis.
    cam1Position.y += 180.0f;
  }
  std::size_t kept = 0;
  for (ZSoundInstanceHandle handle : m_Sorted) {
    ZSoundInstance* instance = GetInstance(handle);
    if (!instance) continue;
    if (instance->m_uFlags & ZSoundInstance::kPaused) {
      m_Paused.push_back(handle);
      continue;
    }
    // The list is compacted in place. The write index never passes the element being read, so no
    // unread handle is overwritten.
    m_Sorted[kept++] = handle;
    if (!scaleRanges || (instance->m_uFlags & ZSoundInstance::kListenerRelative) ||
        IsNonPositional(instance->m_iCategory))
      continue;
    const float toCamera = ZVec3::Distance(instance->m_vWorldPosition, cam1Position);
    // The scale is the distance to the listener over the distance to camera 1: 600 and 300 units
    // give 2. A sound exactly at the camera point gets 10 instead of a division by zero. This
    // frame's culling has already run, so the next one is the first to use it.
    instance->m_fRangeScale =
        toCamera == 0.0f ? 10.0f : ZVec3::Distance(instance->m_vWorldPosition, m_vListener) / toCamera;
  }
  m_Sorted.resize(kept);

  // A new batch may be written only when the synthesiser is done with the last one, because the
  // stream is rewound first. Pauses go in ahead of the other commands, and Flush hands the batch
  // over.
  if (IsSynthIdle()) {
    RestartStream();
    for (ZSoundInstanceHandle handle : m_Paused) m_pWriter->Pause(handle);
    WriteFrameCommands(m_Sorted, m_Audible, m_Stopped);
    Flush();
    return true;
  }
  // The synthesiser still works on the previous batch: the stops wait for the next one.
  for (ZSoundInstanceHandle handle : m_Stopped) {
    ZSoundInstance* instance = GetInstance(handle);
    if (instance) {
      // kStopSent marks an instance whose stop already waits on the pending list, so several busy
      // frames in a row do not queue it again. UpdateStarted clears the mark when it takes the
      // stop back.
      if (instance->m_uFlags & ZSoundInstance::kStopSent) continue;
      instance->m_uFlags |= ZSoundInstance::kStopSent;
    }
    AddPendingStop(handle);
  }
  return true;
}

// Brings back the stops left from earlier frames, then walks the source list, dropping what has
// ended and refreshing what still runs. Erasing shifts the next handle into the current slot, so
// the index advances only when an entry is kept.
void ZDllSound::UpdateStarted(std::vector<ZSoundInstanceHandle>& sources, std::vector<ZSoundInstanceHandle>& stopped) {
  const std::vector<ZSoundInstanceHandle> pending = std::move(m_PendingStops);
  // A moved-from vector has no guaranteed content, so it is cleared before this frame can add new
  // pending stops to it.
  m_PendingStops.clear();
  for (ZSoundInstanceHandle handle : pending) {
    stopped.push_back(handle);
    ZSoundInstance* instance = GetInstance(handle);
    if (!instance) continue;
    // An instance waiting for deletion is freed only once its handle is on the stop list. The stop
    // is sent by handle, so it still goes out, with -1 for the voice.
    if (instance->m_iState == ZSoundInstance::kStateDeleteWhenStopped)
      ReleaseAndFree(*instance);
    else
      instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kStopSent);
  }

  const EngineTicks now = Now();
  const float step = FrameSeconds();
  for (std::size_t i = 0; i < sources.size();) {
    const ZSoundInstanceHandle handle = sources[i];
    ZSoundInstance* instance = GetInstance(handle);
    if (!instance) {
      sources.erase(sources.begin() + std::ptrdiff_t(i));
      // The instance is gone but the synthesiser may still play it, so its handle is stopped all
      // the same.
      stopped.push_back(handle);
      continue;
    }
    std::uint32_t& flags = instance->m_uFlags;
    if (flags & ZSoundInstance::kGeomOwned) {
      // Clearing the flag before sending makes this a single message rather than one per frame.
      flags &= ~std::uint32_t(ZSoundInstance::kGeomOwned);
      SendToGeom(instance->m_Owner, "ActivateSoundEvents", 0);
    }
    // An instance that is no longer marked as started just leaves the list; no stop is added for
    // it here.
    if (!(flags & ZSoundInstance::kStarted)) {
      flags &= ~std::uint32_t(ZSoundInstance::kQueued);
      sources.erase(sources.begin() + std::ptrdiff_t(i));
      continue;
    }
    // A target reference that no longer resolves ends the instance. The flags are a reference into
    // the instance, so they must be written before it is freed.
    if (instance->m_Target != 0 && !GetGeomFromRef(instance->m_Target)) {
      flags &= ~std::uint32_t(ZSoundInstance::kQueued);
      sources.erase(sources.begin() + std::ptrdiff_t(i));
      stopped.push_back(handle);
      ReleaseAndFree(*instance);
      continue;
    }
    bool removed = false;
    // A paused instance keeps its place in the list, while its position and its remaining time
    // stand still.
    if (!(flags & ZSoundInstance::kPaused)) {
      if (!IsNonPositional(instance->m_iCategory)) {
        if (ZGEOM* owner = GetGeomFromRef(instance->m_Owner)) {
          if (ZBaseGeom* record = owner->GetBaseGeom()) {
            ZMat3 rotation;
            record->GetMatrix(rotation);
            record->GetPosition(instance->m_vLocalPosition);
            instance->m_vLocalDirection = rotation.row0;
          }
        }
        // For a listener-relative sound the local position is an offset in the listener's frame:
        // it is rotated by the listener's matrix and added to the listener's position, so the
        // sound moves along with the listener.
        if (flags & ZSoundInstance::kListenerRelative) {
          ZVec3 offset;
          ZMat3::RotateVec(offset, instance->m_vLocalPosition, m_mListener);
          ZVec3::Add(instance->m_vWorldPosition, offset, m_vListener);
          ZMat3::RotateVec(instance->m_vWorldDirection, instance->m_vLocalDirection, m_mListener);
        } else {
          instance->SyncFromTarget();
        }
      }
      const bool runningSequence = (flags & ZSoundInstance::kSequenceRunning) != 0;
      const bool endlessLoop = (flags & ZSoundInstance::kLooping) && !(flags & ZSoundInstance::kRepeating);
      // Times are in ticks of 1/1024 s: a start at 5000 with a delay of 0.5 s is due at 5512. The
      // sum is unsigned so that it can wrap, and the signed difference below still gives the right
      // order: now 0x10 against due 0xFFFFFFF0 is 32 ticks past.
      const EngineTicks due = EngineTicks(std::uint32_t(instance->m_lStartTime) +
                                          std::uint32_t(std::int32_t(instance->m_fStartDelay * 1024.0f)));
      const bool waiting = std::int32_t(std::uint32_t(now) - std::uint32_t(due)) < 0;
      // The time left runs down only once the sound is due. A running sequence and a loop without
      // kRepeating have no end to count towards.
      if (!runningSequence && !endlessLoop && !waiting) {
        // A pitch change rescales the time left: 4.1 s less a 0.1 s step at rate 2 leaves 2.0 s.
        // The change is zeroed afterwards so that it is not applied again next frame.
        instance->m_fRemaining =
            std::max(0.0f, (instance->m_fRemaining - step) / PitchToRate(instance->m_iPitchChange));
        instance->m_iPitchChange = 0;
        if (instance->m_fRemaining <= 0.0f) {
          // The sound has run out. Its flags and state are reset and its stop is listed before it
          // can be freed; an instance that is kept loses its start offset, so that a later start
          // does not resume from it.
          flags &= ~std::uint32_t(ZSoundInstance::kStarted | ZSoundInstance::kQueued);
          instance->m_iState = ZSoundInstance::kStateIdle;
          sources.erase(sources.begin() + std::ptrdiff_t(i));
          stopped.push_back(handle);
          removed = true;
          if (flags & ZSoundInstance::kFreeOnStop)
            ReleaseAndFree(*instance);
          else
            instance->m_fStartOffset = 0;
        }
      }
    }
    if (removed) continue;
    // ProcessReplies sets this state when the synthesiser reports the end. The instance stays in
    // the list, and its stop is listed again in each frame that finds it here.
    if (instance->m_iState == ZSoundInstance::kStateStopping) stopped.push_back(handle);
    ++i;
  }
}

// Sorts the instances into those to play (direct), those the sound graph must decide on (audible)
// and those to stop. On return the audible list holds only sounds the graph found no direct way
// for, and WriteFrameCommands stops the ones that still have a voice.
void ZDllSound::CullAndClassify(std::vector<ZSoundInstanceHandle>& sources, std::vector<ZSoundInstanceHandle>& audible,
                                std::vector<ZSoundInstanceHandle>& direct, std::vector<ZSoundInstanceHandle>& stopped) {
  ZGEOM* holder = GetListenerRoomGeom();
  const EngineTicks now = Now();
  // Fades may stop and free instances: walk a copy.
  const std::vector<ZSoundInstanceHandle> walk = sources;
  for (ZSoundInstanceHandle handle : walk) {
    ZSoundInstance* instance = GetInstance(handle);
    if (!instance) continue;
    instance->FadeStep();
    // The fade may have freed the instance, so the old pointer must not be used until the handle
    // resolves again.
    instance = GetInstance(handle);
    if (!instance) continue;
    std::uint32_t& flags = instance->m_uFlags;
    if ((flags & ZSoundInstance::kSequenceRunning) || instance->m_iState == ZSoundInstance::kStateStopping) continue;
    if (flags & ZSoundInstance::kTravelDelay) {
      // The delay grows with distance: at 3,430 units the product is 100, and the factor 0.001
      // makes that 0.1 s. Clearing the flag keeps it from being added every frame.
      instance->m_fStartDelay += ZVec3::Distance(instance->m_vWorldPosition, m_vListener) * 0.02915452f * 0.001f;
      flags &= ~std::uint32_t(ZSoundInstance::kTravelDelay);
    }
    const EngineTicks due = EngineTicks(std::uint32_t(instance->m_lStartTime) +
                                        std::uint32_t(std::int32_t(instance->m_fStartDelay * 1024.0f)));
    if (std::int32_t(std::uint32_t(due) - std::uint32_t(now)) > 0) {
      instance->m_iState = ZSoundInstance::kStateWaiting;
      continue;
    }
    // A sound that was waiting or queued is now due. The restart state makes its next play record
    // a start request, and WritePlay moves it on to playing.
    if (instance->m_iState == ZSoundInstance::kStateWaiting || instance->m_iState == ZSoundInstance::kStateQueued)
      instance->m_iState = ZSoundInstance::kStateRestart;

    // Culling does not end a sound: it goes back to waiting in the source list, so it restarts as
    // soon as it passes the tests again. A stop is needed only if it holds a voice.
    auto cull = [&] {
      instance->m_iState = ZSoundInstance::kStateWaiting;
      if (instance->m_iVoice >= 0) stopped.push_back(handle);
    };
    const bool inRoom = IsAudibleInRoom(*instance, holder);
    if ((flags & ZSoundInstance::kListenerRelative) || IsNonPositional(instance->m_iCategory)) {
      if (inRoom) {
        direct.push_back(handle);
      } else {
        cull();
      }
      SwitchSoundEvents(*instance, inRoom);
      continue;
    }
    if (!inRoom) {
      cull();
      continue;
    }
    if (!IsDistanceCategory(instance->m_iCategory)) {
      audible.push_back(handle);
      continue;
    }
    // Room-bound sounds have already passed the room test and go straight to the direct list, past
    // the graph.
    std::vector<ZSoundInstanceHandle>& inRange = (flags & ZSoundInstance::kRoomBound) ? direct : audible;
    const float d2 = ZVec3::DistanceSq(instance->m_vWorldPosition, m_vListener);
    const float scale = instance->m_fRangeScale;
    const float nearField = float(instance->m_nNearField) * 100.0f;
    // Past the near distance the gain falls as a quarter cosine that reaches 0 at the near-field
    // radius: with m_nNearField 20 the radius is 2,000, and at 1,000 units the gain is about 0.71.
    // The scale multiplies squared distances, so a scale of 4 doubles the reach.
    if (instance->m_nNearField != 0 && d2 > instance->m_fNear * instance->m_fNear * scale) {
      const float d = std::sqrt(d2);
      if (d < nearField) {
        instance->m_fGain = std::cos(d * 1.5707964f / nearField);
        inRange.push_back(handle);
      } else {
        cull();
      }
    } else if (d2 < instance->m_fFar * instance->m_fFar * scale) {
      inRange.push_back(handle);
    } else {
      cull();
    }
  }

  // Without a graph nothing can hold a sound back, so everything in range is played.
  if (!m_pGraph || !m_pGraph->HasGraph()) {
    direct.insert(direct.end(), audible.begin(), audible.end());
    audible.clear();
    return;
  }
  const ZROOM* listenerRoom = holder && holder->IsKindOf<ZROOM>() ? static_cast<const ZROOM*>(holder) : nullptr;
  // Candidate i describes audible entry i. The results are read back by index, so the audible list
  // must not change until the loop after ComputePaths.
  std::vector<ZSoundGraphSource> candidates(audible.size());
  for (std::size_t i = 0; i < audible.size(); ++i) {
    const ZSoundInstance* instance = GetInstance(audible[i]);
    ZSoundGraphSource& source = candidates[i];
    ZGEOM* target = GetGeomFromRef(instance->m_Target);
    ZGEOM* room = target ? FindRoom(target) : nullptr;
    source.room = room && room->IsKindOf<ZROOM>() ? static_cast<const ZROOM*>(room) : nullptr;
    source.flags = instance->m_uFlags;
    source.hasTarget = target != nullptr;
    source.includesListenerRoom = !ZSoundNodePool::IsEmpty(instance->m_uRoomInclude) &&
                                  m_NodePool.Contains(instance->m_uRoomInclude, GetRefFromGeom(holder));
  }
  m_pGraph->ComputePaths(listenerRoom, m_vListener, candidates);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < audible.size(); ++i) {
    ZSoundInstance* instance = GetInstance(audible[i]);
    const ZSoundGraphSource& source = candidates[i];
    if (source.eventsOn) SwitchSoundEvents(*instance, true);
    if (!source.direct) {
      // Sounds without a direct way stay in the audible list, packed to its front while the others
      // move out.
      audible[kept++] = audible[i];
      continue;
    }
    instance->m_nPathCount = source.path >= 0 ? 1 : 0;
    // A path of -1 is stored with a count of 0, and PlayCommandFor then sends -1 as the chain.
    instance->m_aiPathIds[0] = source.path;
    direct.push_back(audible[i]);
  }
  audible.resize(kept);
}

// Acts only on a change: it goes on when events are off and should be on, or on and should be off,
// so calling it every frame is cheap. Owners that are gone or lack the sound owner interface are
// skipped, as the cast gives null.
void ZDllSound::SwitchSoundEvents(ZSoundInstance& instance, bool on) {
  const bool off = (instance.m_uFlags & ZSoundInstance::kEventsOff) != 0;
  if (off != on) return;
  if (on) {
    instance.m_uFlags &= ~std::uint32_t(ZSoundInstance::kEventsOff);
  } else {
    instance.m_uFlags |= ZSoundInstance::kEventsOff;
  }
  instance.Controllers().SetActive(on);
  // A culled sound's geom stops moving it, and moves it again when it is heard.
  if (auto* owner = dynamic_cast<ISoundOwnerGeom*>(GetGeomFromRef(instance.m_Owner)))
    owner->SetSoundEventsUpdating(on);
}

// Ranks by class first and loudness second. With volume 50, near distance 100, scale 1 and
// distance 400 the volume becomes 12.5; class 2 makes it 212.5, and the stored priority is 2,225.
float ZDllSound::ComputePriority(ZSoundInstance& instance) {
  const std::int32_t category = instance.m_iCategory;
  float v = instance.CompositeVolume();
  if (IsDistanceCategory(category) || category > 11) {
    float distance = ZVec3::Distance(instance.m_vWorldPosition, m_vListener);
    float denominator = instance.m_fNear * instance.m_fRangeScale;
    if (distance == 0.0f) distance = 1.0f;
    if (denominator == 0.0f) denominator = 1.0f;
    // The divisor is at least 1, so a sound inside its near distance is not made louder than its
    // own volume.
    v /= std::max(1.0f, distance / denominator);
  }
  // A silent sound gets no class bonus: at volume 0 its priority is 100 whatever its class, below
  // any sound that can be heard.
  if (v > 0.0f) {
    std::uint8_t priorityClass = instance.m_nPriorityClass;
    if (priorityClass > 9) {
      Log("Sound: instance 0x%x has priority class %u; 9 is used", instance.GetHandle(), priorityClass);
      priorityClass = 9;
    }
    v += 100.0f * float(priorityClass);
  }
  instance.m_fPriority = (v + 10.0f) * 10.0f;
  return instance.m_fPriority;
}

// Orders the playable sounds from the highest priority down, leaving out those without a sample
// record. Keys are negated for the ascending sort, and the insertion order settles ties because
// std::sort is not stable.
void ZDllSound::SortByPriority(const std::vector<ZSoundInstanceHandle>& direct, std::vector<ZSoundInstanceHandle>& sorted) {
  std::vector<ZSoundSortKey>& keyed = m_SortScratch;
  keyed.clear();
  for (ZSoundInstanceHandle handle : direct) {
    ZSoundInstance* instance = GetInstance(handle);
    if (!instance || !GetSampleRecord(GetSoundRecord(instance->m_uCurrentSound))) continue;
    keyed.push_back({-ComputePriority(*instance), std::uint32_t(keyed.size()), handle});
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const ZSoundSortKey& a, const ZSoundSortKey& b) {
              return a.key < b.key || (a.key == b.key && a.order < b.order);
            });
  sorted.clear();
  for (const ZSoundSortKey& k : keyed) sorted.push_back(k.handle);
}

// Describes the instance's present state without changing it, so it serves both to start a sound
// and to update one that plays.
ZPlayCommand ZDllSound::PlayCommandFor(const ZSoundInstance& instance) const {
  const std::uint8_t* sample = GetSampleRecord(GetSoundRecord(instance.m_uCurrentSound));
  ZPlayCommand command;
  command.lowPass = (instance.m_uFlags & ZSoundInstance::kLowPass) ? 1 : 0;
  // Only the restart state asks for a start; a playing instance sends the same record as an
  // update.
  if (instance.m_iState == ZSoundInstance::kStateRestart) command.flags |= synthrec::kPlayStartRequest;
  if (instance.m_uFlags & ZSoundInstance::kStreamPageDelivered) command.flags |= synthrec::kPlayReleaseHold;
  command.voiceHint = instance.m_iVoice < 0 ? std::int32_t(synthrec::kMaxVoiceHint) : instance.m_iVoice;
  command.instanceId = instance.GetHandle();
  command.priority = std::int32_t(instance.m_fPriority);
  // The lowest bit of the wave offset is masked off, and a missing sample gives 0.
  // WritePlayCommands skips wave values of 0 and 1, which would both end up as 0 here.
  command.headerOffset = (sample ? LoadLE32(sample + snd::kSampleWave) : 0) & ~1u;
  command.loop = (instance.m_uFlags & ZSoundInstance::kLooping) ? 1 : 0;
  command.chain = instance.m_nPathCount > 0 ? instance.m_aiPathIds[0] : -1;
  command.kind = instance.m_iCategory;
  // The offset is sent in steps of 1/256: 1.5 becomes 384.
  command.startOffset = std::int32_t(instance.m_fStartOffset * 256.0f);
  return command;
}

bool ZDllSound::WritePlay(ZSoundInstance& instance) {
  ZPlayCommand command = PlayCommandFor(instance);
  if (!FillPlayCommand(instance, command)) return false;
  // The state moves on only after the record was accepted. A refused start stays in the restart
  // state and is asked for again next frame.
  if (instance.m_iState == ZSoundInstance::kStateRestart) instance.m_iState = ZSoundInstance::kStatePlaying;
  return true;
}

// Writes single sounds first, in the given order, and sets grouped ones aside so that each group
// goes out as one block afterwards.
void ZDllSound::WritePlayCommands(const std::vector<ZSoundInstanceHandle>& sorted) {
  std::vector<ZSoundInstanceHandle>& grouped = m_GroupScratch;
  grouped.clear();
  int written = 0;
  for (ZSoundInstanceHandle handle : sorted) {
    ZSoundInstance* instance = GetInstance(handle);
    if (!instance) continue;
    const std::uint8_t* sample = GetSampleRecord(GetSoundRecord(instance->m_uCurrentSound));
    if (!sample || LoadLE32(sample + snd::kSampleWave) <= 1) continue;
    if (instance->m_uFlags & ZSoundInstance::kGrouped) {
      // The flag marks members chosen this frame and not yet written; the second loop uses it to
      // handle each group once.
      instance->m_uFlags |= ZSoundInstance::kGroupMemberPending;
      grouped.push_back(handle);
      continue;
    }
    // The first refused record ends the loop, so a later sound in the list does not take space
    // ahead of an earlier one. The limit below counts single sounds only.
    if (!WritePlay(*instance)) break;
    if (++written == sound_engine::kMaxPlayRecords) break;
  }

  std::vector<ZSoundSortKey>& members = m_SortScratch;
  for (ZSoundInstanceHandle handle : grouped) {
    ZSoundInstance* first = GetInstance(handle);
    if (!first || !(first->m_uFlags & ZSoundInstance::kGroupMemberPending)) continue;
    members.clear();
    // Only members chosen this frame are taken from the group list. Clearing their flag makes the
    // outer loop pass over their own entries later.
    m_NodePool.ForEach(first->m_uGroupList, [&](std::uint32_t member) {
      ZSoundInstance* instance = GetInstance(member);
      if (!instance || !(instance->m_uFlags & ZSoundInstance::kGroupMemberPending)) return;
      instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kGroupMemberPending);
      members.push_back({-(instance->m_fPriority + 10.0f), std::uint32_t(members.size()), member});
    });
    // The handle that led here is added separately if its group list did not contain it.
    if (first->m_uFlags & ZSoundInstance::kGroupMemberPending) {
      first->m_uFlags &= ~std::uint32_t(ZSoundInstance::kGroupMemberPending);
      members.push_back({-(first->m_fPriority + 10.0f), std::uint32_t(members.size()), handle});
    }
    std::sort(members.begin(), members.end(), [](const ZSoundSortKey& a, const ZSoundSortKey& b) {
      return a.key < b.key || (a.key == b.key && a.order < b.order);
    });
    std::vector<std::uint32_t> ids;
    std::vector<std::int32_t> voices;
    for (const ZSoundSortKey& m : members) {
      ids.push_back(m.handle);
      voices.push_back(GetInstance(m.handle)->m_iVoice);
    }
    // A group starts whole or not at all: it is written only when it fits with its largest
    // play records; otherwise its members wait for the next frame.
    const std::uint64_t need = synthrec::kHeadSize + 4 + 8 * std::uint64_t(ids.size()) +
                               std::uint64_t(synthrec::kPlay3DSize) * ids.size() + synthrec::kHeadSize;
    // For two members the need is two heads, 4 + 16 bytes of count, ids and voices, and two of the
    // largest play records. Groups that come later are still tried, since a smaller one may fit.
    if (need > m_pWriter->Left()) {
      LogOverflow();
      continue;
    }
    m_pWriter->GroupBegin(ids.data(), voices.data(), int(ids.size()));
    // Room for all members was checked above, so the results are not looked at here.
    for (std::uint32_t id : ids) WritePlay(*GetInstance(id));
    m_pWriter->Simple(SYNTHCMD_GROUPEND);
  }
}

// Logs the first overflow only, so a run of crowded frames does not flood the log.
void ZDllSound::LogOverflow() {
  if (m_bOverflowLogged) return;
  m_bOverflowLogged = true;
  Log("Sound: a frame's commands did not fit the %u-byte command area; the rest waits for the next frame",
      m_nCommandCapacity);
}

// The order matters when space is short: stops come before the plays, so they get space first and
// release voices, and the listener and master volume come last.
void ZDllSound::WriteFrameCommands(const std::vector<ZSoundInstanceHandle>& sorted,
                                   const std::vector<ZSoundInstanceHandle>& audible,
                                   const std::vector<ZSoundInstanceHandle>& stopped) {
  for (ZSoundInstanceHandle handle : m_Sources) {
    const ZSoundInstance* instance = GetInstance(handle);
    if (instance && (instance->m_uFlags & ZSoundInstance::kLowPass) &&
        !m_pWriter->SetVoiceChain(handle, instance->m_nChain))
      LogOverflow();
  }
  // A stop that fits clears the voice, so the instance is not stopped again for holding it. One
  // that does not fit goes to the pending list, marked with kStopSent until UpdateStarted takes it
  // back.
  auto stop = [&](ZSoundInstanceHandle handle) {
    ZSoundInstance* instance = GetInstance(handle);
    if (!m_pWriter->Stop(handle, instance ? instance->m_iVoice : -1)) {
      LogOverflow();
      AddPendingStop(handle);
      if (instance) instance->m_uFlags |= ZSoundInstance::kStopSent;
      return;
    }
    if (instance) instance->m_iVoice = -1;
  };
  for (ZSoundInstanceHandle handle : stopped) stop(handle);
  for (ZSoundInstanceHandle handle : audible) {
    const ZSoundInstance* instance = GetInstance(handle);
    // What is left in the audible list is not to be heard now; a sound without a voice needs no
    // stop, while a handle that no longer resolves gets one to be sure.
    if (!instance || instance->m_iVoice >= 0) stop(handle);
  }
  if (m_pGraph && !m_pGraph->GetRemovedPaths().empty()) {
    const std::vector<std::uint32_t>& removed = m_pGraph->GetRemovedPaths();
    std::uint8_t* record =
        m_pWriter->Begin(SYNTHCMD_REMOVEPATHS, synthrec::kHeadSize + 4 + 4 * std::uint32_t(removed.size()));
    // The count is at byte 8 and the ids follow from byte 12, so three ids sit at 12, 16 and 20.
    // The graph's list is cleared only once the record exists; otherwise it is offered again next
    // frame.
    if (record) {
      StoreLE32(record + 8, std::uint32_t(removed.size()));
      for (std::size_t i = 0; i < removed.size(); ++i) StoreLE32(record + 12 + 4 * i, removed[i]);
      m_pGraph->ClearRemovedPaths();
    } else {
      LogOverflow();
    }
  }
  WriteEnvironmentCommands();
  WritePlayCommands(sorted);
  if (!WriteListenerCommand()) LogOverflow();
  if (!m_pWriter->SetMasterVolume(m_iMasterVolume)) LogOverflow();
}

// Takes the replies ProcessReplies has no case for; its result is not used there.
bool ZDllSound::HandleOtherReply(const std::uint8_t* /*record*/, std::uint32_t /*size*/) { return true; }

// Reads the synthesiser's replies and brings the instances' states, voices and remaining times in
// line with them. Once reading has begun, every way out of the loop leads to the reset and release
// of the block at the end.
void ZDllSound::ProcessReplies() {
  std::uint8_t* block = GetReplyBlock();
  if (!block || !HasReplies()) return;
  ZSynthRecordReader reader(block, synthrec::kReplyBlockSize, ZSynthRecordReader::kReplies);
  ZSynthRecord record;
  for (;;) {
    const ZSynthRecordReader::Result result = reader.Next(record);
    // What follows a damaged record cannot be located, so reading stops; the replies handled
    // before it keep their effect.
    if (result == ZSynthRecordReader::kBad) {
      Log("Sound: a damaged reply ends the synthesiser's replies: %s", reader.Error() ? reader.Error() : "");
      break;
    }
    if (result == ZSynthRecordReader::kEnd) break;
    const std::uint32_t opcode = record.opcode;
    if (opcode == sound_engine::kReplyOther || opcode == sound_engine::kReplyIgnored) continue;
    if (opcode == sound_engine::kReplyRestarted) {
      m_bSynthRestarted = true;
      continue;
    }
    // Only these opcodes are read as carrying an instance handle, so all others must be turned
    // away before the record is decoded.
    if (opcode != SYNTHREPLY_STARTED && opcode != SYNTHREPLY_ENDED && opcode != SYNTHREPLY_STREAMLATE &&
        opcode != SYNTHREPLY_VOICEINDEX && opcode != SYNTHREPLY_STREAMPAGE) {
      HandleOtherReply(record.data, record.size);
      continue;
    }
    const ZSoundInstanceHandle handle = HandleOf(record.data);
    ZSoundInstance* instance = GetInstance(handle);
    if (!instance) continue;
    std::uint32_t& flags = instance->m_uFlags;
    switch (opcode) {
      case SYNTHREPLY_STARTED: {
        // A member that ended while another of its group played on takes no further start
        // adjustments.
        if (flags & ZSoundInstance::kOtherMemberPlays) break;
        // The 2 s a late stream was granted are taken back once it starts.
        const bool late = (flags & ZSoundInstance::kStreamLate) != 0;
        flags &= ~std::uint32_t(ZSoundInstance::kStreamLate);
        instance->m_fStartLatency =
            float(std::int32_t(std::uint32_t(Now()) - std::uint32_t(instance->m_lStartTime))) / 1024.0f;
        // The countdown began when the sound was due, so the wait beyond that is given back: a
        // latency of 0.75 s with a delay of 0.5 s adds 0.25 s.
        instance->m_fRemaining += instance->m_fStartLatency - instance->m_fStartDelay - (late ? 2.0f : 0.0f);
        NotifyStarted(instance->m_uStartNotify, handle);
        if ((flags & ZSoundInstance::kFreeStartList) && (instance = GetInstance(handle))) {
          ListFree(instance->m_uStartNotify);
          instance->m_uStartNotify = 0;
        }
        break;
      }
      case SYNTHREPLY_ENDED: {
        // The end of one pass means nothing for a loop, which stops by other means.
        if (flags & ZSoundInstance::kLooping) break;
        bool otherPlays = false;
        // A group member stops only when no other member is still playing; until then it is just
        // marked.
        m_NodePool.ForEach(instance->m_uGroupList, [&](std::uint32_t member) {
          const ZSoundInstance* other = member == handle ? nullptr : GetInstance(member);
          otherPlays = otherPlays || (other && other->m_iState == ZSoundInstance::kStatePlaying);
        });
        if (otherPlays)
          flags |= ZSoundInstance::kOtherMemberPlays;
        else
          instance->m_iState = ZSoundInstance::kStateStopping;
        break;
      }
      case SYNTHREPLY_STREAMLATE:
        flags |= ZSoundInstance::kStreamLate;
        // The extra time keeps UpdateStarted from ending the sound while its data is still on the
        // way.
        instance->m_fRemaining += 2.0f;
        break;
      case SYNTHREPLY_VOICEINDEX:
        // The index is narrowed to a signed byte, so 0xFFFFFFFF becomes -1, which the rest of the
        // frame reads as no voice.
        instance->m_iVoice = std::int8_t(LoadLE32(record.data + 12));
        break;
      case SYNTHREPLY_STREAMPAGE: {
        const std::uint32_t page = LoadLE32(record.data + 12);
        // The page number comes from the reply, so it is checked before it is used to find a page.
        if (page >= synthrec::kStreamPageCount) break;
        instance->m_pStreamBlock = GetStreamPage(int(page));
        // The block pointer follows every page reply, but the ready message goes out for the first
        // one only.
        if (!(flags & ZSoundInstance::kStreamPageDelivered)) {
          flags |= ZSoundInstance::kStreamPageDelivered;
          SendToList(instance->m_uStartNotify, "MSG_SOUNDMETASTREAMREADY", handle);
        }
        break;
      }
      default:
        break;
    }
  }
  // An end record is put at the start before the block is released, so the replies just handled
  // cannot be read a second time.
  StoreLE32(block, SYNTHREPLY_END);
  StoreLE32(block + 4, synthrec::kEndSize);
  ReleaseReplyBlock();
}

// Gives each positional sound to the nearest listening point in range and rewrites its position
// and direction relative to that point. It must follow UpdateStarted, which supplies the world
// positions it starts from.
void ZDllSound::UpdatePointListeners(const std::vector<ZSoundInstanceHandle>& sources,
                                     std::vector<ZSoundInstanceHandle>& sorted) {
  // A listening point's transform for this frame and the sounds assigned to it; a point that is
  // switched off or whose geom is gone stays inactive.
  struct Point {
    bool active = false;
    ZMat3 rotation{};
    ZVec3 position{0, 0, 0};
    std::vector<ZSoundSortKey> entries;
  };
  Point points[sound_engine::kListeningPoints];
  for (int p = 0; p < sound_engine::kListeningPoints; ++p) {
    ZGEOM* geom = m_aListeningPoints[p].active ? GetGeomFromRef(m_aListeningPoints[p].geom) : nullptr;
    if (!geom) continue;
    points[p].active = true;
    geom->GetWorldTransform(points[p].rotation, points[p].position);
  }

  std::vector<ZSoundSortKey>& keyed = m_SortScratch;
  keyed.clear();
  for (ZSoundInstanceHandle handle : sources) {
    ZSoundInstance* instance = GetInstance(handle);
    if (!instance || instance->m_iState == ZSoundInstance::kStateStopping) continue;
    const bool restartable =
        instance->m_iState == ZSoundInstance::kStateWaiting || instance->m_iState == ZSoundInstance::kStateQueued;
    if (IsNonPositional(instance->m_iCategory)) {
      if (restartable) instance->m_iState = ZSoundInstance::kStateRestart;
      instance->m_fPriority = 10000.0f;
      keyed.push_back({1000.0f, std::uint32_t(keyed.size()), handle});
      continue;
    }
    int nearest = -1;
    // The search starts at the squared far distance, so a sound beyond it for all active points
    // finds none and is left out of the sorted list.
    float nearestD2 = instance->m_fFar * instance->m_fFar;
    for (int p = 0; p < sound_engine::kListeningPoints; ++p) {
      if (!points[p].active) continue;
      const float d2 = ZVec3::DistanceSq(instance->m_vWorldPosition, points[p].position);
      if (d2 < nearestD2) {
        nearestD2 = d2;
        nearest = p;
      }
    }
    if (nearest < 0) continue;
    float distance = std::sqrt(nearestD2);
    if (distance == 0.0f) distance = 1.0f;
    const float nearDistance = instance->m_fNear != 0.0f ? instance->m_fNear : 1.0f;
    // The gain falls with distance over near distance: volume 50, near 100 and distance 200 give
    // 25. Unlike ComputePriority there is no lower limit of 1, so a closer sound rises above its
    // own volume.
    const float gain = instance->CompositeVolume() / (distance / nearDistance);
    if (restartable) instance->m_iState = ZSoundInstance::kStateRestart;
    Point& point = points[nearest];
    point.entries.push_back({gain, std::uint32_t(point.entries.size()), handle});
    ZVec3 offset;
    ZVec3::Sub(offset, instance->m_vWorldPosition, point.position);
    ZMat3::InvRotateVec(instance->m_vWorldPosition, offset, point.rotation);
    ZMat3::InvRotateVec(instance->m_vWorldDirection, instance->m_vWorldDirection, point.rotation);
    // The graph is not used with listening points, so a path from an earlier frame must not go
    // into the play record.
    instance->m_nPathCount = 0;
  }
  // Non-positional sounds first (key 1,000), then the positional ones by their gain's bit
  // pattern read as an unsigned number: the quietest first.
  struct Entry {
    std::uint32_t key;
    std::uint32_t order;
    ZSoundInstanceHandle handle;
  };
  std::vector<Entry> entries;
  for (const ZSoundSortKey& k : keyed) entries.push_back({1000u, std::uint32_t(entries.size()), k.handle});
  for (Point& point : points)
    for (const ZSoundSortKey& k : point.entries) {
      // Bit patterns of positive floats sort like their values: 0.5 is 0x3F000000 and 1.0 is
      // 0x3F800000, both far above the key of 1,000.
      std::uint32_t bits;
      std::memcpy(&bits, &k.key, sizeof bits);
      entries.push_back({bits, std::uint32_t(entries.size()), k.handle});
    }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key || (a.key == b.key && a.order < b.order); });
  sorted.clear();
  for (const Entry& e : entries) sorted.push_back(e.handle);

  // The positions are now relative to their listening points, so the listener has to be the
  // identity at the origin, or they would be transformed twice.
  ZMat3::SetIdentity(m_mListener);
  m_vListener = ZVec3{0, 0, 0};
  if (m_pGraph) m_pGraph->ResetPaths();
}

}  // namespace vq
