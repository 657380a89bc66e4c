/*
 * Runs an event's script instances as cooperative threads and delivers messages to them. The
 * schedules of an event form a ring, each holding a list of instances with their frame chains. Run
 * steps one schedule's list until a returned command or the time slice stops it, and leaves in the
 * schedule's wake when to go on. OnMessage walks the whole ring, calling handlers or queueing
 * copies that Run delivers later; a handler that adds a first activation makes its schedule due at
 * once. Spawn and Terminate act on the schedule that Run is stepping. SetSchedule must come before
 * AttachFirstList.
 */
#include "engine/zstdlib/zscriptc/ZScriptEventCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"
#include "engine/zstdlib/zscriptc/ZScriptHeap.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"

namespace vq {

namespace {

// Runtime globals of the run loop and of message dispatch.
struct ScriptRunGlobals {
  ZScriptEventCore* runningEvent = nullptr;
  ZScriptSchedule* runningSchedule = nullptr;
  ScriptInstance* runningInstance = nullptr;
  ZScriptSchedule* dispatching = nullptr;
  // Counts the handler dispatches on the stack; the scratch arena may be given up only when it is
  // back at zero.
  int dispatchNesting = 0;
};
ScriptRunGlobals g_Run;
// The scratch arena of direct message dispatch: one at a time, held by the outermost dispatch.
alignas(16) std::uint8_t g_ScratchBytes[kScriptScratchBytes];
ZScriptHeap g_ScratchArena;

// The count shares the flags word with the state bits and starts at bit 12, so three waiting
// messages read as 0x3000.
int QueuedCount(const ScriptInstance* instance) { return (instance->flags & kScriptQueuedCountMask) >> 12; }
// The count is not masked, so callers must keep it within its field: Run stops at 0 and OnMessage
// at kScriptMaxQueued.
void SetQueuedCount(ScriptInstance* instance, int count) {
  instance->flags = std::uint16_t((instance->flags & ~kScriptQueuedCountMask) | (count << 12));
}

ScriptFrame* NewFrame(const ScriptFunctionDesc* function, std::int16_t spawnMark) {
  // frameSize is the size of the whole frame, header included, hence the larger of the two and not
  // their sum. Zeroed memory leaves the caller and callee links null.
  const std::size_t size = std::max<std::size_t>(sizeof(ScriptFrame), function ? function->frameSize : 0);
  auto* frame = static_cast<ScriptFrame*>(ScriptAllocZeroed(size));
  if (!frame) return nullptr;
  frame->function = function;
  frame->handlerMark = 0;
  frame->spawnMark = spawnMark;
  return frame;
}

// Frees a frame chain from its outermost caller down the callee links.
void FreeFrameChain(ScriptFrame* frame) {
  // Any frame of the chain will do as the argument, since the walk first climbs to the outermost
  // caller. Every caller must link back to its callee, or the frames below the gap are not
  // reached.
  if (!frame) return;
  while (frame->caller) frame = frame->caller;
  while (frame) {
    ScriptFrame* callee = frame->callee;
    ScriptFree(frame);
    frame = callee;
  }
}

// Seconds to ticks of 1/1024 second, rounded toward zero: 1.5 gives 1536 and 0.0005 gives 0. NaN
// becomes 0 and large values stop at 2^30 either way, because converting a float outside the
// integer's range is undefined.
std::int32_t TruncTicks(float seconds) {
  const float ticks = seconds * 1024.0f;
  if (std::isnan(ticks)) return 0;
  if (ticks >= 1073741824.0f) return 1 << 30;
  if (ticks <= -1073741824.0f) return -(1 << 30);
  return std::int32_t(ticks);
}

std::int32_t NowTicks() {
  ZScriptHost* host = GetScriptHost();
  return host ? host->Now() : 0;
}

// Restores the running-event globals when a run ends (runs may nest through messages).
struct RunScope {
  // Must be constructed before Run sets the globals, as this copy is what comes back. The two
  // dispatch fields are copied too but not restored, because OnMessage keeps them itself.
  ScriptRunGlobals saved = g_Run;
  ~RunScope() {
    g_Run.runningEvent = saved.runningEvent;
    g_Run.runningSchedule = saved.runningSchedule;
    g_Run.runningInstance = saved.runningInstance;
  }
};

}  // namespace

// Releases no script memory; that is the work of FreeAll.
ZScriptEventCore::~ZScriptEventCore() = default;

// The four getters read g_Run, so they give null unless a Run, or for the dispatching schedule an
// OnMessage, is on the stack.
ZScriptEventCore* ZScriptEventCore::GetRunningEvent() { return g_Run.runningEvent; }
ZScriptSchedule* ZScriptEventCore::GetRunningSchedule() { return g_Run.runningSchedule; }
ZScriptSchedule* ZScriptEventCore::GetDispatchingSchedule() { return g_Run.dispatching; }
ScriptInstance* ZScriptEventCore::GetRunningInstance() { return g_Run.runningInstance; }

void ZScriptEventCore::SetSchedule(ZScriptSchedule* schedule) {
  m_pSchedule = schedule;
  if (schedule) {
    schedule->m_pEvent = this;
    // A schedule without a link becomes a ring of one, because the ring walks follow the links
    // without testing for null. One already in a ring keeps its neighbours.
    if (!schedule->m_pRingNext) schedule->m_pRingNext = schedule;
  }
}

void ZScriptEventCore::RemoveSchedule(ZScriptSchedule* schedule) {
  if (!schedule || !m_pSchedule) return;
  // The ring is singly linked, so the predecessor is found by going all the way round; the
  // schedule must be in a closed ring for this to end. For a ring of one the predecessor is the
  // schedule itself, and the event is left with none.
  ZScriptSchedule* previous = schedule;
  while (previous->m_pRingNext != schedule) previous = previous->m_pRingNext;
  previous->m_pRingNext = schedule->m_pRingNext;
  if (m_pSchedule == schedule) m_pSchedule = previous == schedule ? nullptr : previous;
  if (m_pRunning == schedule) m_pRunning = nullptr;
  // Left as a ring of one, so it can be walked or attached again. Its instance list is not freed
  // here.
  schedule->m_pRingNext = schedule;
}

ScriptInstanceList* ZScriptEventCore::CreateInstance() {
  const ScriptClassRecord* c = m_pClass;
  if (!c) return nullptr;
  // Each allocation is tried only if the ones before it succeeded, so the frame, made last, is
  // null after any failure and is the only result to test. A data size of 0 is no failure and
  // leaves its pointer null.
  auto* list = static_cast<ScriptInstanceList*>(ScriptAllocZeroed(sizeof(ScriptInstanceList)));
  auto* instance = list ? static_cast<ScriptInstance*>(ScriptAllocZeroed(sizeof(ScriptInstance))) : nullptr;
  void* stateData = instance && c->stateDataSize ? ScriptAllocZeroed(c->stateDataSize) : nullptr;
  const bool stateOk = instance && (!c->stateDataSize || stateData);
  void* scriptData = stateOk && c->scriptDataSize ? ScriptAllocZeroed(c->scriptDataSize) : nullptr;
  const bool scriptOk = stateOk && (!c->scriptDataSize || scriptData);
  // The frame has no function yet; Run takes that as the sign to exchange it for one on the main
  // state's start function.
  ScriptFrame* frame = scriptOk ? NewFrame(nullptr, -1) : nullptr;
  if (!frame) {
    ScriptFree(scriptData);
    ScriptFree(stateData);
    ScriptFree(instance);
    ScriptFree(list);
    std::printf("Out of script memory creating script %s (script data size:%u, state data size:%u, ref:%x)\n",
                c->name ? c->name : "", c->scriptDataSize, c->stateDataSize, GetOwnerRef());
    return nullptr;
  }
  instance->scriptData = scriptData;
  instance->classRecord = c;
  instance->owner = GetOwnerRef();
  instance->stateData = stateData;
  instance->state = c->mainState;
  instance->stateTable = c->mainState ? c->mainState->stateTable : nullptr;
  instance->flags = kScriptNewInstanceFlags;
  instance->frame = frame;
  list->first = list->current = instance;
  // The event keeps the script data as well, because spawned instances share it and FreeAll
  // releases it through this pointer.
  m_pScriptData = scriptData;
  return list;
}

bool ZScriptEventCore::AttachFirstList() {
  if (!m_pFirstList || !m_pSchedule) return false;
  m_pSchedule->m_pList = m_pFirstList;
  m_pFirstList->first->schedule = m_pSchedule;
  return true;
}

// Starts a state as a new thread with its own schedule, list and state data, sharing the parent's
// script data. Works only during Run, as the parent is the first instance of the running schedule;
// otherwise, or when memory runs out, the result is null.
ScriptInstance* ZScriptEventCore::Spawn(const ScriptStateDesc* state) {
  ZScriptSchedule* running = m_pRunning;
  if (!state || !running || !running->m_pList || !running->m_pList->first) return nullptr;
  ScriptInstance* parent = running->m_pList->first;
  const ScriptClassRecord* c = parent->classRecord;
  auto* list = static_cast<ScriptInstanceList*>(ScriptAllocZeroed(sizeof(ScriptInstanceList)));
  auto* instance = list ? static_cast<ScriptInstance*>(ScriptAllocZeroed(sizeof(ScriptInstance))) : nullptr;
  void* stateData = instance && c->stateDataSize ? ScriptAllocZeroed(c->stateDataSize) : nullptr;
  const bool stateOk = instance && (!c->stateDataSize || stateData);
  ScriptFrame* start = stateOk ? NewFrame(state->start, -1) : nullptr;
  ScriptFrame* returner = nullptr;
  ScriptFrame* entry = nullptr;
  bool framesOk = start != nullptr;
  // A state with an entry function gets three frames, start calling returner calling entry. The
  // instance begins at the entry frame, so entry code runs before the start function.
  if (framesOk && state->entry) {
    returner = NewFrame(GetFrameReturnDesc(), 0x7FFF);
    entry = returner ? NewFrame(state->entry, 0x7FFF) : nullptr;
    framesOk = entry != nullptr;
  }
  // Made last, so a failure before this point has only script memory to give back.
  ZScriptSchedule* schedule = framesOk ? NewSchedule(running->GetPriority()) : nullptr;
  if (!schedule) {
    ScriptFree(entry);
    ScriptFree(returner);
    ScriptFree(start);
    ScriptFree(stateData);
    ScriptFree(instance);
    ScriptFree(list);
    return nullptr;
  }
  start->spawnMark = entry ? 0 : -1;
  if (entry) {
    start->callee = returner;
    returner->caller = start;
    returner->callee = entry;
    entry->caller = returner;
  }
  instance->scriptData = parent->scriptData;
  instance->owner = parent->owner;
  instance->stateData = stateData;
  instance->classRecord = c;
  instance->state = state;
  // A state ranked below the main state uses the main state's table: with a main rank of 2, rank 1
  // takes the main table, while ranks 2 and 3 bring their own.
  const bool ranked = !c->mainState || state->rank >= c->mainState->rank;
  instance->stateTable = ranked ? state->stateTable : c->mainState->stateTable;
  instance->frame = entry ? entry : start;
  instance->flags = 0;
  list->first = list->current = instance;
  // Into the ring after the running schedule.
  schedule->m_pEvent = this;
  schedule->m_pRingNext = running->m_pRingNext;
  running->m_pRingNext = schedule;
  schedule->m_pList = list;
  instance->schedule = schedule;
  return instance;
}

// Frees a schedule's whole list with its activations, queued messages and frames. Script data is
// shared between the schedules of an event, so freeScriptData may be set only when no other list
// needs it. The result is true only if the script data branch was taken.
bool ZScriptEventCore::FreeInstanceList(ZScriptSchedule* schedule, bool freeScriptData) {
  ScriptInstanceList* list = schedule ? schedule->m_pList : nullptr;
  if (!list) return false;
  bool freedScriptData = false;
  if (freeScriptData && list->first) {
    ScriptFree(list->first->scriptData);
    // Cleared so that FreeAll does not free the same block again.
    if (m_pScriptData == list->first->scriptData) m_pScriptData = nullptr;
    list->first->scriptData = nullptr;
    freedScriptData = true;
  }
  for (ScriptInstance* instance = list->first; instance;) {
    ScriptInstance* next = instance->next;
    for (ScriptActivation* a = instance->activations; a;) {
      ScriptActivation* after = a->next;
      FreeFrameChain(a->frame);
      ScriptFree(a);
      a = after;
    }
    for (ScriptQueuedMessage* m = instance->queue; m;) {
      ScriptQueuedMessage* after = m->next;
      ScriptFree(m);
      m = after;
    }
    instance->queue = nullptr;
    SetQueuedCount(instance, 0);
    FreeFrameChain(instance->frame);
    instance->frame = nullptr;
    // Every instance's own state data goes back, spawned ones' included.
    ScriptFree(instance->stateData);
    ScriptFree(instance);
    instance = next;
  }
  ScriptFree(list);
  // Without this FreeAll would take the freed list for one that was never attached.
  if (m_pFirstList == list) m_pFirstList = nullptr;
  schedule->m_pList = nullptr;
  return freedScriptData;
}

bool ZScriptEventCore::Terminate() {
  ZScriptSchedule* running = m_pRunning;
  if (!running) return true;
  // Only the last schedule in the ring takes the script data with it and reports the end of the
  // script. With two schedules left, the first to terminate frees just its own list and returns
  // false.
  const bool last = running->m_pRingNext == running;
  const bool ended = FreeInstanceList(running, last);
  if (ended) OnScriptEnded();
  return ended;
}

void ZScriptEventCore::FreeAll() {
  if (m_pSchedule) {
    ZScriptSchedule* s = m_pSchedule;
    do {
      // False for each list, since they share one script data block, which is freed once at the
      // end.
      FreeInstanceList(s, false);
      s = s->m_pRingNext;
    } while (s != m_pSchedule);
  }
  if (m_pFirstList) {
    // A list never attached to a schedule (the scene did not reach stage 1).
    struct Loose final : ZScriptSchedule {
      std::int32_t GetWake() const override { return 0; }
      void SetWake(std::int32_t) override {}
      int GetPriority() const override { return 0; }
      void SetPriority(int) override {}
    } loose;
    // FreeInstanceList reaches a list through a schedule, so a temporary one holds it for the
    // call.
    loose.m_pList = m_pFirstList;
    FreeInstanceList(&loose, false);
  }
  ScriptFree(m_pScriptData);
  m_pScriptData = nullptr;
}

void ZScriptEventCore::Run(ZScriptSchedule* schedule) {
  ScriptInstanceList* list = schedule ? schedule->m_pList : nullptr;
  // A schedule whose list has been freed has nothing to step; the event is told that the script
  // ended.
  if (!list) {
    OnScriptEnded();
    return;
  }
  RunScope scope;
  g_Run.runningEvent = this;
  g_Run.runningSchedule = schedule;
  m_pRunning = schedule;
  SetModuleCurrentInstance(list->first);
  ScriptInstance* s = list->current;
  MarkScriptRunStart();
  bool resumed = false;
  for (int steps = 0;; ++steps) {
    // Commands such as kScriptContinue and kScriptSpawn go round without a time check, so this
    // count bounds a script that never gives way. Wake 0 keeps the schedule due, and the next Run
    // goes on from list->current.
    if (steps == kScriptMaxRunSteps) {
      schedule->SetWake(0);
      break;
    }
    // (a)
    if (!s || !s->frame) {
      schedule->SetWake(kScriptWakeDelete);
      break;
    }
    float activationTime = 0;
    ScriptCode code = nullptr;
    bool activation = false;
    // When taking turns, the first instance in list order that has an activation and none of the
    // low three flags set goes ahead of the current one.
    if (s->flags & kScriptTakeTurns) {
      for (ScriptInstance* i = list->first; i; i = i->next) {
        if (!(i->flags & 7) && i->activations) {
          s = i;
          resumed = true;
          activation = true;
          break;
        }
      }
    }
    bool timeCheck = false;
    if (!activation) {
      for (;;) {
        if (!(s->flags & (kScriptBlockActivation1 | kScriptBlockActivation4)) && s->activations) {
          activation = true;
          break;
        }
        // resumed can still be set from an earlier step. Clearing it lets the search go back to
        // the list's current instance once and then end.
        if (resumed) {
          s = list->current;
          resumed = false;
          continue;
        }
        break;
      }
    }
    if (activation) {
      // Read before the code runs, because the activation may be gone afterwards and its time is
      // needed to restore the thread's wake.
      activationTime = s->activations->time;
      const ScriptFrame* frame = s->activations->frame;
      code = frame && frame->function ? frame->function->code : nullptr;
      s->flags |= kScriptActivationRunning;
    } else if (!(s->flags & kScriptQueueMode) && s->queue) {
      // The payload lies directly behind the node, so its size is the block size less the node
      // header.
      ScriptQueuedMessage* head = s->queue;
      if (!(s->flags & kScriptIgnoreMessages))
        OnMessage(head->id, head + 1, ScriptBlockSize(head) - sizeof(ScriptQueuedMessage));
      // Handlers run in between, so the node is removed only if it is still at the head. Only the
      // head's tail pointer is kept up to date, so it passes to the new head; otherwise the next
      // append would use a stale one.
      if (s->queue == head) {
        s->queue = head->next;
        if (s->queue) s->queue->tail = head->tail;
        ScriptFree(head);
        SetQueuedCount(s, std::max(0, QueuedCount(s) - 1));
      }
      timeCheck = true;
    } else {
      // A frame without a function means the state has yet to start or is to start again. The old
      // frame is freed only once the new one exists, so running out of memory leaves the instance
      // as it was.
      if (!s->frame->function) {
        const ScriptFunctionDesc* start = s->state ? s->state->start : nullptr;
        ScriptFrame* fresh = NewFrame(start, -1);
        if (!fresh) break;  // tried again when the schedule is next due
        ScriptFree(s->frame);
        s->frame = fresh;
      }
      code = s->frame->function ? s->frame->function->code : nullptr;
    }
    if (!timeCheck) {
      // (g)
      float result = float(kScriptTerminate);
      if (code) {
        g_Run.runningInstance = s;
        result = code(s);
      } else if (!activation) {
        // A state without a start function has nothing to run.
        result = float(kScriptTerminate);
      } else {
        // An activation without code goes on to the time check, because terminating would also end
        // the thread it interrupted.
        result = float(kScriptTimeCheck);
      }
      s->flags &= std::uint16_t(~kScriptFrameCalled);
      // (h) taking turns
      if (!resumed && (s->flags & kScriptTakeTurns) && s->next) s = s->next;
      if (s->frame && !s->frame->function && s != list->first) {
        // An instance other than the first whose frame has no function is finished. Its
        // predecessor takes the frame into its own chain as callee and becomes the current
        // instance, so list->current below is not left on freed memory.
        ScriptInstance* p = list->first;
        while (p && p->next != s) p = p->next;
        if (p) {
          if (p == list->first) p->flags &= std::uint16_t(~kScriptTakeTurns);
          ScriptFrame* under = p->frame;
          if ((s->flags & kScriptHandOverFrame) && p->activations && p->activations->frame) {
            p->flags &= std::uint16_t(~kScriptHandOverFrame);
            under = p->activations->frame;
          }
          if (under) {
            s->frame->caller = under;
            under->callee = s->frame;
          }
          ScriptFree(s->stateData);
          ScriptFree(s);
          p->next = nullptr;
          s = p;
        }
      }
      list->current = s;
      // (i) commands
      if ((s->flags & kScriptActivationRunning) && (s->flags & kScriptBlockActivation1))
        s->flags &= std::uint16_t(~kScriptBlockActivation1);
      if ((s->flags & kScriptActivationRunning) && (s->flags & kScriptBlockActivation4)) {
        s->flags &= std::uint16_t(~kScriptActivationRunning);
        timeCheck = true;
      } else if ((s->flags & kScriptActivationRunning) && !s->activations) {
        // The last activation has ended, so the result is not read as a command; the interrupted
        // thread gets back the wait that OnMessage saved.
        s->flags &= std::uint16_t(~kScriptActivationRunning);
        // The activation's time is the game time the thread was due when it began (or a
        // suspension); a time that has passed goes on at once.
        std::int32_t wake = TruncTicks(activationTime);
        // Zero means the thread was already due. A positive time is made relative again: 12800 at
        // game time 12600 leaves 200 ticks, while at 13000 it has passed. Negative values are not
        // game times and are set again unchanged.
        bool passed = wake == 0;
        if (wake > 0) {
          wake -= NowTicks();
          passed = wake <= 0;
        }
        if (passed) {
          timeCheck = true;
        } else {
          schedule->SetWake(wake);
          if (s->flags & (kScriptKeepRunning1 | kScriptKeepRunning2)) continue;
          break;
        }
      } else {
        // The whole part selects the command, clamped first so that it fits an int. A value
        // matching no command is a wait in seconds, which the last branch turns into ticks.
        const int command = int(std::trunc(std::clamp(result, -1e9f, 1e9f)));
        if (command == kScriptYield) {
          schedule->SetWake(0);
          break;
        } else if (command == kScriptSetPriority) {
          // Unsigned, so that a negative priority counts as too large: -1 becomes 15, as does 20,
          // while 7 stays 7.
          const auto value = std::uint32_t(GetScriptServiceRegister());
          schedule->SetPriority(value > 15 ? 15 : int(value));
          continue;
        } else if (command == kScriptContinue) {
          continue;
        } else if (command == kScriptSpawn) {
          // The service register carries the state in and the new instance out, or 0 if Spawn
          // failed; the script can read it in its next step.
          auto* state = reinterpret_cast<const ScriptStateDesc*>(GetScriptServiceRegister());
          SetScriptServiceRegister(reinterpret_cast<std::intptr_t>(Spawn(state)));
          continue;
        } else if (command == kScriptTimeCheck) {
          timeCheck = true;
        } else if (command == kScriptTerminate) {
          // Terminate frees the list and s with it, so the loop must be left without touching
          // either.
          schedule->SetWake(kScriptWakeDelete);
          Terminate();
          break;
        } else {
          schedule->SetWake(TruncTicks(result));
          if (s->flags & (kScriptKeepRunning1 | kScriptKeepRunning2)) continue;
          break;
        }
      }
    }
    // (j) time check
    if (IsTimeSliceLeft()) continue;
    // The slice is used up, so the schedule is left due and carries on in a later Run.
    schedule->SetWake(0);
    // (k)
    if (s->flags & (kScriptKeepRunning1 | kScriptKeepRunning2)) continue;
    break;
  }
  // From here on Spawn finds no running schedule and returns null.
  m_pRunning = nullptr;
}

void ZScriptEventCore::OnMessage(std::uint16_t id, const void* data, std::size_t dataSize) {
  if (!m_pSchedule) return;
  const std::uint16_t enterCamera = FindCatalogueMessage("cam_entercamera");
  // A handler reads the whole data of a catalogue message: data given short of it is handed
  // over in a zeroed buffer of that size.
  alignas(16) std::uint8_t whole[kMaxCatalogueMessageSize] = {};
  // Negative for ids outside the catalogue, whose data is handed over as it came.
  const int catalogueSize = GetCatalogueMessageSize(id);
  const void* handlerData = data;
  if (data && catalogueSize > 0 && dataSize < std::size_t(catalogueSize)) {
    // With a catalogue size of 12 and 8 bytes given, bytes 8 to 11 read as zero. The copy fits
    // only while kMaxCatalogueMessageSize is at least the largest size in the table. Null data
    // stays null.
    std::memcpy(whole, data, dataSize);
    handlerData = whole;
  }
  ZScriptSchedule* const ringStart = m_pSchedule;
  ZScriptSchedule* schedule = ringStart;
  do {
    // Read before the handlers run, so a change to this schedule's link does not redirect the
    // walk. A schedule put in right behind this one meanwhile is not reached in this pass.
    ZScriptSchedule* nextSchedule = schedule->m_pRingNext;
    g_Run.dispatching = schedule;
    ScriptInstance* instance = schedule->m_pList ? schedule->m_pList->first : nullptr;
    if (instance && !(instance->flags & kScriptIgnoreMessages)) {
      if (instance->flags & kScriptQueueMode) {
        const int size = GetCatalogueMessageSize(id);
        // Queueing needs a known size, so ids outside the catalogue are dropped, as is a message
        // beyond the limit or one equal to a waiting message in id and bytes. For a message of
        // size 0 the id alone decides.
        bool drop = QueuedCount(instance) >= kScriptMaxQueued || size < 0;
        // Zeroed, so that data shorter than the catalogue size is stored and compared with a zero
        // tail.
        std::uint8_t copy[256] = {};
        const std::size_t bytes = std::min<std::size_t>(std::size_t(std::max(size, 0)), sizeof copy);
        if (!drop && data) std::memcpy(copy, data, std::min(bytes, dataSize));
        for (ScriptQueuedMessage* m = instance->queue; !drop && m; m = m->next)
          drop = m->id == id && std::memcmp(m + 1, copy, bytes) == 0;
        auto* node = drop ? nullptr
                          : static_cast<ScriptQueuedMessage*>(ScriptHeapAllocZeroed(sizeof(ScriptQueuedMessage) + bytes));
        if (node) {
          node->id = id;
          std::memcpy(node + 1, copy, bytes);
          if (instance->queue) {
            instance->queue->tail->next = node;
            instance->queue->tail = node;
          } else {
            instance->queue = node;
            node->tail = node;
          }
          SetQueuedCount(instance, QueuedCount(instance) + 1);
        }
      } else {
        // A handler may send messages that come back to this instance. The old flag and cursor are
        // kept so that the inner dispatch does not end the outer one's state.
        const bool wasHandling = instance->flags & kScriptHandlerRunning;
        instance->flags |= kScriptHandlerRunning;
        const ScriptClassRecord* savedCursor = instance->handlerCursor;
        instance->handlerCursor = instance->classRecord;
        // An inner dispatch finds the arena already set and shares it; resetting it there would
        // take away memory the outer handler is using.
        if (!GetScriptScratchArena()) {
          g_ScratchArena.Reset(g_ScratchBytes, sizeof g_ScratchBytes);
          SetScriptScratchArena(&g_ScratchArena);
        }
        ++g_Run.dispatchNesting;
        const bool noActivations = instance->activations == nullptr;
        if (instance->state && instance->frame) {
          const bool marked = instance->frame->handlerMark & 0x8000;
          instance->frame->handlerMark |= 0x8000;
          // A handler of the state takes the place of all class handlers. Without one, the nearest
          // class up the base chain that has a handler gets the message, and only that one; the
          // cursor then names the class above it.
          if (instance->state->handler) {
            instance->state->handler(instance, id, handlerData);
          } else {
            for (const ScriptClassRecord* c = instance->classRecord; c; c = c->baseClass) {
              instance->handlerCursor = c->baseClass;
              if (c->handler) {
                c->handler(instance, id, handlerData);
                break;
              }
            }
          }
          // The mark is cleared only by the dispatch that set it, and the frame is tested again
          // because the handler may have dropped it.
          if (!marked && instance->frame) instance->frame->handlerMark &= 0x7FFF;
        }
        instance->handlerCursor = savedCursor;
        if (!wasHandling) instance->flags &= std::uint16_t(~kScriptHandlerRunning);
        if (noActivations && instance->activations) {
          // The time the thread was due, kept as a game time for when the activation ends.
          const std::int32_t wake = schedule->GetWake();
          // With 512 ticks to go at game time 12288 this is 12800, kept as 12.5 seconds. As a game
          // time it does not lengthen the wait by the time the activation takes. Zero and negative
          // wakes are kept as they are.
          const std::int32_t due = wake > 0 ? NowTicks() + wake : wake;
          instance->activations->time = float(due) / 1024.0f;
          schedule->SetWake(0);
        }
        --g_Run.dispatchNesting;
      }
    }
    // Applies to every schedule visited, even one that ignores messages: priority 9 drops to 6, 4
    // stays. A lookup result of 0 means the name is not in the catalogue and must not match id 0.
    if (enterCamera && id == enterCamera && schedule->GetPriority() > 6) schedule->SetPriority(6);
    schedule = nextSchedule;
  } while (schedule != ringStart && m_pSchedule);
  // Only the arena set up here is given up, and only by the outermost dispatch; one that was
  // already set by other code stays.
  if (GetScriptScratchArena() == &g_ScratchArena && g_Run.dispatchNesting == 0) {
    if (g_ScratchArena.FreeBytes() != g_ScratchArena.ArenaSize() || g_ScratchArena.RangeCount() != 1)
      Log("Script message %u: a handler kept scratch memory past its dispatch\n", unsigned(id));
    SetScriptScratchArena(nullptr);
  }
  g_Run.dispatching = nullptr;
}

void SendMessageToScripts(std::uint32_t geom, std::uint16_t id, const void* data, std::size_t dataSize) {
  ZScriptHost* host = GetScriptHost();
  if (!host) return;
  std::vector<ZScriptEventCore*> events;
  // The list is complete before the first handler runs, so events that a handler adds do not get
  // this message.
  host->GetScriptEvents(geom, events);
  for (ZScriptEventCore* event : events) event->OnMessage(id, data, dataSize);
}

}  // namespace vq
