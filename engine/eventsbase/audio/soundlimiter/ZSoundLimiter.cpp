/*
 * Ties a sound geom's playback to where the listener is, by an include list and an exclude list of
 * rooms or other geoms. ZSoundLimiter hands its lists to the owner's sound instance once, at its
 * start, and then stops itself. ZSoundLimiterFade goes on working with each frame update: it tests
 * the listener, moves m_fLevel towards full volume or silence, starts or stops the owner's sound
 * from that level and writes the level to the instance. Starts made elsewhere reach it through
 * AllowsSoundStart and a start callback, which share m_bStarted with the frame update. OnInit has
 * to come before the first frame update, which divides by the fade times.
 */
#include "engine/eventsbase/audio/soundlimiter/ZSoundLimiter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundLimiter, ZSNDOBJ, SoundLimiter, 0, 0, &ZSoundLimiter::s_SceneValues);
// Only the fade event asks for frame updates; the plain limiter has done its work once OnStart
// returns.
VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundLimiterFade, ZSNDOBJ, SoundLimiterFade, 0, kEventFrameUpdate,
                             &ZSoundLimiterFade::s_SceneValues);

// Empty on purpose: the call itself is what brings this file's class registrations into a program
// that links it from a library.
void LinkSoundLimiters() {}

namespace {

using eventsave::Field;

// A listener this far inside a volume's shape (a negative radius) counts as inside it.
constexpr float kInsideDepth = -10.0f;

// Gives an empty path when the event has no owner, so it can be used in any log line.
std::string LimiterOwnerPath(const ZEventBase& event) {
  std::string path;
  if (const ZGEOM* owner = event.GetOwner()) owner->GetPathName(path, false);
  return path;
}

// Without scene services the answer is no, and the start is treated as a fresh one.
bool LimiterIsRestoring() {
  const ZSceneServices* scene = FindSceneServices();
  return scene && scene->IsRestoringSavedGame();
}

// "m_IncludeList" or "m_ExcludeList": the geoms the paths name; a list given is present.
bool TakeList(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements,
              const ZEventBase& event, std::vector<ZGEOMREF>& include, bool& hasInclude,
              std::vector<ZGEOMREF>& exclude, bool& hasExclude) {
  const bool isInclude = sceneprop::Is(stream, key, "m_IncludeList");
  if (!isInclude && !sceneprop::Is(stream, key, "m_ExcludeList")) return false;
  // The references are gathered apart from the members, so a list that fails to convert leaves the
  // earlier list and its flag as they were.
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, LimiterOwnerPath(event).c_str())) return false;
  (isInclude ? include : exclude).assign(refs.begin(), refs.end());
  (isInclude ? hasInclude : hasExclude) = true;
  return true;
}

// A fade time from the scene: a number; 0 or less becomes the shortest fade.
bool TakeFadeTime(const ZPackedItem& value, float& out, const ZEventBase& event, const char* name) {
  float v = 0.0f;
  if (!sceneprop::AsFloat(value, v)) return false;
  // An infinite or NaN time counts as handled: the result is true and the earlier time stays. Zero
  // and negative times pass here and are replaced in OnInit.
  if (!std::isfinite(v)) {
    Log("SoundLimiterFade on \"%s\": %s is not a number; it keeps %g", LimiterOwnerPath(event).c_str(), name, double(out));
    return true;
  }
  out = v;
  return true;
}

// The remembered rooms are written and read as they are; a save that loads tests the rooms
// anew (the room a reference names then may be another geom's), so reading one forgets the
// rooms-only answer.
void RoomRefHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  eventsave::IntHandler(p, stream, object);
  if (!stream->IsWriting()) {
    // The downcast is unchecked, so this handler may serve only fields of ZSoundLimiterFade,
    // although RoomRefField accepts a member of any class.
    auto* fade = static_cast<ZSoundLimiterFade*>(static_cast<RTP::cBase*>(static_cast<ZSerializable*>(object)));
    fade->ForgetTestedRoom();
  }
}

template <class T>
RTP::cProperty RoomRefField(const char* name, ZGEOMREF T::*member) {
  return RTP::cProperty{name, eventsave::kSaved, eventsave::OffsetOf(member), &RoomRefHandler, &RoomRefHandler};
}

// The instance shows the fade (groups read it when they choose a sound to give way) while the
// event drives the volume: the engine's own fade step, at rate 0, only settles on the target.
void MarkFading(ZSoundInstance& instance, bool up, float target) {
  // Both fade flags are cleared before one is set, so an instance that turns from fading in to
  // fading out never shows both.
  instance.m_uFlags = (instance.m_uFlags & ~ZSoundInstance::kFadeFlags) |
                      (up ? ZSoundInstance::kFadingUp : ZSoundInstance::kFadingDown);
  instance.m_fFadeRate = 0.0f;
  instance.m_fFadeTarget = target;
}

// References that resolve to no geom are passed over; they do not count as non-rooms.
bool AnyNonRoom(const std::vector<ZGEOMREF>& list) {
  return std::any_of(list.begin(), list.end(), [](ZGEOMREF ref) {
    const ZGEOM* geom = GetGeomFromRef(ref);
    return geom && !geom->IsKindOf<ZROOM>();
  });
}

// Runs once at the instance's next start, for the fade event that asked, if it still exists.
class ZLimiterFadeStart final : public ISoundStartCallback {
 public:
  explicit ZLimiterFadeStart(ZEVENTREF event) : m_Event(event) {}
  void Run(ZSoundInstance& instance) override {
    if (auto* fade = dynamic_cast<ZSoundLimiterFade*>(GetEventFromRef(m_Event))) fade->OnSoundStarted(instance);
  }

 private:
  // A reference, not a pointer: the event may be gone before the sound starts, and the lookup then
  // gives null and Run does nothing.
  ZEVENTREF m_Event;
};

}  // namespace

// --- the room test

namespace soundlimit {

// A room matches only by being the listener's room. Any other geom is tested by volume: the
// listener's centre goes from its own space to the world and from there into the geom's space,
// where the shape test takes place. An entry that no longer resolves holds nobody.
bool Holds(ZGEOMREF entry, const ZGEOM* listenerRoom, const ZGEOM* listener) {
  ZGEOM* geom = GetGeomFromRef(entry);
  if (!geom) return false;
  if (geom == listenerRoom) return true;
  if (geom->IsKindOf<ZROOM>() || !listener) return false;
  ZVec3 point = listener->GetBaseGeom()->GetCenter();
  listener->GetBaseGeom()->LocalToWorldPoint(point);
  geom->GetBaseGeom()->WorldToLocalPoint(point);
  return geom->IntersectsSphere(point, kInsideDepth);
}

// A null list sets no condition, but an empty one does: an empty include list admits nobody, an
// empty exclude list turns nobody away. Exclusion wins: with include {A, B} and exclude {B}, a
// listener in room B passes the first test and is refused by the second. Once either list is
// given, a listener without a room is refused.
bool Admits(const std::vector<ZGEOMREF>* include, const std::vector<ZGEOMREF>* exclude, const ZGEOM* listenerRoom,
            const ZGEOM* listener) {
  if (!include && !exclude) return true;
  if (!listenerRoom) return false;
  auto holds = [&](ZGEOMREF entry) { return Holds(entry, listenerRoom, listener); };
  if (include && std::none_of(include->begin(), include->end(), holds)) return false;
  return !exclude || std::none_of(exclude->begin(), exclude->end(), holds);
}

}  // namespace soundlimit

// --- ZSoundLimiter

static constexpr ZSceneValue kZSoundLimiterValueRows[] = {
    {"m_IncludeList", ZSceneValueType::kGeoms},
    {"m_ExcludeList", ZSceneValueType::kGeoms},
    {"m_bClearAutoCull", ZSceneValueType::kBool},
};
const ZSceneValues ZSoundLimiter::s_SceneValues{kZSoundLimiterValueRows, std::size(kZSoundLimiterValueRows)};

const RTP::cDescriptor* ZSoundLimiter::GetPropertyDescriptor() const {
  using T = ZSoundLimiter;
  static const RTP::cProperty properties[] = {
      Field("m_IncludeList", &T::m_IncludeList),
      Field("m_ExcludeList", &T::m_ExcludeList),
      Field("m_bClearAutoCull", &T::m_bClearAutoCull),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

bool ZSoundLimiter::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  // An unknown key and a value that does not convert both give false and leave the member
  // unchanged.
  if (!sceneprop::Is(stream, value.key, "m_bClearAutoCull") || !sceneprop::AsInt(value, v)) return false;
  m_bClearAutoCull = v != 0;
  return true;
}

bool ZSoundLimiter::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  return TakeList(stream, key, elements, *this, m_IncludeList, m_bHasIncludeList, m_ExcludeList, m_bHasExcludeList);
}

void ZSoundLimiter::OnStart() {
  ZSNDOBJ* owner = GetOwnerGeom();
  ZSoundInstance* instance = owner ? owner->GetSoundInstance() : nullptr;
  // A saved game brings the instance back with its lists.
  if (instance && !LimiterIsRestoring()) {
    for (ZGEOMREF ref : m_IncludeList)
      if (GetGeomFromRef(ref)) instance->AddRoomInclude(ref);
    for (ZGEOMREF ref : m_ExcludeList)
      if (GetGeomFromRef(ref)) instance->AddRoomExclude(ref);
    // Set even when both lists are empty, so the instance is room-bound in every fresh start.
    instance->m_uFlags |= ZSoundInstance::kRoomBound;
    if (m_bClearAutoCull) instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kAutoCull);
  }
  // Reached without an instance and during a restore too; the event never waits for a sound to
  // appear.
  Stop();
}

// --- ZSoundLimiterFade

static constexpr ZSceneValue kZSoundLimiterFadeValueRows[] = {
    {"m_IncludeList", ZSceneValueType::kGeoms}, {"m_ExcludeList", ZSceneValueType::kGeoms},
    {"m_fFadeInTime", ZSceneValueType::kFloat}, {"m_fFadeOutTime", ZSceneValueType::kFloat},
    {"m_bRestart", ZSceneValueType::kBool},     {"m_bClearAutoCull", ZSceneValueType::kBool},
};
const ZSceneValues ZSoundLimiterFade::s_SceneValues{kZSoundLimiterFadeValueRows,
                                                    std::size(kZSoundLimiterFadeValueRows)};

const RTP::cDescriptor* ZSoundLimiterFade::GetPropertyDescriptor() const {
  using T = ZSoundLimiterFade;
  // The rows from m_fLevel on, apart from m_bClearAutoCull, are running state with no scene value
  // of their own. m_bRoomTested has no row, as the room handlers reset the remembered test on
  // loading.
  static const RTP::cProperty properties[] = {
      Field("m_IncludeList", &T::m_IncludeList),
      Field("m_ExcludeList", &T::m_ExcludeList),
      Field("m_fFadeInTime", &T::m_fFadeIn),
      Field("m_fFadeOutTime", &T::m_fFadeOut),
      Field("m_bRestart", &T::m_bRestart),
      Field("m_fLevel", &T::m_fLevel),
      Field("m_bInside", &T::m_bInside),
      Field("m_bStarted", &T::m_bStarted),
      Field("m_bRoomsOnly", &T::m_bRoomsOnly),
      Field("m_bClearAutoCull", &T::m_bClearAutoCull),
      RoomRefField("m_rListenerRoom", &T::m_rListenerRoom),
      RoomRefField("m_rLastTestedRoom", &T::m_rLastTestedRoom),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

bool ZSoundLimiterFade::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_fFadeInTime")) return TakeFadeTime(value, m_fFadeIn, *this, "m_fFadeInTime");
  if (sceneprop::Is(stream, value.key, "m_fFadeOutTime"))
    return TakeFadeTime(value, m_fFadeOut, *this, "m_fFadeOutTime");
  std::int32_t v = 0;
  if (sceneprop::Is(stream, value.key, "m_bRestart") && sceneprop::AsInt(value, v)) {
    m_bRestart = v != 0;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_bClearAutoCull") && sceneprop::AsInt(value, v)) {
    m_bClearAutoCull = v != 0;
    return true;
  }
  return false;
}

bool ZSoundLimiterFade::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                      const std::vector<ZPackedItem>& elements) {
  return TakeList(stream, key, elements, *this, m_IncludeList, m_bHasIncludeList, m_ExcludeList, m_bHasExcludeList);
}

void ZSoundLimiterFade::OnInit() {
  // A negative time would turn the fade around; the shortest fade stands for both.
  if (!(m_fFadeIn > 0.0f)) m_fFadeIn = kMinFadeTime;
  if (!(m_fFadeOut > 0.0f)) m_fFadeOut = kMinFadeTime;
}

void ZSoundLimiterFade::OnStart() {
  ZSNDOBJ* owner = GetOwnerGeom();
  if (ZSoundInstance* instance = owner ? owner->GetSoundInstance() : nullptr) {
    // A full callback list takes no more: the sound then starts without the fade's reset.
    if (!instance->AddStartCallback(std::make_unique<ZLimiterFadeStart>(GetRef())))
      Log("SoundLimiterFade on \"%s\": the sound's start callbacks are full", LimiterOwnerPath(*this).c_str());
  }
  // One entry that is no room is enough to end the reuse of room answers: the listener can enter
  // or leave its volume without changing rooms.
  if (AnyNonRoom(m_IncludeList) || AnyNonRoom(m_ExcludeList)) m_bRoomsOnly = false;
}

// Tests afresh and leaves the remembered room answer alone. Without a sound engine it refuses,
// even when no list is given.
bool ZSoundLimiterFade::AdmitsListener() const {
  const ZDllSound* engine = GetSoundEngine();
  if (!engine) return false;
  return soundlimit::Admits(m_bHasIncludeList ? &m_IncludeList : nullptr, m_bHasExcludeList ? &m_ExcludeList : nullptr,
                            engine->GetListenerRoomGeom(), engine->GetListenerGeom());
}

bool ZSoundLimiterFade::TestRooms() {
  if (!m_bHasIncludeList && !m_bHasExcludeList) return true;
  const ZDllSound* engine = GetSoundEngine();
  const ZGEOM* room = engine ? engine->GetListenerRoomGeom() : nullptr;
  m_rListenerRoom = GetRefFromGeom(room);
  if (!room) return false;
  // While the listener stays in one room and the lists hold only rooms, the answer cannot change,
  // so the last one in m_bInside is used again. Crossing into another room fails the comparison
  // and forces a full test.
  if (m_bRoomsOnly && m_bRoomTested && m_rListenerRoom == m_rLastTestedRoom) return m_bInside;
  m_rLastTestedRoom = m_rListenerRoom;
  m_bRoomTested = true;
  return soundlimit::Admits(m_bHasIncludeList ? &m_IncludeList : nullptr, m_bHasExcludeList ? &m_ExcludeList : nullptr,
                            room, engine->GetListenerGeom());
}

bool ZSoundLimiterFade::AllowsSoundStart(ZSNDOBJ& /*geom*/, bool& restart) {
  if (!AdmitsListener()) {
    // The sound did not start: the fade starts it when the listener comes (a level that
    // believed it started would wait for a fade-out first, and never start it while the
    // listener stays).
    m_bStarted = false;
    return false;
  }
  restart = m_bRestart;
  return true;
}

void ZSoundLimiterFade::OnSoundStarted(ZSoundInstance& instance) {
  // The sound begins silent whatever happens next; an admitted sound that does not loop plays on
  // and gets its volume from the frame update.
  instance.SetVolume(0.0f, 0);
  if (m_bClearAutoCull) instance.m_uFlags &= ~std::uint32_t(ZSoundInstance::kAutoCull);
  if (instance.m_uFlags & ZSoundInstance::kLooping) {
    // The frame's fade brings it in from silence.
    StopOwnerSound();
  } else if (!AdmitsListener()) {
    StopOwnerSound();
  }
}

bool ZSoundLimiterFade::StartOwnerSound() {
  ZSNDOBJ* owner = GetOwnerGeom();
  ZSoundInstance* instance = owner ? owner->GetSoundInstance() : nullptr;
  if (!instance) return false;
  instance->Controllers().SetActive(true);
  // m_bStarted is set only after the start succeeds, so a refused start can be tried again on a
  // later frame.
  if (!owner->StartSound(0.0f)) return false;
  m_bStarted = true;
  return true;
}

void ZSoundLimiterFade::StopOwnerSound() {
  // Cleared before the early return, so the event forgets the start even when there is no instance
  // or engine to stop.
  m_bStarted = false;
  ZSNDOBJ* owner = GetOwnerGeom();
  ZDllSound* engine = GetSoundEngine();
  ZSoundInstance* instance = owner ? owner->GetSoundInstance() : nullptr;
  if (!instance || !engine) return;
  // Kept for the next start: the stop must not free it.
  instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop | ZSoundInstance::kFadeFlags);
  instance->m_iState = ZSoundInstance::kStateStopping;
  const std::uint32_t handle = instance->GetHandle();
  engine->StopInstance(handle);
  // The instance is looked up again by its handle, because the pointer may no longer hold after
  // the stop.
  if (ZSoundInstance* still = engine->GetInstance(handle)) still->Controllers().SetActive(false);
}

void ZSoundLimiterFade::OnFrameUpdate() {
  ZSNDOBJ* owner = GetOwnerGeom();
  ZSoundInstance* instance = owner && GetSoundEngine() ? owner->GetSoundInstance() : nullptr;
  // The clock steps before the early return, so time spent without an instance does not arrive
  // later as one large fade step.
  const float dt = m_Clock.Step(eventvalues::Now());
  if (!instance) return;
  float v = instance->m_afVolume[0];
  const float before = m_fLevel;
  if (TestRooms()) {
    m_bInside = true;
    // A volume equal to the level is taken as the fade's own, so the target is full volume. With a
    // 2 s fade in, a step of 0.5 s and level and volume both 0.25, the level rises to 0.5. Any
    // other volume is the target itself, and a level above it stays put.
    if (m_fLevel == v) v = 1.0f;
    if (m_fLevel <= v) {
      m_fLevel = std::min(m_fLevel + dt / m_fFadeIn, v);
      MarkFading(*instance, true, v);
    }
  } else if (m_bStarted) {
    m_bInside = false;
    // The fade out begins from the volume the instance really has. The fade time covers the whole
    // range from 1 to 0, so a sound at 0.5 with a 2 s fade is silent after 1 s.
    if (m_fLevel != v) m_fLevel = v;
    if (m_fFadeOut != 0.0f && m_fLevel > 0.0f) {
      m_fLevel = std::max(m_fLevel - dt / m_fFadeOut, 0.0f);
      MarkFading(*instance, false, 0.0f);
    }
  }

  const bool loops = (instance->m_uFlags & ZSoundInstance::kLooping) != 0;
  const bool playing = (instance->m_uFlags & ZSoundInstance::kStarted) != 0;
  if (m_fLevel > 0.0f) {
    // With m_bRestart off, a loop that has stopped is started again even if m_bStarted is set,
    // while a sound that does not loop needs m_bStarted cleared first. With it on, only loops not
    // yet marked as started are started here.
    const bool start = m_bRestart ? (!m_bStarted && loops && !playing) : ((!m_bStarted || loops) && !playing);
    if (start) StartOwnerSound();
  } else if (m_fLevel == 0.0f && ((playing && loops) || m_bStarted)) {
    StopOwnerSound();
  }
  if (m_fLevel != before) {
    // Fetched anew, since the start or stop above may have changed which instance the owner has.
    if (ZSoundInstance* now = owner->GetSoundInstance()) now->SetVolume(m_fLevel, 0);
  }
}

}  // namespace vq
