/*
 * Drives script events without the real scene. TestHost registers itself as the script host, owns
 * the events and keeps a clock in ticks, while each TestEvent owns its schedules. A script's
 * SetWake call sets a due time, Pump runs what is due at the current tick, and trace messages sent
 * on the way are stored until TakeTraces collects them. Time moves only when a test changes it, so
 * runs are repeatable.
 */
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/zstdlib/zscriptc/ZScriptModule.h"

namespace vq::scripttest {

std::string ModulePath(const char* name) { return std::string(VQ_SCRIPT_MODULE_DIR) + "/" + name + ".so"; }

std::uint64_t g_FakeCycles = 0;
std::uint64_t g_FakeCycleStep = 0;
// The step is added before the value is returned: from 0 with a step of 5, the first read gives 5.
// A step of 0 freezes the counter.
std::uint64_t FakeCycleCounter() { return g_FakeCycles += g_FakeCycleStep; }

// A negative value parks the schedule, as it is then never due. At tick 100, a wake of 50 is due
// at 150 and a wake of 0 at the next Pump.
void TestSchedule::SetWake(std::int32_t ticks) {
  m_Wake = ticks;
  m_Due = ticks >= 0;
  m_DueTime = m_Host.m_Now + std::max(ticks, 0);
}

void TestSchedule::SetPriority(int priority) {
  if (priority < 0 || priority > 15) std::abort();  // the scheduler's rule: a programming error
  m_Priority = priority;
}

// There are 1024 ticks to a second. A negative wake is passed on scaled but not clamped, so
// callers can still recognise it, while an overdue schedule reports 0.
float TestSchedule::GetRemainingSeconds() const {
  if (m_Wake < 0) return float(m_Wake) / 1024.0f;
  return float(std::max(m_DueTime - m_Host.m_Now, 0)) / 1024.0f;
}

TestEvent::TestEvent(TestHost& host, std::uint32_t owner, std::uint32_t ref) : m_Host(host), m_Owner(owner), m_Ref(ref) {}
// The destructor body runs before the members are destroyed, so the schedules still exist while
// FreeAll works.
TestEvent::~TestEvent() { FreeAll(); }

// The event keeps ownership and the caller gets a plain pointer, which stays valid as the vector
// grows because each schedule is allocated separately. The new schedule is due at once.
ZScriptSchedule* TestEvent::NewSchedule(int priority) {
  m_Schedules.push_back(std::make_unique<TestSchedule>(m_Host));
  TestSchedule* schedule = m_Schedules.back().get();
  schedule->m_Priority = priority;
  schedule->SetWake(0);
  return schedule;
}

int TestEvent::ScheduleCount() const {
  if (!GetSchedule()) return 0;
  int count = 0;
  const ZScriptSchedule* s = GetSchedule();
  // The schedules form a ring, so the first is counted before the comparison that ends the walk.
  do {
    ++count;
    s = s->m_pRingNext;
  } while (s != GetSchedule());
  return count;
}

TestHost::TestHost() { SetScriptHost(this); }
TestHost::~TestHost() {
  // The events go while the host is still registered. Left to member destruction, they would be
  // torn down after the host had been unset.
  m_Events.clear();
  SetScriptHost(nullptr);
}

std::intptr_t TestHost::SendGeomMessage(std::uint32_t target, std::uint32_t id, void* data, std::uint32_t) {
  m_GeomMessages.emplace_back(target, id);
  // Message 900 carries two 32-bit integers, the tag and value of a trace. Other messages are
  // recorded by target and id alone.
  if (id == 900 && data) {
    std::int32_t record[2];
    std::memcpy(record, data, sizeof record);
    m_Traces.push_back({target, record[0], record[1]});
  }
  return 1;
}

void TestHost::GetScriptEvents(std::uint32_t geom, std::vector<ZScriptEventCore*>& events) {
  for (auto& event : m_Events)
    if (event->m_Owner == geom) events.push_back(event.get());
}

ZScriptEventCore* TestHost::FindScriptEvent(std::uint32_t eventRef) {
  for (auto& event : m_Events)
    if (event->m_Ref == eventRef) return event.get();
  return nullptr;
}

TestEvent* TestHost::AddEvent(const char* className, std::uint32_t owner, ZScriptParameterSource* params) {
  const ScriptClassRecord* c = FindScriptClass(className);
  if (!c) return nullptr;
  // The reference is the event count plus one, so references start at 1.
  m_Events.push_back(std::make_unique<TestEvent>(*this, owner, std::uint32_t(m_Events.size() + 1)));
  TestEvent* event = m_Events.back().get();
  event->SetClass(c);
  TestParameters none;
  if (!event->DecodeParameters(params ? *params : none, m_SharedTexts)) return nullptr;
  event->SetSchedule(event->NewSchedule(0));
  event->AttachFirstList();
  return event;
}

TestEvent* TestHost::AddEmptyEvent(const char* className, std::uint32_t owner) {
  m_Events.push_back(std::make_unique<TestEvent>(*this, owner, std::uint32_t(m_Events.size() + 1)));
  TestEvent* event = m_Events.back().get();
  event->SetClass(FindScriptClass(className));
  event->SetSchedule(event->NewSchedule(0));
  return event;
}

// Due schedules are gathered before any runs, so one created during a run waits for the next Pump
// and changes to the ring cannot upset the walk.
void TestHost::Pump() {
  for (auto& event : m_Events) {
    std::vector<TestSchedule*> due;
    if (!event->GetSchedule()) continue;
    ZScriptSchedule* s = event->GetSchedule();
    do {
      auto* t = static_cast<TestSchedule*>(s);
      if (t->m_Due && t->m_DueTime <= m_Now) due.push_back(t);
      s = s->m_pRingNext;
    } while (s != event->GetSchedule());
    for (TestSchedule* t : due) {
      // An earlier run in this same pass may have marked this schedule for deletion.
      if (t->m_Wake == kScriptWakeDelete) continue;
      // Cleared before the run, because a SetWake call inside it sets the flag again.
      t->m_Due = false;
      event->Run(t);
    }
    // Deletion waits until the runs are over, since the due list holds plain pointers. The
    // schedule leaves the ring before erase frees it.
    for (auto it = event->m_Schedules.begin(); it != event->m_Schedules.end();) {
      if ((*it)->m_Wake == kScriptWakeDelete) {
        event->RemoveSchedule(it->get());
        it = event->m_Schedules.erase(it);
      } else {
        ++it;
      }
    }
  }
}

std::vector<Trace> TestHost::TakeTraces() {
  std::vector<Trace> traces;
  traces.swap(m_Traces);
  return traces;
}

// Reads are all or nothing and consume from the front: with 1, 2, 3 stored, reading two yields 1
// and 2 and leaves 3. A shortage changes neither side.
bool TestParameters::ReadInts(std::int32_t* values, int count) {
  if (int(ints.size()) < count) return false;
  std::copy_n(ints.begin(), count, values);
  ints.erase(ints.begin(), ints.begin() + count);
  return true;
}
bool TestParameters::ReadFloats(float* values, int count) {
  if (int(floats.size()) < count) return false;
  std::copy_n(floats.begin(), count, values);
  floats.erase(floats.begin(), floats.begin() + count);
  return true;
}
bool TestParameters::ReadTexts(std::string* values, int count) {
  if (int(texts.size()) < count) return false;
  std::copy_n(texts.begin(), count, values);
  texts.erase(texts.begin(), texts.begin() + count);
  return true;
}
bool TestParameters::ReadGeomPaths(std::uint32_t* values, int count) {
  if (int(refs.size()) < count) return false;
  std::copy_n(refs.begin(), count, values);
  refs.erase(refs.begin(), refs.begin() + count);
  return true;
}

}  // namespace vq::scripttest
