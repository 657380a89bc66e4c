// The headless sound engine (see the header).
#include "engine/audio/ZSoundEngineStandIn.h"

#include <cmath>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

namespace soundstandin {

// Tells each geom of the list, by name of the message; a geom gone meanwhile is skipped.
void NotifyGeoms(const std::vector<ZGEOMREF>& geoms, const char* message, std::uint32_t instance) {
  // Without scene services the id stays 0 and nobody is told. Each ref is resolved just before its
  // call, because the handler of an earlier geom may have removed a later one.
  ZSceneServices* scene = FindSceneServices();
  const std::uint16_t id = scene ? scene->RegisterMessageName(message) : 0;
  if (id == 0) return;
  for (ZGEOMREF ref : geoms)
    if (ZGEOM* geom = GetGeomFromRef(ref)) geom->HandleMessage(id, instance, nullptr);
}

}  // namespace soundstandin

// Keeps the geoms from being left with a pointer to a destroyed engine.
ZSoundEngineStandIn::~ZSoundEngineStandIn() { Uninstall(); }

void ZSoundEngineStandIn::Install() {
  // A second Install would otherwise save this engine as its own predecessor and lose the real
  // one.
  if (m_bInstalled) return;
  m_pPrevious = SetGeomSoundEngine(this);
  m_bInstalled = true;
}

void ZSoundEngineStandIn::Uninstall() {
  if (!m_bInstalled) return;
  // If another engine has been installed since, it stays in place and only the flag here is
  // cleared.
  if (FindGeomSoundEngine() == this) SetGeomSoundEngine(m_pPrevious);
  m_bInstalled = false;
}

void ZSoundEngineStandIn::Update() {
  // A notified geom may start or release instances: collect first.
  std::vector<std::uint32_t> starting;
  // Handles are collected rather than iterators, since a handler may erase entries of the map. An
  // instance created by a handler is not in this list and waits for the next Update.
  for (auto& [handle, instance] : m_Instances)
    if (!instance.started) starting.push_back(handle);
  for (std::uint32_t handle : starting) {
    auto it = m_Instances.find(handle);
    // Released by a geom notified earlier in this loop.
    if (it == m_Instances.end()) continue;
    // Both marks are set before the messages go out, so a handler already sees the instance
    // active, and an Update called from a handler does not start it again.
    it->second.started = true;
    it->second.flags |= kFlagActive;
    // A copy, because a handler may release the instance or add to its list while the loop runs.
    const std::vector<ZGEOMREF> geoms = it->second.startNotify;
    soundstandin::NotifyGeoms(geoms, "MSG_SOUNDMETASTREAMREADY", handle);
  }
}

void ZSoundEngineStandIn::Advance(float seconds) {
  for (auto& [handle, instance] : m_Instances) {
    // Depends on the playing flag alone, so an instance moves on even before Update has started
    // it.
    if (!(instance.flags & kFlagPlaying)) continue;
    instance.position += seconds;
    // With a length of 2.5, a position of 2.0 moved on by 1.0 gives 3.0 and wraps to 0.5; a step
    // longer than the sound wraps correctly too. Reaching the end never stops the instance, which
    // is left to FinishInstance.
    if (instance.length > 0.0f) instance.position = std::fmod(instance.position, instance.length);
  }
}

void ZSoundEngineStandIn::FinishInstance(std::uint32_t instance) { Stop(instance); }

const ZSoundEngineStandIn::Instance* ZSoundEngineStandIn::FindInstance(std::uint32_t instance) const {
  auto it = m_Instances.find(instance);
  return it == m_Instances.end() ? nullptr : &it->second;
}

void ZSoundEngineStandIn::PlayOneShot(ZGEOM* geom, const ZVec3& worldPosition, std::uint32_t a,
                                      std::int32_t soundId, std::uint32_t b, std::uint32_t c) {
  // Only recorded for GetOneShots; a one-shot gets no handle and sends no messages.
  m_OneShots.push_back(OneShot{GetRefFromGeom(geom), worldPosition, a, soundId, b, c});
}

std::uint32_t ZSoundEngineStandIn::NewInstance(ZGEOMREF geom, std::int32_t soundId) {
  const std::uint32_t handle = m_nNext++;
  // Skips 0 when the counter wraps, since 0 means no instance.
  if (m_nNext == 0) m_nNext = 1;
  Instance& instance = m_Instances[handle];
  instance.geom = geom;
  instance.soundId = soundId;
  // Length and value are copied at creation, so setting them later leaves existing instances as
  // they are. A length that is not positive stays 0, and a value of 0.1 leaves the default 0.3.
  if (auto it = m_Lengths.find(soundId); it != m_Lengths.end() && it->second > 0.0f) instance.length = it->second;
  if (auto it = m_Values.find(soundId); it != m_Values.end() && it->second > kMinimumValue)
    instance.value = it->second;
  return handle;
}

std::uint32_t ZSoundEngineStandIn::CreateInstance(ZGEOM* geom, std::int32_t soundId, const ZMat3*,
                                                  const ZVec3&) {
  // The orientation and local position are dropped, as nothing is heard; sound id 0 makes no
  // instance.
  return soundId ? NewInstance(GetRefFromGeom(geom), soundId) : 0;
}

std::uint32_t ZSoundEngineStandIn::CreateDefaultInstance(std::int32_t soundId) {
  return soundId ? NewInstance(0, soundId) : 0;
}

ZGEOMREF ZSoundEngineStandIn::GetInstanceGeom(std::uint32_t instance) {
  const Instance* found = FindInstance(instance);
  return found ? found->geom : 0;
}

// The sound id doubles as the data index, so the result can be handed to FindSoundData, which
// answers null for the -1 of an unknown instance.
std::int32_t ZSoundEngineStandIn::GetInstanceDataIndex(std::uint32_t instance) {
  const Instance* found = FindInstance(instance);
  return found ? found->soundId : -1;
}

const ZSoundData* ZSoundEngineStandIn::FindSoundData(std::int32_t dataIndex) {
  if (dataIndex <= 0) return nullptr;
  // Makes the record on first request. Map entries do not move when others are added, so a pointer
  // handed out earlier stays good.
  ZSoundData& data = m_Data[dataIndex];
  data.soundId = dataIndex;
  return &data;
}

bool ZSoundEngineStandIn::BindSoundData(std::uint32_t instance, ZGEOM*, const ZSoundData* data) {
  // Binds nothing; it only answers whether both the data and the instance exist.
  return data && FindInstance(instance);
}

bool ZSoundEngineStandIn::GetInstanceFlags(std::uint32_t instance, std::uint32_t& flags) const {
  const Instance* found = FindInstance(instance);
  if (!found) return false;
  flags = found->flags;
  return true;
}

void ZSoundEngineStandIn::ChangeInstanceFlags(std::uint32_t instance, std::uint32_t set, std::uint32_t clear) {
  auto it = m_Instances.find(instance);
  // Clears first and then sets, so a bit named in both ends up set. Flags 0x4100 with clear 0x100
  // and set 0x2 become 0x4002.
  if (it != m_Instances.end()) it->second.flags = (it->second.flags & ~clear) | set;
}

// The common end of FinishInstance, ReleaseInstance and FadeOutInstance. The list is moved out and
// the instance erased before the messages go, so a handler finds the handle unknown and a Stop
// from within it returns without notifying twice.
void ZSoundEngineStandIn::Stop(std::uint32_t instance) {
  auto it = m_Instances.find(instance);
  if (it == m_Instances.end()) return;
  const std::vector<ZGEOMREF> geoms = std::move(it->second.stopNotify);
  m_Instances.erase(it);
  soundstandin::NotifyGeoms(geoms, "MSG_SOUNDNOTIFYSTOPPED", instance);
}

void ZSoundEngineStandIn::ReleaseInstance(std::uint32_t instance) { Stop(instance); }

// A fade of a headless sound ends at once.
void ZSoundEngineStandIn::FadeOutInstance(std::uint32_t instance, float) { Stop(instance); }

void ZSoundEngineStandIn::FadeInInstance(std::uint32_t instance, float seconds, float volume) {
  auto it = m_Instances.find(instance);
  if (it == m_Instances.end()) return;
  it->second.fadeIn = seconds;
  it->second.volume = volume;
}

void ZSoundEngineStandIn::SetInstancePitch(std::uint32_t instance, std::int32_t pitch) {
  auto it = m_Instances.find(instance);
  if (it == m_Instances.end()) return;
  // Taken before the old pitch is overwritten: going from 100 to 130 stores 30. The first change
  // counts from 0.
  it->second.pitchChange = pitch - it->second.pitch;
  it->second.pitch = pitch;
}

void ZSoundEngineStandIn::AddStartNotify(std::uint32_t instance, ZGEOMREF geom) {
  auto it = m_Instances.find(instance);
  // The list is read when Update starts the instance, so a geom added after that is not told. A
  // geom added twice is told twice.
  if (it != m_Instances.end() && geom) it->second.startNotify.push_back(geom);
}

void ZSoundEngineStandIn::AddStopNotify(std::uint32_t instance, ZGEOMREF geom) {
  auto it = m_Instances.find(instance);
  if (it != m_Instances.end() && geom) it->second.stopNotify.push_back(geom);
}

// The instance itself goes on; stopping it later tells only the geoms added after this call.
void ZSoundEngineStandIn::ReleaseNotifyLists(std::uint32_t instance) {
  auto it = m_Instances.find(instance);
  if (it == m_Instances.end()) return;
  it->second.startNotify.clear();
  it->second.stopNotify.clear();
}

std::int32_t ZSoundEngineStandIn::MapSound(std::int32_t soundSet, std::int32_t materialSound) const {
  auto it = m_Mapping.find({soundSet, materialSound});
  return it == m_Mapping.end() ? 0 : it->second;
}

std::int32_t ZSoundEngineStandIn::GetSoundListSound(std::uint32_t soundList, std::int32_t variation) const {
  auto it = m_SoundLists.find({soundList, variation});
  return it == m_SoundLists.end() ? 0 : it->second;
}

float ZSoundEngineStandIn::GetInstancePlayTime(std::uint32_t instance) const {
  const Instance* found = FindInstance(instance);
  return found ? found->position : 0.0f;
}

float ZSoundEngineStandIn::GetInstanceValue(std::uint32_t instance) const {
  const Instance* found = FindInstance(instance);
  return found ? found->value : 0.0f;
}

void ZSoundEngineStandIn::SetInstancePercent(std::uint32_t instance, std::uint8_t percent) {
  auto it = m_Instances.find(instance);
  if (it != m_Instances.end()) it->second.percent = percent;
}

float ZSoundEngineStandIn::GetInstanceVolume(std::uint32_t instance) const {
  auto it = m_Instances.find(instance);
  return it != m_Instances.end() ? it->second.volume : 0.0f;
}

void ZSoundEngineStandIn::SetInstanceVolume(std::uint32_t instance, float volume) {
  auto it = m_Instances.find(instance);
  // Clamped to 0 to 1: 1.5 stores 1 and -0.2 stores 0.
  if (it != m_Instances.end()) it->second.volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

// Returns the handle as it was set, without checking that the instance still exists.
std::uint32_t ZSoundEngineStandIn::GetSoundObjectInstance(const ZGEOM* geom) const {
  auto it = m_SoundObjects.find(GetRefFromGeom(geom));
  return it == m_SoundObjects.end() ? 0 : it->second;
}

}  // namespace vq
