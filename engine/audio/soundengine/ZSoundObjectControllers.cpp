/*
 * Builds an instance's controller updaters from a definition's records, keeps them in groups, and
 * saves and reloads the list. Attach goes from record to type object to updater and files the
 * result through Add. KeepOnly and Reset move groups to m_Dropped, and Purge deletes them once
 * m_iWalking is zero. Serialize and SerializeUpdaters run the same field calls in both directions,
 * so the field order is shared, with ids and handles standing in for pointers.
 */
#include "engine/audio/soundengine/ZSoundObjectControllers.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/serializerlib/ISerializerStream.h"

namespace vq::SoundObject {

namespace {

// A type whose updaters keep state of their own beyond the base writes none of it.
constexpr int kTypeWithoutStateBlock = 30;

template <int Type, class T>
void Unnamed(ISerializerStream& stream, T& value) {
  stream.BeginField(kNoKey, Type);
  if constexpr (Type == kFieldUChar) stream.SerializeUChar(value);
  if constexpr (Type == kFieldUInt) stream.SerializeUInt(value);
  stream.EndField(Type);
}

}  // namespace

ZControllers::Group* ZControllers::FindGroup(const std::uint8_t* record) const {
  for (const auto& group : m_Groups) {
    if (group->record == record) return group.get();
  }
  return nullptr;
}

// The group is made before the updater is looked at, so a null updater or one of type number 0
// still leaves an empty group, and Contains then answers true for the record.
void ZControllers::Add(std::uint8_t* record, std::unique_ptr<Updater> updater) {
  Group* group = FindGroup(record);
  if (!group) {
    m_Groups.push_back(std::make_unique<Group>());
    group = m_Groups.back().get();
    group->record = record;
  }
  if (updater && updater->GetTypeNumber() != 0) group->updaters.push_back(std::move(updater));
}

bool ZControllers::Contains(const std::uint8_t* record) const { return FindGroup(record) != nullptr; }

void ZControllers::Purge() {
  if (m_iWalking > 0) return;
  // Deleting an updater may run a hook that drops more groups; take them in rounds.
  while (!m_Dropped.empty()) {
    std::vector<std::unique_ptr<Group>> dropped;
    // The swap leaves m_Dropped empty and usable, so groups that a hook drops land there and not
    // in the vector being cleared.
    dropped.swap(m_Dropped);
    dropped.clear();
  }
}

void ZControllers::SetActive(bool active) {
  for (auto& group : m_Groups) {
    for (auto& updater : group->updaters) updater->SetActive(active);
  }
}

void ZControllers::KeepOnly(const std::uint8_t* record) {
  auto keep = std::stable_partition(m_Groups.begin(), m_Groups.end(),
                                    [record](const std::unique_ptr<Group>& g) { return g->record == record; });
  // Ownership moves to m_Dropped first, so the erase below removes only emptied pointers and
  // deletes no updater.
  for (auto it = keep; it != m_Groups.end(); ++it) m_Dropped.push_back(std::move(*it));
  m_Groups.erase(keep, m_Groups.end());
  Purge();
}

void ZControllers::Reset() {
  // m_Groups is emptied before Purge deletes anything, so a hook run by a deletion does not meet
  // groups that are going away.
  for (auto& group : m_Groups) m_Dropped.push_back(std::move(group));
  m_Groups.clear();
  Purge();
}

void ZControllers::Destroy() {
  Reset();
  if (m_iWalking == 0) m_Dropped.clear();
}

// The walk over a definition's controller records ends at the first record that is missing or
// whose type number is outside 1..32. A number without a type object makes no updater, and an
// updater that reports another type number than its record is not kept.
void ZControllers::Attach(const ZSoundBlockView& block, const ZAudioControllerManager& manager,
                          std::uint8_t* definition, ZSoundInstance* instance, bool reset) {
  const int count = block.GetControllerCount(definition);
  // The reset comes before the count is tested, so a definition with no controllers still clears
  // the old updaters. Without a reset, a definition that already has a group is not attached
  // twice.
  if (reset) Reset();
  if (count == 0 || Contains(definition)) return;
  for (int i = 0; i < count; ++i) {
    std::uint8_t* record = block.GetControllerRecord(definition, i);
    if (!record) break;
    const std::int32_t number = ZSoundBlockView::TypeNumberOf(record);
    if (number <= 0 || number > IAudioControllerType::kMaxType) break;
    IAudioControllerType* type = manager.GetType(number);
    if (!type) continue;
    // CreateUpdater takes no arguments, so the context has to be set for this record just before
    // it; the loading code keeps the same pair.
    type->SetContext(definition, record, instance);
    std::unique_ptr<Updater> updater = type->CreateUpdater();
    if (updater && updater->GetTypeNumber() == number) Add(definition, std::move(updater));
  }
}

bool ZControllers::Serialize(ISerializerStream& stream, ISoundControllerLinks& links,
                             const ZAudioControllerManager& manager) {
  static ZSerializerKey s_count("Count");
  static ZSerializerKey s_packed("Packed");
  const bool writing = stream.IsWriting();
  // Deletion may run hooks that change the list, so it has to come before the size is taken as the
  // count to write.
  if (writing) Purge();
  std::int32_t groups = static_cast<std::int32_t>(m_Groups.size());
  stream.SerializeCount(s_count.Id(&stream), groups);
  if (!writing) {
    // The old list goes before the count is checked, so a refused load leaves it empty too.
    Reset();
    if (stream.HasError() || groups < 0) return false;
  }
  for (std::int32_t g = 0; g < groups; ++g) {
    std::uint32_t id = writing ? links.GetId(m_Groups[g]->record) : 0;
    stream.BeginField(s_packed.Id(&stream), kFieldUInt);
    stream.SerializeUInt(id);
    stream.EndField(kFieldUInt);
    if (writing) {
      if (!SerializeUpdaters(stream, *m_Groups[g], links, manager)) return false;
      continue;
    }
    std::uint8_t* record = stream.HasError() ? nullptr : links.GetSoundRecord(id);
    if (!record) {
      Log("Sound save: controller group of unknown sound %u", id);
      Reset();
      return false;
    }
    auto group = std::make_unique<Group>();
    group->record = record;
    const bool ok = SerializeUpdaters(stream, *group, links, manager);
    // The group joins the list even when its updaters failed, so Reset sends the partly read group
    // down the same deferred deletion as the others.
    m_Groups.push_back(std::move(group));
    if (!ok) {
      Reset();
      return false;
    }
  }
  return !stream.HasError();
}

// Each updater is its type number, then instance handle, definition id and record id, then a state
// block for some types. When reading, the locals start at zero and the stream calls fill them in.
bool ZControllers::SerializeUpdaters(ISerializerStream& stream, Group& group, ISoundControllerLinks& links,
                                     const ZAudioControllerManager& manager) {
  static ZSerializerKey s_count("Count");
  const bool writing = stream.IsWriting();
  std::int32_t count = static_cast<std::int32_t>(group.updaters.size());
  stream.SerializeCount(s_count.Id(&stream), count);
  if (stream.HasError() || count < 0) return false;
  if (count == 0) return true;
  if (!writing) group.updaters.clear();
  for (std::int32_t i = 0; i < count; ++i) {
    Updater* updater = writing ? group.updaters[i].get() : nullptr;
    std::uint8_t number = writing ? static_cast<std::uint8_t>(updater->GetTypeNumber()) : 0;
    Unnamed<kFieldUChar>(stream, number);
    IAudioControllerType* type = manager.GetType(number);
    if (!type) {
      // The saver wrote nothing more for a type it did not know; a reader cannot tell what
      // followed, so the list is refused.
      if (!writing) Log("Sound save: audio controller of unknown type %u", number);
      if (writing) continue;
      return false;
    }
    std::uint32_t handle = writing ? links.GetHandle(updater->GetInstance()) : 0;
    std::uint32_t definitionId = writing ? links.GetId(updater->GetDefinition()) : 0;
    std::uint32_t recordId = writing ? links.GetId(updater->GetControllerRecord()) : 0;
    Unnamed<kFieldUInt>(stream, handle);
    Unnamed<kFieldUInt>(stream, definitionId);
    Unnamed<kFieldUInt>(stream, recordId);
    // Only bytes beyond the base size get a block: a type saving 8 more than the base has a block
    // of 8, one at the base size has none. Writer and reader must decide alike or they fall out of
    // step.
    const int stateBytes = type->GetUpdaterSaveSize() - IAudioControllerType::kUpdaterBaseSaveSize;
    if (number != kTypeWithoutStateBlock && stateBytes > 0) {
      std::vector<std::uint8_t> state(static_cast<std::size_t>(stateBytes));
      stream.SerializeBlob(kNoKey, state.data(), static_cast<std::uint32_t>(stateBytes));
    }
    if (writing) continue;
    if (stream.HasError()) return false;
    ZSoundInstance* instance = links.GetInstance(handle);
    std::uint8_t* definition = links.GetSoundRecord(definitionId);
    std::uint8_t* record = links.GetRecordAnyKind(recordId);
    // The saved number must match the record's own, or the id would hand this type a record that
    // belongs to another.
    if (!instance || !definition || !record || ZSoundBlockView::TypeNumberOf(record) != number) {
      Log("Sound save: audio controller of type %u does not resolve (instance %u, sound %u, record %u)", number,
          handle, definitionId, recordId);
      return false;
    }
    type->SetContext(definition, record, instance);
    std::unique_ptr<Updater> created = type->CreateUpdater();
    if (created && created->GetTypeNumber() != 0) group.updaters.push_back(std::move(created));
  }
  return !stream.HasError();
}

}  // namespace vq::SoundObject
