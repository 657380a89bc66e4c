// The geoms' sound engine over the engine's own operations (see the header).
#include "engine/audio/soundengine/ZDllSoundGeoms.h"

#include "engine/audio/soundengine/ISoundOwnerGeom.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZSoundList.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

// The early return keeps m_pPrevious right: a second pass would get this same object back from
// SetGeomSoundEngine as the one installed before, and Uninstall would then put this back instead
// of the older engine.
void ZDllSoundGeoms::Install() {
  if (m_bInstalled) return;
  m_pPrevious = SetGeomSoundEngine(this);
  m_bInstalled = true;
}

void ZDllSoundGeoms::Uninstall() {
  if (!m_bInstalled) return;
  // When another engine has been installed on top, the geoms keep that one; writing m_pPrevious
  // here would cut it off while it still counts itself as installed.
  if (FindGeomSoundEngine() == this) SetGeomSoundEngine(m_pPrevious);
  m_pPrevious = nullptr;
  m_bInstalled = false;
}

// Handle 0 is what the create methods return for "no instance", so it is answered without asking
// the engine. The methods that take a handle look it up here on each call and keep no pointer,
// because an instance can be freed between two calls.
ZSoundInstance* ZDllSoundGeoms::Find(std::uint32_t instance) const {
  return instance ? m_Engine.GetInstance(instance) : nullptr;
}

// --- making instances

void ZDllSoundGeoms::PlayOneShot(ZGEOM* geom, const ZVec3& worldPosition, std::uint32_t a, std::int32_t,
                                 std::uint32_t b, std::uint32_t c) {
  // The sound id, the unnamed fourth argument, is not used: the call only posts the event and
  // makes no instance. The references b and c are turned into geoms at this moment, not when the
  // event is handled.
  m_Engine.PostSoundEvent(geom, worldPosition, std::int32_t(a), GetGeomFromRef(b), GetGeomFromRef(c));
}

// Two routes lead to a handle. A sound geom of its own is tried first, and its started instance
// wins; a 0 from there means the instance is made at the geom itself. Ids of 0 and below make
// nothing on either route.
std::uint32_t ZDllSoundGeoms::CreateInstance(ZGEOM* geom, std::int32_t soundId, const ZMat3* orientation,
                                             const ZVec3& localPosition) {
  if (soundId <= 0) return 0;
  if (const std::uint32_t handle = PlayFromSoundGeom(geom, soundId, orientation, localPosition)) return handle;
  // The engine takes a position only together with a direction: without an orientation the
  // sound faces the geom's forward axis.
  const ZVec3 direction = orientation ? orientation->row0 : ZVec3{0.0f, 0.0f, 1.0f};
  return m_Engine.CreatePositionedInstance(geom, ZSoundDefinitionId(soundId), &direction, &localPosition);
}

// Under a group, a one-shot is a sound geom of its own, a child of the group at the local
// position: it plays its instance and leaves the scene when the engine releases it. Where no
// sound geom can be made and started (no class, a geom that is no group, no geom memory,
// a scene that has not finished its init stages), 0: the instance plays at the geom itself.
std::uint32_t ZDllSoundGeoms::PlayFromSoundGeom(ZGEOM* geom, std::int32_t soundId, const ZMat3* orientation,
                                                const ZVec3& localPosition) {
  if (!geom || !geom->IsKindOf<ZGROUP>()) return 0;
  const ZGeomClassEntry* cls = FindGeomClassByName(GetGeomClassRegistry(), kSoundGeomClass);
  if (!cls || !cls->create) return 0;
  ZSceneServices* scene = FindSceneServices();
  if (!scene || scene->GetInitStageCount() < 2) return 0;
  ZGEOM* made = static_cast<ZGROUP*>(geom)->CreateChildGeom(nullptr, cls->classConstant, 1);
  // A cast of null gives null, so a failed creation and a geom of a class that owns no sound both
  // end in the branch below, and the caller falls back to the geom itself.
  auto* owner = dynamic_cast<ISoundOwnerGeom*>(made);
  if (!owner) {
    ZGEOM::DeleteGeom(made);
    return 0;
  }
  ZMat3 rotation;
  if (orientation) {
    rotation = *orientation;
  } else {
    ZMat3::SetIdentity(rotation);
  }
  made->SetMatrixAndPosition(rotation, localPosition);
  // Matrix and sound are both given before the init stages run, because the owned instance is
  // asked for directly after them and must already be started by then.
  owner->SetOwnedSound(ZSoundDefinitionId(soundId));
  // The reference is taken while the geom surely exists. The init stages can remove it, and from
  // then on only the reference, not the pointer, can tell whether it is still there.
  const ZGEOMREF ref = GetRefFromGeom(made);
  if (!made->RunInitStages()) return 0;  // it left the scene
  const std::uint32_t handle = owner->GetOwnedInstance();
  ZSoundInstance* instance = Find(handle);
  // A handle alone is not enough: an instance that no longer resolves or was never started counts
  // as a failure, and its geom is removed below so that the fallback does not leave an idle child
  // in the group.
  if (instance && (instance->m_uFlags & ZSoundInstance::kStarted)) {
    // Heard as the geom's own instances are while the listener stands in no room.
    instance->m_uFlags |= ZSoundInstance::kDirectWithoutRoom;
    return handle;
  }
  // If the reference no longer leads to this geom, it is already gone and the pointer must not be
  // deleted again.
  if (GetGeomFromRef(ref) == made) ZGEOM::DeleteGeom(made);
  return 0;
}

std::uint32_t ZDllSoundGeoms::CreateDefaultInstance(std::int32_t soundId) {
  return soundId > 0 ? m_Engine.Create2DInstance(ZSoundDefinitionId(soundId)) : 0;
}

ZGEOMREF ZDllSoundGeoms::GetInstanceGeom(std::uint32_t instance) {
  const ZSoundInstance* found = Find(instance);
  if (!found) return 0;
  // A non-zero m_Owner wins over m_Target. BindSoundData differs here: it accepts a geom that is
  // either of the two.
  return found->m_Owner != 0 ? found->m_Owner : found->m_Target;
}

std::int32_t ZDllSoundGeoms::GetInstanceDataIndex(std::uint32_t instance) {
  const ZSoundInstance* found = Find(instance);
  // This index can be handed to FindSoundData, which gives the record that BindSoundData compares
  // with. The 0 for an unresolved handle gives null there.
  return found ? std::int32_t(found->m_uRequestedSound) : 0;
}

const ZSoundData* ZDllSoundGeoms::FindSoundData(std::int32_t dataIndex) {
  return dataIndex > 0 ? AsSoundData(m_Engine.GetSoundRecord(ZSoundDefinitionId(dataIndex))) : nullptr;
}

// The engine bound the instance to its geom (or its sound geom) and its sound when it made it:
// binding checks that the three belong together.
bool ZDllSoundGeoms::BindSoundData(std::uint32_t instance, ZGEOM* geom, const ZSoundData* data) {
  const ZSoundInstance* found = Find(instance);
  const ZGEOMREF ref = GetRefFromGeom(geom);
  // Nothing is stored; the result is only a yes or no. The test of geom keeps a null geom from
  // being matched against an m_Owner that is 0. The data must be the very record of the requested
  // sound, compared by address, not one with equal contents.
  return found && data && geom && (found->m_Target == ref || found->m_Owner == ref) &&
         AsSoundData(m_Engine.GetSoundRecord(found->m_uRequestedSound)) == data;
}

// --- flags, timing, fades

bool ZDllSoundGeoms::GetInstanceFlags(std::uint32_t instance, std::uint32_t& flags) const {
  const ZSoundInstance* found = Find(instance);
  // The caller's flags stay as they were, so only the result tells a missing instance from one
  // with no bits set.
  if (!found) return false;
  flags = found->m_uFlags;
  return true;
}

void ZDllSoundGeoms::ChangeInstanceFlags(std::uint32_t instance, std::uint32_t set, std::uint32_t clear) {
  // Bits are cleared before others are set, so a bit named in both ends up set: flags 0x5 with
  // clear 0x4 and set 0x6 become 0x1, then 0x7.
  if (ZSoundInstance* found = Find(instance)) found->m_uFlags = (found->m_uFlags & ~clear) | set;
}

bool ZDllSoundGeoms::IsInstancePlaying(std::uint32_t instance) const {
  const ZSoundInstance* found = Find(instance);
  return found && found->IsPlaying();
}

void ZDllSoundGeoms::SetInstanceStartOffset(std::uint32_t instance, float seconds) {
  if (ZSoundInstance* found = Find(instance)) found->SetPlayPosition(seconds);
}

void ZDllSoundGeoms::ReleaseInstance(std::uint32_t instance) {
  ZSoundInstance* found = Find(instance);
  if (!found) return;
  // Release works on the instance itself, so it must come before its handle is freed; the pointer
  // is not to be used after that.
  found->Release();
  m_Engine.FreeInstanceByHandle(instance);
}

void ZDllSoundGeoms::FadeOutInstance(std::uint32_t instance, float seconds) {
  if (ZSoundInstance* found = Find(instance)) found->FadeOut(seconds, 0.0f, 0.0f);
}

void ZDllSoundGeoms::FadeInInstance(std::uint32_t instance, float seconds, float volume) {
  ZSoundInstance* found = Find(instance);
  if (!found) return;
  // The volume drops to 0 first, so that an instance already sounding does not carry its old
  // volume into the fade.
  found->SetVolume(0.0f, 0);
  found->FadeIn(seconds, 0.0f, volume);
}

void ZDllSoundGeoms::SetInstancePitch(std::uint32_t instance, std::int32_t pitch) {
  if (ZSoundInstance* found = Find(instance)) found->SetPitch(pitch);
}

float ZDllSoundGeoms::GetInstanceDuration(std::uint32_t instance) const {
  const ZSoundInstance* found = Find(instance);
  // This goes by the current sound, while the data index goes by the requested one. The length is
  // looked up by sound alone, so the instance's pitch is not counted in it; GetInstancePitchFactor
  // gives that rate separately.
  return found ? m_Engine.GetSoundLength(found->m_uCurrentSound) : 0.0f;
}

float ZDllSoundGeoms::GetInstancePitchFactor(std::uint32_t instance) const {
  const ZSoundInstance* found = Find(instance);
  // A missing instance reads as rate 1, which leaves a time unchanged when a caller scales by it.
  return found ? ZDllSound::PitchToRate(found->m_iPitch) : 1.0f;
}

float ZDllSoundGeoms::GetInstancePlayTime(std::uint32_t instance) const {
  const ZSoundInstance* found = Find(instance);
  return found ? found->GetPlayPosition() : 0.0f;
}

float ZDllSoundGeoms::GetInstanceValue(std::uint32_t instance) const {
  const ZSoundInstance* found = Find(instance);
  return found ? found->m_fRemaining : 0.0f;
}

float ZDllSoundGeoms::GetInstanceVolume(std::uint32_t instance) const {
  const ZSoundInstance* found = Find(instance);
  return found ? found->m_afVolume[0] : 0.0f;
}

void ZDllSoundGeoms::SetInstanceVolume(std::uint32_t instance, float volume) {
  if (ZSoundInstance* found = Find(instance)) found->SetVolume(volume, 0);
}

void ZDllSoundGeoms::SetInstancePercent(std::uint32_t instance, std::uint8_t percent) {
  // Values above 100 are stored as 100, so 150 becomes 100; the type allows none below 0.
  if (ZSoundInstance* found = Find(instance)) found->m_nBaseVolume = percent > 100 ? 100 : percent;
}

void ZDllSoundGeoms::SetInstancePriorityClass(std::uint32_t instance, std::uint8_t priorityClass) {
  // Classes run from 0 to 9, and a larger one such as 12 is stored as 9.
  if (ZSoundInstance* found = Find(instance)) found->m_nPriorityClass = priorityClass > 9 ? 9 : priorityClass;
}

// --- notifications

void ZDllSoundGeoms::AddStartNotify(std::uint32_t instance, ZGEOMREF geom) {
  ZSoundInstance* found = Find(instance);
  if (found && geom) found->AddStartNotify(geom);
}

void ZDllSoundGeoms::AddStopNotify(std::uint32_t instance, ZGEOMREF geom) {
  ZSoundInstance* found = Find(instance);
  if (found && geom) found->AddStopNotify(geom);
}

void ZDllSoundGeoms::ReleaseNotifyLists(std::uint32_t instance) {
  ZSoundInstance* found = Find(instance);
  if (!found) return;
  // Each list is held by its head in the engine's node pool. Zeroing the head after the nodes are
  // freed keeps a later add from linking onto nodes that went back to the pool.
  for (std::uint32_t* list : {&found->m_uStartNotify, &found->m_uStopNotify}) {
    if (!ZSoundNodePool::IsEmpty(*list)) m_Engine.ListFree(*list);
    *list = 0;
  }
}

// --- definitions

int ZDllSoundGeoms::GetSoundDataType(std::int32_t soundId) const {
  const std::uint8_t* record = soundId > 0 ? m_Engine.GetSoundRecord(ZSoundDefinitionId(soundId)) : nullptr;
  // -1 stands for an id of 0 or below as well as for one without a record.
  return record ? int(ZSoundDefinitions::Kind(record)) : -1;
}

std::int32_t ZDllSoundGeoms::MapSound(std::int32_t soundSet, std::int32_t materialSound) const {
  return std::int32_t(m_Engine.GetMappedSound(ZSoundDefinitionId(soundSet), ZSoundDefinitionId(materialSound)));
}

std::int32_t ZDllSoundGeoms::GetSoundListSound(std::uint32_t soundList, std::int32_t variation) const {
  std::uint8_t* list = m_Engine.GetSoundRecord(soundList);
  if (variation < 0 || ZSoundDefinitions::Kind(list) != kSndKindList) return 0;
  const ZSoundDefinitions& definitions = m_Engine.Definitions();
  const ZSoundBlockView block(definitions.Block(), definitions.Size());
  // Only the low byte picks the entry, so variations 3 and 259 both read entry 3; negative ones
  // were turned away above.
  return std::int32_t(ZSoundHandleArray(block, list, snd::kListVariations).Get(variation & 0xFF));
}

// --- speech, listener, hearing

bool ZDllSoundGeoms::GetSpeechWindow(const std::uint8_t*& start, std::size_t& size) const {
  std::uint8_t* page = m_Engine.GetStreamPage(0);
  if (!page) return false;
  start = page;
  // The pages are taken to lie one after another from page 0, so one start and one size describe
  // them all. Both outputs are written only on success.
  size = std::size_t(synthrec::kStreamPageSize) * synthrec::kStreamPageCount;
  return true;
}

const std::uint8_t* ZDllSoundGeoms::GetInstanceSpeechData(std::uint32_t instance) const {
  const ZSoundInstance* found = Find(instance);
  // Null means either that the handle does not resolve or that the instance has no stream block.
  return found ? found->m_pStreamBlock : nullptr;
}

void ZDllSoundGeoms::TrackGeom(ZGEOM* geom, bool on) {
  if (on)
    m_Engine.AddHearingListener(geom);
  else
    m_Engine.RemoveHearingListener(geom);
}

ZGEOMREF ZDllSoundGeoms::GetListenerGeom() const { return GetRefFromGeom(m_Engine.GetCamera1()); }

void ZDllSoundGeoms::SetListenerGeom(ZGEOMREF geom) { m_Engine.SetCamera1(GetGeomFromRef(geom)); }

std::uint32_t ZDllSoundGeoms::GetSoundObjectInstance(const ZGEOM* geom) const {
  const auto* owner = dynamic_cast<const ISoundOwnerGeom*>(geom);
  // A geom that is not a sound owner, or a null one, fails the cast and reads 0.
  return owner ? owner->GetOwnedInstance() : 0;
}

}  // namespace vq
