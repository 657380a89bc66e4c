#include "engine/zstdlib/containers/CCom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
  // A store copied into itself doubles once.
  EXPECT_TRUE(a->CopyFrom(*a));
  EXPECT_EQ(a->Count(), 6u);
}

// Removing every other value of a full store leaves hundreds of separate holes, far more than
// the free-range table holds. No space may be lost: every removed value fits again, and the
// store is exactly as full as before.
TEST(CComTest, FragmentedSpaceIsNeverLost) {
  test::ScopedLogCapture log;
  auto com = std::make_unique<CCom>();
  auto name = [](int i) { return "l" + std::to_string(i); };
  int stored = 0;
  while (com->SetInt(name(stored).c_str(), stored)) ++stored;
  EXPECT_GT(stored, 500);
  std::uint32_t freeWhenFull = com->FreeBytes();
  for (int i = 0; i < stored; i += 2) EXPECT_TRUE(com->Remove(name(i).c_str(), 0));
  for (int i = 0; i < stored; i += 2) ASSERT_TRUE(com->SetInt(name(i).c_str(), -i)) << i;
  EXPECT_EQ(com->FreeBytes(), freeWhenFull);
  EXPECT_FALSE(com->SetInt(name(stored).c_str(), stored));
  for (int i = 0; i < stored; ++i) {
    std::int32_t v = 0;
    ASSERT_EQ(com->GetIntKind(("L" + std::to_string(i)).c_str(), &v), 4u);
    EXPECT_EQ(v, i % 2 ? i : -i);
  }
  com->Clear();
  EXPECT_EQ(com->FreeBytes(), CCom::kHeapSize);
}

// A value replaced under the name stored with it, by a value that takes every free byte: the
// store must move its blocks to make room, and the name it reads from must not move with them.
TEST(CComTest, ReplacingAValueByItsOwnStoredNameSurvivesMovingBlocks) {
  auto com = std::make_unique<CCom>();
  int stored = 0;
  while (com->SetInt(("l" + std::to_string(stored)).c_str(), stored)) ++stored;
  for (int i = 1; i < 200; i += 2) EXPECT_TRUE(com->Remove(("l" + std::to_string(i)).c_str(), 0));
  ASSERT_STREQ(com->EntryAt(0).Name(), "l0");
  std::uint32_t freeBytes = com->FreeBytes() + 24;  // with the block of l0 (16 + 3 + 4 bytes)
  std::vector<std::uint8_t> data(freeBytes - 19, 0x5A);
  ASSERT_TRUE(com->SetBlock(com->EntryAt(0).Name(), 0, data.data(), static_cast<std::uint32_t>(data.size())));
  EXPECT_EQ(com->FreeBytes(), 0u);
  ZComEntry e = com->Find("l0", 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.DataSize(), data.size());
  EXPECT_EQ(std::memcmp(e.Data(), data.data(), data.size()), 0);
  std::int32_t v = 0;
  EXPECT_EQ(com->GetIntKind("l200", &v), 4u);
  EXPECT_EQ(v, 200);
}

// Values of many sizes set, replaced and removed at random against a model: a value is refused
// exactly when the store's free bytes (with the replaced value's block) are too few, and every
// stored value reads back intact.
TEST(CComTest, RandomValuesAgainstAModel) {
  test::ScopedLogCapture log;
  auto com = std::make_unique<CCom>();
  std::map<std::string, std::vector<std::uint8_t>> model;
  auto blockSize = [](const std::string& name, std::size_t data) {
    return (16 + name.size() + 1 + data + 3) & ~std::size_t{3};
  };
  auto used = [&](const std::string* except) {
    std::size_t total = 0;
    for (auto& [n, v] : model) {
      if (!except || n != *except) total += blockSize(n, v.size());
    }
    return total;
  };
  std::mt19937 rng(17);
  int refused = 0;
  for (int step = 0; step < 20000; ++step) {
    std::string name = "blk" + std::to_string(rng() % 300);
    if (rng() % 10 < 6) {
      std::size_t size = 1 + (rng() % 8 == 0 ? rng() % 3000 : rng() % 120);
      std::vector<std::uint8_t> data(size);
      for (auto& b : data) b = static_cast<std::uint8_t>(rng());
      bool fits = used(&name) + blockSize(name, size) <= CCom::kHeapSize;
      ASSERT_EQ(com->SetBlock(name.c_str(), 0, data.data(), static_cast<std::uint32_t>(size)), fits) << step;
      if (fits) {
        model[name] = data;
      } else {
        ++refused;
      }
    } else {
      ASSERT_EQ(com->Remove(name.c_str(), 0), model.erase(name) == 1);
    }
    ASSERT_EQ(com->Count(), model.size());
    ASSERT_EQ(com->FreeBytes(), CCom::kHeapSize - used(nullptr)) << step;
    if (step % 64 == 0) {
      for (auto& [n, v] : model) {
        ZComEntry e = com->Find(n.c_str(), 0);
        ASSERT_TRUE(e) << n;
        ASSERT_EQ(e.DataSize(), v.size());
        ASSERT_EQ(std::memcmp(e.Data(), v.data(), v.size()), 0) << n;
      }
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace vq
