// A small stand-in for the scene around script events: a host with a clock that records the
// test module's trace messages, events whose schedules the tests drive by hand or through
// Pump (a scheduler of due times), and the module's path in the build.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/zstdlib/zscriptc/ZScriptEventCore.h"

namespace vq::scripttest {

std::string ModulePath(const char* name);

struct Trace {
  std::uint32_t owner;
  std::int32_t tag;
  std::int32_t value;
  bool operator==(const Trace&) const = default;
};

class TestHost;

class TestSchedule final : public ZScriptSchedule {
 public:
  explicit TestSchedule(TestHost& host) : m_Host(host) {}
  std::int32_t GetWake() const override { return m_Wake; }
  void SetWake(std::int32_t ticks) override;
  int GetPriority() const override { return m_Priority; }
  void SetPriority(int priority) override;
  float GetRemainingSeconds() const override;

  TestHost& m_Host;
  std::int32_t m_Wake = 0;
  int m_Priority = 0;
  bool m_Due = true;           // runs at the next Pump at or after m_DueTime
  std::int32_t m_DueTime = 0;
};

class TestEvent final : public ZScriptEventCore {
 public:
  TestEvent(TestHost& host, std::uint32_t owner, std::uint32_t ref);
  ~TestEvent() override;
  std::uint32_t GetOwnerRef() const override { return m_Owner; }
  std::uint32_t GetEventRef() const override { return m_Ref; }
  ZScriptSchedule* NewSchedule(int priority) override;
  void OnScriptEnded() override { m_bEnded = true; }

  TestSchedule* First() { return static_cast<TestSchedule*>(GetSchedule()); }
  int ScheduleCount() const;

  TestHost& m_Host;
  std::uint32_t m_Owner;
  std::uint32_t m_Ref;
  bool m_bEnded = false;
  std::vector<std::unique_ptr<TestSchedule>> m_Schedules;
};

class TestHost final : public ZScriptHost {
 public:
  TestHost();
  ~TestHost() override;
  std::int32_t Now() const override { return m_Now; }
  std::intptr_t SendGeomMessage(std::uint32_t target, std::uint32_t id, void* data, std::uint32_t sender) override;
  void GetScriptEvents(std::uint32_t geom, std::vector<ZScriptEventCore*>& events) override;
  ZScriptEventCore* FindScriptEvent(std::uint32_t eventRef) override;

  // A script event of `className` on geom `owner`, with its parameters decoded and its first
  // schedule attached; null when the class is unknown.
  TestEvent* AddEvent(const char* className, std::uint32_t owner, ZScriptParameterSource* params = nullptr);
  // An event of `className` with one schedule and no instance yet, for a restore.
  TestEvent* AddEmptyEvent(const char* className, std::uint32_t owner);
  // Runs every due schedule once (ring order), then deletes the schedules asked to go.
  void Pump();
  void Advance(std::int32_t ticks) { m_Now += ticks; }
  std::vector<Trace> TakeTraces();

  std::int32_t m_Now = 0;
  std::vector<Trace> m_Traces;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> m_GeomMessages;  // (target, id)
  std::vector<std::unique_ptr<TestEvent>> m_Events;
  std::map<std::string, char*> m_SharedTexts;
};

// Parameters from plain vectors, read in layout order.
class TestParameters final : public ZScriptParameterSource {
 public:
  bool ReadInts(std::int32_t* values, int count) override;
  bool ReadFloats(float* values, int count) override;
  bool ReadTexts(std::string* values, int count) override;
  bool ReadGeomPaths(std::uint32_t* refs, int count) override;

  std::vector<std::int32_t> ints;
  std::vector<float> floats;
  std::vector<std::string> texts;
  std::vector<std::uint32_t> refs;
};

// A cycle counter the tests move by hand.
extern std::uint64_t g_FakeCycles;
extern std::uint64_t g_FakeCycleStep;  // added at every read
std::uint64_t FakeCycleCounter();

}  // namespace vq::scripttest
