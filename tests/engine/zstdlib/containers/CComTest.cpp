#include "engine/zstdlib/containers/CCom.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(CComTest, RemovalMovesTheLastValueIntoItsPlace) {
  auto com = std::make_unique<CCom>();
  for (std::int32_t i = 0; i < 4; ++i) com->SetInt(("l" + std::to_string(i)).c_str(), i);
  com->Remove("l1", 0);
  ASSERT_EQ(com->Count(), 3u);
  EXPECT_STREQ(com->EntryAt(0).Name(), "l0");
  EXPECT_STREQ(com->EntryAt(1).Name(), "l3");
  EXPECT_STREQ(com->EntryAt(2).Name(), "l2");
  com->Clear();
  EXPECT_EQ(com->FreeBytes(), CCom::kHeapSize);
}

TEST(CComTest, CopyFromAppendsAndOlderValueWins) {
  auto a = std::make_unique<CCom>();
  auto b = std::make_unique<CCom>();
  a->SetInt("lAmmoLeft", 1);
  b->SetInt("lAmmoLeft", 2);
  b->SetFloat("fcmpersecond", 3.5f);
  EXPECT_TRUE(a->CopyFrom(*b));
  EXPECT_EQ(a->Count(), 3u);
  std::int32_t ammo = 0;
  a->GetIntKind("lAmmoLeft", &ammo);
  EXPECT_EQ(ammo, 1);
  float speed = 0;
  a->GetFloatKind("fcmpersecond", &speed);
  EXPECT_EQ(speed, 3.5f);
}

// Removing every other value of a full store leaves many separate holes; the store stays
// consistent when the free-range table overflows and is whole again after Clear.
TEST(CComTest, FragmentedHeapStaysConsistent) {
  test::ScopedLogCapture log;
  auto com = std::make_unique<CCom>();
  int stored = 0;
  while (com->SetInt(("l" + std::to_string(stored)).c_str(), stored)) ++stored;
  EXPECT_GT(stored, 500);
  for (int i = 0; i < stored; i += 2) EXPECT_TRUE(com->Remove(("l" + std::to_string(i)).c_str(), 0));
  for (int i = 1; i < stored; i += 2) {
    std::int32_t v = -1;
    ASSERT_EQ(com->GetIntKind(("L" + std::to_string(i)).c_str(), &v), 4u);
    EXPECT_EQ(v, i);
  }
  EXPECT_TRUE(log.Contains("free-range table full"));
  com->Clear();
  EXPECT_EQ(com->FreeBytes(), CCom::kHeapSize);
  EXPECT_TRUE(com->SetInt("lAfter", 5));
}

}  // namespace
}  // namespace vq
