/*
 * Checks how ZMessageNameRegistry hands out ids from 1 to 1023 for names compared in lower case.
 * Register tries the fixed lookup and the known names before it gives out a new id, and 0 is the
 * answer when none can be given.
 */
#include "engine/enginedata/resources/ZMessageNameRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {
namespace {

ZMessageId s_msgOpen("RegistryTestOpen");

TEST(ZMessageNameRegistry, NamesGetIdsWithoutRegardToCase) {
  ZMessageNameRegistry reg;
  EXPECT_EQ(reg.GetName(1), nullptr);  // never used
  const std::uint16_t open = reg.Register("Open");
  EXPECT_EQ(open, 1);
  EXPECT_EQ(reg.Register("OPEN"), open);
  EXPECT_EQ(reg.Register("Close"), 2);
  EXPECT_STREQ(reg.GetName(open), "open");
  EXPECT_EQ(reg.GetName(0), nullptr);
  // Once the registry is in use, an id out of range gives an empty string, while 0 still gives
  // null.
  EXPECT_STREQ(reg.GetName(2000), "");
  EXPECT_EQ(reg.Register("Fixed", 7), 7);
  EXPECT_EQ(reg.Register("Taken", 7), 0);
  EXPECT_EQ(reg.Register("Outside", 1024), 0);
  EXPECT_EQ(reg.Register("Next"), 3);  // explicit ids do not move the counter
}

TEST(ZMessageNameRegistry, AutomaticIdsStepOverTakenOnesAndStopAt1023) {
  ZMessageNameRegistry reg;
  EXPECT_EQ(reg.Register("two", 2), 2);
  EXPECT_EQ(reg.Register("a"), 1);
  // The counter reaches 2, finds it taken and moves on to 3.
  EXPECT_EQ(reg.Register("b"), 3);
  for (int i = 4; i <= ZMessageNameRegistry::kMaxId; ++i)
    ASSERT_EQ(reg.Register(("n" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(reg.Register("one too many"), 0);
  EXPECT_EQ(reg.Register("N500"), 500);  // known names still answer
}

TEST(ZMessageNameRegistry, FixedTableAnswersFirst) {
  ZMessageNameRegistry reg;
  // The callback receives the name already in lower case, and its 0 means "not in the table", so
  // "live" gets an ordinary id.
  reg.SetFixedLookup([](const char* lower, void*) -> std::uint16_t { return std::strcmp(lower, "die") == 0 ? 900 : 0; },
                     nullptr);
  EXPECT_EQ(reg.Register("DIE"), 900);
  EXPECT_EQ(reg.Register("live"), 1);
}

TEST(ZMessageNameRegistry, ResetForgetsNamesAndDeclaredIds) {
  ZMessageNameRegistry reg;
  s_msgOpen.m_nId = reg.Register(s_msgOpen.Name());
  ASSERT_NE(s_msgOpen.Id(), 0);
  reg.Reset();
  // Reset was never handed this object, so it reaches declared message ids by itself.
  EXPECT_EQ(s_msgOpen.Id(), 0);
  EXPECT_STREQ(reg.GetName(1), "");
  EXPECT_EQ(reg.GetLastId(), 0);
  EXPECT_EQ(reg.Register("Other"), 1);
  EXPECT_STREQ(reg.GetName(1), "other");
}

}  // namespace
}  // namespace vq
