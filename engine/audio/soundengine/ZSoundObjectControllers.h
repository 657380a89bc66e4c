// An instance's audio controller updaters, grouped by the definition they came from. Groups
// being dropped wait on a deletion list until no walk over the updaters is in progress, so a
// hook may reset or trim the list of the instance it runs for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/soundengine/IAudioControllerType.h"

namespace vq {

class ISerializerStream;
class ZAudioControllerManager;
class ZSoundBlockView;

// What saving and loading updaters needs of the sound engine: instance handles and record ids
// both ways. Every lookup of a saved value checks it (null or 0 when it does not resolve).
class ISoundControllerLinks {
 public:
  virtual ~ISoundControllerLinks() = default;
  virtual std::uint32_t GetHandle(const ZSoundInstance* instance) = 0;
  virtual ZSoundInstance* GetInstance(std::uint32_t handle) = 0;
  virtual std::uint32_t GetId(const std::uint8_t* record) = 0;
  // A definition record (kind below 25).
  virtual std::uint8_t* GetSoundRecord(std::uint32_t id) = 0;
  // Any record whose kind (first word) is below 33, controller records included.
  virtual std::uint8_t* GetRecordAnyKind(std::uint32_t id) = 0;
};

namespace SoundObject {

class ZControllers {
 public:
  using Updater = IAudioControllerType::ZUpdater;
  struct Group {
    std::uint8_t* record = nullptr;  // the definition, in the loaded block
    std::vector<std::unique_ptr<Updater>> updaters;
  };

  ZControllers() = default;
  ~ZControllers() { Destroy(); }
  ZControllers(const ZControllers&) = delete;
  ZControllers& operator=(const ZControllers&) = delete;

  // Adds the updater to the record's group (made when missing); an updater of type number 0
  // is not kept.
  void Add(std::uint8_t* record, std::unique_ptr<Updater> updater);
  bool Contains(const std::uint8_t* record) const;
  // fn(Updater&) on every active updater; the walk stops when a call changes the number of
  // groups or of the current group's updaters. Dropped groups are deleted afterwards.
  template <class Fn>
  void ForEachActive(Fn&& fn) {
    ++m_iWalking;
    const std::size_t groups = m_Groups.size();
    for (std::size_t g = 0; g < groups && m_Groups.size() == groups; ++g) {
      Group* group = m_Groups[g].get();
      const std::size_t count = group->updaters.size();
      for (std::size_t u = 0; u < count; ++u) {
        if (m_Groups.size() != groups || m_Groups[g].get() != group || group->updaters.size() != count) break;
        Updater* updater = group->updaters[u].get();
        if (updater && updater->IsActive()) fn(*updater);
      }
    }
    --m_iWalking;
    Purge();
  }
  // Deletes the groups waiting for deletion (deferred while a walk runs).
  void Purge();
  void SetActive(bool active);
  // Drops every group of another record.
  void KeepOnly(const std::uint8_t* record);
  // Drops every group.
  void Reset();
  void Destroy();

  // Makes the updaters of a definition's controller records for the instance (see the .cpp).
  void Attach(const ZSoundBlockView& block, const ZAudioControllerManager& manager, std::uint8_t* definition,
              ZSoundInstance* instance, bool reset);

  // "Count" groups, per group "Packed" (the record's id) and its updaters. Reading replaces the
  // list; false (list left empty) on a value that does not resolve or a damaged stream.
  bool Serialize(ISerializerStream& stream, ISoundControllerLinks& links, const ZAudioControllerManager& manager);

  int GetGroupCount() const { return static_cast<int>(m_Groups.size()); }
  const Group& GetGroup(int i) const { return *m_Groups[i]; }

 private:
  Group* FindGroup(const std::uint8_t* record) const;
  bool SerializeUpdaters(ISerializerStream& stream, Group& group, ISoundControllerLinks& links,
                         const ZAudioControllerManager& manager);

  std::vector<std::unique_ptr<Group>> m_Groups;
  std::vector<std::unique_ptr<Group>> m_Dropped;
  int m_iWalking = 0;
};

}  // namespace SoundObject
}  // namespace vq
