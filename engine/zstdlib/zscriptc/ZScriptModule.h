// The loaded level script module and the runtime state the modules share with the engine.
// One module is loaded at a time, reference-counted: the first LoadScriptModule opens it,
// later ones count one more user whatever their path, and the last UnloadScriptModule
// closes it. A real load resets the script heap (every earlier script block is forgotten),
// checks the module's interface version and record sizes before it touches anything else,
// fills the services table, clears the current-instance cell, copies the native table and
// calls every class's load-time initialiser. A refused module is logged and leaves the count
// at 0, so the next call tries again.
//
// Script memory: ScriptAllocZeroed takes from the message scratch arena while a direct
// message dispatch holds one (see ZScriptEventCore), else from the script heap;
// ScriptHeapAllocZeroed always from the heap. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/zstdlib/zscriptc/VqScriptModule.h"

namespace vq {

class ZScriptHeap;
class ZScriptHost;

constexpr std::size_t kScriptHeapBytes = 0x80000;
// Default length of one script run in cycle-counter ticks.
constexpr std::uint64_t kScriptTimeSlice = 5000;

// A module name from scene data is a plain file name: not empty, no '/' or '\', no "..",
// no ':'. Anything else would let scene data choose a library from elsewhere.
bool IsPlainScriptModuleName(const char* name);
// The module file for a name: overridePath + "/" + name + ".so" when an override is given,
// else projectPath + "scriptcs/_gamerelease/" + name + ".so". Empty (logged) when the name
// is not plain.
std::string MakeScriptModulePath(const char* name, const char* projectPath, const char* overridePath);

// The table copied into every module that loads (kScriptNativeCount entries): the engine's
// g_ScriptNativeTable, installed by the layer that owns the natives before any load.
void SetScriptNativeTable(const ScriptNative* table);

// Opens the module at `path` or counts one more user of the loaded one (returning the result
// of the load that counted). False (logged with the reason) when the file is missing, not a
// shared library, of another interface version or record sizes, or lacks an entry.
bool LoadScriptModule(const char* path);
void UnloadScriptModule();
int GetScriptModuleUsers();
// The class whose name equals `name` with '/' and '\' read as '_', ignoring case; null when
// no module is loaded, its table is empty or nothing matches.
const ScriptClassRecord* FindScriptClass(const char* name);
// Class record `index` of the module's table (1, 2, ...); null past its end or without a module.
const ScriptClassRecord* GetScriptClass(int index);
// Writes the module's current-instance cell.
void SetModuleCurrentInstance(ScriptInstance* instance);
// The services table as the module sees it (null without a module).
const ScriptModuleServices* GetModuleServices();

// Module pointers in saved state: null ↔ 0, the engine's frame-return descriptor ↔
// 0xFFFFFFFF, else (pointer - image base) | 0x80000000.
std::uint32_t EncodeModulePointer(const void* pointer);
// False for a value that names nothing inside the loaded module's image.
bool DecodeModulePointer(std::uint32_t value, const void*& pointer);
// Whether a pointer is one of the module's function descriptors (the frame-return one
// included), state descriptors or class records.
bool IsKnownFunctionDesc(const void* pointer);
bool IsKnownStateDesc(const void* pointer);
bool IsKnownClassRecord(const void* pointer);
// Whether a pointer is the state table of one of the module's listed states.
bool IsKnownStateTable(const void* pointer);
// Whether a saved game may name the pointer: a listed descriptor, a class record or the state
// table of a listed state.
bool IsListedModulePointer(const void* pointer);
// Whether a function or state descriptor is the code of the class: listed for it or for one
// of its base classes (the frame-return descriptor is every class's).
bool IsCodeOfClass(const void* descriptor, const ScriptClassRecord* classRecord);
// The engine's frame-return function descriptor.
const ScriptFunctionDesc* GetFrameReturnDesc();

// Script memory (see the top of this file).
void* ScriptAllocZeroed(std::size_t size);
void* ScriptHeapAllocZeroed(std::size_t size);
void ScriptFree(void* block);
void ScriptHeapFree(void* block);
std::size_t ScriptBlockSize(const void* block);
ZScriptHeap& GetScriptHeap();
// Forgets every script block and gives the heap its whole arena (as a real load does).
void ResetScriptHeap();
// Makes `heap` the target of ScriptAllocZeroed and ScriptFree until released (null).
void SetScriptScratchArena(ZScriptHeap* heap);
ZScriptHeap* GetScriptScratchArena();

// The time slice: cycle counter source (null restores the processor's) and length.
using ScriptCycleCounter = std::uint64_t (*)();
void SetScriptCycleCounter(ScriptCycleCounter counter);
void SetScriptTimeSlice(std::uint64_t ticks);
std::uint64_t ReadScriptCycles();
void MarkScriptRunStart();
// True when more than the time slice has passed since the run began (a negative difference
// counts as none).
bool IsTimeSliceUsed();
// The run loop's test: true while less than the slice has passed (a negative difference
// counts as less).
bool IsTimeSliceLeft();

// The service register through which a module passes an argument and receives a result.
std::intptr_t GetScriptServiceRegister();
void SetScriptServiceRegister(std::intptr_t value);

// The parameter block ReadParameters copies from: [begin, end).
void SetScriptParameterBlock(const std::uint8_t* begin, const std::uint8_t* end);

// The scene side the services reach (geoms, events, time); null when there is no scene.
void SetScriptHost(ZScriptHost* host);
ZScriptHost* GetScriptHost();

// "DisableScripts": when set, script events load no module.
void SetScriptsDisabled(bool disabled);
bool AreScriptsDisabled();

}  // namespace vq
