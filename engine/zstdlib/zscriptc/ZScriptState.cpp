/*
 * Writes the script memory of scene events to a stream and rebuilds it, with pointers replaced by
 * table indices or encoded module pointers. On the save side, Collect runs for the events first
 * and registers what their threads reach; the first Save then writes the shared table, the block
 * bytes and the classes' globals, and each Save adds its own event's thread records. On the load
 * side, the first Restore reads and checks the shared part, each successful Restore attaches one
 * event's threads, and Finish ends the round. Events must be restored in the order they were
 * saved, because their records follow one another in the stream.
 */
#include "engine/zstdlib/zscriptc/ZScriptState.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"
#include "engine/zstdlib/zscriptc/ZScriptEventCore.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"

namespace vq {

namespace {

// Stride of pointer fields in a layout. LoadWord and StoreWord move eight bytes at a time, so the
// walks rely on pointers of that width.
constexpr std::size_t kPointer = sizeof(void*);
// The saver asserts this limit on a frame's size and the loader refuses a larger one.
constexpr std::uint32_t kMaxFrame = 65535;
// Bounds the walk over a layout that has no end marker: the saver stops there, the loader refuses
// the state.
constexpr int kMaxLayoutTriples = 4096;

// Goes through memcpy because the fields are reached as offsets into raw bytes, where a direct
// typed read would depend on alignment and aliasing.
std::uint64_t LoadWord(const std::uint8_t* at) {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
void StoreWord(std::uint8_t* at, std::uint64_t value) { std::memcpy(at, &value, sizeof value); }
void* LoadPointer(const std::uint8_t* at) { return reinterpret_cast<void*>(LoadWord(at)); }

// Offsets of the pointer fields of the records the engine converts itself.
constexpr std::size_t kTableRecordTable = offsetof(ScriptTableRecord, table);
constexpr std::size_t kTableRecordModule1 = offsetof(ScriptTableRecord, modulePointer1);
constexpr std::size_t kTableRecordModule2 = offsetof(ScriptTableRecord, modulePointer2);

// The saved globals of every class, kind-0 records only; false on a kind the list may not hold.
template <class Visit>
void ForEachSavedGlobal(Visit visit) {
  // Class indices start at 1 and the first null record ends the loop, so without a loaded module
  // nothing is visited.
  for (int c = 1; const ScriptClassRecord* record = GetScriptClass(c); ++c) {
    for (const ScriptSavedGlobal* g = record->savedGlobals; g; ++g) {
      // The low eight bits are the kind and the rest is the size in bytes: a word of 0x1000 is
      // kind 0 with 16 bytes. Kind 5 ends a class's list, and kinds from 6 up are passed over.
      const std::uint32_t kind = g->word & 0xFF;
      if (kind == 5) break;
      VQ_ASSERT_MSG(kind == 0 || kind >= 6, "a saved global of kinds 1 to 4");
      if (kind == 0) visit(g->address, g->word >> 8);
    }
  }
}

}  // namespace

// --- saving --------------------------------------------------------------------------------

std::uint32_t ZScriptStateSaver::Add(void* address, std::uint32_t size, std::uint32_t kind, const void* extra) {
  // The index is the entry's position in the table, which is also its place in the stream. The
  // caller enters it in the map itself, because interior pointers go into a separate one. The
  // current event is kept with the entry, since Convert runs later and must judge instance
  // pointers against the event that registered them.
  const auto index = std::uint32_t(m_Table.size());
  m_Table.push_back({address, size, kind, extra, m_pCurrent});
  return index;
}

// An address that was not registered gives 0, the same as null, so such a pointer is restored as
// null.
std::uint32_t ZScriptStateSaver::IndexOf(const void* address) const {
  auto it = m_Map.find(address);
  return it == m_Map.end() ? 0 : it->second;
}

// Goes once round the event's ring of schedules and compares addresses only. The instance is not
// dereferenced, so a stale pointer in script data can be tested here before anything follows it.
bool ZScriptStateSaver::IsFirstInstanceOf(const ZScriptEventCore* event, const void* instance) const {
  const ZScriptSchedule* start = event ? event->GetSchedule() : nullptr;
  if (!start || !instance) return false;
  const ZScriptSchedule* s = start;
  do {
    if (s->m_pList && s->m_pList->first == instance) return true;
    s = s->m_pRingNext;
  } while (s != start);
  return false;
}

// Returns how many events this round has collected. All Collect calls of a round must come before
// its first Save, because Save ends the collecting phase and later compares its own count with
// this one.
int ZScriptStateSaver::Collect(ZScriptEventCore& event) {
  if (!m_bBegun) {
    m_bBegun = true;
    m_nCollected = 0;
    m_bTableWritten = false;
  }
  m_pCurrent = &event;
  // Entry 0 stands for null, which frees index 0 to mean a null pointer in every converted field.
  if (m_Table.empty()) {
    Add(nullptr, 0, kScriptBlockNone, nullptr);
    m_Map[nullptr] = 0;
  }
  // The schedules form a ring, so the walk ends when it is back at the event's own schedule, not
  // at a null link.
  if (ZScriptSchedule* start = event.GetSchedule()) {
    ZScriptSchedule* s = start;
    do {
      if (s->m_pList) RegisterInstance(s->m_pList->first);
      s = s->m_pRingNext;
    } while (s != start);
  }
  return ++m_nCollected;
}

// Registers the instance and then everything it reaches: later instances, frames, activations,
// queued messages and its two data blocks. The instance is put in the map before its links are
// followed, so a link that leads back to it finds it registered and the recursion ends.
void ZScriptStateSaver::RegisterInstance(ScriptInstance* instance) {
  if (!instance || Registered(instance)) return;
  m_Map[instance] = Add(instance, sizeof(ScriptInstance), kScriptBlockInstance, nullptr);
  RegisterInstance(instance->next);
  RegisterFrame(instance->frame);
  RegisterActivations(instance->activations);
  // The activation pointer is followed only while the list exists. Convert makes the same test and
  // writes 0 otherwise, so a leftover pointer is neither read nor saved.
  if (instance->activations) RegisterActivations(instance->activation);
  RegisterQueue(instance->queue);
  const ScriptClassRecord* c = instance->classRecord;
  // The size comes from the class record and the entry's extra is the current state, whose chain
  // of layouts tells where the block holds pointers. The loader needs that same descriptor to
  // convert the block back.
  if (instance->stateData && !Registered(instance->stateData)) {
    const std::uint32_t size = c ? c->stateDataSize : 0;
    const std::uint32_t index = Add(instance->stateData, size, kScriptBlockStateData, instance->state);
    m_Map[instance->stateData] = index;
    WalkDataLayouts(instance->state, true, static_cast<std::uint8_t*>(instance->stateData), size, index);
  }
  // Instances of one event can share this block, so only the first to arrive registers it. Its
  // layouts start from the class's main state, not from the instance's current one.
  if (instance->scriptData && !Registered(instance->scriptData)) {
    const std::uint32_t size = c ? c->scriptDataSize : 0;
    const ScriptStateDesc* main = c ? c->mainState : nullptr;
    const std::uint32_t index = Add(instance->scriptData, size, kScriptBlockScriptData, main);
    m_Map[instance->scriptData] = index;
    WalkDataLayouts(main, false, static_cast<std::uint8_t*>(instance->scriptData), size, index);
  }
}

// Follows both callee and caller, so the whole chain is registered from whichever frame is met
// first. Each frame is in the map before the recursion, which stops the two directions from
// chasing each other.
void ZScriptStateSaver::RegisterFrame(ScriptFrame* frame) {
  if (!frame || Registered(frame)) return;
  // The heap's block size is used because the locals lie behind the fixed frame header, so
  // sizeof(ScriptFrame) would cut them off.
  const std::size_t size = ScriptBlockSize(frame);
  VQ_ASSERT_MSG(size <= kMaxFrame, "a script frame above 65535 bytes");
  const std::uint16_t* layout = frame->function ? frame->function->frameLayout : nullptr;
  const std::uint32_t index = Add(frame, std::uint32_t(size), kScriptBlockFrame, layout);
  m_Map[frame] = index;
  RegisterFrame(frame->callee);
  RegisterFrame(frame->caller);
  WalkLayout(layout, reinterpret_cast<std::uint8_t*>(frame), std::uint32_t(size), index);
}

// Stopping at a registered activation loses nothing, since the walk that registered it also went
// on along its next links.
void ZScriptStateSaver::RegisterActivations(ScriptActivation* activation) {
  for (; activation && !Registered(activation); activation = activation->next) {
    m_Map[activation] = Add(activation, std::uint32_t(ScriptBlockSize(activation)), kScriptBlockActivation, nullptr);
    RegisterFrame(activation->frame);
  }
}

// The tail is registered as soon as its owner is, so entries need not follow queue order. With
// messages A, B, C and only A's tail set, to C, the table receives A, C, B, and the loop then
// stops at C.
void ZScriptStateSaver::RegisterQueue(ScriptQueuedMessage* message) {
  for (; message && !Registered(message); message = message->next) {
    m_Map[message] = Add(message, std::uint32_t(ScriptBlockSize(message)), kScriptBlockQueued, nullptr);
    RegisterQueue(message->tail);
  }
}

// All the layouts along the state chain describe the same block. State data uses them only down to
// depth 2, script data uses the whole chain: for depths 3, 2, 1 along next, state data is walked
// with the first two layouts.
void ZScriptStateSaver::WalkDataLayouts(const ScriptStateDesc* state, bool stateData, std::uint8_t* block,
                                        std::uint32_t size, std::uint32_t index) {
  for (; state && (!stateData || state->depth >= 2); state = state->next) WalkLayout(state->dataLayout, block, size, index);
}

// A layout is a run of 16-bit triples of kind, start and end, with end exclusive. A triple with
// start 16 and end 32 covers the two pointers at offsets 16 and 24. Module pointer kinds fall to
// the default case because they refer to no block that needs registering.
void ZScriptStateSaver::WalkLayout(const std::uint16_t* layout, std::uint8_t* block, std::uint32_t size, std::uint32_t index) {
  if (!layout || !block) return;
  for (int t = 0; t < kMaxLayoutTriples && layout[3 * t] != kScriptLayoutEnd; ++t) {
    const std::uint16_t kind = layout[3 * t];
    const std::uint32_t start = layout[3 * t + 1], end = layout[3 * t + 2];
    VQ_ASSERT_MSG(start < size && end <= size, "a script layout outside its block");
    switch (kind) {
      case kScriptLayoutText:
        for (std::uint32_t at = start; at + kPointer <= end; at += kPointer) {
          // The stored size includes the closing zero, so "abc" takes 4 bytes. A string met twice
          // has two table entries, both of which are written, while the map leads the two fields
          // to the second.
          auto* text = static_cast<char*>(LoadPointer(block + at));
          // Registered anew at each occurrence: the field saves the latest copy.
          if (text) m_Map[text] = Add(text, std::uint32_t(std::strlen(text) + 1), kScriptBlockText, nullptr);
        }
        break;
      case kScriptLayoutInstance:
        for (std::uint32_t at = start; at + kPointer <= end; at += kPointer) {
          auto* instance = static_cast<ScriptInstance*>(LoadPointer(block + at));
          // Other instances are saved as 0 by ConvertLayout, so registering them here would serve
          // no field.
          if (IsFirstInstanceOf(m_pCurrent, instance)) RegisterInstance(instance);
        }
        break;
      case kScriptLayoutInterior:
        // Each item is two words and only the second is a pointer; the first is saved as it
        // stands. The pointer becomes an offset plus the index of its block: in a block at 0x1000,
        // a pointer to 0x1010 is stored as offset 16. A pointer just past the block's end is left
        // out, as the loader accepts only offsets below the block's size.
        for (std::uint32_t at = start; at + 2 * kPointer <= end; at += 2 * kPointer) {
          const auto* inner = static_cast<std::uint8_t*>(LoadPointer(block + at + kPointer));
          if (inner >= block && inner < block + size && !m_Interior.count(inner)) {
            m_Interior[inner] = Add(reinterpret_cast<void*>(std::uintptr_t(inner - block)), 0, kScriptBlockInterior,
                                    reinterpret_cast<const void*>(std::uintptr_t(index)));
          }
        }
        break;
      // Only the start of this triple is used, as the record has a fixed size. The table it points
      // to becomes a block of its own, whose words Convert treats as module pointers.
      case kScriptLayoutTableRecord: {
        VQ_ASSERT_MSG(start + sizeof(ScriptTableRecord) <= size, "a table record outside its block");
        void* table = LoadPointer(block + start + kTableRecordTable);
        if (table && !Registered(table))
          m_Map[table] = Add(table, std::uint32_t(ScriptBlockSize(table)), kScriptBlockTable, nullptr);
        break;
      }
      default:
        break;
    }
  }
}

// Reads the pointers from the live block and writes their replacements into the copy, so saving
// leaves the running scripts unchanged. It must visit the same fields as WalkLayout, since a
// pointer that walk did not register can only come out as 0.
void ZScriptStateSaver::ConvertLayout(const std::uint16_t* layout, const Entry& entry, std::uint8_t* copy) const {
  if (!layout) return;
  const auto* block = static_cast<const std::uint8_t*>(entry.address);
  for (int t = 0; t < kMaxLayoutTriples && layout[3 * t] != kScriptLayoutEnd; ++t) {
    const std::uint16_t kind = layout[3 * t];
    const std::uint32_t start = layout[3 * t + 1], end = layout[3 * t + 2];
    switch (kind) {
      case kScriptLayoutText:
        for (std::uint32_t at = start; at + kPointer <= end; at += kPointer)
          StoreWord(copy + at, IndexOf(LoadPointer(block + at)));
        break;
      case kScriptLayoutInstance:
        for (std::uint32_t at = start; at + kPointer <= end; at += kPointer) {
          const void* instance = LoadPointer(block + at);
          // Only first instances of the same event are expressible; others save as 0.
          StoreWord(copy + at, IsFirstInstanceOf(entry.event, instance) ? IndexOf(instance) : 0);
        }
        break;
      // The 32-bit code is widened to a full word so that the field keeps its size and the block
      // its offsets. The loader therefore refuses a word above 0xFFFFFFFF.
      case kScriptLayoutModule:
      case kScriptLayoutModule2:
        for (std::uint32_t at = start; at + kPointer <= end; at += kPointer)
          StoreWord(copy + at, EncodeModulePointer(LoadPointer(block + at)));
        break;
      case kScriptLayoutInterior:
        // A pointer that leaves its block is not expressible and saves as 0.
        for (std::uint32_t at = start; at + 2 * kPointer <= end; at += 2 * kPointer) {
          auto it = m_Interior.find(LoadPointer(block + at + kPointer));
          StoreWord(copy + at + kPointer, it == m_Interior.end() ? 0 : it->second);
        }
        break;
      case kScriptLayoutTableRecord:
        StoreWord(copy + start + kTableRecordTable, IndexOf(LoadPointer(block + start + kTableRecordTable)));
        StoreWord(copy + start + kTableRecordModule1, EncodeModulePointer(LoadPointer(block + start + kTableRecordModule1)));
        StoreWord(copy + start + kTableRecordModule2, EncodeModulePointer(LoadPointer(block + start + kTableRecordModule2)));
        break;
      default:
        break;
    }
  }
}

// Starts from a byte copy of the block and overwrites only the pointer fields, so numbers and
// other plain data go out unchanged. All events must have been collected by now, or links between
// blocks would find no index.
void ZScriptStateSaver::Convert(const Entry& entry, std::uint8_t* copy) const {
  switch (entry.kind) {
    case kScriptBlockFrame: {
      const auto* frame = static_cast<const ScriptFrame*>(entry.address);
      StoreWord(copy + offsetof(ScriptFrame, function), EncodeModulePointer(frame->function));
      StoreWord(copy + offsetof(ScriptFrame, callee), IndexOf(frame->callee));
      StoreWord(copy + offsetof(ScriptFrame, caller), IndexOf(frame->caller));
      ConvertLayout(static_cast<const std::uint16_t*>(entry.extra), entry, copy);
      break;
    }
    case kScriptBlockInstance: {
      const auto* i = static_cast<const ScriptInstance*>(entry.address);
      StoreWord(copy + offsetof(ScriptInstance, scriptData), IndexOf(i->scriptData));
      StoreWord(copy + offsetof(ScriptInstance, frame), IndexOf(i->frame));
      StoreWord(copy + offsetof(ScriptInstance, stateData), IndexOf(i->stateData));
      StoreWord(copy + offsetof(ScriptInstance, next), IndexOf(i->next));
      StoreWord(copy + offsetof(ScriptInstance, activations), IndexOf(i->activations));
      StoreWord(copy + offsetof(ScriptInstance, activation), i->activations ? IndexOf(i->activation) : 0);
      StoreWord(copy + offsetof(ScriptInstance, queue), IndexOf(i->queue));
      StoreWord(copy + offsetof(ScriptInstance, classRecord), EncodeModulePointer(i->classRecord));
      StoreWord(copy + offsetof(ScriptInstance, state), EncodeModulePointer(i->state));
      StoreWord(copy + offsetof(ScriptInstance, modulePointer1), EncodeModulePointer(i->modulePointer1));
      StoreWord(copy + offsetof(ScriptInstance, modulePointer2), EncodeModulePointer(i->modulePointer2));
      StoreWord(copy + offsetof(ScriptInstance, stateTable), EncodeModulePointer(i->stateTable));
      // The engine's own pointers are made again on restore.
      StoreWord(copy + offsetof(ScriptInstance, handlerCursor), 0);
      StoreWord(copy + offsetof(ScriptInstance, schedule), 0);
      break;
    }
    case kScriptBlockScriptData:
    case kScriptBlockStateData: {
      const bool stateData = entry.kind == kScriptBlockStateData;
      // Uses the same stopping rule as WalkDataLayouts, so the fields converted here are those
      // that were registered.
      for (auto* s = static_cast<const ScriptStateDesc*>(entry.extra); s && (!stateData || s->depth >= 2); s = s->next)
        ConvertLayout(s->dataLayout, entry, copy);
      break;
    }
    case kScriptBlockActivation: {
      const auto* a = static_cast<const ScriptActivation*>(entry.address);
      StoreWord(copy + offsetof(ScriptActivation, next), IndexOf(a->next));
      StoreWord(copy + offsetof(ScriptActivation, frame), IndexOf(a->frame));
      break;
    }
    // The table is treated as nothing but module pointers; bytes left after the last whole word
    // stay as copied.
    case kScriptBlockTable:
      for (std::uint32_t at = 0; at + kPointer <= entry.size; at += kPointer)
        StoreWord(copy + at, EncodeModulePointer(LoadPointer(static_cast<const std::uint8_t*>(entry.address) + at)));
      break;
    // Only the two links are converted. The message data behind the header is saved byte for byte.
    case kScriptBlockQueued: {
      const auto* m = static_cast<const ScriptQueuedMessage*>(entry.address);
      StoreWord(copy + offsetof(ScriptQueuedMessage, tail), IndexOf(m->tail));
      StoreWord(copy + offsetof(ScriptQueuedMessage, next), IndexOf(m->next));
      break;
    }
    // Text holds no pointers, so its copy is already final.
    default:
      break;
  }
}

// Must be called once for each collected event. The first call of a round writes the part that all
// events share, and every call then writes its own event's threads.
void ZScriptStateSaver::Save(ZScriptEventCore& event, ZScriptStateWriter& out) {
  if (m_bBegun) {
    // Clearing the flag makes the round's later Saves skip the shared part, and lets the next
    // Collect begin a new round.
    m_bBegun = false;
    m_nSaved = 0;
    out.WriteU32(std::uint32_t(m_Table.size()));
    for (const Entry& e : m_Table) {
      // Both kinds of entry take three 32-bit words, so the loader can read the list without
      // knowing the kinds in advance. An interior entry carries its offset in the size position
      // and its parent's index in the extra position.
      if (e.kind == kScriptBlockInterior) {
        out.WriteU32(std::uint32_t(reinterpret_cast<std::uintptr_t>(e.address)));
        out.WriteU32(kScriptBlockInterior);
        out.WriteU32(std::uint32_t(reinterpret_cast<std::uintptr_t>(e.extra)));
      } else {
        out.WriteU32(e.size);
        out.WriteU32(e.kind);
        out.WriteU32(EncodeModulePointer(e.extra));
      }
    }
    // Block bytes follow in table order with no lengths between them; the loader splits them by
    // the sizes already written.
    std::vector<std::uint8_t> copy;
    for (const Entry& e : m_Table) {
      if (e.kind == kScriptBlockInterior || e.size == 0) continue;
      copy.assign(static_cast<const std::uint8_t*>(e.address), static_cast<const std::uint8_t*>(e.address) + e.size);
      Convert(e, copy.data());
      out.WriteBytes(copy.data(), copy.size());
    }
    ForEachSavedGlobal([&](void* address, std::uint32_t size) { out.WriteBytes(address, size); });
  }
  // The schedules are gathered first because their count has to precede them in the stream.
  std::vector<ZScriptSchedule*> schedules;
  if (ZScriptSchedule* start = event.GetSchedule()) {
    ZScriptSchedule* s = start;
    do {
      schedules.push_back(s);
      s = s->m_pRingNext;
    } while (s != start);
  }
  out.WriteU32(std::uint32_t(schedules.size()));
  // One thread takes 16 bytes: the indices of its first and current instance, its priority and the
  // seconds left until it wakes.
  for (ZScriptSchedule* s : schedules) {
    out.WriteU32(s->m_pList ? IndexOf(s->m_pList->first) : 0);
    out.WriteU32(s->m_pList ? IndexOf(s->m_pList->current) : 0);
    out.WriteU32(std::uint32_t(s->GetPriority()));
    out.WriteFloat(s->GetRemainingSeconds());
  }
  // The map is still needed for the thread records of later events, so it is dropped only at the
  // last Save. If fewer Saves than Collects are made, the tables stay filled.
  if (++m_nSaved == m_nCollected) {
    m_Table.clear();
    m_Map.clear();
    m_Interior.clear();
  }
}

// --- restoring -----------------------------------------------------------------------------

bool ZScriptStateLoader::Pointer(std::uint64_t value, std::uint32_t kind, void*& pointer) const {
  // Turns a saved index into an address, and succeeds with null for index 0. An index past the
  // table, or an entry of another kind than the field expects, is refused, so a frame link cannot
  // end up on a text block.
  pointer = nullptr;
  if (value == 0) return true;
  if (value >= m_Table.size()) return false;
  const Entry& e = m_Table[value];
  // Here extra is the parent's index and size the offset: parent 5 with offset 16 gives the
  // address of block 5 plus 16. ReadTable has already checked that the offset lies inside the
  // parent.
  if (e.kind == kScriptBlockInterior) {
    if (kind != kScriptBlockInterior) return false;
    pointer = m_Table[e.extra].address + e.size;
    return true;
  }
  if (e.kind != kind || !e.address) return false;
  pointer = e.address;
  return true;
}

// Also requires the parent to be the block that contains the field, since the saver only records
// pointers into their own block.
bool ZScriptStateLoader::InteriorPointer(std::uint64_t value, std::uint32_t parent, void*& pointer) const {
  if (!Pointer(value, kScriptBlockInterior, pointer)) return false;
  return value == 0 || m_Table[value].extra == parent;
}

// Decoding alone would accept an address anywhere in the module's image, so the result must also
// be one the module lists. Null passes.
bool ZScriptStateLoader::ModulePointer(std::uint64_t value, const void*& pointer) const {
  return value <= 0xFFFFFFFFu && DecodeModulePointer(std::uint32_t(value), pointer) &&
         (!pointer || IsListedModulePointer(pointer));
}

// Works only for the start address of a block. Null means either an unknown address or a block
// saved without a descriptor, so callers compare the result with the descriptor they expect.
const void* ZScriptStateLoader::DescriptorOf(const void* address) const {
  auto it = m_Blocks.find(address);
  return it == m_Blocks.end() ? nullptr : m_Table[it->second].decoded;
}

// Works in passes: read the entries, check them, allocate all blocks, read their bytes, convert
// the pointers, check the result as a whole, then read the globals. On failure it returns with the
// blocks still allocated, and Restore frees them.
bool ZScriptStateLoader::ReadTable(ZScriptStateReader& in) {
  std::uint32_t count = 0;
  // An entry takes 12 bytes, so 120 remaining bytes allow at most 10 entries. This bounds the
  // table before memory is taken for it.
  if (!in.ReadU32(count) || count == 0 || count > in.Remaining() / 12) return false;
  m_Table.assign(count, Entry{});
  for (std::uint32_t i = 0; i < count; ++i) {
    Entry& e = m_Table[i];
    if (!in.ReadU32(e.size) || !in.ReadU32(e.kind) || !in.ReadU32(e.extra)) return false;
    if (e.kind >= kScriptBlockKinds) return false;
  }
  if (m_Table[0].kind != kScriptBlockNone || m_Table[0].size != 0) return false;
  std::size_t bytes = 0;
  // A separate pass, because an interior entry may name a parent further down whose kind and size
  // must already have been read.
  for (std::uint32_t i = 1; i < count; ++i) {
    Entry& e = m_Table[i];
    if (e.kind == kScriptBlockInterior) {
      // The offset is kept in size; the parent must be a block of bytes that holds it.
      if (e.extra >= count || e.extra == 0) return false;
      const Entry& parent = m_Table[e.extra];
      if (parent.kind == kScriptBlockInterior || parent.kind == kScriptBlockNone || e.size >= parent.size) return false;
      continue;
    }
    // The running total is compared after every block, so the allocations that follow cannot ask
    // for more than the stream still holds.
    bytes += e.size;
    if (e.kind == kScriptBlockNone || e.size == 0 || bytes > in.Remaining()) return false;
    static constexpr std::uint32_t kMinimum[] = {0, sizeof(ScriptFrame), sizeof(ScriptInstance), 1, 1, 1,
                                                 sizeof(ScriptActivation), 0, sizeof(ScriptQueuedMessage)};
    // Later steps read these bytes as the records themselves, so a block shorter than its record
    // has to be refused before that.
    if (e.size < kMinimum[e.kind] || (e.kind == kScriptBlockInstance && e.size != sizeof(ScriptInstance)) ||
        (e.kind == kScriptBlockFrame && e.size > kMaxFrame))
      return false;
    // A frame's extra is its layout, which the restore does not use (the function's own is).
    if (e.kind == kScriptBlockFrame ? !DecodeModulePointer(e.extra, e.decoded) : !ModulePointer(e.extra, e.decoded))
      return false;
    // The descriptor's layouts drive the conversion of the block, so a listed module pointer of
    // another sort will not do. A null descriptor is accepted here and compared with the class
    // later, in CheckInstances.
    if (e.kind == kScriptBlockScriptData || e.kind == kScriptBlockStateData) {
      if (e.decoded && !IsKnownStateDesc(e.decoded)) return false;
    }
  }
  // Every block gets its address before any pointer is converted, because links may lead to later
  // entries as well as earlier ones.
  for (std::uint32_t i = 1; i < count; ++i) {
    Entry& e = m_Table[i];
    if (e.kind == kScriptBlockInterior) continue;
    e.address = static_cast<std::uint8_t*>(ScriptAllocZeroed(e.size));
    if (!e.address) return false;
  }
  for (std::uint32_t i = 1; i < count; ++i) {
    Entry& e = m_Table[i];
    if (e.kind == kScriptBlockInterior) continue;
    if (!in.ReadBytes(e.address, e.size)) return false;
    // Converting an instance looks its data blocks up in this map, so it must be complete before
    // the conversion loop starts.
    m_Blocks[e.address] = i;
  }
  for (std::uint32_t i = 1; i < count; ++i)
    if (!ConvertEntry(i)) return false;
  // The order matters: CheckInstances follows frame and activation links with no step limit, and
  // relies on CheckChains having shown that they end.
  if (!CheckChains() || !CheckInstances()) return false;
  // The globals come last, so a table that is refused leaves them untouched. Addresses and sizes
  // are taken from the loaded module, not from the stream. The visitor cannot break off, so the
  // flag turns the remaining visits into no-ops after a failed read.
  bool globalsOk = true;
  ForEachSavedGlobal([&](void* address, std::uint32_t size) {
    if (globalsOk && !in.ReadBytes(address, size)) globalsOk = false;
  });
  return globalsOk;
}

// Converts in place: the word that held an index or code is overwritten with the address. A field
// must therefore be converted only once, as a second pass would take the address for an index.
bool ZScriptStateLoader::ConvertLayout(const std::uint16_t* layout, std::uint32_t index) {
  if (!layout) return true;
  std::uint8_t* const block = m_Table[index].address;
  const std::uint32_t size = m_Table[index].size;
  for (int t = 0; layout[3 * t] != kScriptLayoutEnd; ++t) {
    if (t == kMaxLayoutTriples) return false;
    const std::uint16_t kind = layout[3 * t];
    const std::uint32_t start = layout[3 * t + 1], end = layout[3 * t + 2];
    if (start >= size || end > size) return false;
    void* pointer = nullptr;
    const void* modulePointer = nullptr;
    switch (kind) {
      case kScriptLayoutText:
        for (std::uint32_t at = start; at + kPointer <= end; at += kPointer) {
          if (!Pointer(LoadWord(block + at), kScriptBlockText, pointer)) return false;
          StoreWord(block + at, reinterpret_cast<std::uintptr_t>(pointer));
        }
        break;
      case kScriptLayoutInstance:
        for (std::uint32_t at = start; at + kPointer <= end; at += kPointer) {
          if (!Pointer(LoadWord(block + at), kScriptBlockInstance, pointer)) return false;
          StoreWord(block + at, reinterpret_cast<std::uintptr_t>(pointer));
          // Whether this instance is a proper target depends on the event's threads, which are not
          // known yet. The field and its block are remembered for CheckThreads.
          if (pointer) m_InstanceFields.push_back({block + at, block});
        }
        break;
      case kScriptLayoutModule:
      case kScriptLayoutModule2:
        for (std::uint32_t at = start; at + kPointer <= end; at += kPointer) {
          if (!ModulePointer(LoadWord(block + at), modulePointer)) return false;
          // A function field names a function: the script calls through it.
          if (kind == kScriptLayoutModule && modulePointer && !IsKnownFunctionDesc(modulePointer)) return false;
          StoreWord(block + at, reinterpret_cast<std::uintptr_t>(modulePointer));
        }
        break;
      case kScriptLayoutInterior:
        for (std::uint32_t at = start; at + 2 * kPointer <= end; at += 2 * kPointer) {
          if (!InteriorPointer(LoadWord(block + at + kPointer), index, pointer)) return false;
          StoreWord(block + at + kPointer, reinterpret_cast<std::uintptr_t>(pointer));
        }
        break;
      case kScriptLayoutTableRecord:
        if (start + sizeof(ScriptTableRecord) > size) return false;
        if (!Pointer(LoadWord(block + start + kTableRecordTable), kScriptBlockTable, pointer)) return false;
        StoreWord(block + start + kTableRecordTable, reinterpret_cast<std::uintptr_t>(pointer));
        for (std::size_t field : {kTableRecordModule1, kTableRecordModule2}) {
          if (!ModulePointer(LoadWord(block + start + field), modulePointer)) return false;
          StoreWord(block + start + field, reinterpret_cast<std::uintptr_t>(modulePointer));
        }
        break;
      default:
        break;
    }
  }
  return true;
}

bool ZScriptStateLoader::ConvertDataLayouts(const ScriptStateDesc* state, bool stateData, std::uint32_t index) {
  // The guard ends a descriptor chain that loops back on itself by failing the conversion.
  for (int guard = 0; state && (!stateData || state->depth >= 2); state = state->next, ++guard) {
    if (guard > 4096 || !ConvertLayout(state->dataLayout, index)) return false;
  }
  return true;
}

// Converts one block's links, then tests what the engine will rely on when it uses the block. It
// runs once per entry, after all addresses are known.
bool ZScriptStateLoader::ConvertEntry(std::uint32_t index) {
  Entry& e = m_Table[index];
  std::uint8_t* b = e.address;
  void* p = nullptr;
  const void* m = nullptr;
  // Leaves the converted address in p.
  auto link = [&](std::size_t offset, std::uint32_t kind) {
    if (!Pointer(LoadWord(b + offset), kind, p)) return false;
    StoreWord(b + offset, reinterpret_cast<std::uintptr_t>(p));
    return true;
  };
  // Leaves the decoded pointer in m, which the callers test right after the call. The link lambda
  // does not touch m, so a frame's function is still there after its two links are converted.
  auto module = [&](std::size_t offset) {
    if (!ModulePointer(LoadWord(b + offset), m)) return false;
    StoreWord(b + offset, reinterpret_cast<std::uintptr_t>(m));
    return true;
  };
  switch (e.kind) {
    case kScriptBlockFrame: {
      if (!module(offsetof(ScriptFrame, function))) return false;
      if (m && !IsKnownFunctionDesc(m)) return false;
      if (!link(offsetof(ScriptFrame, callee), kScriptBlockFrame) || !link(offsetof(ScriptFrame, caller), kScriptBlockFrame))
        return false;
      // The locals are walked by the function's own layout, whatever the save says.
      const auto* function = static_cast<const ScriptFunctionDesc*>(m);
      // The function's code and layout expect frameSize bytes, so a shorter block would be read
      // past its end. A frame without a function has no layout to convert.
      if (function && e.size < function->frameSize) return false;
      return ConvertLayout(function ? function->frameLayout : nullptr, index);
    }
    case kScriptBlockInstance: {
      auto* instance = reinterpret_cast<ScriptInstance*>(b);
      if (!link(offsetof(ScriptInstance, scriptData), kScriptBlockScriptData) ||
          !link(offsetof(ScriptInstance, frame), kScriptBlockFrame) ||
          !link(offsetof(ScriptInstance, stateData), kScriptBlockStateData) ||
          !link(offsetof(ScriptInstance, next), kScriptBlockInstance) ||
          !link(offsetof(ScriptInstance, activations), kScriptBlockActivation) ||
          !link(offsetof(ScriptInstance, activation), kScriptBlockActivation) ||
          !link(offsetof(ScriptInstance, queue), kScriptBlockQueued))
        return false;
      // The class record gets no exemption for null, unlike the state and the state table, because
      // its sizes are read below.
      if (!module(offsetof(ScriptInstance, classRecord)) || !IsKnownClassRecord(m)) return false;
      if (!module(offsetof(ScriptInstance, state)) || (m && !IsKnownStateDesc(m))) return false;
      if (!module(offsetof(ScriptInstance, modulePointer1)) || !module(offsetof(ScriptInstance, modulePointer2)))
        return false;
      // The engine reads script values out of the state table.
      if (!module(offsetof(ScriptInstance, stateTable)) || (m && !IsKnownStateTable(m))) return false;
      // These point at engine objects of the session that saved them. Restore sets the schedule
      // again on each thread's first instance.
      instance->handlerCursor = nullptr;
      instance->schedule = nullptr;
      // The script and state data must be as large as the class says.
      const ScriptClassRecord* c = instance->classRecord;
      // The lookup finds its entry because link has just produced the address from the same table.
      // Only blocks that are present are measured; CheckInstances deals with a required one that
      // is absent.
      for (auto [block, size] : {std::pair{instance->scriptData, c->scriptDataSize}, std::pair{instance->stateData, c->stateDataSize}}) {
        if (block && m_Table[m_Blocks.at(block)].size < size) return false;
      }
      return true;
    }
    case kScriptBlockScriptData:
    case kScriptBlockStateData:
      return ConvertDataLayouts(static_cast<const ScriptStateDesc*>(e.decoded), e.kind == kScriptBlockStateData, index);
    case kScriptBlockText:
      // A closing zero in the last byte guarantees that reading the string ends inside the block.
      // The size is at least 1 here, so the index does not wrap.
      return b[e.size - 1] == 0;
    case kScriptBlockActivation:
      return link(offsetof(ScriptActivation, next), kScriptBlockActivation) &&
             link(offsetof(ScriptActivation, frame), kScriptBlockFrame);
    case kScriptBlockTable:
      for (std::uint32_t at = 0; at + kPointer <= e.size; at += kPointer)
        if (!module(at)) return false;
      return true;
    case kScriptBlockQueued: {
      // The message's data, as long as its id's catalogue size, follows the header.
      const int dataSize = GetCatalogueMessageSize(reinterpret_cast<const ScriptQueuedMessage*>(b)->id);
      if (e.size < sizeof(ScriptQueuedMessage) + std::size_t(std::max(dataSize, 0))) return false;
      return link(offsetof(ScriptQueuedMessage, tail), kScriptBlockQueued) &&
             link(offsetof(ScriptQueuedMessage, next), kScriptBlockQueued);
    }
    // Interior entries end up here. They have no bytes of their own and are resolved through the
    // fields that name them.
    default:
      return true;
  }
}

// Every chain the engine walks must end within the table's length.
bool ZScriptStateLoader::CheckChains() const {
  // A chain without a repeat cannot be longer than the table, so more steps than that prove a
  // loop. With 10 entries, the eleventh step fails.
  const std::size_t limit = m_Table.size();
  auto ends = [limit](const void* start, auto next) {
    std::size_t steps = 0;
    for (const void* p = start; p; p = next(p))
      if (++steps > limit) return false;
    return true;
  };
  for (const Entry& e : m_Table) {
    switch (e.kind) {
      case kScriptBlockFrame: {
        // A frame's callee names it as caller and its caller as callee: freeing a chain from
        // either end then frees each frame once.
        const auto* frame = reinterpret_cast<const ScriptFrame*>(e.address);
        if ((frame->callee && frame->callee->caller != frame) || (frame->caller && frame->caller->callee != frame))
          return false;
        if (!ends(e.address, [](const void* p) -> const void* { return static_cast<const ScriptFrame*>(p)->caller; }) ||
            !ends(e.address, [](const void* p) -> const void* { return static_cast<const ScriptFrame*>(p)->callee; }))
          return false;
        break;
      }
      case kScriptBlockInstance:
        if (!ends(e.address, [](const void* p) -> const void* { return static_cast<const ScriptInstance*>(p)->next; }))
          return false;
        break;
      case kScriptBlockActivation:
        if (!ends(e.address, [](const void* p) -> const void* { return static_cast<const ScriptActivation*>(p)->next; }))
          return false;
        break;
      case kScriptBlockQueued:
        if (!ends(e.address, [](const void* p) -> const void* { return static_cast<const ScriptQueuedMessage*>(p)->next; }))
          return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// The frames of a chain, from its outermost caller down the callee links (the chains end:
// CheckChains).
template <class Visit>
static bool ForEachFrameOfChain(const ScriptFrame* frame, Visit visit) {
  // An instance or activation without a frame passes. Otherwise the walk first climbs to the
  // outermost caller, so it covers the whole chain whichever frame it was given, and it stops at
  // the first frame the visitor refuses.
  if (!frame) return true;
  while (frame->caller) frame = frame->caller;
  for (; frame; frame = frame->callee)
    if (!visit(frame)) return false;
  return true;
}

// Checks each restored instance against its class, whichever event it belongs to. A frame with no
// function passes, as there is no code to compare.
bool ZScriptStateLoader::CheckInstances() const {
  auto runsClassCode = [](const ScriptClassRecord* c) {
    return [c](const ScriptFrame* frame) { return !frame->function || IsCodeOfClass(frame->function, c); };
  };
  for (const Entry& e : m_Table) {
    if (e.kind != kScriptBlockInstance) continue;
    const auto* i = reinterpret_cast<const ScriptInstance*>(e.address);
    const ScriptClassRecord* c = i->classRecord;
    // The class's code reads the script and state data the engine made for it.
    if (c->scriptDataSize && !i->scriptData) return false;
    // The block was converted with the layouts of the descriptor named in the save. If that were
    // not the class's main state, the class's code could find unconverted indices where it expects
    // pointers.
    if (i->scriptData && DescriptorOf(i->scriptData) != c->mainState) return false;
    // The same rule for state data, which must have been converted for the state the instance is
    // in.
    if (i->stateData && DescriptorOf(i->stateData) != i->state) return false;
    if (i->state && !IsCodeOfClass(i->state, c)) return false;
    if (!ForEachFrameOfChain(i->frame, runsClassCode(c))) return false;
    for (const ScriptActivation* a = i->activations; a; a = a->next)
      if (!ForEachFrameOfChain(a->frame, runsClassCode(c))) return false;
  }
  return true;
}

// Takes the first and current instance of each of the event's threads. The claims in m_Claimed
// last until Finish, so a block used by one event is refused to another, while the local set knows
// only this event's blocks.
bool ZScriptStateLoader::CheckThreads(const std::vector<std::pair<ScriptInstance*, ScriptInstance*>>& lists) {
  // Every block belongs to one owner, so freeing a thread never frees another's blocks.
  std::unordered_set<const void*> mine;
  // Null needs no owner. Otherwise the first claim succeeds and a second one fails, so a frame
  // named by two threads is refused.
  auto claim = [&](const void* p) { return !p || (m_Claimed.insert(p).second && mine.insert(p).second); };
  auto claimFrame = [&](const ScriptFrame* frame) { return claim(frame); };
  // Every instance of the event runs the first one's class on the one script data block.
  const ScriptClassRecord* c = lists[0].first->classRecord;
  void* scriptData = lists[0].first->scriptData;
  // Claimed once, before the loop, because all instances share it. The instances below are only
  // compared with it; claiming it again would fail at the second one.
  if (!claim(scriptData)) return false;
  for (const auto& [first, current] : lists) {
    // The engine makes each thread's first instance with its state data.
    if (c->stateDataSize && !first->stateData) return false;
    // Claiming the instances also refuses two threads whose lists run into each other.
    for (ScriptInstance* i = first; i; i = i->next) {
      if (!claim(i) || !claim(i->stateData) || i->scriptData != scriptData || i->classRecord != c) return false;
      if (!ForEachFrameOfChain(i->frame, claimFrame)) return false;
      for (ScriptActivation* a = i->activations; a; a = a->next)
        if (!claim(a) || !ForEachFrameOfChain(a->frame, claimFrame)) return false;
      // The queue's head must name the real last message as its tail. With messages A, B, C, A's
      // tail has to be C; the tails of B and C are not compared.
      ScriptQueuedMessage* last = i->queue;
      for (ScriptQueuedMessage* q = i->queue; q; q = q->next) {
        if (!claim(q)) return false;
        last = q;
      }
      if (i->queue && i->queue->tail != last) return false;
    }
  }
  // An instance pointer of the event's data names the first instance of one of its threads,
  // as a save writes them.
  std::unordered_set<const void*> firsts;
  for (const auto& list : lists) firsts.insert(list.first);
  // Fields in blocks this event did not claim are passed over here, since they are judged against
  // the threads of the event that owns them.
  bool named = true;
  for (const auto& field : m_InstanceFields)
    named = named && (!mine.count(field.second) || firsts.count(LoadPointer(field.first)));
  return named;
}

// Used when the table is refused. Entries that had not been allocated by then still have a null
// address and are skipped, as are interior entries, which own no memory.
void ZScriptStateLoader::FreeBlocks() {
  for (Entry& e : m_Table) {
    if (e.kind != kScriptBlockInterior && e.address) ScriptFree(e.address);
    e.address = nullptr;
  }
  m_Table.clear();
  m_Blocks.clear();
  m_InstanceFields.clear();
}

// Reads the shared table on the first call of a round, then this event's thread records. The
// thread records are all read and checked before any schedule is changed, so a refusal up to that
// point leaves the event's schedules as they were.
bool ZScriptStateLoader::Restore(ZScriptEventCore& event, ZScriptStateReader& in) {
  if (!m_bRead) {
    m_bRead = true;
    if (!ReadTable(in)) {
      Log("Saved script state is damaged: the scripts do not run\n");
      FreeBlocks();
      m_bFailed = true;
    }
  }
  // The failure is remembered, so the remaining events are refused without reading from a stream
  // whose position no longer means anything.
  if (m_bFailed) return false;
  ZScriptSchedule* own = event.GetSchedule();
  std::uint32_t count = 0;
  // The event's own schedule carries the first thread, so it must exist and there must be at least
  // one record. Each record takes 16 bytes, which bounds the count before the vectors are sized.
  if (!own || !in.ReadU32(count) || count == 0 || count > in.Remaining() / 16) return false;
  std::vector<std::pair<ScriptInstance*, ScriptInstance*>> lists(count);
  std::vector<std::pair<int, float>> timing(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t first = 0, current = 0, priority = 0;
    float wake = 0;
    void* a = nullptr;
    void* b = nullptr;
    if (!in.ReadU32(first) || !in.ReadU32(current) || !in.ReadU32(priority) || !in.ReadFloat(wake)) return false;
    // The priority is compared unsigned, so a saved -1 reads as 4294967295 and is refused along
    // with anything above 15. A NaN wake time would slip past both limits further down and reach
    // the integer conversion, which is undefined for it.
    if (!Pointer(first, kScriptBlockInstance, a) || !Pointer(current, kScriptBlockInstance, b) || !a || !b ||
        priority > 15 || !std::isfinite(wake))
      return false;
    // The current instance must be on the list that starts at the first one. The walk ends because
    // CheckChains has accepted the next links.
    bool inList = false;
    for (auto* p = static_cast<ScriptInstance*>(a); p; p = p->next) inList |= p == b;
    if (!inList) return false;
    lists[i] = {static_cast<ScriptInstance*>(a), static_cast<ScriptInstance*>(b)};
    timing[i] = {int(priority), wake};
  }
  if (!CheckThreads(lists)) return false;
  ZScriptSchedule* previous = nullptr;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto* handle = static_cast<ScriptInstanceList*>(ScriptAllocZeroed(sizeof(ScriptInstanceList)));
    // The first record reuses the schedule the event already has, and later ones get a new one.
    // When the handle could not be allocated, no new schedule is requested, so the failure path
    // has only the handle to release.
    ZScriptSchedule* schedule = i == 0 ? own : (handle ? event.NewSchedule(timing[i].first) : nullptr);
    if (!handle || !schedule) {
      ScriptFree(handle);
      return false;
    }
    if (i > 0) {
      // Linking in behind the previous schedule keeps the saved order. Starting from a ring of
      // one, three records give own, second, third and back to own, and a later save walks them
      // the same way.
      schedule->m_pEvent = &event;
      schedule->m_pRingNext = previous->m_pRingNext;
      previous->m_pRingNext = schedule;
    }
    handle->first = lists[i].first;
    handle->current = lists[i].second;
    schedule->m_pList = handle;
    schedule->SetPriority(timing[i].first);
    // A second is 1024 ticks, so 0.5 seconds becomes 512.
    const float ticks = timing[i].second * 1024.0f;
    // Limits the wake time to 2^30 ticks either way, because converting a float outside the
    // integer's range is undefined. 2000000 seconds would be 2048000000 ticks and is cut to
    // 1073741824.
    schedule->RestoreWake(ticks >= 1073741824.0f ? (1 << 30) : ticks <= -1073741824.0f ? -(1 << 30) : std::int32_t(ticks));
    handle->first->schedule = schedule;
    previous = schedule;
  }
  // Any thread would do as the source, since CheckThreads has shown that they all use this one
  // block.
  event.m_pScriptData = lists[0].first->scriptData;
  return true;
}

// Call after the last event's Restore. It drops only the bookkeeping and frees no script block,
// because the restored events now use them. Clearing the read flag makes the next Restore expect a
// new table.
void ZScriptStateLoader::Finish() {
  m_Table.clear();
  m_Blocks.clear();
  m_InstanceFields.clear();
  m_Claimed.clear();
  m_bRead = false;
  m_bFailed = false;
}

}  // namespace vq
