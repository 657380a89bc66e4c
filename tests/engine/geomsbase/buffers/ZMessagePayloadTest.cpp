/*
 * Checks that a payload can be reached through a 32-bit handle for as long as it lives, and not
 * after. Payloads take slots in one table, payload_detail::s_Slots, and destroying one frees its
 * slot. A slot also counts generations, so a later payload in the same slot gets a different
 * handle. The table outlives the tests, so each test must let go of its payloads before the next
 * one runs.
 */
#include "engine/geomsbase/buffers/ZMessagePayload.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

TEST(ZMessagePayloadTest, AHandleResolvesToItsPayloadOnlyWhileItLives) {
  std::uint32_t stale = 0;
  {
    ZMessagePayload<float> payload(2.5f);
    stale = payload.Handle();
    ASSERT_NE(stale, 0u);
    ASSERT_NE(ZMessagePayload<float>::Resolve(stale), nullptr);
    EXPECT_EQ(*ZMessagePayload<float>::Resolve(stale), 2.5f);
    EXPECT_EQ(ZMessagePayload<int>::Resolve(stale), nullptr) << "another type";
  }
  EXPECT_EQ(ZMessagePayload<float>::Resolve(stale), nullptr) << "gone out of scope";
  ZMessagePayload<float> reuse(7.0f);  // takes the same slot again
  EXPECT_EQ(ZMessagePayload<float>::Resolve(stale), nullptr) << "a stale handle never names the new payload";
  EXPECT_EQ(*ZMessagePayload<float>::Resolve(reuse.Handle()), 7.0f);
  EXPECT_EQ(ZMessagePayload<float>::Resolve(0), nullptr);
}

TEST(ZMessagePayloadTest, PayloadsBeyondTheTableGetNoHandle) {
  test::ScopedLogCapture log;
  // The payloads have to stay alive to keep their slots. Holding them by pointer also keeps them
  // in place while the vector grows.
  std::vector<std::unique_ptr<ZMessagePayload<int>>> alive;
  for (int i = 0; i < payload_detail::kMaxPayloads; ++i) {
    alive.push_back(std::make_unique<ZMessagePayload<int>>(i));
    ASSERT_NE(alive.back()->Handle(), 0u) << i;
  }
  ZMessagePayload<int> extra(99);
  EXPECT_EQ(extra.Handle(), 0u);
  EXPECT_TRUE(log.Contains("more than 16 payloads alive at once"));
  for (int i = 0; i < payload_detail::kMaxPayloads; ++i)
    EXPECT_EQ(*ZMessagePayload<int>::Resolve(alive[std::size_t(i)]->Handle()), i);
}

TEST(ZMessagePayloadTest, TheLastSlotNeverHandsOutHandleZero) {
  // Slots 0 to 14 taken, so the next payload takes the last slot, two generations before its
  // handle would reach 2^32.
  std::vector<std::unique_ptr<ZMessagePayload<int>>> alive;
  for (int i = 0; i + 1 < payload_detail::kMaxPayloads; ++i) alive.push_back(std::make_unique<ZMessagePayload<int>>(i));
  // The slot is free here, so its count can be set by hand. Handle 0xFFFFFFF0 below is 0x0FFFFFFE
  // × 16 + 16; one generation more would add 16 and wrap to 0, the value that means no handle.
  payload_detail::s_Slots[payload_detail::kMaxPayloads - 1].generation = 0x0FFFFFFEu;
  std::uint32_t stale = 0;
  {
    ZMessagePayload<int> last(1);
    stale = last.Handle();
    ASSERT_EQ(stale, 0xFFFFFFF0u);
  }
  for (int value : {2, 3}) {
    ZMessagePayload<int> next(value);
    ASSERT_NE(next.Handle(), 0u) << value;
    ASSERT_NE(ZMessagePayload<int>::Resolve(next.Handle()), nullptr) << value;
    EXPECT_EQ(*ZMessagePayload<int>::Resolve(next.Handle()), value);
    EXPECT_EQ(ZMessagePayload<int>::Resolve(stale), nullptr) << value;
  }
  EXPECT_EQ(payload_detail::s_Slots[payload_detail::kMaxPayloads - 1].generation, 2u) << "started again at 0";
}

}  // namespace
}  // namespace vq
