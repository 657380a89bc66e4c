// An instance's own part of the "Sound" entry of a saved game: its fields without names in a
// fixed order, its group and timing, its notification lists and its controllers. The one
// function below both writes and reads, so the two directions cannot drift apart.
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundGroup.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

namespace {

// Type is handed to BeginField and EndField and also selects, at compile time, the one call that
// moves the value. The discarded branches are never instantiated, so T need only suit that one
// call.
template <int Type, class T>
void Field(ISerializerStream& stream, T& value) {
  stream.BeginField(kNoKey, Type);
  if constexpr (Type == kFieldUInt) stream.SerializeUInt(value);
  if constexpr (Type == kFieldInt) stream.SerializeInt(value);
  if constexpr (Type == kFieldFloat) stream.SerializeFloat(value);
  if constexpr (Type == kFieldUChar) stream.SerializeUChar(value);
  if constexpr (Type == kFieldChar) stream.SerializeChar(value);
  stream.EndField(Type);
}

// Three separate float fields, x then y then z. None carries a name, so this order is part of the
// saved layout.
void Vector(ISerializerStream& stream, ZVec3& v) {
  Field<kFieldFloat>(stream, v.x);
  Field<kFieldFloat>(stream, v.y);
  Field<kFieldFloat>(stream, v.z);
}

// Handles and record ids both ways through the engine.
class EngineLinks final : public ISoundControllerLinks {
 public:
  explicit EngineLinks(ZDllSound& engine) : m_Engine(engine) {}
  std::uint32_t GetHandle(const ZSoundInstance* instance) override { return m_Engine.GetHandle(instance); }
  ZSoundInstance* GetInstance(std::uint32_t handle) override { return m_Engine.GetInstance(handle); }
  std::uint32_t GetId(const std::uint8_t* record) override { return m_Engine.Definitions().IdOf(record); }
  std::uint8_t* GetSoundRecord(std::uint32_t id) override { return m_Engine.GetSoundRecord(id); }
  std::uint8_t* GetRecordAnyKind(std::uint32_t id) override { return m_Engine.Definitions().GetRecordAnyKind(id); }

 private:
  // Held by reference, so the adapter must not outlive the engine; Serialize makes one on its
  // stack for the controllers.
  ZDllSound& m_Engine;
};

// A notification list as its values: saved from the engine's pool, loaded back into it.
bool SerializeList(ISerializerStream& stream, ZDllSound& engine, std::uint32_t& list) {
  // Only the data values are saved, not the node indexes, since a loaded list takes whatever nodes
  // the pool hands out.
  if (stream.IsWriting()) {
    sound_object::SaveNodeList(stream, engine.NodePool().Values(list));
    return true;
  }
  std::vector<std::uint32_t> values;
  if (!sound_object::LoadNodeList(stream, values, ZSoundNodePool::kNodes)) return false;
  // Starting from 0 makes an empty saved list load as the empty list, whatever index the member
  // held before.
  list = 0;
  // Inserting puts later values right after the first; inserting the rest backwards keeps
  // the saved order.
  if (!values.empty()) list = engine.ListInsert(0, values.front());
  // With saved values A, B, C: A makes the list, C goes in after it, then B goes between them,
  // which gives A, B, C again. The loop stops at index 1 because the first value is already in.
  for (std::size_t i = values.size(); i-- > 1;) list = engine.ListInsert(list, values[i]);
  return true;
}

}  // namespace

// Save and Load differ in name only: the stream's own mode decides the direction.
bool ZSoundInstance::Save(ISerializerStream& stream) { return Serialize(stream); }

bool ZSoundInstance::Load(ISerializerStream& stream) { return Serialize(stream); }

// Without the engine or the controller manager nothing is read or written. A later failure is
// different: on a load, the fields read before it have already replaced the instance's own values,
// so after false the instance is only partly loaded.
bool ZSoundInstance::Serialize(ISerializerStream& stream) {
  ZDllSound* engine = GetSoundEngine();
  const ZAudioControllerManager* manager = ZAudioControllerManager::Get();
  if (!engine || !manager) return false;
  const bool writing = stream.IsWriting();
  Field<kFieldUInt>(stream, m_uCurrentSound);
  Field<kFieldUInt>(stream, m_uRequestedSound);
  // One field per element, so changing the array's length changes the saved layout.
  for (float& value : m_afPlanar) Field<kFieldFloat>(stream, value);
  Vector(stream, m_vLocalPosition);
  Vector(stream, m_vLocalDirection);
  Field<kFieldUInt>(stream, m_Owner);
  Field<kFieldUInt>(stream, m_Target);
  Field<kFieldUInt>(stream, m_uParent);
  Field<kFieldUInt>(stream, m_uHandle);
  // This count and m_nSegment further down let a sequence resume: StepSequenceAt goes on from
  // position m_nSegment, and EndSequence waits until m_nLiveChildren is 0. A sequence saved with
  // m_nSegment at 2 of 5 carries on with position 2.
  Field<kFieldUChar>(stream, m_nLiveChildren);
  Field<kFieldUInt>(stream, m_uFlags);
  Field<kFieldInt>(stream, m_iPitchChange);
  Field<kFieldInt>(stream, m_iPitch);
  Field<kFieldInt>(stream, m_iPan);
  Field<kFieldFloat>(stream, m_fInnerCone);
  Field<kFieldFloat>(stream, m_fOuterCone);
  Field<kFieldFloat>(stream, m_fCopied);
  Field<kFieldFloat>(stream, m_fNear);
  Field<kFieldFloat>(stream, m_fRangeScale);
  Field<kFieldFloat>(stream, m_fFar);
  Field<kFieldFloat>(stream, m_fFadeStart);
  Field<kFieldFloat>(stream, m_fFadeRate);
  Field<kFieldFloat>(stream, m_fFadeTarget);
  Field<kFieldFloat>(stream, m_fStartLatency);
  Field<kFieldFloat>(stream, m_afVolume[0]);
  Field<kFieldFloat>(stream, m_afVolume[1]);
  Field<kFieldFloat>(stream, m_fGain);
  Field<kFieldUChar>(stream, m_nSegment);
  if (!SerializeList(stream, *engine, m_uGroupList)) return false;
  Field<kFieldInt>(stream, m_iCategory);
  Field<kFieldUChar>(stream, m_nPriorityClass);
  Field<kFieldUChar>(stream, m_nNearField);
  // The stream call works on a char, so the value goes through a local and back. When writing, the
  // assignment just stores the same value again.
  char outerVolume = char(m_iOuterVolume);
  Field<kFieldChar>(stream, outerVolume);
  m_iOuterVolume = std::int8_t(outerVolume);
  Field<kFieldUChar>(stream, m_nRepeat);
  Field<kFieldUChar>(stream, m_nBaseVolume);
  Field<kFieldUChar>(stream, m_nChain);
  Field<kFieldUInt>(stream, m_uGroup);

  // The timing goes through a copy. When writing, the choice below changes what is saved and
  // leaves the running instance's members alone; when reading, the members are set only after the
  // error check.
  sound_object::ZSavedTiming timing{m_fStartDelay, m_lStartTime, m_fRemaining, m_fStartOffset, m_iState};
  if (writing) {
    timing = sound_object::ChooseSavedTiming(timing, m_uFlags, (m_uFlags & kLooping) != 0, engine->Now(),
                                             GetPlayPosition(), engine->GetSampleLength(GetSample()));
  }
  Field<kFieldFloat>(stream, timing.startDelay);
  Field<kFieldInt>(stream, timing.startTime);
  Field<kFieldFloat>(stream, timing.remaining);
  Field<kFieldFloat>(stream, timing.startOffset);
  Field<kFieldInt>(stream, timing.state);
  // Pointers to the members let a load replace each list in place. The order here is the order in
  // the save.
  for (std::uint32_t* list : {&m_uRoomInclude, &m_uRoomExclude, &m_uStopNotify, &m_uStartNotify, &m_uChildren}) {
    if (!SerializeList(stream, *engine, *list)) return false;
  }
  // Plain fields return no result of their own, so a failed read among them is caught here, before
  // the loaded values are used.
  if (stream.HasError()) return false;
  if (!writing) {
    m_fStartDelay = timing.startDelay;
    m_lStartTime = timing.startTime;
    m_fRemaining = timing.remaining;
    m_fStartOffset = timing.startOffset;
    m_iState = timing.state;
    // Values that name something else are checked, never followed.
    for (ZSoundDefinitionId* id : {&m_uCurrentSound, &m_uRequestedSound}) {
      // Id 0 passes unchecked, as does group 0 below; any other id must have a record in the
      // current definitions or the load fails.
      if (*id != 0 && !engine->GetSoundRecord(*id)) {
        Log("Sound save: instance 0x%x plays sound %u, which the definitions do not hold", m_uHandle, *id);
        return false;
      }
    }
    const ZSoundDefinitions& definitions = engine->Definitions();
    const ZSoundBlockView block(definitions.Block(), definitions.Size());
    if (m_uGroup != 0 && !ZSoundGroup::IsGroup(block, block.At(m_uGroup, 4))) {
      Log("Sound save: instance 0x%x names group %u, which is not a group", m_uHandle, m_uGroup);
      return false;
    }
    m_pStreamBlock = nullptr;
    // The pause bit came in with m_uFlags, so it can only be cleared after that read. StepSequence
    // does nothing while it is set.
    m_uFlags &= ~std::uint32_t(kPaused);
    m_iVoice = -1;
    m_nPathCount = 0;
  }
  EngineLinks links(*engine);
  // The controllers come last, so on a load they are read only once the sound ids and the group
  // have passed their checks.
  if (!m_pControllers->Serialize(stream, links, *manager) || stream.HasError()) return false;
  // Loaded controllers start active; those of a culled sound stay off until it is heard.
  if (!writing && (m_uFlags & kEventsOff)) m_pControllers->SetActive(false);
  return true;
}

}  // namespace vq
