#include "engine/eventsbase/scripts/ZScriptC.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "common/basic/ZLog.h"
#include "engine/enginedata/scheduler/ZScheduledEvent.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CSharedCom.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "engine/zstdlib/zscriptc/ZScriptNatives.h"
#include "engine/zstdlib/zscriptc/ZScriptState.h"

namespace vq {

namespace {
constexpr ZSceneValue kScriptCValueRows[] = {
    {"Class", ZSceneValueType::kString},
    {"Parameters", ZSceneValueType::kGeoms},
};
const ZSceneValues kScriptCValues{kScriptCValueRows, sizeof kScriptCValueRows / sizeof kScriptCValueRows[0]};
}  // namespace

// Per-frame updates, geom messages, the script list.
VQ_ROUTINE_CLASS_WITH_VALUES(ZScriptC, ZGEOM, ScriptC, 0, 0x1230, &kScriptCValues);

namespace {

// The scene as the scripts see it.
class SceneScriptHost final : public ZScriptHost {
 public:
  std::int32_t Now() const override {
    ZSceneServices* scene = FindSceneServices();
    return scene ? scene->GetGameTime() : 0;
  }
  std::intptr_t SendGeomMessage(std::uint32_t target, std::uint32_t id, void* data, std::uint32_t sender) override {
    ZGEOM* geom = GetGeomFromRef(target);
    if (!geom) return 0;
    // Scene messages carry one data word.
    std::uint32_t word = 0;
    if (data) std::memcpy(&word, data, sizeof word);
    return geom->HandleMessage(id, word, GetGeomFromRef(sender)) ? 1 : 0;
  }
  void GetScriptEvents(std::uint32_t geomRef, std::vector<ZScriptEventCore*>& events) override {
    ZGEOM* geom = GetGeomFromRef(geomRef);
    if (!geom || !geom->HasEvents()) return;
    const ZGeomEventList& list = geom->GetEventList()->m_List;
    for (int i = 0, n = list.Count(); i < n; ++i)
      if (auto* script = dynamic_cast<ZScriptC*>(GetEventFromRef(list.GetAt(i)))) events.push_back(script);
  }
  ZScriptEventCore* FindScriptEvent(std::uint32_t eventRef) override {
    return dynamic_cast<ZScriptC*>(GetEventFromRef(eventRef));
  }
};

SceneScriptHost g_SceneScriptHost;

// One save's table lives from the first event's Reset to the last PostSave; a Reset after a
// PostSave begins the next save. The restore's table lives from the first PostLoad to the
// scene's stage 4 (or the scene's end when the restore failed).
std::unique_ptr<ZScriptStateSaver> g_ScriptCSaver;
ZScriptStateLoader g_ScriptCLoader;
// Each event's script state is one length-prefixed byte run; more than this is damage.
constexpr std::int32_t kScriptCMaxStateBytes = 16 << 20;

// Parameters from the scene's flat list, consumed in layout order.
class SceneParameters final : public ZScriptParameterSource {
 public:
  explicit SceneParameters(const std::vector<ZScriptC::Parameter>& values) : m_Values(values) {}
  bool ReadInts(std::int32_t* values, int count) override {
    return Take(count, [&](const ZScriptC::Parameter& p, int i) {
      if (p.kind != ZPackedItem::kInt && p.kind != ZPackedItem::kBool) return false;
      values[i] = p.integer;
      return true;
    });
  }
  bool ReadFloats(float* values, int count) override {
    return Take(count, [&](const ZScriptC::Parameter& p, int i) {
      if (p.kind == ZPackedItem::kInt) values[i] = float(p.integer);
      else if (p.kind == ZPackedItem::kFloat || p.kind == ZPackedItem::kDouble) values[i] = p.real;
      else return false;
      return true;
    });
  }
  bool ReadTexts(std::string* values, int count) override {
    return Take(count, [&](const ZScriptC::Parameter& p, int i) {
      if (p.kind != ZPackedItem::kString) return false;
      values[i] = p.text;
      return true;
    });
  }
  bool ReadGeomPaths(std::uint32_t* refs, int count) override {
    return Take(count, [&](const ZScriptC::Parameter& p, int i) {
      if (p.kind != ZPackedItem::kString) return false;
      ZGEOM* geom = FindGeomByScenePath(p.text);
      refs[i] = geom ? GetRefFromGeom(geom) : 0;
      return true;
    });
  }

 private:
  template <class F>
  bool Take(int count, F take) {
    if (count < 0 || std::size_t(count) > m_Values.size() - m_nNext) return false;
    for (int i = 0; i < count; ++i)
      if (!take(m_Values[m_nNext++], i)) return false;
    return true;
  }
  const std::vector<ZScriptC::Parameter>& m_Values;
  std::size_t m_nNext = 0;
};

// The text of a level define, or empty.
std::string LevelText(const char* name) {
  ZSceneServices* scene = FindSceneServices();
  CSharedCom* values = scene ? scene->GetLevelValues() : nullptr;
  if (!values) return {};
  const ZComEntry entry = values->Find(name, 0);  // 0: the name with its terminator
  if (!entry) return {};
  const auto* data = reinterpret_cast<const char*>(entry.Data());
  return std::string(data, strnlen(data, entry.DataSize()));
}

const char* IniText(const char* name) {
  const char* text = nullptr;
  return g_pSys && g_pSys->GetVariable(name, &text) ? (text ? text : "") : nullptr;
}

}  // namespace

void LinkScriptC() {}

// One thread of the event: its entry in the scene's scheduler, or none while it rests (the
// owner is disabled); a resting thread keeps its priority and its remaining wait itself.
class ZScriptC::Thread final : public ZScriptSchedule {
 public:
  explicit Thread(ZScheduledEvent* entry, int priority = 0, std::int32_t wake = 0)
      : m_pEntry(entry), m_nPriority(priority), m_lWake(wake) {}
  std::int32_t GetWake() const override { return m_pEntry ? m_pEntry->GetInterval() : m_lWake; }
  void SetWake(std::int32_t ticks) override {
    if (m_pEntry) {
      m_pEntry->SetIntervalTicks(ticks);
    } else {
      m_lWake = ticks;
    }
  }
  void RestoreWake(std::int32_t ticks) override {
    if (m_pEntry) {
      m_pEntry->ResumeWait(ticks);
    } else {
      m_lWake = ticks;
    }
  }
  int GetPriority() const override { return m_pEntry ? m_pEntry->GetPriority() : m_nPriority; }
  void SetPriority(int priority) override {
    if (m_pEntry) {
      m_pEntry->SetPriority(priority);
    } else {
      m_nPriority = priority;
    }
  }
  // A resting thread's wait is always relative, as a changed entry's.
  bool IsChanged() const override { return m_pEntry ? m_pEntry->IsDirty() : true; }
  float GetRemainingSeconds() const override {
    return m_pEntry ? m_pEntry->GetRemainingSeconds() : float(m_lWake) / 1024.0f;
  }
  // Lets go of the entry (returned, null when resting already), keeping its priority and what
  // is left of its wait.
  ZScheduledEvent* Rest() {
    ZScheduledEvent* entry = m_pEntry;
    if (!entry) return nullptr;
    m_nPriority = entry->GetPriority();
    m_lWake = entry->GetRemainingTicks();
    m_pEntry = nullptr;
    return entry;
  }
  // Takes up an entry with the priority and the wait the thread kept.
  void Resume(ZScheduledEvent* entry) {
    m_pEntry = entry;
    entry->SetPriority(m_nPriority);
    entry->SetIntervalTicks(m_lWake);
  }
  ZScheduledEvent* m_pEntry;

 private:
  int m_nPriority;
  std::int32_t m_lWake;  // ticks, as an entry's interval
};

ZScriptC::ZScriptC() { SetScriptHost(&g_SceneScriptHost); }

ZScriptC::~ZScriptC() {
  g_ScriptCLoader.Finish();
  FreeAll();
  if (m_bModuleLoaded) UnloadScriptModule();
}

std::uint32_t ZScriptC::GetOwnerRef() const { return m_pOwner ? GetRefFromGeom(m_pOwner) : 0; }

bool ZScriptC::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (value.key == stream.GetKeyId("Class") && value.kind == ZPackedItem::kString) {
    m_ClassName = value.text;
    return true;
  }
  return false;
}

bool ZScriptC::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (key != stream.GetKeyId("Parameters")) return false;
  m_Parameters.clear();
  for (const ZPackedItem& e : elements)
    m_Parameters.push_back({e.kind, e.integer, e.kind == ZPackedItem::kDouble ? float(e.real64) : e.real, e.text});
  return true;
}

// The scene's named values exist once its geoms are read: the module is chosen at stage 1.
void ZScriptC::SelectClass() {
  const std::string module = LevelText("ScriptCModule");
  if (module.empty() || m_ClassName.empty()) return;
  const char* disabled = IniText("DisableScripts");
  if (disabled && std::atof(disabled) != 0.0) return;
  const std::string path =
      MakeScriptModulePath(module.c_str(), g_pSys ? g_pSys->GetProjectPath() : "", IniText("OverrideScriptPath"));
  if (path.empty()) return;
  SetScriptNativeTable(g_ScriptNativeTable);
  m_bModuleLoaded = LoadScriptModule(path.c_str());
  if (!m_bModuleLoaded) return;
  SetClass(FindScriptClass(m_ClassName.c_str()));
  if (!GetClass()) Log("Script class \"%s\" is not in module %s\n", m_ClassName.c_str(), module.c_str());
}

void ZScriptC::OnStage1() {
  SelectClass();
  std::map<std::string, char*> sharedTexts;
  SceneParameters parameters(m_Parameters);
  if (GetClass() && !FindSceneServices()->IsRestoringSavedGame()) DecodeParameters(parameters, sharedTexts);
  m_Parameters.clear();
  if (GetFirstList() && m_pScheduledEvent) {
    m_Threads.push_back(std::make_unique<Thread>(m_pScheduledEvent));
    SetSchedule(m_Threads.back().get());
    if (AttachFirstList()) return;
  }
  OnScriptEnded();
}

void ZScriptC::OnStage4() { g_ScriptCLoader.Finish(); }

void ZScriptC::Reset() {
  if (!g_ScriptCSaver || !g_ScriptCSaver->IsCollecting()) g_ScriptCSaver = std::make_unique<ZScriptStateSaver>();
  g_ScriptCSaver->Collect(*this);
}

void ZScriptC::PostSave(ISerializerStream* stream) {
  if (stream->Channel() != 1 || !stream->IsWriting()) return;
  // 0 bytes: the event runs no script (nothing to restore).
  ZScriptStateBuffer state;
  if (GetSchedule() && g_ScriptCSaver) g_ScriptCSaver->Save(*this, state);
  std::int32_t size = std::int32_t(state.Bytes().size());
  stream->BeginField(kNoKey, kFieldInt);
  stream->SerializeInt(size);
  stream->EndField(kFieldInt);
  stream->SerializeBlob(kNoKey, const_cast<std::uint8_t*>(state.Bytes().data()), std::uint32_t(size));
}

bool ZScriptC::PostLoad(ISerializerStream* stream) {
  ZSceneServices* scene = FindSceneServices();
  if (stream->Channel() != 1 || stream->IsWriting() || !scene || !scene->IsRestoringSavedGame()) return true;
  std::int32_t size = 0;
  stream->BeginField(kNoKey, kFieldInt);
  stream->SerializeInt(size);
  stream->EndField(kFieldInt);
  if (stream->HasError() || size < 0 || size > kScriptCMaxStateBytes) {
    Log("Scene state: the script state of %s claims %d bytes; the load fails\n", m_ClassName.c_str(), size);
    GetGeomBuffer().MarkLoadDamaged();
    return true;
  }
  std::vector<std::uint8_t> bytes(std::size_t(size), 0);
  stream->SerializeBlob(kNoKey, bytes.data(), std::uint32_t(size));
  if (stream->HasError()) return true;
  // The threads the scene read made give way to the saved ones.
  DropThreads();
  if (size == 0) {
    OnScriptEnded();
    return true;
  }
  ZScriptStateBuffer in(bytes.data(), bytes.size());
  if (!g_ScriptCLoader.Restore(*this, in)) {
    Log("Scene state: the saved state of script \"%s\" is damaged; the load fails\n", m_ClassName.c_str());
    DropThreads();
    GetGeomBuffer().MarkLoadDamaged();
    return true;
  }
  // The script ran its first run before it was saved.
  DisableFrameUpdate();
  return true;
}

void ZScriptC::DropThreads() {
  FreeAll();
  Thread* own = ThreadOf(m_pScheduledEvent);
  for (std::size_t i = m_Threads.size(); i-- > 0;) {
    Thread* thread = m_Threads[i].get();
    if (thread == own) continue;
    if (ZScheduledEvent* entry = thread->Rest()) entry->SetIntervalTicks(kScriptWakeDelete);
    RemoveThread(thread);
  }
  if (!own) {
    // No thread holds the event's entry: without an entry (the owner is disabled) the
    // restored threads rest.
    m_Threads.push_back(std::make_unique<Thread>(m_pScheduledEvent));
    own = m_Threads.back().get();
  }
  own->m_pRingNext = own;
  SetSchedule(own);
}

ZScriptC::Thread* ZScriptC::ThreadOf(ZScheduledEvent* entry) {
  if (!entry) return nullptr;
  for (auto& thread : m_Threads)
    if (thread->m_pEntry == entry) return thread.get();
  return nullptr;
}

bool ZScriptC::HasThread(const Thread* thread) const {
  return std::any_of(m_Threads.begin(), m_Threads.end(), [&](auto& t) { return t.get() == thread; });
}

void ZScriptC::RemoveThread(Thread* thread) {
  RemoveSchedule(thread);
  m_Threads.erase(std::remove_if(m_Threads.begin(), m_Threads.end(), [&](auto& t) { return t.get() == thread; }),
                  m_Threads.end());
}

void ZScriptC::OnScheduleEntryLeaving(ZScheduledEvent& entry, bool destroyed) {
  Thread* leaving = ThreadOf(&entry);
  if (!leaving) return;
  if (destroyed) {
    leaving->Rest();  // the scene's scheduler goes
    return;
  }
  // The event loses its schedule (its owner is disabled): every thread rests, and the entries
  // of the others go as well.
  for (auto& thread : m_Threads) {
    ZScheduledEvent* other = thread->Rest();
    if (other && other != &entry) other->SetIntervalTicks(kScriptWakeDelete);
  }
}

void ZScriptC::OnScheduleEntryAdded(ZScheduledEvent& entry) {
  ZScriptSchedule* const start = GetSchedule();
  if (!start) return;
  // The resting threads take up entries in ring order, so that a restored game files them as
  // the saved one did; the first takes the event's own.
  ZScheduledEvent* own = &entry;
  ZScriptSchedule* s = start;
  do {
    auto* thread = static_cast<Thread*>(s);
    s = s->m_pRingNext;
    if (thread->m_pEntry) continue;
    ZScheduledEvent* taken = own ? own : entry.Clone();
    own = nullptr;
    if (taken) thread->Resume(taken);  // a full pool (logged) leaves the thread resting
  } while (s != start);
}

ZScriptSchedule* ZScriptC::NewSchedule(int priority) {
  if (!m_pScheduledEvent) {
    // The owner is disabled: the new thread rests with the others.
    m_Threads.push_back(std::make_unique<Thread>(nullptr, priority, 0));
    return m_Threads.back().get();
  }
  ZScheduledEvent* entry = m_pScheduledEvent->Clone();
  if (!entry) return nullptr;
  entry->SetPriority(priority);
  entry->SetIntervalTicks(0);
  m_Threads.push_back(std::make_unique<Thread>(entry));
  return m_Threads.back().get();
}

void ZScriptC::OnScheduledTrigger() {
  // Whichever comes first, the scheduler's turn or the first frame update, runs the script's
  // first run; the frame update must not run it again, or it cuts short the wait the first
  // run asked for.
  DisableFrameUpdate();
  Thread* thread = ThreadOf(m_pScheduledEvent);
  if (!thread) return;
  const ZEVENTREF self = m_Ref;
  Run(thread);
  if (GetEventFromRef(self) != this) return;
  // A thread asked to go: the scheduler deletes its entry after this run (or has taken it
  // already, when the run disabled the owner), so it leaves the ring now.
  if (HasThread(thread) && thread->GetWake() == kScriptWakeDelete) RemoveThread(thread);
}

void ZScriptC::OnFrameUpdate() {
  DisableFrameUpdate();
  if (Thread* thread = static_cast<Thread*>(GetSchedule())) Run(thread);
}

int ZScriptC::OnMessage(std::uint16_t message, std::uint32_t data) {
  ZScriptEventCore::OnMessage(message, &data, sizeof data);
  return 0;
}

void ZScriptC::OnScriptEnded() {
  DisableFrameUpdate();
  m_Flags &= ~0x20u;
  Stop();
}

}  // namespace vq
