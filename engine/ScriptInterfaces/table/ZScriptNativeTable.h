// What each slot of the native table (g_ScriptNativeTable, engine/zstdlib/zscriptc/
// ZScriptNatives.h) holds. The slots are listed once, in ZScriptNativeSlots.inl; the table and
// these descriptions are both made from that list.
//
// A slot that is not wired answers a neutral result whatever signature the module calls it
// with: its function leaves the integer result register and the float result register both
// holding the neutral value (x86-64 System V returns a struct of one integer and one float
// eightbyte in RAX and XMM0), so a module reading either sees 0 (or -1, true or 1e38).
#pragma once

#include <cstdint>

namespace vq {

enum class ScriptNativeSlotKind : std::uint8_t {
  kWired,       // an engine native that does its work
  kNeutral,     // an engine native whose subsystem does not exist yet: neutral result
  kGame,        // a game native: neutral result until the game's functions exist
  kEmpty,       // EditPrint: takes anything, does nothing
  kReturnZero,  // ReturnZero
};

// What a slot that is not wired answers.
enum class ScriptNativeNeutral : std::uint8_t {
  kNone,        // wired: the native's own result
  kZero,        // 0, false, null or 0.0 (or nothing)
  kMinusOne,    // -1 (-1.0 as a float)
  kTrue,        // 1 (1.0 as a float)
  kFar,         // 1e38 as a float, 0 as an integer
  kZeroVector,  // (0, 0, 0) written through the result pointer passed first
};

struct ScriptNativeSlotInfo {
  std::uint16_t index;
  const char* name;  // the native's name; null for the game natives not built yet and the two stubs
  ScriptNativeSlotKind kind;
  ScriptNativeNeutral neutral;
};

// The description of slot 0 to 715.
const ScriptNativeSlotInfo& GetScriptNativeSlotInfo(int index);

namespace scriptnatives {
// The empty function of the nine empty slots (and the print service): any arguments, nothing.
void EditPrint();
}  // namespace scriptnatives

}  // namespace vq
