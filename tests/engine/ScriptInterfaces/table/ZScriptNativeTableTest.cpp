/*
 * Checks the table that script modules call natives through against the slot list that describes
 * it. The first two tests compare function pointers, names and kinds by position. The last two
 * cast entries back to concrete signatures and call them, first all slots with a neutral answer,
 * then a few picked by index. The slot list steers the loops: a slot's kind decides which set its
 * function is counted in, and its neutral value decides what a call must answer.
 */
#include "engine/ScriptInterfaces/table/ZScriptNativeTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/zstdlib/zscriptc/ZScriptNatives.h"

namespace vq {
namespace {

// Deduces the native's own type, so functions of any signature can be compared with table entries.
// The result serves for comparison only; a call has to cast the entry back to its real signature
// first.
template <class F>
ScriptNative Native(F* function) {
  return reinterpret_cast<ScriptNative>(function);
}

TEST(ZScriptNativeTable, NamedEntriesSitAtTheirPositions) {
  // A position here is what a caller indexes by, so moving an entry breaks callers even if the
  // function stays in the table. VecMake is expected twice, at 690 and 691, which is why the
  // engine count below is one higher than its function count.
  const struct {
    int index;
    ScriptNative expected;
  } cases[] = {
      {464, Native(&scriptnatives::GeomGetSize)},         {465, Native(&scriptnatives::GeomSetPositionXYZ2)},
      {486, Native(&scriptnatives::GeomDisableChecked)},  {581, Native(&scriptnatives::ListGetRandom)},
      {589, Native(&scriptnatives::ListSendToAll)},       {592, Native(&scriptnatives::GeomPairNoOp)},
      {596, Native(&scriptnatives::IndexIsNotMinusOne)},  {648, Native(&scriptnatives::RandomUnit)},
      {652, Native(&scriptnatives::SetLevelValue)},       {655, Native(&scriptnatives::GeomSetPositionXYZ)},
      {657, Native(&scriptnatives::GeomGetPosition)},     {666, Native(&scriptnatives::GeomDistance)},
      {670, Native(&scriptnatives::GeomDisable)},         {690, Native(&scriptnatives::VecMake)},
      {691, Native(&scriptnatives::VecMake)},             {703, Native(&scriptnatives::Sqrt)},
      {706, Native(&scriptnatives::GeomNameContains)},    {707, Native(&scriptnatives::IsEmptyText)},
  };
  for (const auto& c : cases) EXPECT_EQ(g_ScriptNativeTable[c.index], c.expected) << c.index;
  // Nine positions share one function, matching the 9 entries and 1 function the next test expects
  // for the empty kind.
  for (int index : {195, 304, 590, 591, 593, 644, 645, 646, 647})
    EXPECT_EQ(g_ScriptNativeTable[index], Native(&scriptnatives::EditPrint)) << index;
}

TEST(ZScriptNativeTable, SlotListNamesAndComposition) {
  const struct {
    int index;
    const char* name;
  } names[] = {{0, "CarSetTarget"}, {1, "CarSetSpeed"}, {14, "AnimStopAll"}, {30, "ActorSetHoldRifleAnimation"}, {229, "ActorSetMask2Bit0"},
               {279, "ActorSetGameFlag30"}, {490, "GeomGetRoomValue"}, {643, "GeomSetLinkedValue"},
               {648, "RandomUnit"}, {690, "VecMake"}, {691, "VecMake"}, {715, "NavIsBlocked"}};
  for (const auto& n : names) {
    ASSERT_NE(GetScriptNativeSlotInfo(n.index).name, nullptr) << n.index;
    EXPECT_STREQ(GetScriptNativeSlotInfo(n.index).name, n.name) << n.index;
  }
  for (int index : {0, 13, 31, 41, 96, 197, 280, 463, 491, 580})
    EXPECT_EQ(GetScriptNativeSlotInfo(index).kind, ScriptNativeSlotKind::kGame) << index;
  EXPECT_EQ(GetScriptNativeSlotInfo(595).kind, ScriptNativeSlotKind::kReturnZero);

  // 222 engine entries (221 functions), 484 game entries (482 functions), 9 empty, 1 ReturnZero;
  // every function of one kind sits in no slot of another.
  std::map<ScriptNativeSlotKind, int> entries;
  // Sets drop duplicates, so their sizes count distinct functions while `entries` counts
  // positions.
  std::map<ScriptNativeSlotKind, std::set<ScriptNative>> functions;
  for (int i = 0; i < kScriptNativeCount; ++i) {
    const ScriptNativeSlotInfo& info = GetScriptNativeSlotInfo(i);
    // Each row carries its own index, so a row left out, doubled or shifted in the list shows up
    // at the first position it affects.
    EXPECT_EQ(info.index, i);
    ASSERT_NE(g_ScriptNativeTable[i], nullptr) << i;
    // Neutral engine slots are counted as wired ones, so the 222 below covers both and kNeutral
    // never becomes a key of either map.
    const ScriptNativeSlotKind kind =
        info.kind == ScriptNativeSlotKind::kNeutral ? ScriptNativeSlotKind::kWired : info.kind;  // engine
    ++entries[kind];
    functions[kind].insert(g_ScriptNativeTable[i]);
  }
  // The four entry counts add up to 222 + 484 + 9 + 1 = 716, which fits positions 0 to 715.
  EXPECT_EQ(entries[ScriptNativeSlotKind::kWired], 222);
  EXPECT_EQ(functions[ScriptNativeSlotKind::kWired].size(), 221u);
  EXPECT_EQ(entries[ScriptNativeSlotKind::kGame], 484);
  EXPECT_EQ(functions[ScriptNativeSlotKind::kGame].size(), 482u);
  // These two shared pairs account for the game kind having 484 entries but 482 functions.
  EXPECT_EQ(g_ScriptNativeTable[147], g_ScriptNativeTable[165]);
  EXPECT_EQ(g_ScriptNativeTable[509], g_ScriptNativeTable[517]);
  EXPECT_EQ(entries[ScriptNativeSlotKind::kEmpty], 9);
  EXPECT_EQ(functions[ScriptNativeSlotKind::kEmpty].size(), 1u);
  EXPECT_EQ(entries[ScriptNativeSlotKind::kReturnZero], 1);
  // The union is as large as the sum, 705, only if no function appears under two kinds; one shared
  // function would make it 704.
  std::set<ScriptNative> all;
  for (const auto& [kind, set] : functions) all.insert(set.begin(), set.end());
  EXPECT_EQ(all.size(), 221u + 482u + 1u + 1u);
}

// Calls every slot that is not wired the way a module would, through its own signature, and
// checks that it answers its neutral result whichever register the module reads.
TEST(ZScriptNativeTable, SlotsThatAreNotWiredAnswerNeutral) {
  using IntNative = std::int32_t (*)(std::uint32_t, std::int32_t, float, const char*);
  using FloatNative = float (*)(std::uint32_t, std::int32_t, float, const char*);
  using VecNative = void (*)(ZVec3*, std::uint32_t, float, float, float);
  // Each neutral value has an integer and a float form, and the two can differ: kFar is 0 as an
  // integer but 1e38 as a float. kNone and kZeroVector have no pair because the loop deals with
  // them before the lookup.
  const std::map<ScriptNativeNeutral, std::pair<std::int32_t, float>> expected = {
      {ScriptNativeNeutral::kZero, {0, 0.0f}},
      {ScriptNativeNeutral::kMinusOne, {-1, -1.0f}},
      {ScriptNativeNeutral::kTrue, {1, 1.0f}},
      {ScriptNativeNeutral::kFar, {0, 1e38f}},
  };
  int neutral = 0;
  for (int i = 0; i < kScriptNativeCount; ++i) {
    const ScriptNativeSlotInfo& info = GetScriptNativeSlotInfo(i);
    if (info.neutral == ScriptNativeNeutral::kNone) continue;
    ++neutral;
    SCOPED_TRACE(i);
    // A vector is answered through the pointer passed first. Starting from 7, 7, 7 makes a slot
    // that writes nothing fail.
    if (info.neutral == ScriptNativeNeutral::kZeroVector) {
      ZVec3 v{7, 7, 7};
      reinterpret_cast<VecNative>(g_ScriptNativeTable[i])(&v, 5, 1, 2, 3);
      EXPECT_EQ(v.x, 0.0f);
      EXPECT_EQ(v.y, 0.0f);
      EXPECT_EQ(v.z, 0.0f);
      continue;
    }
    // at() throws for a value without a pair, so a new neutral value cannot slip through
    // unchecked.
    const auto& [integer, real] = expected.at(info.neutral);
    // The same slot is called twice with the same arguments; only the return type it is read
    // through changes.
    EXPECT_EQ(reinterpret_cast<IntNative>(g_ScriptNativeTable[i])(5, 6, 7.0f, "x"), integer);
    EXPECT_EQ(reinterpret_cast<FloatNative>(g_ScriptNativeTable[i])(5, 6, 7.0f, "x"), real);
  }
  EXPECT_EQ(GetScriptNativeSlotInfo(642).neutral, ScriptNativeNeutral::kZero);  // ItemIsHighOnElevator
  EXPECT_EQ(GetScriptNativeSlotInfo(595).neutral, ScriptNativeNeutral::kZero);
  // Keeps the loop from passing by skipping slots: more than the 484 game entries must have been
  // called.
  EXPECT_GT(neutral, 484);
  // The empty slots take anything and answer nothing.
  reinterpret_cast<void (*)(const char*, int, double)>(g_ScriptNativeTable[195])("text %d", 1, 2.0);
}

// Wired slots called through the table as a module calls them.
TEST(ZScriptNativeTable, WiredSlotsWorkThroughTheirSignatures) {
  ZVec3 v{};
  reinterpret_cast<void (*)(ZVec3*, float, float, float)>(g_ScriptNativeTable[691])(&v, 1, 2, 3);
  EXPECT_EQ(v.z, 3.0f);
  // The length of (3, 4, 0): the square root of 9 + 16 + 0 is exactly 5.
  EXPECT_EQ(reinterpret_cast<float (*)(float, float, float)>(g_ScriptNativeTable[700])(3, 4, 0), 5.0f);
  // Two refs that name nothing are as far apart as can be, not at distance 0.
  EXPECT_EQ(reinterpret_cast<float (*)(std::uint32_t, std::uint32_t)>(g_ScriptNativeTable[666])(0, 0), 1e38f);
  EXPECT_TRUE(reinterpret_cast<bool (*)(const char*)>(g_ScriptNativeTable[707])(""));
  // Actors, hands and items: an unresolved ref answers each native's neutral result.
  EXPECT_TRUE(reinterpret_cast<bool (*)(std::uint32_t)>(g_ScriptNativeTable[258])(0));  // ActorGetMask1Bit15
  EXPECT_EQ(reinterpret_cast<std::int32_t (*)(std::uint32_t, std::int32_t)>(g_ScriptNativeTable[269])(0, 0), -1);
  EXPECT_EQ((reinterpret_cast<std::int32_t (*)(std::uint32_t, float, float, float, float, std::int32_t, std::int32_t)>(
                g_ScriptNativeTable[235])(0, 1, 2, 3, 1, 0, 1)),
            1);  // ActorWalkTo
  EXPECT_TRUE(reinterpret_cast<bool (*)(std::uint32_t)>(g_ScriptNativeTable[627])(0));  // ContainerIsEmpty
  // Set to ones first, so the zero read afterwards must have been written by the call.
  v = ZVec3{1, 1, 1};
  reinterpret_cast<void (*)(ZVec3*, std::uint32_t)>(g_ScriptNativeTable[712])(&v, 0);  // ActorGetPathTarget
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(g_ScriptNativeTable[616], Native(&scriptnatives::HandsDropRightItem));
  EXPECT_EQ(g_ScriptNativeTable[630], Native(&scriptnatives::ContainerFindByTemplateName));
}

}  // namespace
}  // namespace vq
