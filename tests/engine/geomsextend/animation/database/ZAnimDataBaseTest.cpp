#include "engine/geomsextend/animation/database/ZAnimDataBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace vq {
namespace {

TEST(ZAnimDataBase, EmptyBlockHasNoHeaders) {
  std::vector<std::uint32_t> block(ZAnimDataBase::kHeadWords, 0);
  ZAnimDataBase db;
  std::string error;
  ASSERT_TRUE(db.Load(reinterpret_cast<const std::uint8_t*>(block.data()), block.size() * 4, nullptr, 0, &error))
      << error;
  EXPECT_EQ(ZAnimDataBase::Current(), &db);
  EXPECT_EQ(db.GetHeaders(), nullptr);
  EXPECT_EQ(Animation::GetHeaderIndex(nullptr), -1);
  EXPECT_EQ(Animation::GetHeader(-1), nullptr);
  EXPECT_EQ(Animation::GetHeaderById(0), nullptr);
  EXPECT_EQ(Animation::GetHeaderId(nullptr), 0);
}

}  // namespace
}  // namespace vq
