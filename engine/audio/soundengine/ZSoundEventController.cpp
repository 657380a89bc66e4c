/*
 * Collects posted noises and lets up to two listeners from a ring work through them in each
 * UpdateFrame. NextListener moves one cursor over the geoms in view and another over the rest,
 * Listen filters the noises for the chosen geom and hands over what it heard, and UpdateFrame then
 * drops noises that no listener in hearing waits for. A frame counter ties these together: it
 * stamps each noise and each listener's last turn. Delivery may call back and change the listener
 * list, so no reference or iterator into it may be used after Listen.
 */
#include "engine/audio/soundengine/ZSoundEventController.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

namespace {

constexpr std::uint32_t kRecordInView = 0x1000;
constexpr std::uint32_t kRecordHidden = 0x800;

ZROOM* RoomOf(ZGEOM* geom) {
  const ZBaseGeom* record = geom ? geom->GetBaseGeom() : nullptr;
  return record ? record->GetRoom() : nullptr;
}

std::int32_t GraphIndexOf(ZGEOM* geom) {
  const ZROOM* room = RoomOf(geom);
  return room ? room->m_lSoundGraphNode : -1;
}

float Distance(const ZVec3& a, const ZVec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// The reference points into the vector, so fill it in before the next NewNoise or UpdateFrame,
// either of which can move or drop the entry.
ZSoundNoise& ZSoundEventController::NewNoise() {
  m_Noises.emplace_back();
  m_Noises.back().frame = m_nFrame;
  return m_Noises.back();
}

void ZSoundEventController::AddListener(ZGEOM* geom) {
  const ZGEOMREF ref = GetRefFromGeom(geom);
  if (ref == 0) return;
  for (const Listener& l : m_Listeners)
    if (l.geom == ref) return;
  Listener listener;
  listener.kind = dynamic_cast<ISoundHearer*>(geom) ? Kind::kCharacter : Kind::kGeom;
  listener.geom = ref;
  listener.lastFrame = m_nFrame;
  m_Listeners.push_back(listener);
}

void ZSoundEventController::RemoveListener(ZGEOM* geom) {
  const ZGEOMREF ref = GetRefFromGeom(geom);
  const auto it = std::find_if(m_Listeners.begin(), m_Listeners.end(), [&](const Listener& l) { return l.geom == ref; });
  if (ref != 0 && it != m_Listeners.end()) RemoveAt(int(it - m_Listeners.begin()));
}

// Both cursors are indexes, so erasing an entry has to shift them. With four listeners and a
// cursor on 3, removing 1 puts the cursor on 2, the same geom; removing 3 itself gives 3 % 3 = 0.
void ZSoundEventController::RemoveAt(int index) {
  m_Listeners.erase(m_Listeners.begin() + index);
  // A cursor on the removed entry moves on to the next one (the head after the last).
  const int size = int(m_Listeners.size());
  for (int* cursor : {&m_iAwakeCursor, &m_iOtherCursor}) {
    if (*cursor > index) {
      --*cursor;
    } else if (*cursor == index) {
      *cursor = size == 0 ? -1 : index % size;
    }
  }
}

// Flags of 0x1000 give true and 0x1800 false; a geom without a record counts as flags 0 and so as
// not in view.
bool ZSoundEventController::IsAwake(const ZGEOM* geom) {
  const ZBaseGeom* record = geom->GetBaseGeom();
  const std::uint32_t flags = record ? record->GetFlags() : 0;
  return (flags & kRecordInView) != 0 && (flags & kRecordHidden) == 0;
}

bool ZSoundEventController::IsOutOfHearing(const Listener& listener, ZGEOM* geom) {
  if (listener.kind != Kind::kCharacter) return false;
  const ISoundHearer* hearer = dynamic_cast<const ISoundHearer*>(geom);
  return hearer && hearer->IsOutOfHearing();
}

int ZSoundEventController::NextListener(int cursor, bool awake) const {
  const int size = int(m_Listeners.size());
  if (size == 0) return -1;
  // With four listeners and the cursor on 2 the order is 3, 0, 1, 2, so a lone match can be picked
  // again. A cursor of -1 starts at the head.
  const int start = cursor < 0 ? 0 : cursor + 1;
  for (int n = 0; n < size; ++n) {
    const int i = (start + n) % size;
    ZGEOM* geom = GetGeomFromRef(m_Listeners[std::size_t(i)].geom);
    if (!geom || IsOutOfHearing(m_Listeners[std::size_t(i)], geom)) continue;
    if (IsAwake(geom) == awake) return i;
  }
  return -1;
}

void ZSoundEventController::UpdateFrame(const ZSoundGraph* graph) {
  ++m_nFrame;
  // A deleted listener would hold its noises for ever.
  for (int i = int(m_Listeners.size()) - 1; i >= 0; --i)
    if (!GetGeomFromRef(m_Listeners[std::size_t(i)].geom)) RemoveAt(i);
  m_iAwakeCursor = NextListener(m_iAwakeCursor, true);
  m_iOtherCursor = NextListener(m_iOtherCursor, false);
  // Listening may make a receiver remove or add listeners: the entries are found again by
  // reference after each turn.
  const ZGEOMREF awake = m_iAwakeCursor >= 0 ? m_Listeners[std::size_t(m_iAwakeCursor)].geom : 0;
  if (m_iOtherCursor >= 0) Listen(m_Listeners[std::size_t(m_iOtherCursor)], graph);
  if (awake != 0) {
    for (Listener& l : m_Listeners)
      if (l.geom == awake) {
        Listen(l, graph);
        break;
      }
  }

  // The oldest frame a listener in hearing still waits on.
  std::uint32_t oldest = m_nFrame;
  for (const Listener& l : m_Listeners) {
    ZGEOM* geom = GetGeomFromRef(l.geom);
    if (!geom || IsOutOfHearing(l, geom)) continue;
    // In frame 12, last turns of 12, 10 and 11 give 10: noises of frame 9 and older go, while
    // those of frame 10 stay because Listen accepts a noise as old as the last turn.
    oldest = std::min(oldest, l.lastFrame);
  }
  if (oldest == m_nFrame) {
    m_Noises.clear();
  } else {
    m_Noises.erase(std::remove_if(m_Noises.begin(), m_Noises.end(),
                                  [&](const ZSoundNoise& n) { return n.frame < oldest; }),
                   m_Noises.end());
  }
}

void ZSoundEventController::Listen(Listener& listener, const ZSoundGraph* graph) {
  ZGEOM* geom = GetGeomFromRef(listener.geom);
  const std::uint32_t since = listener.lastFrame;
  // Marked before the early returns, so noises that pass while there is no graph or the room is
  // muted are spent, not heard later. It also leaves nothing to write to the listener after
  // delivery, when the reference may dangle.
  listener.lastFrame = m_nFrame;
  if (!geom || !graph) return;
  ISoundHearer* hearer = listener.kind == Kind::kCharacter ? dynamic_cast<ISoundHearer*>(geom) : nullptr;

  ZVec3 ear{0, 0, 0};
  if (hearer) {
    ear = hearer->GetEarPosition();
  } else {
    geom->GetWorldPosition(ear);
  }
  const ZROOM* room = RoomOf(geom);
  if (!room || (room->GetRoomFlags() & kRoomMuted) != 0) return;

  ZGEOM* ears[kMaxEarGeoms];
  const int earCount = hearer ? std::clamp(hearer->GetEarGeoms(ears, kMaxEarGeoms), 0, kMaxEarGeoms) : 0;

  m_Heard.clear();
  for (ZSoundNoise& noise : m_Noises) {
    if (noise.frame < since || noise.maker == listener.geom || noise.other == listener.geom) continue;
    noise.distance = Distance(ear, noise.position);
    // Written as a negated test so that a distance or range that is not a number also counts as
    // out of reach.
    if (!(noise.distance <= noise.range)) continue;
    ZGEOM* source = GetGeomFromRef(noise.source);
    if (!source) continue;
    bool heard = false;
    if (earCount > 0) {
      for (int i = 0; i < earCount && !heard; ++i) {
        if (!ears[i]) continue;
        // The point is converted in place, so each ear starts from a fresh copy in world space.
        ZVec3 local = noise.position;
        ears[i]->GetBaseGeom()->WorldToLocalPoint(local);
        heard = ears[i]->IntersectsSphere(local, kEarRadius);
      }
    } else {
      heard = graph->CanHear(ear, noise.position, room->m_lSoundGraphNode, GraphIndexOf(source), noise.hearingFlags,
                             noise.distance);
    }
    if (!heard) continue;
    // One entry is kept per type and maker: a noise at 25 replaces one heard at 40, while an equal
    // distance keeps the earlier.
    const auto same = std::find_if(m_Heard.begin(), m_Heard.end(), [&](const ZHeardNoise& h) {
      return h.type == noise.type && h.maker == noise.maker;
    });
    if (same != m_Heard.end() && same->distance <= noise.distance) continue;
    ZHeardNoise h;
    h.position = noise.position;
    h.type = noise.type;
    h.distance = noise.distance;
    h.maker = noise.maker;
    h.other = noise.other;
    if (same != m_Heard.end()) {
      *same = h;
    } else {
      m_Heard.push_back(h);
    }
  }
  if (m_Heard.empty()) return;

  // The receiver may post noises or change the listeners: it gets a copy.
  const std::vector<ZHeardNoise> heard = m_Heard;
  if (hearer) {
    hearer->HearNoises(heard.data(), int(heard.size()));
    return;
  }
  ZSceneServices* scene = FindSceneServices();
  const std::uint16_t id = scene ? scene->RegisterMessageName("Msg_SoundEvent") : 0;
  if (id == 0) return;
  // The list points into the local copy, so the receiver must take what it needs before
  // HandleMessage returns.
  ZMessagePayload<ZHeardNoiseList> payload(ZHeardNoiseList{heard.data(), int(heard.size())});
  geom->HandleMessage(id, payload.Handle(), nullptr);
}

// Kinds and last turns are not saved; on loading, AddListener works out the kind again and starts
// each listener at the current frame.
bool ZSoundEventController::Serialize(ISerializerStream& stream) {
  std::int32_t count = std::int32_t(m_Listeners.size());
  if (!SerializeKeyedInt(stream, "ActorCount", count)) return false;
  if (stream.IsWriting()) {
    for (Listener& l : m_Listeners) SerializeKeyedUInt(stream, "Actor", l.geom);
    return !stream.HasError();
  }
  // Tested before anything is cleared, so a damaged count leaves the present listeners as they
  // are; a stream that fails later leaves the ones read so far.
  if (count < 0 || count > kMaxSavedListeners) {
    Log("Sound save: %d hearing listeners where at most %d fit", count, kMaxSavedListeners);
    return false;
  }
  m_Listeners.clear();
  m_Noises.clear();
  m_iAwakeCursor = m_iOtherCursor = -1;
  for (std::int32_t i = 0; i < count; ++i) {
    ZGEOMREF ref = 0;
    if (!SerializeKeyedUInt(stream, "Actor", ref)) return false;
    AddListener(GetGeomFromRef(ref));
  }
  return !stream.HasError();
}

}  // namespace vq
