/*
 * Loads the script module, checks its directory and carries the runtime between engine and script
 * code. LoadScriptModule opens the library, InspectModule validates it and records its
 * descriptors, and only then are heap, services and natives put in place and the classes' load
 * functions run. The services the scripts call, the allocation functions, the time slice and the
 * parameter cursor share the state in g_Script. The pointer functions turn module addresses into
 * 32-bit values and back, and tell whether an address is a listed descriptor.
 */
#include "engine/zstdlib/zscriptc/ZScriptModule.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/zstdlib/core/ZCycleCounter.h"
#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"
#include "engine/zstdlib/zscriptc/ZScriptEventCore.h"
#include "engine/zstdlib/zscriptc/ZScriptHeap.h"
#include "platform/os/OsModule.h"

namespace vq {

namespace {

// Everything of the loaded module and the runtime the services share.
struct ScriptModuleGlobals {
  os::OsModule* module = nullptr;
  // Loads not yet matched by an unload; the module is closed when this falls to 0.
  int users = 0;
  bool loadResult = false;
  const std::uint8_t* imageBase = nullptr;
  std::size_t imageSize = 0;
  ScriptModuleServices* services = nullptr;
  // Points at a variable inside the module, which SetModuleCurrentInstance writes.
  ScriptInstance** currentInstance = nullptr;
  ScriptNative* natives = nullptr;
  // Entry 0 is the ScriptModuleInfo, class records follow from entry 1, and a null ends the table.
  const void* const* classTable = nullptr;
  // The module's listed descriptors, each with the class whose code it is.
  std::unordered_map<const void*, const ScriptClassRecord*> functions;
  std::unordered_map<const void*, const ScriptClassRecord*> states;
  std::unordered_set<const void*> classes;
  std::unordered_set<const void*> stateTables;  // of the listed states
  // While set, ScriptAllocZeroed takes its memory here instead of from the main heap.
  ZScriptHeap* scratch = nullptr;
  std::intptr_t serviceRegister = 0;
  std::uint64_t runStart = 0;
  std::uint64_t timeSlice = kScriptTimeSlice;
  ScriptCycleCounter cycles = nullptr;
  // The unread rest of the parameter block runs from here to paramEnd; both are null outside a
  // reader call.
  const std::uint8_t* paramCursor = nullptr;
  const std::uint8_t* paramEnd = nullptr;
  ZScriptHost* host = nullptr;
  bool disabled = false;
};

ScriptModuleGlobals g_Script;
// Constant-initialised, so a table installed during static initialisation is kept.
const ScriptNative* g_pNativeTable = nullptr;
// The alignment is what ZScriptHeap::Reset asserts.
alignas(16) std::uint8_t g_ScriptArena[kScriptHeapBytes];
ZScriptHeap g_ScriptHeap;

float FrameReturnCode(ScriptInstance* instance);
// Lives in the engine, not in the module image, so the pointer coding and the descriptor checks
// below treat its address as a special case.
const ScriptFunctionDesc g_FrameReturnDesc = {FrameReturnCode, 0, {0, 0, 0}, nullptr};

// The frame-return descriptor's code: drops the finished callee chain and resumes the caller.
float FrameReturnCode(ScriptInstance* instance) {
  // The caller is read before the frame is freed, since the link to it is stored in that frame.
  ScriptFrame* frame = instance->frame;
  ScriptFrame* caller = frame ? frame->caller : nullptr;
  if (frame) {
    ScriptFree(frame->callee);
    ScriptFree(frame);
  }
  // Clears the caller's downward link, so that it does not lead to the frame just freed.
  if (caller) caller->callee = nullptr;
  // Becomes null when the outermost frame returns, which also ends the loop in SvcRunFrames.
  instance->frame = caller;
  return float(kScriptTimeCheck);
}

// --- services -----------------------------------------------------------------------------

void SvcSetServiceRegister(std::intptr_t value) { g_Script.serviceRegister = value; }
std::intptr_t SvcGetServiceRegister() { return g_Script.serviceRegister; }

void SvcSetDispatchInterval(float seconds) {
  if (ZScriptSchedule* schedule = ZScriptEventCore::GetDispatchingSchedule()) {
    const float ticks = seconds * 1024.0f;
    // Converting a float outside the integer's range is undefined, so large values are held to
    // 2^30 either way and a NaN, which is unequal to itself, becomes 0. 0.5 s gives 512 ticks; -1
    // s gives -1024, which is kScriptWakeSuspend.
    schedule->SetWake(ticks >= 1073741824.0f    ? (1 << 30)
                      : ticks <= -1073741824.0f ? -(1 << 30)
                      : ticks == ticks          ? std::int32_t(ticks)
                                                : 0);
  }
}

ZScriptSchedule* ScheduleOf(ScriptInstance* instance) {
  return instance ? static_cast<ZScriptSchedule*>(instance->schedule) : nullptr;
}

// Only sets the wake value; the calling script code goes on until it returns.
void SvcSuspendInstance(ScriptInstance* instance) {
  if (ZScriptSchedule* schedule = ScheduleOf(instance)) schedule->SetWake(kScriptWakeSuspend);
}
void SvcMarkInstance(ScriptInstance* instance) {
  if (instance) instance->flags |= kScriptMarked;
}
void SvcWakeInstance(ScriptInstance* instance) {
  if (ZScriptSchedule* schedule = ScheduleOf(instance)) schedule->SetWake(0);
}
bool SvcIsTimeSliceUsed() { return IsTimeSliceUsed(); }

std::intptr_t SvcSendGeomMessage(std::uint32_t target, std::uint32_t id, void* data, std::uint32_t sender) {
  return g_Script.host ? g_Script.host->SendGeomMessage(target, id, data, sender) : 0;
}
void SvcSendScriptMessage(std::uint32_t geom, std::uint32_t id, void* data, std::uint32_t) {
  // The script passes no size, so the catalogue supplies it. Null data or a message without a
  // positive size is sent as 0 bytes.
  const int size = GetCatalogueMessageSize(id);
  SendMessageToScripts(geom, std::uint16_t(id), data, data && size > 0 ? std::size_t(size) : 0);
}
// Prints nothing, but holds its place in kServices.
void SvcEditPrint(const char*, ...) {}

int SvcZeroMemory(void* buffer, std::size_t length) {
  if (buffer && length) std::memset(buffer, 0, length);
  return 0;
}
std::uint32_t SvcReadParameters(void* destination, std::uint32_t length) {
  // Bounded by the decoded block: a reader asking for more than is left gets what is left.
  const std::size_t left = g_Script.paramCursor && g_Script.paramEnd > g_Script.paramCursor
                               ? std::size_t(g_Script.paramEnd - g_Script.paramCursor) : 0;
  // With 3 bytes left a request for 4 copies 3, zeroes the last and returns 3. With no block set
  // the destination is all zero and the result 0.
  const std::size_t copied = std::min<std::size_t>(length, left);
  if (destination && copied) std::memcpy(destination, g_Script.paramCursor, copied);
  if (destination && length > copied) std::memset(static_cast<std::uint8_t*>(destination) + copied, 0, length - copied);
  if (copied) g_Script.paramCursor += copied;
  return std::uint32_t(copied);
}
int SvcZeroMemoryAlt(std::intptr_t, void* buffer, std::size_t length) { return SvcZeroMemory(buffer, length); }
// This and SvcFree follow the scratch arena when one is set; the two Heap variants go to the main
// heap regardless, for memory that must outlive a dispatch.
void* SvcAllocZeroed(std::uint32_t size) { return ScriptAllocZeroed(size); }
void* SvcHeapAllocZeroed(std::uint32_t size) { return ScriptHeapAllocZeroed(size); }
void SvcFree(void* block) { ScriptFree(block); }
void SvcHeapFree(void* block) { ScriptHeapFree(block); }

// The frame is read again on each turn because the code just run may have pushed, dropped or
// replaced it.
void SvcRunFrames(ScriptInstance* instance) {
  while (instance && instance->frame && instance->frame->function) instance->frame->function->code(instance);
}

// Class names match with case folded (bit 5 cleared) and '.' read as '_', up to the end of
// the class name.
bool ClassNameMatches(const char* className, const char* given) {
  // Only the class name's end stops the loop, so "door_main" matches a given "DOOR.MAIN" and also
  // "door_main2".
  for (; *className; ++className, ++given) {
    // Clearing bit 5 turns 'a' (0x61) into 'A' (0x41) but also changes '.' from 0x2E to 0x0E, so
    // the comparison uses the folded '.' as well.
    auto fold = [](char c) { c = char(c & ~0x20); return c == char('.' & ~0x20) ? char('_' & ~0x20) : c; };
    if (fold(*className) != fold(*given)) return false;
  }
  return true;
}

std::uint32_t SvcFindScriptEvent(std::uint32_t geom, const char* className) {
  if (!g_Script.host || !geom || !className) return 0;
  std::vector<ZScriptEventCore*> events;
  g_Script.host->GetScriptEvents(geom, events);
  for (ZScriptEventCore* event : events) {
    ZScriptSchedule* schedule = event->GetSchedule();
    // An event without a first instance has no class to compare and is passed over.
    if (!schedule || !schedule->m_pList || !schedule->m_pList->first) continue;
    // A base class name matches too, so the result is the first attached event whose class is, or
    // derives from, the wanted one.
    for (const ScriptClassRecord* c = schedule->m_pList->first->classRecord; c; c = c->baseClass)
      if (c->name && ClassNameMatches(c->name, className)) return event->GetEventRef();
  }
  return 0;
}

ScriptInstance* SvcGetFirstInstance(std::uint32_t eventRef) {
  ZScriptEventCore* event = g_Script.host ? g_Script.host->FindScriptEvent(eventRef) : nullptr;
  ZScriptSchedule* schedule = event ? event->GetSchedule() : nullptr;
  return schedule && schedule->m_pList ? schedule->m_pList->first : nullptr;
}

std::intptr_t SvcReadStateTableEntry(std::uint32_t eventRef, std::uint32_t byteOffset) {
  ScriptInstance* first = SvcGetFirstInstance(eventRef);
  if (!first || !first->stateTable) return 0;
  std::intptr_t value = 0;
  // The offset counts bytes, not entries: with 8-byte pointers, entry 2 is at 16. It is not
  // checked against the table's length.
  std::memcpy(&value, static_cast<const std::uint8_t*>(first->stateTable) + byteOffset, sizeof value);
  return value;
}

std::uint32_t SvcGetRunningEvent() {
  ZScriptEventCore* event = ZScriptEventCore::GetRunningEvent();
  return event ? event->GetEventRef() : 0;
}

void* SvcCopyMemory(void* destination, const void* source, std::size_t length) {
  VQ_ASSERT(destination && source);
  // Source and destination may overlap.
  std::memmove(destination, source, length);
  return destination;
}
void SvcFillMemory(void* buffer, int value, std::size_t length) {
  VQ_ASSERT(buffer);
  std::memset(buffer, value, length);
}

int SvcGetInstancePriority(ScriptInstance* instance) {
  ZScriptSchedule* schedule = ScheduleOf(instance);
  return schedule ? schedule->GetPriority() : 0;
}
void SvcSetInstancePriority(ScriptInstance* instance, int level) {
  // A script's level is data of the script: it is held to the scheduler's 0..15.
  if (ZScriptSchedule* schedule = ScheduleOf(instance)) schedule->SetPriority(std::clamp(level, 0, 15));
}

// Filled by position, so the order must be that of the fields of ScriptModuleServices;
// SvcZeroMemory takes two places. LoadScriptModule copies the whole table into the module.
constexpr ScriptModuleServices kServices = {
    SvcSetServiceRegister, SvcGetServiceRegister, SvcSetDispatchInterval, SvcSuspendInstance,
    SvcMarkInstance, SvcWakeInstance, SvcIsTimeSliceUsed, SvcSendGeomMessage,
    SvcSendScriptMessage, SvcEditPrint, SvcZeroMemory, SvcZeroMemory, SvcReadParameters,
    SvcZeroMemoryAlt, SvcAllocZeroed, SvcHeapAllocZeroed, SvcFree, SvcHeapFree, SvcRunFrames,
    SvcFindScriptEvent, SvcReadStateTableEntry, SvcGetFirstInstance, SvcGetRunningEvent,
    SvcCopyMemory, SvcFillMemory, SvcGetInstancePriority, SvcSetInstancePriority};

// --- loading -------------------------------------------------------------------------------

bool InfoMatches(const ScriptModuleInfo& info) {
  // Engine and module work on the same records in memory, so a differing size would mean that each
  // reads fields at other offsets.
  return info.magic == kScriptInterfaceMagic && info.version == kScriptInterfaceVersion &&
         info.sizeofInstance == sizeof(ScriptInstance) && info.sizeofFrame == sizeof(ScriptFrame) &&
         info.sizeofFunctionDesc == sizeof(ScriptFunctionDesc) &&
         info.sizeofStateDesc == sizeof(ScriptStateDesc) &&
         info.sizeofClassRecord == sizeof(ScriptClassRecord) &&
         info.sizeofActivation == sizeof(ScriptActivation) &&
         info.sizeofQueuedMessage == sizeof(ScriptQueuedMessage) &&
         info.sizeofServices == sizeof(ScriptModuleServices) && info.nativeCount == kScriptNativeCount;
}

bool InImage(const void* pointer, std::size_t bytes) {
  const auto* p = static_cast<const std::uint8_t*>(pointer);
  // The size is compared first because imageSize - bytes would wrap below zero. For an image of
  // 100 bytes a 40-byte record may start at offset 60 at the latest; with 0 bytes even the end
  // address, offset 100, passes.
  return p >= g_Script.imageBase && bytes <= g_Script.imageSize &&
         p - g_Script.imageBase <= std::ptrdiff_t(g_Script.imageSize - bytes);
}

bool RefuseModule(const char* path, const char* reason) {
  Log("Script module %s refused: %s\n", path, reason);
  return false;
}

// Checks the module and reads its directory; nothing of the module is called or written.
bool InspectModule(const char* path) {
  auto* services = static_cast<ScriptModuleServices*>(os::FindModuleSymbol(g_Script.module, kScriptSymbolServices));
  auto* current = static_cast<ScriptInstance**>(os::FindModuleSymbol(g_Script.module, kScriptSymbolCurrentInstance));
  auto* classes = static_cast<const void* const*>(os::FindModuleSymbol(g_Script.module, kScriptSymbolClasses));
  auto* natives = static_cast<ScriptNative*>(os::FindModuleSymbol(g_Script.module, kScriptSymbolNatives));
  if (!services || !current || !classes || !natives) return RefuseModule(path, "an interface entry is missing");
  const void* base = nullptr;
  // Has to come before the first InImage call, which tests against this range.
  if (!os::GetModuleImage(g_Script.module, base, g_Script.imageSize))
    return RefuseModule(path, "its image cannot be located");
  g_Script.imageBase = static_cast<const std::uint8_t*>(base);
  // Each step makes the next read possible: the table's first slot, its entry, then the whole
  // record that the entry points to.
  if (!InImage(classes, sizeof(void*)) || !classes[0] || !InImage(classes[0], sizeof(ScriptModuleInfo)))
    return RefuseModule(path, "no module information");
  const auto& info = *static_cast<const ScriptModuleInfo*>(classes[0]);
  // No other field of the information is used until its sizes agree.
  if (!InfoMatches(info)) return RefuseModule(path, "another interface version or record sizes");
  // An earlier module or a refused one may have left entries behind.
  g_Script.functions.clear();
  g_Script.states.clear();
  g_Script.classes.clear();
  g_Script.stateTables.clear();
  int classCount = 0;
  for (int i = 1; classes[i]; ++i) {
    if (!InImage(classes[i], sizeof(ScriptClassRecord))) return RefuseModule(path, "a class record outside the module");
    g_Script.classes.insert(classes[i]);
    // Ends as the index of the last class, which is also the number of classes.
    classCount = i;
  }
  // Each listed descriptor names its class; a directory without them cannot be checked.
  auto owner = [&](const std::uint16_t* owners, std::uint32_t i) -> const ScriptClassRecord* {
    // Owners are indices into the class table, so 1 is the first class; 0 would be the module
    // information.
    if (!owners || owners[i] < 1 || owners[i] > classCount) return nullptr;
    return static_cast<const ScriptClassRecord*>(classes[owners[i]]);
  };
  for (std::uint32_t i = 0; info.functions && i < info.functionCount; ++i) {
    const ScriptClassRecord* c = owner(info.functionClasses, i);
    if (!c) return RefuseModule(path, "a listed function belongs to no class");
    // A descriptor outside the image is left out rather than refusing the module; the IsKnown
    // functions then answer false for it.
    if (InImage(info.functions[i], sizeof(ScriptFunctionDesc))) g_Script.functions.emplace(info.functions[i], c);
  }
  for (std::uint32_t i = 0; info.states && i < info.stateCount; ++i) {
    const ScriptClassRecord* c = owner(info.stateClasses, i);
    if (!c) return RefuseModule(path, "a listed state belongs to no class");
    if (InImage(info.states[i], sizeof(ScriptStateDesc))) g_Script.states.emplace(info.states[i], c);
  }
  for (int i = 1; i <= classCount; ++i) {
    const auto* record = static_cast<const ScriptClassRecord*>(classes[i]);
    // Main states count as known even if the module does not list them. emplace leaves an entry
    // that is already there, so a listed state keeps its listed class.
    if (record->mainState && InImage(record->mainState, sizeof(ScriptStateDesc)))
      g_Script.states.emplace(record->mainState, record);
  }
  // Comes after the main states are added, so that their tables are included.
  for (const auto& [state, c] : g_Script.states)
    if (const void* table = static_cast<const ScriptStateDesc*>(state)->stateTable) g_Script.stateTables.insert(table);
  // Published only once every check has passed; a refusal above leaves these four as they were.
  g_Script.services = services;
  g_Script.currentInstance = current;
  g_Script.classTable = classes;
  g_Script.natives = natives;
  return true;
}

bool EqualIgnoringCase(const char* a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  // Both must end together: "door" and "doors" stop at '\0' and 's' and differ.
  return *a == *b;
}

}  // namespace

// The name may not bring a directory of its own: separators, a drive colon and ".." anywhere in it
// are refused, so "a..b" is too.
bool IsPlainScriptModuleName(const char* name) {
  if (!name || !*name) return false;
  if (std::strstr(name, "..")) return false;
  for (const char* c = name; *c; ++c)
    if (*c == '/' || *c == '\\' || *c == ':') return false;
  return true;
}

std::string MakeScriptModulePath(const char* name, const char* projectPath, const char* overridePath) {
  if (!IsPlainScriptModuleName(name)) {
    Log("Script module name \"%s\" refused: a module is named by a plain file name\n", name ? name : "");
    return {};
  }
  std::string path;
  // The override is the module's directory itself; the release subfolder is added to the project
  // path only.
  if (overridePath) {
    path = std::string(overridePath) + "/";
  } else {
    path = projectPath ? projectPath : "";
    if (!path.empty() && path.back() != '/') path += '/';
    path += "scriptcs/_gamerelease/";
  }
  // Project paths are kept with '\\' separators; the file system takes '/'.
  std::replace(path.begin(), path.end(), '\\', '/');
  return path + name + ".so";
}

bool LoadScriptModule(const char* path) {
  // While a module is loaded, a further call only counts another user; its path is not looked at.
  // Every such call needs its own UnloadScriptModule.
  if (g_Script.users > 0) {
    ++g_Script.users;
    return g_Script.loadResult;
  }
  if (!g_pNativeTable) return RefuseModule(path ? path : "", "the engine has no native table");
  std::string error;
  g_Script.module = os::OpenModule(path, error);
  if (!g_Script.module) {
    g_Script.loadResult = false;
    return RefuseModule(path ? path : "", error.c_str());
  }
  if (!InspectModule(path)) {
    // The user count is still 0 here, so a later call tries again from the start.
    os::CloseModule(g_Script.module);
    g_Script.module = nullptr;
    g_Script.classTable = nullptr;
    g_Script.services = nullptr;
    g_Script.currentInstance = nullptr;
    g_Script.loadResult = false;
    return false;
  }
  g_Script.users = 1;
  // Drops every block of an earlier load. It has to come before the load functions below, whose
  // allocations it would otherwise wipe out.
  ResetScriptHeap();
  *g_Script.services = kServices;
  *g_Script.currentInstance = nullptr;
  // Copied, so a table set later reaches the module only at its next load.
  std::memcpy(g_Script.natives, g_pNativeTable, sizeof(ScriptNative) * kScriptNativeCount);
  for (int i = 1; g_Script.classTable[i]; ++i) {
    const auto* record = static_cast<const ScriptClassRecord*>(g_Script.classTable[i]);
    // Runs module code for the first time, hence after services, natives and heap are ready.
    if (record->loadInit) record->loadInit();
  }
  g_Script.loadResult = true;
  return true;
}

void UnloadScriptModule() {
  if (g_Script.users == 0) return;
  // Other users remain, so the module stays open.
  if (--g_Script.users > 0) return;
  // Everything that points into the module is dropped before the library is closed and its
  // addresses become invalid.
  g_Script.classTable = nullptr;
  g_Script.services = nullptr;
  g_Script.currentInstance = nullptr;
  g_Script.functions.clear();
  g_Script.states.clear();
  g_Script.classes.clear();
  g_Script.stateTables.clear();
  os::CloseModule(g_Script.module);
  g_Script.module = nullptr;
  g_Script.imageBase = nullptr;
  g_Script.imageSize = 0;
}

int GetScriptModuleUsers() { return g_Script.users; }

// Keeps the pointer only: the table must be set before LoadScriptModule and still exist then.
void SetScriptNativeTable(const ScriptNative* table) { g_pNativeTable = table; }

const ScriptClassRecord* FindScriptClass(const char* name) {
  if (!g_Script.classTable || !name || !*name) return nullptr;
  std::string wanted(name);
  // Classes may be asked for by path: "doors/main" finds "doors_main", in any letter case.
  std::replace(wanted.begin(), wanted.end(), '/', '_');
  std::replace(wanted.begin(), wanted.end(), '\\', '_');
  for (int i = 1; g_Script.classTable[i]; ++i) {
    const auto* record = static_cast<const ScriptClassRecord*>(g_Script.classTable[i]);
    if (record->name && EqualIgnoringCase(record->name, wanted.c_str())) return record;
  }
  return nullptr;
}

const ScriptClassRecord* GetScriptClass(int index) {
  if (!g_Script.classTable || index < 1) return nullptr;
  // Walks from the start instead of indexing, so an index past the end meets the closing null and
  // gives null.
  for (int i = 1; g_Script.classTable[i]; ++i)
    if (i == index) return static_cast<const ScriptClassRecord*>(g_Script.classTable[i]);
  return nullptr;
}

void SetModuleCurrentInstance(ScriptInstance* instance) {
  if (g_Script.currentInstance) *g_Script.currentInstance = instance;
}

const ScriptModuleServices* GetModuleServices() { return g_Script.services; }

std::uint32_t EncodeModulePointer(const void* pointer) {
  if (!pointer) return 0;
  if (pointer == &g_FrameReturnDesc) return 0xFFFFFFFFu;
  VQ_ASSERT_MSG(InImage(pointer, 0), "a module pointer outside the module");
  // The top bit tells an offset from null: image base + 0x1234 becomes 0x80001234. An offset
  // survives a load at another address, where the pointer would not.
  return std::uint32_t(static_cast<const std::uint8_t*>(pointer) - g_Script.imageBase) | 0x80000000u;
}

bool DecodeModulePointer(std::uint32_t value, const void*& pointer) {
  pointer = nullptr;
  if (value == 0) return true;
  // Tested before the offset form, because this value has the top bit set as well.
  if (value == 0xFFFFFFFFu) {
    pointer = &g_FrameReturnDesc;
    return true;
  }
  if (!(value & 0x80000000u) || !g_Script.imageBase) return false;
  const std::size_t offset = value & 0x7FFFFFFFu;
  // Only shows that the address lies in the image; whether a descriptor starts there is for the
  // IsKnown functions to say.
  if (offset >= g_Script.imageSize) return false;
  pointer = g_Script.imageBase + offset;
  return true;
}

bool IsKnownFunctionDesc(const void* pointer) {
  return pointer == &g_FrameReturnDesc || g_Script.functions.count(pointer) != 0;
}
bool IsKnownStateDesc(const void* pointer) { return g_Script.states.count(pointer) != 0; }
bool IsKnownClassRecord(const void* pointer) { return g_Script.classes.count(pointer) != 0; }
bool IsKnownStateTable(const void* pointer) { return g_Script.stateTables.count(pointer) != 0; }

bool IsListedModulePointer(const void* pointer) {
  return IsKnownFunctionDesc(pointer) || IsKnownStateDesc(pointer) || IsKnownClassRecord(pointer) ||
         IsKnownStateTable(pointer);
}

bool IsCodeOfClass(const void* descriptor, const ScriptClassRecord* classRecord) {
  if (descriptor == &g_FrameReturnDesc) return true;
  auto it = g_Script.functions.find(descriptor);
  // Functions are looked up first, then states; a descriptor in neither map belongs to no class.
  if (it == g_Script.functions.end()) {
    it = g_Script.states.find(descriptor);
    if (it == g_Script.states.end()) return false;
  }
  // The class or one of its bases; a base chain longer than the class table loops.
  const std::size_t limit = g_Script.classes.size();
  // Bounds the walk, so a base chain that leads back into itself ends with false instead of
  // running on.
  std::size_t steps = 0;
  for (const ScriptClassRecord* c = classRecord; c && steps <= limit; c = c->baseClass, ++steps)
    if (c == it->second) return true;
  return false;
}
const ScriptFunctionDesc* GetFrameReturnDesc() { return &g_FrameReturnDesc; }

void* ScriptAllocZeroed(std::size_t size) {
  // A full scratch arena gives null; the request does not fall back to the main heap.
  return g_Script.scratch ? g_Script.scratch->AllocZeroed(size) : g_ScriptHeap.AllocZeroed(size);
}
void* ScriptHeapAllocZeroed(std::size_t size) { return g_ScriptHeap.AllocZeroed(size); }
void ScriptFree(void* block) {
  // Chosen by address, so a main heap block may be freed while a scratch arena is set. A scratch
  // block must be freed before its arena is unset, or it reaches the main heap, which asserts.
  if (g_Script.scratch && g_Script.scratch->Contains(block)) g_Script.scratch->Free(block);
  else g_ScriptHeap.Free(block);
}
void ScriptHeapFree(void* block) { g_ScriptHeap.Free(block); }
std::size_t ScriptBlockSize(const void* block) {
  if (g_Script.scratch && g_Script.scratch->Contains(block)) return g_Script.scratch->BlockSize(block);
  return g_ScriptHeap.BlockSize(block);
}
ZScriptHeap& GetScriptHeap() { return g_ScriptHeap; }
void ResetScriptHeap() { g_ScriptHeap.Reset(g_ScriptArena, sizeof g_ScriptArena); }
// The heap is not taken over; the caller keeps it alive for as long as it is set.
void SetScriptScratchArena(ZScriptHeap* heap) { g_Script.scratch = heap; }
ZScriptHeap* GetScriptScratchArena() { return g_Script.scratch; }

void SetScriptCycleCounter(ScriptCycleCounter counter) { g_Script.cycles = counter; }
void SetScriptTimeSlice(std::uint64_t ticks) { g_Script.timeSlice = ticks; }
// Without a counter of its own the runtime reads the processor's; setting null goes back to that.
std::uint64_t ReadScriptCycles() { return g_Script.cycles ? g_Script.cycles() : ReadCycleCounter(); }
void MarkScriptRunStart() { g_Script.runStart = ReadScriptCycles(); }
bool IsTimeSliceUsed() {
  // The signed difference makes a reading behind the start count as not used: start 100 and now 90
  // give -10, not a huge unsigned number.
  const auto elapsed = std::int64_t(ReadScriptCycles() - g_Script.runStart);
  return elapsed > 0 && std::uint64_t(elapsed) > g_Script.timeSlice;
}

bool IsTimeSliceLeft() {
  // Not the exact opposite of IsTimeSliceUsed: when the elapsed time equals the slice, both are
  // false.
  return std::int64_t(ReadScriptCycles() - g_Script.runStart) < std::int64_t(g_Script.timeSlice);
}

std::intptr_t GetScriptServiceRegister() { return g_Script.serviceRegister; }
void SetScriptServiceRegister(std::intptr_t value) { g_Script.serviceRegister = value; }

void SetScriptParameterBlock(const std::uint8_t* begin, const std::uint8_t* end) {
  // Only the two addresses are kept, so the block must outlive the reader's calls.
  g_Script.paramCursor = begin;
  g_Script.paramEnd = end;
}

// May be null; the services above test for it and then return 0 or find nothing.
void SetScriptHost(ZScriptHost* host) { g_Script.host = host; }
ZScriptHost* GetScriptHost() { return g_Script.host; }
void SetScriptsDisabled(bool disabled) { g_Script.disabled = disabled; }
bool AreScriptsDisabled() { return g_Script.disabled; }

}  // namespace vq
