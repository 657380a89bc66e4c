/*
 * Ties a sound instance of the engine to a geom of the scene. OnInitStage0 allocates the instance,
 * moves the geom into the room around it and fills the instance in; OnInitStage1 starts it; after
 * that, messages and the enabled state start, stop, fade or delete it. The geom keeps a handle,
 * not a pointer, because calls such as Play may free the instance. Either side can go first:
 * ReleaseSound frees the instance with the geom, OnOwnedInstanceReleased deletes the geom with the
 * instance, and both clear the handle before they go on.
 */
#include "engine/audio/soundgeom/ZSNDOBJ.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZSNDOBJ(::vq::ZSNDOBJ::kClassConstant,
                        ZGeomClassInfo("ZSNDOBJ", sizeof(::vq::ZSNDOBJ), "ZSTDOBJ", ::vq::ZSNDOBJ::kClassConstant)
                            .WithSceneValues(::vq::ZSNDOBJ::s_SceneValues),
                        &CreateGeomOfClass<::vq::ZSNDOBJ>);

}  // namespace geomclass

ZGeomClassEntry& ZSNDOBJ::StaticClassEntry() { return geomclass::ZSNDOBJ; }

// A reference to this function makes a linker take this file out of a static library, and with it
// the class entry above, which registers the class.
void LinkSoundGeom() {}

namespace {

constexpr std::uint32_t kSaved = 1u << 1;

// The offset counts from the ZSerializableBase part, because the field functions receive the
// object as that base. Counted from the start of ZSNDOBJ it would be wrong whenever the base does
// not lie there.
template <class M>
std::uint32_t OffsetOf(M ZSNDOBJ::*member) {
  alignas(ZSNDOBJ) static unsigned char probe[sizeof(ZSNDOBJ)];
  auto* object = reinterpret_cast<ZSNDOBJ*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

// Serves reading and writing alike. The local starts with the member's value, so when BeginField
// turns the field down the write-back changes nothing. EndField is called in both cases. Unsigned
// values pass through a signed int: 0xFFFFFFFF travels as -1 and comes back the same.
void IntField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  auto* member = p.Member<std::uint32_t>(object);
  std::int32_t v = std::int32_t(*member);
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(v);
  stream->EndField(kFieldInt);
  *member = std::uint32_t(v);
}

// The byte passes through a bool, so any non-zero value becomes 1, in the object as well as in the
// stream.
void ByteField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  auto* member = p.Member<std::uint8_t>(object);
  bool v = *member != 0;
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldBool)) stream->SerializeBool(v);
  stream->EndField(kFieldBool);
  *member = v ? 1 : 0;
}

// The names serve as the keys in the stream: a renamed row no longer finds its value in games
// saved before.
const RTP::cProperty s_Properties[] = {
    {"m_SoundId", kSaved, OffsetOf(&ZSNDOBJ::m_SoundId), &IntField, &IntField},
    {"m_hInstance", kSaved, OffsetOf(&ZSNDOBJ::m_hInstance), &IntField, &IntField},
    {"m_bEnabled", kSaved, OffsetOf(&ZSNDOBJ::m_bEnabled), &ByteField, &ByteField},
    {"m_bStarted", kSaved, OffsetOf(&ZSNDOBJ::m_bStarted), &ByteField, &ByteField},
};

bool IsMessage(std::uint32_t message, const char* name) {
  ZSceneServices* scene = FindSceneServices();
  // Without a scene the id is 0, and the test below makes sure that 0 matches nothing, not even
  // message 0.
  const std::uint16_t id = scene ? scene->RegisterMessageName(name) : 0;
  return id != 0 && message == id;
}

}  // namespace

static constexpr ZSceneValue kZSNDOBJValueRows[] = {
    {"m_SoundId", ZSceneValueType::kInt},
    {"m_bEnabled", ZSceneValueType::kBool},
};
const ZSceneValues ZSNDOBJ::s_SceneValues{kZSNDOBJValueRows, std::size(kZSNDOBJValueRows)};

ZSNDOBJ::ZSNDOBJ() { ResetBaseFlags(); }

ZSNDOBJ::~ZSNDOBJ() { ReleaseSound(); }

const RTP::cDescriptor* ZSNDOBJ::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZSTDOBJ::GetPropertyDescriptor(), s_Properties,
                                           int(std::size(s_Properties))};
  return &descriptor;
}

// A known key whose value does not convert to a number counts as not handled, and the member keeps
// its value.
bool ZSNDOBJ::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  if (sceneprop::Is(stream, value.key, "m_SoundId") && sceneprop::AsInt(value, v)) {
    m_SoundId = ZSoundDefinitionId(v);
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_bEnabled") && sceneprop::AsInt(value, v)) {
    m_bEnabled = v != 0 ? 1 : 0;
    return true;
  }
  return false;
}

void ZSNDOBJ::DescribeSelf(std::string& out) const {
  // The longest text, "sound=4294967295 enabled=255 started=255", has 40 characters, so it fits
  // with its terminator.
  char text[64];
  std::snprintf(text, sizeof text, "sound=%u enabled=%d started=%d", unsigned(m_SoundId), int(m_bEnabled),
                int(m_bStarted));
  out += text;
}

void ZSNDOBJ::ResetBaseFlags() { m_pBaseGeom->ChangeFlags(0, kClearedBaseFlags); }

void ZSNDOBJ::UpdateBounds() {
  m_pBaseGeom->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
  m_pBaseGeom->SetSize(ZVec3{0.0f, 0.0f, 0.0f});
  m_pBaseGeom->SetRadius(0.0f);
}

// Looks the handle up anew on each call and may give null. Fetch the instance again after anything
// that can free it, instead of keeping the pointer.
ZSoundInstance* ZSNDOBJ::GetSoundInstance() const {
  ZDllSound* engine = GetSoundEngine();
  return engine && m_hInstance != 0 ? engine->GetInstance(m_hInstance) : nullptr;
}

namespace {

// A saved game brings the instance back under its saved handle.
bool IsRestoring() {
  const ZSceneServices* scene = FindSceneServices();
  return scene && scene->IsRestoringSavedGame();
}

}  // namespace

void ZSNDOBJ::OnInitStage0() {
  ZDllSound* engine = GetSoundEngine();
  // An instance already under the handle ends the set-up, so a repeated call does not allocate a
  // second one.
  if (!engine || GetSoundInstance()) return;
  if (IsRestoring()) {
    // The geom takes its room as it did when the scene first loaded; the instance comes back
    // with the saved state.
    MoveIntoRoom(false);
    return;
  }
  ZSoundInstance* instance = engine->AllocInstance();
  if (!instance) {
    Log("Sound geom \"%s\": the sound instances are used up; it leaves the scene", m_pBaseGeom->GetDisplayName());
    LeaveAfterInitStage();
    return;
  }
  // Taken before the move: a move reparents the instance too.
  m_hInstance = instance->GetHandle();
  MoveIntoRoom(false);
  // The move runs group code, so the pointer from before it is not relied on.
  instance = engine->GetInstance(m_hInstance);
  if (!instance) return;
  instance->m_Owner = GetRefFromGeom(this);
  instance->m_fRemaining = 0.0f;
  instance->m_fStartLatency = 0.0f;
  instance->m_iCategory = 0;
  instance->m_nPathCount = 0;
  instance->m_iPitch = 0;
  instance->m_iPitchChange = 0;
  // Changes just the named bits; whatever else the allocation put into the flags stays.
  instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kLooping | ZSoundInstance::kDirectWithoutRoom);
  instance->m_uFlags |= ZSoundInstance::kFreeOnStop | ZSoundInstance::kAutoCull;
  for (float& v : instance->m_afPlanar) v = 0.0f;
  instance->m_lStartTime = engine->Now();
  // Read after the move: the target is the room if the geom went into one, else the parent it
  // already had, or 0 without a parent.
  ZBaseGeom* parent = m_pBaseGeom->GetParent();
  instance->m_Target = parent && parent->m_pGeom ? GetRefFromGeom(parent->m_pGeom) : 0;
  // StartSound plays an instance only when its requested sound is not 0, so this has to happen
  // before stage 1.
  instance->SetSound(m_SoundId);
}

void ZSNDOBJ::OnInitStage1() {
  if (!GetSoundEngine() || (m_pBaseGeom->GetFlags() & kGeomDisabled) || IsRestoring()) return;
  // A geom a saved game made again (a one-shot of a group) finds its instance playing: it is
  // not started a second time.
  if (const ZSoundInstance* instance = GetSoundInstance(); instance && (instance->m_uFlags & ZSoundInstance::kStarted))
    return;
  StartSound(0.0f);
}

// False means refused: the geom is disabled, an event's gate said no, there is no engine, or Play
// failed. True does not prove that a sound began. With no instance, or with one already started,
// nothing is played, yet m_bStarted is set and the result is true.
bool ZSNDOBJ::StartSound(float fadeIn) {
  if ((m_pBaseGeom->GetFlags() & kGeomDisabled) || m_bEnabled == 0) return false;
  bool restart = false;
  if (m_pEventList) {
    ZGeomEventList& list = m_pEventList->m_List;
    ZGeomEventListIterator it;
    for (list.Begin(it); ZEVENTREF h = list.GetEvent(it); list.Next(it)) {
      ZEventBase* event = GetEventFromRef(h);
      // Events without frame updates have no say, which includes those that
      // SetSoundEventsUpdating(false) is holding.
      if (!event || !(event->m_Flags & kEventFrameUpdate)) continue;
      auto* gate = dynamic_cast<ISoundStartGate*>(event);
      if (!gate) continue;
      bool wants = false;
      // One refusal ends the start at once, whereas a restart needs the wish of just one gate.
      if (!gate->AllowsSoundStart(*this, wants)) return false;
      restart = restart || wants;
    }
  }
  ZDllSound* engine = GetSoundEngine();
  if (!engine) {
    // The geom removes itself here, so a caller has to reckon with it being gone after a false
    // result.
    DeleteGeom(this);
    return false;
  }
  ZSoundInstance* instance = GetSoundInstance();
  if (instance && !(instance->m_uFlags & ZSoundInstance::kStarted) && instance->m_uRequestedSound != 0) {
    if (restart) instance->Controllers().SetActive(true);
    ZMat3 rotation;
    // The geom may have moved since the instance was filled in, so position and direction are
    // taken fresh before Play. The direction is the first row of the geom's matrix.
    m_pBaseGeom->GetMatrix(rotation);
    m_pBaseGeom->GetPosition(instance->m_vLocalPosition);
    instance->m_vLocalDirection = rotation.row0;
    if (!instance->Play()) return false;
    instance = GetSoundInstance();  // a refused start may have released it
    if (instance && fadeIn != 0.0f) instance->FadeIn(fadeIn, 0.0f, 1.0f);
  }
  m_bStarted = 1;
  if (instance) {
    instance->m_uFlags |= ZSoundInstance::kGeomOwned;
    // Also reached when the instance was already started: a gate's wish then brings a sound that
    // does not loop back to full volume without playing it again.
    if (restart && !(instance->m_uFlags & ZSoundInstance::kLooping)) instance->SetVolume(1.0f, 0);
  }
  return true;
}

// A fadeOut of 0 stops the instance at once; any other value begins a fade and returns while the
// sound is still heard. m_bStarted becomes 0 in both cases.
bool ZSNDOBJ::StopSound(float fadeOut) {
  ZDllSound* engine = GetSoundEngine();
  ZSoundInstance* instance = GetSoundInstance();
  if (engine && instance) {
    if (fadeOut == 0.0f) {
      engine->StopInstance(m_hInstance);
    } else {
      instance->FadeOut(fadeOut, 0.0f, 0.0f);
    }
  }
  m_bStarted = 0;
  // Looked up again because the stop may have freed the instance. One that remains, fading or not,
  // carries the mark until OnEnabledChanged takes it off.
  if (ZSoundInstance* still = GetSoundInstance()) still->m_uFlags |= ZSoundInstance::kDeactivated;
  return true;
}

void ZSNDOBJ::ReleaseSound() {
  ZSoundInstance* instance = GetSoundInstance();
  const std::uint32_t handle = m_hInstance;
  // Both links are cut before the release, the handle here and the owner below. A release that
  // looks for its owner then finds none and cannot delete this geom while its destructor is
  // running.
  m_hInstance = 0;
  if (!instance) return;
  instance->m_Owner = 0;
  if (handle != 0) {
    instance->Release();
    // Freed by handle, not by pointer, because the pointer may be stale after Release.
    if (ZDllSound* engine = GetSoundEngine()) engine->FreeInstanceByHandle(handle);
  }
}

void ZSNDOBJ::OnOwnedInstanceReleased() {
  // Cleared before DeleteGeom, so that ReleaseSound in the destructor finds no instance and does
  // not release it a second time.
  m_hInstance = 0;
  m_bStarted = 0;
  DeleteGeom(this);
}

void ZSNDOBJ::OnEnabledChanged(bool enabled) {
  ZSTDOBJ::OnEnabledChanged(enabled);
  ZSoundInstance* instance = GetSoundInstance();
  if (!instance) return;
  // The mark is taken off in both directions; when disabling, StopSound puts it back on an
  // instance that survives the stop.
  instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kDeactivated);
  if (enabled) {
    StartSound(0.0f);
  } else {
    StopSound(0.0f);
  }
}

int ZSNDOBJ::OnMessage(std::uint32_t message, std::uint32_t /*data*/) {
  if (IsMessage(message, "DeleteSound")) {
    ZSoundInstance* instance = GetSoundInstance();
    if (!instance) return 0;
    if (instance->m_iState == ZSoundInstance::kStatePlaying) {
      // A fade that ends keeps a looping sound for a later start; this one is to go.
      instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kLooping);
      instance->FadeOut(kDeleteFadeSeconds, 0.0f, 0.0f);
    } else {
      // Set ahead of the stop, so that the engine finds the wish to delete when it stops the
      // instance.
      instance->m_iState = ZSoundInstance::kStateDeleteWhenStopped;
      if (ZDllSound* engine = GetSoundEngine()) engine->StopInstance(m_hInstance);
    }
  } else if (IsMessage(message, "ActivateSoundEvents")) {
    // The engine culling the sound right now keeps the events held until it is heard.
    const ZSoundInstance* instance = GetSoundInstance();
    if (!instance || !(instance->m_uFlags & ZSoundInstance::kEventsOff)) SetSoundEventsUpdating(true);
  } else if (IsMessage(message, "ActivateSound")) {
    // Set before the call, because StartSound refuses while m_bEnabled is 0. "Activate" below
    // leaves the member alone, so a sound switched off by "DeactivateSound" is not started by it.
    m_bEnabled = 1;
    OnEnabledChanged(true);
  } else if (IsMessage(message, "DeactivateSound")) {
    m_bEnabled = 0;
    OnEnabledChanged(false);
  } else if (IsMessage(message, "Activate")) {
    const ZGEOMREF self = GetRefFromGeom(this);
    OnEnabledChanged(true);
    // A refused start can release the instance and, through OnOwnedInstanceReleased, this geom.
    // The reference taken beforehand shows whether the object may still be used.
    if (GetGeomFromRef(self) == this) Enable();
  } else if (IsMessage(message, "Deactivate")) {
    OnEnabledChanged(false);
    Disable();
  }
  return 0;
}

// Switching off notes in m_HeldEvents the events whose updates it stops, and switching on wakes
// just those: an event that had no updates before the hold gets none after it. A second call to
// switch off adds nothing for events already held, since they no longer have the update bit.
void ZSNDOBJ::SetSoundEventsUpdating(bool on) {
  if (on) {
    // The list is emptied before the events wake, so a call back into this function does not
    // disturb the loop.
    const std::vector<ZEVENTREF> held = std::move(m_HeldEvents);
    m_HeldEvents.clear();
    for (ZEVENTREF ref : held) {
      ZEventBase* event = GetEventFromRef(ref);
      // An event deleted or moved to another geom meanwhile is not this geom's to wake.
      if (!event || event->m_pOwner != this || event->GetState() > kEventRunning) continue;
      // The event's own pause bit, untouched by the hold, is handed on, so it updates during a
      // pause or not as before.
      event->EnableFrameUpdate((event->m_Flags & kEventWhilePaused) != 0);
    }
    return;
  }
  if (!m_pEventList) return;
  ZGeomEventList& list = m_pEventList->m_List;
  ZGeomEventListIterator it;
  for (list.Begin(it); ZEVENTREF ref = list.GetEvent(it); list.Next(it)) {
    ZEventBase* event = GetEventFromRef(ref);
    if (!event || !(event->m_Flags & kEventFrameUpdate) || event->GetState() > kEventRunning) continue;
    event->DisableFrameUpdate();
    m_HeldEvents.push_back(ref);
  }
}

void ZSNDOBJ::Save(ISerializerStream* stream) {
  // A held event saves the request it had before the hold: the hold is the geom's, and a load
  // takes it up again from the instance's flag.
  std::vector<ZEventBase*> held;
  for (ZEVENTREF ref : m_HeldEvents) {
    ZEventBase* event = GetEventFromRef(ref);
    // An event that got its updates back during the hold is left out; otherwise the loop after the
    // save would take away a bit that this function did not set.
    if (!event || event->m_pOwner != this || (event->m_Flags & kEventFrameUpdate)) continue;
    event->m_Flags |= kEventFrameUpdate;
    held.push_back(event);
  }
  ZSTDOBJ::Save(stream);
  for (ZEventBase* event : held) event->m_Flags &= ~std::uint32_t(kEventFrameUpdate);
}

void ZSNDOBJ::Load(ISerializerStream* stream) {
  const ZGEOMREF self = GetRefFromGeom(this);
  ZSTDOBJ::Load(stream);
  // Loading the base part may end with another geom, or none, behind the reference, so members are
  // touched only after this check. On channels other than 1 the held list stays as it is.
  if (GetGeomFromRef(self) != this || stream->Channel() != 1) return;
  // The saved events came back with the updates their classes start with.
  m_HeldEvents.clear();
  const ZSoundInstance* instance = GetSoundInstance();
  if (instance && (instance->m_uFlags & ZSoundInstance::kEventsOff)) SetSoundEventsUpdating(false);
}

void ZSNDOBJ::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  if (other && other->IsKindOf<ZSNDOBJ>()) {
    auto* source = static_cast<ZSNDOBJ*>(other);
    m_bStarted = source->m_bStarted;
    m_hInstance = source->m_hInstance;
  }
}

// Without force, a geom below any parent other than the scene's root stays where it is, so a sound
// placed in a group keeps to that group. A geom without a parent is moved. False means that it was
// not put into a room: none was found, it is there already, or the room did not take it.
bool ZSNDOBJ::MoveIntoRoom(bool force) {
  ZBaseGeom* parent = m_pBaseGeom->GetParent();
  if (!force && parent) {
    ZSceneServices* scene = FindSceneServices();
    const ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
    if (!root || parent != root->GetBaseGeom()) return false;
  }
  ZVec3 position;
  GetWorldPosition(position);
  ZROOM* rooms[2] = {};
  // Two answers are enough to look past a backdrop. When the backdrop is the one room found, the
  // geom goes into it.
  const int found = GetCollisionWorld().FindRoomsAtPoint(position, rooms, 2);
  if (found <= 0 || !rooms[0]) return false;
  // The innermost room: a backdrop gives way to the room inside it.
  ZROOM* room = (found == 2 && rooms[1] && rooms[0]->IsKindOf<ZBackdrop>()) ? rooms[1] : rooms[0];
  if (parent == room->GetBaseGeom()) return false;
  ZMat3 matrix;
  GetWorldTransform(matrix, position);
  if (!room->AddChild(m_pBaseGeom, 1)) return false;
  // The local transform now counts from the room, so the world transform read before AddChild is
  // set again to keep the geom in place.
  SetWorldTransform(matrix, position);
  // The geom is already the room's child, so Reparent skips its own AddChild and just brings the
  // instance up to date.
  Reparent(GetRefFromGeom(room));
  return true;
}

// Does nothing without an instance, not even the move. The geom changes its parent if the new one
// is a group that does not hold it yet, and keeps its place in the world.
void ZSNDOBJ::Reparent(ZGEOMREF parentRef) {
  ZSoundInstance* instance = GetSoundInstance();
  if (!instance) return;
  ZGEOM* parent = GetGeomFromRef(parentRef);
  if (parent && m_pBaseGeom->GetParent() != parent->GetBaseGeom() && parent->IsKindOf<ZGROUP>()) {
    ZMat3 matrix;
    ZVec3 position;
    GetWorldTransform(matrix, position);
    if (static_cast<ZGROUP*>(parent)->AddChild(m_pBaseGeom, 1)) SetWorldTransform(matrix, position);
  }
  instance->m_Target = parentRef;
  ZMat3 rotation;
  // Read after the move, because the local position and direction are relative to the parent that
  // the geom has now.
  m_pBaseGeom->GetMatrix(rotation);
  m_pBaseGeom->GetPosition(instance->m_vLocalPosition);
  instance->m_vLocalDirection = rotation.row0;
}

}  // namespace vq
