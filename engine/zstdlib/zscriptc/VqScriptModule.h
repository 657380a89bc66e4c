// The interface between the engine and a level's script module: everything a module author
// needs, and nothing else. A script module is a shared library, compiled C++ that includes
// only this header; the engine opens it when a scene's script events are read.
//
// A module exports four symbols with C linkage (the names below, kScriptSymbol*):
//   vq_script_services          ScriptModuleServices, zero-initialised; the engine fills it.
//   vq_script_current_instance  ScriptInstance*; the engine writes the first instance of the
//                               running event into it before every run.
//   vq_script_classes           const void* array: element 0 the module's ScriptModuleInfo
//                               (interface version, record sizes, descriptor directory with
//                               the class each descriptor belongs to);
//                               elements 1, 2, ... ScriptClassRecord; a null element ends it.
//   vq_script_natives           ScriptNative[kScriptNativeCount]; the engine copies its native
//                               table into it, entry i into slot i.
// The engine reads ScriptModuleInfo before it calls or writes anything; a module whose
// version or record sizes differ from this header's is refused.
//
// Records follow the engine's field order; every pointer, and every field that may hold one,
// is pointer-sized (x86-64: 8 bytes, little-endian). Fields the engine does not use are kept
// as reserved slots so the order of the others never shifts. Byte offsets are given for
// x86-64 and pinned by static_assert.
//
// A script function is `float Code(ScriptInstance*)`. Its result is a command for the run
// loop: -7 yield (run again at the next scheduler pass), -6 set the priority from the
// service register, -5 continue, -4 spawn an instance for the state descriptor in the
// service register (the new instance comes back in the register), -3 continue after a time
// check, -2 terminate this thread; any other value is a wait in seconds (0 = the next pass,
// negative = suspended until woken). A function that has finished sets its frame's function
// to null before returning.
//
// All script memory (instances, frames, activations, queued messages, data blocks, strings)
// comes from the script heap through the services; blocks are aligned to 16 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScriptInstance;

namespace vq {
// The engine's vector: three floats x, y, z (12 bytes). Natives that take or return a vector
// do so through a pointer of this type; a module calls them through that exact type, with a
// pointer to three floats converted to it.
struct ZVec3;
}  // namespace vq

extern "C" {
// One slot of the native table. Slots are called by position through a cast to the native's
// own signature, exactly as the engine declares it (parameter and result types included: a
// call through another function type is undefined); a native never returns a struct by value
// (vectors come back through a result pointer that the caller passes first).
typedef void (*ScriptNative)();
// The code of a script function: runs the instance's current frame, returns a command.
typedef float (*ScriptCode)(ScriptInstance* instance);
// A message handler of a class or state: (instance, message id, message data).
typedef void (*ScriptMessageHandler)(ScriptInstance* instance, std::uint32_t messageId,
                                     const void* data);
typedef void (*ScriptClassHook)();                         // load-time initialiser
typedef void (*ScriptInstanceHook)(ScriptInstance* instance);  // reader, initialiser
}

constexpr std::uint32_t kScriptInterfaceMagic = 0x53514356u;  // "VCQS" little-endian
constexpr std::uint32_t kScriptInterfaceVersion = 2;
constexpr int kScriptNativeCount = 716;
constexpr int kScriptServiceCount = 27;
// Alignment of every script heap block.
constexpr std::size_t kScriptHeapAlignment = 16;

constexpr const char* kScriptSymbolServices = "vq_script_services";
constexpr const char* kScriptSymbolCurrentInstance = "vq_script_current_instance";
constexpr const char* kScriptSymbolClasses = "vq_script_classes";
constexpr const char* kScriptSymbolNatives = "vq_script_natives";

// Run-loop commands (a function's float result, truncated toward zero).
enum ScriptCommand : int {
  kScriptYield = -7,
  kScriptSetPriority = -6,
  kScriptContinue = -5,
  kScriptSpawn = -4,
  kScriptTimeCheck = -3,
  kScriptTerminate = -2,
};

// ScriptInstance::flags.
enum ScriptInstanceFlag : std::uint16_t {
  kScriptBlockActivation1 = 0x0001,     // with 0x0004: activations do not start
  kScriptActivationRunning = 0x0002,
  kScriptBlockActivation4 = 0x0004,
  kScriptHandlerRunning = 0x0008,       // a direct message handler runs
  kScriptTakeTurns = 0x0010,            // the list has further instances to visit in turn
  kScriptQueueMode = 0x0020,            // messages are queued, not handled
  kScriptFrameCalled = 0x0040,          // cleared after every frame call
  kScriptMarked = 0x0080,               // set by MarkInstance
  kScriptIgnoreMessages = 0x0100,
  kScriptKeepRunning1 = 0x0200,         // 0x0200, 0x0400: keep running after a wait or an
  kScriptKeepRunning2 = 0x0400,         // expired time slice
  kScriptHandOverFrame = 0x0800,        // a finishing instance hands its frame to its
                                        // predecessor's activation
  kScriptQueuedCountMask = 0xF000,      // bits 12-15: the number of queued messages (0..15)
};
constexpr std::uint16_t kScriptNewInstanceFlags = 0x0224;

// A function's frame: the fixed part below, then the function's locals. A function's frame
// size counts the fixed part.
struct ScriptFrame {
  const struct ScriptFunctionDesc* function;  // null once the function has finished
  ScriptFrame* callee;
  ScriptFrame* caller;
  std::uint16_t handlerMark;  // bit 15 set while a message handler runs on this frame
  std::int16_t spawnMark;     // -1, or 0x7FFF for the frames of a spawned entry chain
  std::uint32_t reserved;
};

struct ScriptFunctionDesc {
  ScriptCode code;
  std::uint16_t frameSize;     // bytes, the fixed part included
  std::uint16_t reserved[3];
  const std::uint16_t* frameLayout;  // save layout of the frame (below); null: nothing to convert
};

struct ScriptStateDesc {
  const ScriptFunctionDesc* start;
  const ScriptFunctionDesc* entry;  // or null
  const void* reserved;
  ScriptMessageHandler handler;     // or null
  const void* stateTable;
  std::uint16_t depth;
  std::uint16_t rank;
  std::uint32_t reserved2;
  const ScriptStateDesc* next;
  const std::uint16_t* dataLayout;  // save layout of script / state data (below), or null
};

struct ScriptClassRecord {
  const char* name;
  std::uint32_t scriptDataSize;
  std::uint32_t stateDataSize;
  const ScriptStateDesc* mainState;
  const ScriptClassRecord* baseClass;  // or null
  const void* reserved20;
  ScriptMessageHandler handler;        // or null
  ScriptClassHook loadInit;            // or null; called once right after the module loads
  const struct ScriptSavedGlobal* savedGlobals;  // or null; ended by kind 5
  ScriptInstanceHook parameterReader;  // or null
  const void* reserved40;
  ScriptInstanceHook initialiser;      // or null
  const void* reserved48;
  const std::uint16_t* parameterLayout;  // or null (no parameters)
};

struct ScriptActivation {
  ScriptActivation* next;
  float time;  // seconds
  std::uint32_t reserved;
  ScriptFrame* frame;
};

// A queued message: the head node's tail points at the last node; data follows the header.
struct ScriptQueuedMessage {
  ScriptQueuedMessage* tail;
  ScriptQueuedMessage* next;
  std::uint16_t id;
  std::uint16_t reserved[3];
  // data bytes follow (the catalogue size of the message)
};

struct ScriptInstance {
  void* scriptData;                 // shared by every instance of the event
  const ScriptClassRecord* classRecord;
  std::uint32_t owner;              // the geom the event is attached to (a geom reference)
  std::uint32_t reserved;
  ScriptFrame* frame;               // current frame
  void* stateData;                  // one per instance
  const ScriptStateDesc* state;     // current state
  const void* modulePointer1;       // the module's own; saved as module pointers
  const void* modulePointer2;
  std::uint16_t unused;
  std::uint16_t flags;              // ScriptInstanceFlag
  std::uint32_t reserved2;
  ScriptActivation* activations;    // list head
  ScriptActivation* activation;     // meaningful only while the head is set
  const ScriptClassRecord* handlerCursor;  // next base class while a class handler runs
  ScriptInstance* next;             // next instance of the same list
  const void* stateTable;
  void* schedule;                   // the engine's schedule of this instance (opaque)
  ScriptQueuedMessage* queue;       // queued message list head
};

// The handle of one thread of a script event.
struct ScriptInstanceList {
  ScriptInstance* first;
  ScriptInstance* current;
};

// A saved global of a class: word = kind (low byte) | size << 8; kind 0 raw bytes at
// address, kind 5 ends the list, kinds 6 and above are skipped.
struct ScriptSavedGlobal {
  std::uint32_t word;
  std::uint32_t reserved;
  void* address;
};

// Layout words for saving script state: triples {field kind, start, end} (byte offsets into
// the block, end exclusive), ended by a field kind of 0. Field kinds:
//   1 text pointers          2 instance pointers (first instances of the same event)
//   3 function descriptors   4 pairs of pointer-sized words, the second pointing inside the
//     (module pointers)        block itself
//   5 module pointers of any listed kind
//   6 one ScriptTableRecord at start
enum ScriptLayoutKind : std::uint16_t {
  kScriptLayoutEnd = 0,
  kScriptLayoutText = 1,
  kScriptLayoutInstance = 2,
  kScriptLayoutModule = 3,  // function descriptors only
  kScriptLayoutInterior = 4,
  kScriptLayoutModule2 = 5,
  kScriptLayoutTableRecord = 6,
};

// A record whose table (a script heap block of module pointers) is saved with it.
struct ScriptTableRecord {
  const void* reserved[5];
  const void** table;  // script heap block of module pointers, or null
  const void* reserved6;
  const void* modulePointer1;
  const void* modulePointer2;
};

// Parameter layout words: kind = word & 7, count = word >> 3; kind 6 ends. Decoded values
// are packed in layout order: 0 one byte, 1 two bytes, 2 four-byte integer, 3 float,
// 4 text pointer (pointer-sized, a script heap copy), 5 geom reference (four bytes).
enum ScriptParameterKind : std::uint16_t {
  kScriptParamInt8 = 0,
  kScriptParamInt16 = 1,
  kScriptParamInt32 = 2,
  kScriptParamFloat = 3,
  kScriptParamText = 4,
  kScriptParamGeomPath = 5,
  kScriptParamEnd = 6,
};
constexpr std::uint16_t ScriptParamWord(ScriptParameterKind kind, std::uint16_t count) {
  return std::uint16_t(count << 3 | kind);
}

extern "C" {
// The services the engine writes into the module (all slots filled at load).
struct ScriptModuleServices {
  void (*SetServiceRegister)(std::intptr_t value);
  std::intptr_t (*GetServiceRegister)();
  void (*SetDispatchInterval)(float seconds);
  void (*SuspendInstance)(ScriptInstance* instance);
  void (*MarkInstance)(ScriptInstance* instance);
  void (*WakeInstance)(ScriptInstance* instance);
  bool (*IsTimeSliceUsed)();
  std::intptr_t (*SendGeomMessage)(std::uint32_t target, std::uint32_t messageId, void* data,
                                   std::uint32_t sender);
  void (*SendScriptMessage)(std::uint32_t geom, std::uint32_t messageId, void* data,
                            std::uint32_t sender);
  void (*EditPrint)(const char* format, ...);
  int (*ScriptZeroMemory)(void* buffer, std::size_t length);
  int (*ScriptZeroMemory2)(void* buffer, std::size_t length);
  std::uint32_t (*ReadParameters)(void* destination, std::uint32_t length);
  int (*ScriptZeroMemoryAlt)(std::intptr_t ignored, void* buffer, std::size_t length);
  void* (*ScriptAllocZeroed)(std::uint32_t size);
  void* (*ScriptHeapAllocZeroed)(std::uint32_t size);
  void (*ScriptFree)(void* block);
  void (*ScriptHeapFree)(void* block);
  void (*RunFrames)(ScriptInstance* instance);
  std::uint32_t (*FindScriptEvent)(std::uint32_t geom, const char* className);
  std::intptr_t (*ReadStateTableEntry)(std::uint32_t event, std::uint32_t byteOffset);
  ScriptInstance* (*GetFirstInstance)(std::uint32_t event);
  std::uint32_t (*GetRunningEvent)();
  void* (*ScriptCopyMemory)(void* destination, const void* source, std::size_t length);
  void (*ScriptFillMemory)(void* buffer, int value, std::size_t length);
  int (*GetInstancePriority)(ScriptInstance* instance);
  void (*SetInstancePriority)(ScriptInstance* instance, int level);
};
}

// Element 0 of vq_script_classes. The directory lists every descriptor the module's frames,
// states and tables may point at; a saved game may only name these, the classes and the
// state tables of the listed states. Each descriptor belongs to a class (its index in
// vq_script_classes, 1, 2, ...): it is the code of that class and of the classes derived
// from it, and a restored instance runs only its own class's code.
struct ScriptModuleInfo {
  std::uint32_t magic;    // kScriptInterfaceMagic
  std::uint32_t version;  // kScriptInterfaceVersion
  std::uint16_t sizeofInstance, sizeofFrame, sizeofFunctionDesc, sizeofStateDesc;
  std::uint16_t sizeofClassRecord, sizeofActivation, sizeofQueuedMessage, sizeofServices;
  std::uint32_t nativeCount;  // kScriptNativeCount
  std::uint32_t functionCount;
  const ScriptFunctionDesc* const* functions;
  std::uint32_t stateCount;
  std::uint32_t reserved;
  const ScriptStateDesc* const* states;
  const std::uint16_t* functionClasses;  // functionCount entries: the class of functions[i]
  const std::uint16_t* stateClasses;     // stateCount entries: the class of states[i]
};

// The ScriptModuleInfo header fields for this interface.
#define VQ_SCRIPT_MODULE_INFO_HEADER                                                     \
  kScriptInterfaceMagic, kScriptInterfaceVersion, sizeof(ScriptInstance),                \
      sizeof(ScriptFrame), sizeof(ScriptFunctionDesc), sizeof(ScriptStateDesc),          \
      sizeof(ScriptClassRecord), sizeof(ScriptActivation), sizeof(ScriptQueuedMessage),  \
      sizeof(ScriptModuleServices), kScriptNativeCount

static_assert(sizeof(void*) == 8, "the script module interface is defined for 64-bit pointers");
static_assert(sizeof(ScriptFrame) == 32);
static_assert(sizeof(ScriptFunctionDesc) == 24);
static_assert(offsetof(ScriptStateDesc, handler) == 24 && offsetof(ScriptStateDesc, next) == 48);
static_assert(sizeof(ScriptStateDesc) == 64);
static_assert(offsetof(ScriptClassRecord, handler) == 40);
static_assert(offsetof(ScriptClassRecord, parameterLayout) == 96);
static_assert(sizeof(ScriptClassRecord) == 104);
static_assert(sizeof(ScriptActivation) == 24);
static_assert(sizeof(ScriptQueuedMessage) == 24);
static_assert(offsetof(ScriptInstance, flags) == 66 && offsetof(ScriptInstance, queue) == 120);
static_assert(sizeof(ScriptInstance) == 128);
static_assert(sizeof(ScriptInstanceList) == 16);
static_assert(sizeof(ScriptSavedGlobal) == 16);
static_assert(sizeof(ScriptTableRecord) == 72);
static_assert(sizeof(ScriptModuleServices) == kScriptServiceCount * sizeof(void*));
static_assert(offsetof(ScriptModuleInfo, functionClasses) == 56 && sizeof(ScriptModuleInfo) == 72);
