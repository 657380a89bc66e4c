// Audio controllers: a sound definition lists controller records (a type number 1..32, then
// that type's parameters); whenever an instance plays the definition, the type of each record
// makes one updater for the instance. An updater hears the instance's start and stop and,
// while active, runs once per sound-engine update through the audio call list.
//
// The type object carries the context of the updater being made (definition, controller
// record, instance): the attacher stores it, then calls CreateUpdater.
#pragma once

#include <cstdint>
#include <memory>

namespace vq {

class ZSoundInstance;
class ZStructEvent;

// The one call list through which active updaters run; the sound engine dispatches it once a
// frame and clears it when a sound scene starts, ends or is loaded.
ZStructEvent& AudioUpdaterCalls();

class IAudioControllerType {
 public:
  static constexpr int kMaxType = 32;
  static constexpr int kMaxEvents = 25;
  // The saved size of an updater's base, fixed by the save format whatever the pointer width.
  static constexpr int kUpdaterBaseSaveSize = 24;

  class ZUpdater {
   public:
    // Copies the type's context; the updater starts active (listed on the call list).
    ZUpdater(const IAudioControllerType& type, int typeNumber);
    virtual ~ZUpdater();
    ZUpdater(const ZUpdater&) = delete;
    ZUpdater& operator=(const ZUpdater&) = delete;

    virtual void OnPlayBegin() {}
    virtual void OnPlay() {}
    virtual void Update() {}
    virtual void OnStop() {}

    // Lists or unlists the updater on the audio call list; nothing when unchanged.
    void SetActive(bool active);
    bool IsActive() const { return m_bActive; }
    // The record's type number; 0 for an updater the instance does not keep.
    int GetTypeNumber() const { return m_iType; }
    std::uint8_t* GetDefinition() const { return m_pDefinition; }
    std::uint8_t* GetControllerRecord() const { return m_pRecord; }
    ZSoundInstance* GetInstance() const { return m_pInstance; }

   private:
    static void UpdateCall(ZUpdater* updater) { updater->Update(); }

    std::uint8_t* m_pDefinition = nullptr;  // in the loaded "snd" block
    std::uint8_t* m_pRecord = nullptr;      // in the loaded "snd" block
    ZSoundInstance* m_pInstance = nullptr;
    int m_iType = 0;
    bool m_bActive = false;
  };

  IAudioControllerType() = default;
  virtual ~IAudioControllerType() = default;
  IAudioControllerType(const IAudioControllerType&) = delete;
  IAudioControllerType& operator=(const IAudioControllerType&) = delete;

  virtual int GetType() const = 0;
  virtual bool Reserved2() const { return false; }
  virtual const void* Reserved3() const;
  virtual int Reserved4() const { return 4; }
  // No type saves state beyond the base, so every updater is saved as the base alone.
  virtual int GetUpdaterSaveSize() const { return kUpdaterBaseSaveSize; }
  // Makes the updater of the stored context; null when the type makes none.
  virtual std::unique_ptr<ZUpdater> CreateUpdater() = 0;

  void SetContext(std::uint8_t* definition, std::uint8_t* record, ZSoundInstance* instance) {
    m_pDefinition = definition;
    m_pRecord = record;
    m_pInstance = instance;
  }
  std::uint8_t* GetDefinition() const { return m_pDefinition; }
  std::uint8_t* GetControllerRecord() const { return m_pRecord; }
  ZSoundInstance* GetInstance() const { return m_pInstance; }

  // The event numbers the type declares; a number already listed, or one past the 25th, is
  // not added.
  void AddEvent(int event);
  int GetEventCount() const { return m_iEventCount; }
  int GetEvent(int i) const { return m_aiEvents[i]; }

 private:
  int m_iEventCount = 0;
  int m_aiEvents[kMaxEvents] = {};
  std::uint8_t* m_pDefinition = nullptr;
  std::uint8_t* m_pRecord = nullptr;
  ZSoundInstance* m_pInstance = nullptr;
};

// The base of every type numbered N; the final class adds the updater.
template <int N>
class TAudioControllerType : public IAudioControllerType {
 public:
  static_assert(N >= 1 && N <= kMaxType);
  int GetType() const override { return N; }
};

}  // namespace vq
