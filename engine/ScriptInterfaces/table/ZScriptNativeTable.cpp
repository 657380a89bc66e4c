// The native table that every loaded script module receives, made from the slot list.
#include "engine/ScriptInterfaces/table/ZScriptNativeTable.h"

#include "common/basic/ZAssert.h"
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/zstdlib/zscriptc/ZScriptNatives.h"

namespace vq {

namespace scriptnatives {

// Can fill slots that are called with arguments, since under the x86-64 convention the caller
// passes them and cleans up, and this body never reads them.
void EditPrint() {}

}  // namespace scriptnatives

namespace scriptnativetable {

static_assert(sizeof(void*) == 8, "neutral results rely on the x86-64 System V return registers");

// Returned in RAX (integer) and XMM0 (float, in its low 32 bits).
struct NeutralResult {
  // Filled to the full 64 bits, so a module reading a bool, a 32-bit integer or a pointer from RAX
  // gets the neutral value at its own width.
  std::uint64_t integer;
  float real;
};

// The slot list's names of the neutral results.
namespace Neutral {
constexpr ScriptNativeNeutral Zero = ScriptNativeNeutral::kZero;
constexpr ScriptNativeNeutral MinusOne = ScriptNativeNeutral::kMinusOne;
constexpr ScriptNativeNeutral True = ScriptNativeNeutral::kTrue;
constexpr ScriptNativeNeutral Far = ScriptNativeNeutral::kFar;
constexpr ScriptNativeNeutral Vec = ScriptNativeNeutral::kZeroVector;
}  // namespace Neutral

// The two halves are given separately because a caller reads just one of them. For kMinusOne all
// 64 bits are set, which is -1 at every signed integer width, while the float half is -1.0f.
constexpr NeutralResult ResultOf(ScriptNativeNeutral kind) {
  switch (kind) {
    case ScriptNativeNeutral::kMinusOne: return {~std::uint64_t(0), -1.0f};
    case ScriptNativeNeutral::kTrue: return {1, 1.0f};
    case ScriptNativeNeutral::kFar: return {0, 1e38f};
    default: return {0, 0.0f};
  }
}

// One function for all VQ_RETURN_ZERO slots, which therefore share an address, unlike the neutral
// ones.
NeutralResult ReturnZero() { return {0, 0.0f}; }

// One function per slot, so that every neutral slot keeps an address of its own.
template <int Index, ScriptNativeNeutral Kind>
NeutralResult NeutralNative() {
  return ResultOf(Kind);
}

// A vector result goes through the pointer the caller passes first.
template <int Index>
void NeutralVecNative(ZVec3* out) {
  if (out) *out = ZVec3{0.0f, 0.0f, 0.0f};
}

// The kind is tested at compile time, so a slot instantiates only the function it needs. A zero
// vector needs the variant that writes through a pointer, as the two result registers do not carry
// it.
template <int Index, ScriptNativeNeutral Kind>
ScriptNative NeutralSlot() {
  if constexpr (Kind == ScriptNativeNeutral::kZeroVector)
    return reinterpret_cast<ScriptNative>(&NeutralVecNative<Index>);
  else
    return reinterpret_cast<ScriptNative>(&NeutralNative<Index, Kind>);
}

// Deduces the native's signature and then drops it, so that all natives fit one array type; the
// module has to call the slot with the real signature.
template <class F>
ScriptNative Slot(F* function) {
  return reinterpret_cast<ScriptNative>(function);
}

}  // namespace scriptnativetable

// The slot list is included twice under two sets of macros: this set turns each entry into a
// function pointer, the later one into a description. A new kind of entry needs a macro in both.
#define VQ_WIRED(index, name) scriptnativetable::Slot(&scriptnatives::name),
#define VQ_NEUTRAL(index, name, kind) \
  scriptnativetable::NeutralSlot<index, scriptnativetable::Neutral::kind>(),
#define VQ_GAME(index) scriptnativetable::NeutralSlot<index, scriptnativetable::Neutral::Zero>(),
#define VQ_GAME_WIRED(index, name) scriptnativetable::Slot(&scriptnatives::name),
// Instantiates with the other slot's index, so VQ_GAME_SHARED(12, 7) holds the same address as
// VQ_GAME(7).
#define VQ_GAME_SHARED(index, other) \
  scriptnativetable::NeutralSlot<other, scriptnativetable::Neutral::Zero>(),
#define VQ_EMPTY(index) scriptnativetable::Slot(&scriptnatives::EditPrint),
#define VQ_RETURN_ZERO(index) scriptnativetable::Slot(&scriptnativetable::ReturnZero),

// Entries land by their order in the list, not by their index; the assertions on kSlotInfo, made
// from the same list, guard both the order and the count here.
const ScriptNative g_ScriptNativeTable[kScriptNativeCount] = {
#include "engine/ScriptInterfaces/table/ZScriptNativeSlots.inl"
};

#undef VQ_WIRED
#undef VQ_NEUTRAL
#undef VQ_GAME
#undef VQ_GAME_WIRED
#undef VQ_GAME_SHARED
#undef VQ_EMPTY
#undef VQ_RETURN_ZERO

#define VQ_WIRED(index, name) {index, #name, ScriptNativeSlotKind::kWired, ScriptNativeNeutral::kNone},
#define VQ_NEUTRAL(index, name, kind) \
  {index, #name, ScriptNativeSlotKind::kNeutral, scriptnativetable::Neutral::kind},
#define VQ_GAME(index) {index, nullptr, ScriptNativeSlotKind::kGame, ScriptNativeNeutral::kZero},
#define VQ_GAME_WIRED(index, name) {index, #name, ScriptNativeSlotKind::kGame, ScriptNativeNeutral::kNone},
#define VQ_GAME_SHARED(index, other) {index, nullptr, ScriptNativeSlotKind::kGame, ScriptNativeNeutral::kZero},
#define VQ_EMPTY(index) {index, nullptr, ScriptNativeSlotKind::kEmpty, ScriptNativeNeutral::kNone},
#define VQ_RETURN_ZERO(index) {index, nullptr, ScriptNativeSlotKind::kReturnZero, ScriptNativeNeutral::kZero},

namespace scriptnativetable {

// Left unsized so that its length is the list's own and can be compared with kScriptNativeCount.
constexpr ScriptNativeSlotInfo kSlotInfo[] = {
#include "engine/ScriptInterfaces/table/ZScriptNativeSlots.inl"
};

#undef VQ_WIRED
#undef VQ_NEUTRAL
#undef VQ_GAME
#undef VQ_GAME_WIRED
#undef VQ_GAME_SHARED
#undef VQ_EMPTY
#undef VQ_RETURN_ZERO

// Evaluated by the compiler: if the entries 4 and 5 were swapped, kSlotInfo[4].index would be 5
// and the build would stop.
constexpr bool SlotsAreInIndexOrder() {
  for (int i = 0; i < kScriptNativeCount; ++i)
    if (kSlotInfo[i].index != i) return false;
  return true;
}
static_assert(sizeof(kSlotInfo) / sizeof(kSlotInfo[0]) == kScriptNativeCount);
static_assert(SlotsAreInIndexOrder(), "ZScriptNativeSlots.inl lists a slot out of its place");

}  // namespace scriptnativetable

const ScriptNativeSlotInfo& GetScriptNativeSlotInfo(int index) {
  VQ_ASSERT(index >= 0 && index < kScriptNativeCount);
  return scriptnativetable::kSlotInfo[index];
}

}  // namespace vq
