/*
 * Scene events that start, stop and arrange sounds. Scene values arrive first through
 * SetSceneProperty or SetSceneArray and are stored without a look at the level's sounds. OnInit,
 * or an activating message, then checks the sound ids with CheckedSound and hands the work to the
 * sound engine, a parent or room geom, or the game data. Events that start or link instances at
 * OnInit hold back while a saved game is restored, whereas the lists lent to the game data are
 * lent again on each load.
 */
#include "engine/eventsbase/audio/audio_playsound/ZAudioEvents.h"

#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZAudio_AttachToGeom, ZGEOM, Audio_AttachToGeom, 0, 0,
                             &ZAudio_AttachToGeom::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZAudio_PlaySound, ZGEOM, Audio_PlaySound, 0, kEventKindMessage,
                             &ZAudio_PlaySound::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZAudio_Definitions, ZGEOM, Audio_Definitions, 0, kEventKindMessage,
                             &ZAudio_Definitions::s_SceneValues);
VQ_ROUTINE_CLASS(ZAudio_Set3DMusic, ZSNDOBJ, Audio_Set3DMusic, 0, kEventKindMessage);
VQ_ROUTINE_CLASS_WITH_VALUES(ZAudioSourceGroup, ZSNDOBJ, Audio_GroupSources, 0, 0, &ZAudioSourceGroup::s_SceneValues);

// Empty: a call from elsewhere is enough to have this file linked in from a library, together with
// the registrations above.
void LinkAudioEvents() {}

namespace {

using eventsave::Field;

// Empty when the event has no owner. Serves the log messages and the reading of geom lists.
std::string AudioOwnerPath(const ZEventBase& event) {
  std::string path;
  if (const ZGEOM* owner = event.GetOwner()) owner->GetPathName(path, false);
  return path;
}

// Without scene services nothing is being restored, so the answer is false.
bool AudioIsRestoring() {
  const ZSceneServices* scene = FindSceneServices();
  return scene && scene->IsRestoringSavedGame();
}

// The sound id of the scene, or 0 (with a message) when the level's definitions hold no
// record of that id, or a record of another kind when `kind` is given.
ZSoundDefinitionId CheckedSound(ZDllSound& engine, std::uint32_t id, int kind, const ZEventBase& event) {
  // 0 stands for no sound set and passes without a message.
  if (id == 0) return 0;
  const std::uint8_t* record = engine.GetSoundRecord(ZSoundDefinitionId(id));
  // A negative kind accepts any record; kSndKindList accepts sound lists alone.
  if (record && (kind < 0 || int(ZSoundDefinitions::Kind(record)) == kind)) return ZSoundDefinitionId(id);
  // The temporary path string lives until the call returns, so its c_str() stays valid for the
  // message.
  Log("%s on \"%s\": the level's sounds hold no %s %u; it is ignored", event.GetClassName(), AudioOwnerPath(event).c_str(),
      kind == kSndKindList ? "sound list" : "sound", unsigned(id));
  return 0;
}

// `out` changes only when the key matches and the value can be read, so callers can try one name
// after another. Ids with the top bit set arrive as negative ints and get their bits back in the
// cast.
bool TakeSoundId(ISerializerStream& stream, const ZPackedItem& value, const char* name, std::uint32_t& out) {
  std::int32_t v = 0;
  if (!sceneprop::Is(stream, value.key, name) || !sceneprop::AsInt(value, v)) return false;
  out = std::uint32_t(v);
  return true;
}

// The saved state of a sound trigger member: its guard, its next allowed start (game seconds)
// and the instance it last started, one field each.
enum class TriggerPart { kGuard, kNextAllowed, kLast };

// One handler serves both directions. The value starts as the trigger's present one, so when a
// field is not found on reading, the trigger is set to what it already had. EndField follows
// BeginField whatever that returned.
template <class M, TriggerPart Part>
void TriggerHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZSoundTrigger& trigger = *p.Member<M>(object);
  const std::int32_t key = stream->GetKeyId(p.name);
  if constexpr (Part == TriggerPart::kGuard) {
    bool v = trigger.HasGuard();
    if (stream->BeginField(key, kFieldBool)) stream->SerializeBool(v);
    stream->EndField(kFieldBool);
    if (!stream->IsWriting()) trigger.SetGuard(v);
  } else if constexpr (Part == TriggerPart::kNextAllowed) {
    float v = trigger.GetNextAllowedTime();
    if (stream->BeginField(key, kFieldFloat)) stream->SerializeFloat(v);
    stream->EndField(kFieldFloat);
    if (!stream->IsWriting()) trigger.SetNextAllowedTime(v);
  } else {
    // The handle travels as a signed int with the same bits and is cast back on reading.
    std::int32_t v = std::int32_t(trigger.GetLastHandle());
    if (stream->BeginField(key, kFieldInt)) stream->SerializeInt(v);
    stream->EndField(kFieldInt);
    if (!stream->IsWriting()) trigger.SetLastHandle(std::uint32_t(v));
  }
}

// The member's type M is deduced from the pointer. The same handler fills both function slots,
// since it asks the stream whether it is writing.
template <TriggerPart Part, class T, class M>
RTP::cProperty TriggerField(const char* name, M T::*member) {
  return RTP::cProperty{name, eventsave::kSaved, eventsave::OffsetOf(member), &TriggerHandler<M, Part>,
                        &TriggerHandler<M, Part>};
}

}  // namespace

// --- ZAudio_AttachToGeom

static constexpr ZSceneValue kZAudioAttachToGeomValueRows[] = {{"m_SoundId", ZSceneValueType::kInt}};
const ZSceneValues ZAudio_AttachToGeom::s_SceneValues{kZAudioAttachToGeomValueRows,
                                                      std::size(kZAudioAttachToGeomValueRows)};

const RTP::cDescriptor* ZAudio_AttachToGeom::GetPropertyDescriptor() const {
  static const RTP::cProperty properties[] = {Field("m_SoundId", &ZAudio_AttachToGeom::m_SoundId)};
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

bool ZAudio_AttachToGeom::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return TakeSoundId(stream, value, "m_SoundId", m_SoundId);
}

// Starts the sound once, in the room found from the owner's parent. The handle is not kept, so
// this event cannot stop the sound later.
void ZAudio_AttachToGeom::OnInit() {
  ZDllSound* engine = GetSoundEngine();
  ZGEOM* owner = GetOwnerGeom();
  // While a saved game is restored nothing is started, or the sound would be started anew on each
  // load.
  if (!engine || !owner || AudioIsRestoring()) return;
  const ZSoundDefinitionId sound = CheckedSound(*engine, m_SoundId, -1, *this);
  if (sound == 0) return;
  ZBaseGeom* parent = owner->GetBaseGeom()->GetParent();
  ZGEOM* room = ZDllSound::FindRoom(parent ? parent->GetGeom() : nullptr);
  if (!room) return;
  ZMat3 rotation;
  ZVec3 position;
  owner->GetWorldTransform(rotation, position);
  // The sound is played on the room, so the owner's world position is first turned into the room's
  // space.
  room->GetBaseGeom()->WorldToLocalPoint(position);
  room->PlaySound(&rotation, position, std::int32_t(sound), 0, 0, 0);
}

// A source of another class leaves the event unchanged.
void ZAudio_AttachToGeom::CopyFrom(const ZEventBase* source) {
  if (const auto* other = dynamic_cast<const ZAudio_AttachToGeom*>(source)) m_SoundId = other->m_SoundId;
}

// --- ZAudio_PlaySound

static constexpr ZSceneValue kZAudioPlaySoundValueRows[] = {
    {"m_SoundId", ZSceneValueType::kInt},
    {"m_ActivateMessage", ZSceneValueType::kString},
    {"m_DeactivateMessage", ZSceneValueType::kString},
};
const ZSceneValues ZAudio_PlaySound::s_SceneValues{kZAudioPlaySoundValueRows, std::size(kZAudioPlaySoundValueRows)};

// Defaults for scenes that name no messages of their own; SetSceneProperty replaces them.
ZAudio_PlaySound::ZAudio_PlaySound()
    : m_ActivateMessage(eventvalues::MessageId("Activate")), m_DeactivateMessage(eventvalues::MessageId("Deactivate")) {}

// The instance was kept from freeing itself when it was started, so the event must let it go
// before its handle is lost.
ZAudio_PlaySound::~ZAudio_PlaySound() { StopPlaying(); }

const RTP::cDescriptor* ZAudio_PlaySound::GetPropertyDescriptor() const {
  using T = ZAudio_PlaySound;
  // The handle is saved too, so that a deactivating message after a load still has something to
  // look up.
  static const RTP::cProperty properties[] = {
      Field("m_SoundId", &T::m_SoundId),
      Field("m_ActivateMessage", &T::m_ActivateMessage),
      Field("m_DeactivateMessage", &T::m_DeactivateMessage),
      Field("m_hPlaying", &T::m_hPlaying),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

bool ZAudio_PlaySound::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_ActivateMessage")) return eventvalues::AsMessage(value, m_ActivateMessage);
  if (sceneprop::Is(stream, value.key, "m_DeactivateMessage"))
    return eventvalues::AsMessage(value, m_DeactivateMessage);
  return TakeSoundId(stream, value, "m_SoundId", m_SoundId);
}

// m_hPlaying is left out on purpose: with a shared handle, destroying the copy would fade out the
// sound of the original.
void ZAudio_PlaySound::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZAudio_PlaySound*>(source);
  if (!other) return;
  m_SoundId = other->m_SoundId;
  m_ActivateMessage = other->m_ActivateMessage;
  m_DeactivateMessage = other->m_DeactivateMessage;
}

// Safe to call with nothing playing: a zero handle or one without an instance ends it early. The
// handle is cleared first, so a second call does nothing.
void ZAudio_PlaySound::StopPlaying() {
  const std::uint32_t handle = m_hPlaying;
  m_hPlaying = 0;
  ZDllSound* engine = GetSoundEngine();
  ZSoundInstance* instance = engine && handle != 0 ? engine->GetInstance(handle) : nullptr;
  if (!instance) return;
  // Set before the fade, so that the instance is freed once it has stopped. OnMessage had cleared
  // this flag.
  instance->m_uFlags |= ZSoundInstance::kFreeOnStop;
  instance->FadeOut(kStopFadeSeconds, 0.0f, 0.0f);
}

int ZAudio_PlaySound::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  // 0 is no message; without this test an event whose message id is 0 would react to it.
  if (message == 0) return 0;
  // Tested before the activating message: if a scene gives both the same id, the event only stops.
  if (message == m_DeactivateMessage) {
    StopPlaying();
    return 0;
  }
  if (message != m_ActivateMessage) return 0;
  // A repeated activation fades out the running sound before starting the next, so the event holds
  // one handle at a time. This happens even if the checks below then prevent a new start.
  StopPlaying();
  ZDllSound* engine = GetSoundEngine();
  ZGEOM* owner = GetOwnerGeom();
  if (!engine || !owner) return 0;
  // Checked on each activation, so an id the level does not hold is logged each time.
  const ZSoundDefinitionId sound = CheckedSound(*engine, m_SoundId, -1, *this);
  ZBaseGeom* parentRecord = owner->GetBaseGeom()->GetParent();
  ZGEOM* parent = parentRecord ? parentRecord->GetGeom() : nullptr;
  if (sound == 0 || !parent) return 0;
  ZMat3 rotation;
  ZVec3 position;
  // Matrix and position go to the parent as read from the geom record, without the conversion
  // ZAudio_AttachToGeom makes for the room.
  owner->GetBaseGeom()->GetMatrix(rotation);
  owner->GetBaseGeom()->GetPosition(position);
  m_hPlaying = parent->PlaySound(&rotation, position, std::int32_t(sound), 0, 0, 0);
  if (ZSoundInstance* instance = engine->GetInstance(m_hPlaying)) {
    // Kept after it ends, for the next stop to find; the stop lets it go.
    instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
  } else {
    // No instance came of it: the handle is dropped, so that a handle is kept only after a start
    // that produced an instance.
    m_hPlaying = 0;
  }
  return 0;
}

// --- ZAudio_Definitions

static constexpr ZSceneValue kZAudioDefinitionsValueRows[] = {
    {"m_GlobalSoundList", ZSceneValueType::kInt},
    {"m_InterfaceSoundList", ZSceneValueType::kInt},
};
const ZSceneValues ZAudio_Definitions::s_SceneValues{kZAudioDefinitionsValueRows,
                                                     std::size(kZAudioDefinitionsValueRows)};

ZAudio_Definitions::~ZAudio_Definitions() {
  // The game data must not keep lists that go with this event.
  if (!g_pGameData) return;
  // Withdraws a list only if it is this event's own; one lent by another event stays in place.
  if (g_pGameData->GetGlobalSoundList() == &m_GlobalList) g_pGameData->SetGlobalSoundList(nullptr);
  if (g_pGameData->GetActiveSoundList() == &m_InterfaceList) g_pGameData->SetActiveSoundList(nullptr);
}

const RTP::cDescriptor* ZAudio_Definitions::GetPropertyDescriptor() const {
  using T = ZAudio_Definitions;
  // Each list is saved as three fields of its trigger. The list ids are not among them: they are
  // scene values.
  static const RTP::cProperty properties[] = {
      TriggerField<TriggerPart::kGuard>("m_bGlobalGuard", &T::m_GlobalList),
      TriggerField<TriggerPart::kNextAllowed>("m_fGlobalNextAllowed", &T::m_GlobalList),
      TriggerField<TriggerPart::kLast>("m_hGlobalLast", &T::m_GlobalList),
      TriggerField<TriggerPart::kGuard>("m_bInterfaceGuard", &T::m_InterfaceList),
      TriggerField<TriggerPart::kNextAllowed>("m_fInterfaceNextAllowed", &T::m_InterfaceList),
      TriggerField<TriggerPart::kLast>("m_hInterfaceLast", &T::m_InterfaceList),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

// The ids are taken unchecked here; OnInit replaces those the level does not hold.
bool ZAudio_Definitions::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::uint32_t id = 0;
  if (TakeSoundId(stream, value, "m_GlobalSoundList", id)) {
    m_GlobalList.SetList(ZSoundDefinitionId(id));
    return true;
  }
  if (TakeSoundId(stream, value, "m_InterfaceSoundList", id)) {
    m_InterfaceList.SetList(ZSoundDefinitionId(id));
    return true;
  }
  return false;
}

void ZAudio_Definitions::OnInit() {
  // The game data holds pointers only: they are lent again whenever the scene loads, saved
  // game or not.
  if (ZDllSound* engine = GetSoundEngine()) {
    // An id that is unknown or names something other than a sound list becomes 0. Without a sound
    // engine the ids stay as they were read.
    m_GlobalList.SetList(CheckedSound(*engine, m_GlobalList.GetList(), kSndKindList, *this));
    m_InterfaceList.SetList(CheckedSound(*engine, m_InterfaceList.GetList(), kSndKindList, *this));
  }
  if (!g_pGameData) return;
  // The first event to get here wins: a list already in place is not replaced, and a second
  // event's lists are not used as long as it stays.
  if (!g_pGameData->GetGlobalSoundList()) g_pGameData->SetGlobalSoundList(&m_GlobalList);
  if (!g_pGameData->GetActiveSoundList()) g_pGameData->SetActiveSoundList(&m_InterfaceList);
}

// --- ZAudio_Set3DMusic

void ZAudio_Set3DMusic::OnInit() {
  // Names the owner as the place the level's music is heard from. Game data, level control and
  // music control may each be absent, and then nothing is set.
  ZSNDOBJ* owner = GetOwnerGeom();
  IGameLevelControl* level = g_pGameData ? g_pGameData->GetLevelControl() : nullptr;
  if (!owner || !level) return;
  // Handed over as a geom reference, not as a pointer.
  if (IGameMusicControl* music = level->GetMusicControl()) music->SetPositionalMusicSource(GetRefFromGeom(owner));
  // Keeps the instance when its sound stops, so that the geom still has one for the music. This
  // does not depend on the music control being there.
  if (ZSoundInstance* instance = owner->GetSoundInstance())
    instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kFreeOnStop);
}

// --- ZAudioSourceGroup

static constexpr ZSceneValue kZAudioSourceGroupValueRows[] = {
    {"m_bFlag", ZSceneValueType::kBool},
    {"m_SoundGeoms", ZSceneValueType::kGeoms},
};
const ZSceneValues ZAudioSourceGroup::s_SceneValues{kZAudioSourceGroupValueRows, std::size(kZAudioSourceGroupValueRows)};

const RTP::cDescriptor* ZAudioSourceGroup::GetPropertyDescriptor() const {
  static const RTP::cProperty properties[] = {
      Field("m_bFlag", &ZAudioSourceGroup::m_bFlag),
      Field("m_SoundGeoms", &ZAudioSourceGroup::m_SoundGeoms),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

// Takes the flag only; the list of geoms is an array and comes through SetSceneArray.
bool ZAudioSourceGroup::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  if (!sceneprop::Is(stream, value.key, "m_bFlag") || !sceneprop::AsInt(value, v)) return false;
  m_bFlag = v != 0;
  return true;
}

bool ZAudioSourceGroup::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                      const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_SoundGeoms")) return false;
  // Read into a local list first, so that a failed read leaves m_SoundGeoms as it was.
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, AudioOwnerPath(*this).c_str())) return false;
  m_SoundGeoms.assign(refs.begin(), refs.end());
  return true;
}

void ZAudioSourceGroup::OnInit() {
  ZDllSound* engine = GetSoundEngine();
  // A saved game brings the instances back with their group.
  if (!engine || AudioIsRestoring()) return;
  std::vector<ZSoundInstanceHandle> handles;
  for (ZGEOMREF ref : m_SoundGeoms) {
    ZGEOM* geom = GetGeomFromRef(ref);
    // The kind test is also what makes the static_cast below valid. A bad entry costs only itself:
    // the rest of the list is still linked.
    if (!geom || !geom->IsKindOf<ZSNDOBJ>()) {
      Log("Audio_GroupSources on \"%s\": a geom of its list is no sound geom; it is left out",
          AudioOwnerPath(*this).c_str());
      continue;
    }
    // A sound geom without an instance is passed over without a message.
    if (ZSoundInstance* instance = static_cast<ZSNDOBJ*>(geom)->GetSoundInstance())
      handles.push_back(instance->GetHandle());
  }
  // Linked in one call once all handles are gathered; with none there is nothing to link.
  if (!handles.empty()) engine->LinkSoundInstances(handles);
}

// Copies the settings only. The copy links its geoms' instances when its own OnInit runs.
void ZAudioSourceGroup::CopyFrom(const ZEventBase* source) {
  const auto* other = dynamic_cast<const ZAudioSourceGroup*>(source);
  if (!other) return;
  m_bFlag = other->m_bFlag;
  m_SoundGeoms = other->m_SoundGeoms;
}

}  // namespace vq
