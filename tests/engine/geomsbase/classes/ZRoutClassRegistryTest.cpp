/*
 * Checks how routine classes are registered, found by name and turned into events. One
 * registration files two entries, under the class's full name and under its short name, and both
 * carry the same record and create function. A lookup hashes the name to one of sixteen buckets
 * and needs an exact match. The lookup and duplicate tests use a registry of their own, while the
 * creation test goes through the global one and the fixture's event buffer.
 */
#include <gtest/gtest.h>

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// A second event type, so the two registrations of "Shared" below have different create functions.
class OtherRecording : public test::RecordingEvent {};

TEST(ZRoutClassRegistry, NamesHashIntoSixteenBucketsByFiveHPlusC) {
  // h = 5h + c over "TimeOutDelete" is 0x...6 in its low four bits.
  EXPECT_EQ(RoutClassBucket("TimeOutDelete"), 6u);
  EXPECT_EQ(RoutClassBucket(""), 0u);
  EXPECT_EQ(RoutClassBucket("A"), 65u & 15u);
  // 5 × 65 + 66 is 391, and its low four bits give bucket 7.
  EXPECT_EQ(RoutClassBucket("AB"), (5u * 65u + 66u) & 15u);
}

TEST(ZRoutClassRegistry, FullAndShortNamesFindTwoEntriesOfOneClassCaseSensitively) {
  ZRoutClassRegistry registry;
  ZROUTCLASSINFO record("ZGEOM_TimeOutDelete", sizeof(test::RecordingEvent), 0, "TimeOutDelete", "ZGEOM", 100,
                        0x20, 0);
  ZRoutClassRegistration reg(record, &CreateRoutine<test::RecordingEvent>, registry);
  const ZRoutClassEntry* full = FindRoutClass(registry, "ZGEOM_TimeOutDelete");
  const ZRoutClassEntry* shortEntry = FindRoutClass(registry, "TimeOutDelete");
  ASSERT_NE(full, nullptr);
  ASSERT_NE(shortEntry, nullptr);
  EXPECT_NE(full, shortEntry);
  EXPECT_EQ(full->create, shortEntry->create);
  EXPECT_EQ(full->info.classNumber, 100);
  EXPECT_STREQ(shortEntry->info.header.className, "ZGEOM_TimeOutDelete");
  EXPECT_EQ(FindRoutClass(registry, "timeoutdelete"), nullptr);
  EXPECT_EQ(FindRoutClass(registry, "ZGEOM_TimeOutDelet"), nullptr);
  EXPECT_EQ(FindRoutClass(registry, nullptr), nullptr);
}

TEST(ZRoutClassRegistry, FirstRegistrationOfANameWins) {
  test::ScopedLogCapture log;
  ZRoutClassRegistry registry;
  ZROUTCLASSINFO a("ZGEOM_Shared", sizeof(test::RecordingEvent), 0, "Shared", "ZGEOM", 0, 0x10, 0);
  ZROUTCLASSINFO b("ZLIST_Shared", sizeof(OtherRecording), 0, "Shared", "ZLIST", 0, 0x20, 0);
  ZRoutClassRegistration first(a, &CreateRoutine<test::RecordingEvent>, registry);
  // The two names are settled separately: "Shared" is taken and stays with the first class, while
  // "ZLIST_Shared" is free and goes in.
  ZRoutClassRegistration second(b, &CreateRoutine<OtherRecording>, registry);
  EXPECT_STREQ(FindRoutClass(registry, "Shared")->info.header.className, "ZGEOM_Shared");
  EXPECT_NE(FindRoutClass(registry, "ZLIST_Shared"), nullptr) << "its full name still registers";
  EXPECT_TRUE(log.Contains("\"Shared\" of \"ZLIST_Shared\" is not registered"));
}

class ZRoutClassCreate : public test::SceneTest {};

TEST_F(ZRoutClassCreate, NewEventIsInStateZeroWithItsClassFlagsAndNoOwner) {
  const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), test::kRecordingShort);
  ASSERT_NE(entry, nullptr);
  ZEventBase* event = entry->Create();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetState(), kEventCreated);
  EXPECT_EQ(event->m_Flags, 0x20u);
  EXPECT_EQ(event->GetOwner(), nullptr);
  EXPECT_STREQ(event->GetClassName(), test::kRecordingShort);
  EXPECT_EQ(GetEventFromRef(event->GetRef()), event);
  // The size is counted in four-byte words, rounded up: 45 bytes would take 12 words, or 48 bytes.
  EXPECT_EQ(event->SizeWords() * 4u, (sizeof(test::RecordingEvent) + 3u) & ~3u);
  DeleteEvent(event);
  EXPECT_EQ(buffer->Events().UsedBytes(), 0u);
}

}  // namespace
}  // namespace vq
