// ZScriptC ("ScriptC"): the scene event that runs one class of the level's script module on
// its geom. Scene values: "Class" (text: the class name; '/' and '\' read as '_', any case)
// and "Parameters" (an array of plain values the class's parameter layout reads in order:
// integers, floats, texts, and texts naming geoms by scene path).
//
// When the scene starts the event loads the module the level define "ScriptCModule" names
// (a plain file name: <project>/scriptcs/_gamerelease/<name>.so, or the ini variable
// "OverrideScriptPath" + "/" + name + ".so"), finds the class, decodes the parameters and
// creates the script's first instance; the ini variable "DisableScripts" (a number other than
// 0) turns scripts off. Without a module or class the event stops itself at stage 1 and the
// scene runs on without it. Afterwards the scene's script scheduler runs the event's threads
// (one schedule each) and geom messages reach the script (ZScriptEventCore).
//
// Saved games: the scene's state saving resets every event (Reset collects this event's
// script blocks into the save's shared table) and then saves it (PostSave: the first script
// event writes the table, its blocks and the classes' saved globals, each one its threads).
// A restore replaces the threads the scene read made with the saved ones (PostLoad); what was
// left of a thread's wait runs down from the restored clock, so it wakes in the frame the saved
// game's would have. Damaged script state fails the whole restore.
//
// While the owner is disabled the scene takes the event's schedule entry away: then every
// thread of the event rests. A resting thread keeps its instances, its priority and what is
// left of its wait (a sleep does not run down while it rests); messages still reach it. When
// the owner is enabled again the resting threads take up new entries, the first thread of
// the ring the event's own. A saved game holds resting threads as they are, and a restore
// into a scene whose owner is disabled makes them rest again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/scheduler/ZScheduledEvent.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/zstdlib/zscriptc/ZScriptEventCore.h"

namespace vq {

class ZScriptC final : public CBaseEvent<ZGEOM>,
                       public IScenePropertyTarget,
                       public ZScriptEventCore,
                       public IScheduleEntryKeeper {
 public:
  ZScriptC();
  ~ZScriptC() override;

  void OnStage1() override;
  void OnStage4() override;
  void Reset() override;
  void PostSave(ISerializerStream* stream) override;
  bool PostLoad(ISerializerStream* stream) override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnScheduledTrigger() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;

  std::uint32_t GetOwnerRef() const override;
  std::uint32_t GetEventRef() const override { return m_Ref; }
  ZScriptSchedule* NewSchedule(int priority) override;
  void OnScriptEnded() override;

  void OnScheduleEntryAdded(ZScheduledEvent& entry) override;
  void OnScheduleEntryLeaving(ZScheduledEvent& entry, bool destroyed) override;

  // One parameter value as the scene gave it.
  struct Parameter {
    ZPackedItem::Kind kind;
    std::int32_t integer;
    float real;
    std::string text;
  };

 private:
  class Thread;
  void SelectClass();
  // The thread on the entry; null for none (a null entry included).
  Thread* ThreadOf(ZScheduledEvent* entry);
  bool HasThread(const Thread* thread) const;
  void RemoveThread(Thread* thread);
  // Frees every thread's script memory and keeps only the event's own schedule (a resting
  // one when the event has no entry).
  void DropThreads();

  std::string m_ClassName;
  std::vector<Parameter> m_Parameters;
  bool m_bModuleLoaded = false;
  std::vector<std::unique_ptr<Thread>> m_Threads;
};

// Keeps the class's registration linked into programs that use the event library.
void LinkScriptC();

}  // namespace vq
