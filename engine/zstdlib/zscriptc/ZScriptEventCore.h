// The engine side of one script event: the class it runs, its threads (one schedule and one
// instance list each, the schedules forming a ring), the run loop with its command codes,
// spawning, termination, messages (queued or handled at once) and parameter decoding.
//
// The scene supplies the schedules and the event around it (ZScriptHost, ZScriptSchedule):
// a schedule's wake value is in ticks of 1/1024 s: above 0 a delay, 0 the next scheduler
// pass, kScriptWakeDelete the schedule is to go, other negative values suspended until
// woken. The core never deletes a schedule; the scheduler does when it reads the delete
// value.
//
// Script memory comes from the script heap (ZScriptModule.h). Main thread only; message
// dispatch may nest (a handler sends a message).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/zstdlib/zscriptc/VqScriptModule.h"

namespace vq {

class ZScriptEventCore;

constexpr std::int32_t kScriptWakeDelete = -2048;
constexpr std::int32_t kScriptWakeSuspend = -1024;
// Usable bytes of the scratch arena of a direct message dispatch.
constexpr std::size_t kScriptScratchBytes = 3808;
constexpr int kScriptMaxQueued = 15;
// Steps of one run (function calls, activations, queued messages) before the thread goes on
// at the next pass, as when its time slice is used, keep-running flags or not: a thread that
// keeps running and never yields would otherwise hold the game for good.
constexpr int kScriptMaxRunSteps = 10000;

// One thread of a script event as the scheduler sees it.
class ZScriptSchedule {
 public:
  virtual ~ZScriptSchedule() = default;
  virtual std::int32_t GetWake() const = 0;
  virtual void SetWake(std::int32_t ticks) = 0;
  // The wake value of a restored schedule: what was left of its wait when the game was saved,
  // to run down from the restored clock's time, as it would have in the saved game.
  virtual void RestoreWake(std::int32_t ticks) { SetWake(ticks); }
  virtual int GetPriority() const = 0;
  virtual void SetPriority(int priority) = 0;  // 0..15
  // True when the schedule was changed since the scheduler last filed it (its wake value is
  // then still relative).
  virtual bool IsChanged() const { return false; }
  // Seconds until the schedule is due: a suspension's own (negative) value, else at least 0.
  virtual float GetRemainingSeconds() const { return float(GetWake()) / 1024.0f; }

  ScriptInstanceList* m_pList = nullptr;
  ZScriptSchedule* m_pRingNext = this;  // the event's next schedule; itself when alone
  ZScriptEventCore* m_pEvent = nullptr;
};

// What the scripts reach of the scene.
class ZScriptHost {
 public:
  virtual ~ZScriptHost() = default;
  // Game time in ticks of 1/1024 s.
  virtual std::int32_t Now() const = 0;
  // The result of the target geom's message handler; 0 when the target does not resolve.
  virtual std::intptr_t SendGeomMessage(std::uint32_t target, std::uint32_t id, void* data,
                                        std::uint32_t sender) = 0;
  // The script events attached to a geom, in attachment order.
  virtual void GetScriptEvents(std::uint32_t geom, std::vector<ZScriptEventCore*>& events) = 0;
  // The script event of a handle, or null.
  virtual ZScriptEventCore* FindScriptEvent(std::uint32_t eventRef) = 0;
};

// Where decoded parameters come from (the event's data in the scene). Each call reads one
// array of exactly `count` values; false when the data do not hold it.
class ZScriptParameterSource {
 public:
  virtual ~ZScriptParameterSource() = default;
  virtual bool ReadInts(std::int32_t* values, int count) = 0;
  virtual bool ReadFloats(float* values, int count) = 0;
  virtual bool ReadTexts(std::string* values, int count) = 0;
  // Geom paths resolved to references (0 for a path that names nothing).
  virtual bool ReadGeomPaths(std::uint32_t* refs, int count) = 0;
};

class ZScriptEventCore {
 public:
  ZScriptEventCore() = default;
  virtual ~ZScriptEventCore();
  ZScriptEventCore(const ZScriptEventCore&) = delete;
  ZScriptEventCore& operator=(const ZScriptEventCore&) = delete;

  // The scene side of the event.
  virtual std::uint32_t GetOwnerRef() const = 0;
  virtual std::uint32_t GetEventRef() const = 0;
  // A new schedule for the event with the given priority, due at the next pass; null when
  // none can be made. The core links it into the ring.
  virtual ZScriptSchedule* NewSchedule(int priority) = 0;
  // The script has ended: the event stops.
  virtual void OnScriptEnded() = 0;

  // Selects the class (null: no script).
  void SetClass(const ScriptClassRecord* classRecord) { m_pClass = classRecord; }
  const ScriptClassRecord* GetClass() const { return m_pClass; }
  // Gives the event its first schedule (the ring's entry).
  void SetSchedule(ZScriptSchedule* schedule);
  ZScriptSchedule* GetSchedule() const { return m_pSchedule; }
  // Unlinks a schedule from the ring (the scheduler deletes it afterwards).
  void RemoveSchedule(ZScriptSchedule* schedule);

  // CreateScriptInstance: handle, instance, state data, script data and frame from the
  // script heap, or null (reported) when the heap is full.
  ScriptInstanceList* CreateInstance();
  // Decodes the parameters by the class's layout, creates the first instance and calls the
  // class's reader and initialiser. False (logged) when the data do not fit the layout or
  // memory runs out; the event then has no script.
  // Texts equal to an earlier one share its copy through `sharedTexts` (kept by the caller
  // for the length of the scene read).
  bool DecodeParameters(ZScriptParameterSource& source, std::map<std::string, char*>& sharedTexts);
  // Attaches the first instance list to the event's schedule (scene stage 1). False when
  // there is none (the event stops).
  bool AttachFirstList();
  ScriptInstanceList* GetFirstList() const { return m_pFirstList; }

  // One run of the schedule's list.
  void Run(ZScriptSchedule* schedule);
  // A message to every thread, queued or handled at once. `dataSize` bounds what is read from
  // `data`: a handler is given at least the catalogue size of the message, the bytes past
  // `dataSize` zero.
  void OnMessage(std::uint16_t id, const void* data, std::size_t dataSize);
  ScriptInstance* Spawn(const ScriptStateDesc* state);
  // Ends the running thread; true when that was the last one (the event stops).
  bool Terminate();
  // Frees every thread's instances and the script data.
  void FreeAll();

  // Runtime globals the services read.
  static ZScriptEventCore* GetRunningEvent();
  static ZScriptSchedule* GetRunningSchedule();
  static ZScriptSchedule* GetDispatchingSchedule();
  static ScriptInstance* GetRunningInstance();

 protected:
  bool FreeInstanceList(ZScriptSchedule* schedule, bool freeScriptData);

 private:
  friend class ZScriptStateSaver;
  friend class ZScriptStateLoader;
  const ScriptClassRecord* m_pClass = nullptr;
  ZScriptSchedule* m_pSchedule = nullptr;       // the ring's entry
  ZScriptSchedule* m_pRunning = nullptr;        // the schedule of the run in progress
  ScriptInstanceList* m_pFirstList = nullptr;   // made by DecodeParameters
  void* m_pScriptData = nullptr;
};

// Sends a message to every script event attached to a geom.
void SendMessageToScripts(std::uint32_t geom, std::uint16_t id, const void* data, std::size_t dataSize);

}  // namespace vq
