/*
 * Checks what the character code puts into three program-wide registries: geom classes, messages
 * and routine classes. The fixture links the registrations and finalises the scene registries, and
 * the tests then compare the entries with tables written out here or, for routines, with the rows
 * of kCharacterRoutineClasses. Geom classes are looked up by constant or name and followed through
 * their base links, messages are walked as a linked list, and routines are looked up under two
 * names. A change to a constant, a base or the message order has to be made here as well.
 */
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/geomsextend/items/ZItemWeapon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZStandInGeoms.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// SetUp runs before each test while the registries belong to the whole program, so both calls have
// to stand being repeated in one process. The ASSERT matters: a fatal failure in SetUp keeps the
// test body from running on registries that were not finalised.
class ZCharacterRegistrationsTest : public test::SceneTest {
 protected:
  void SetUp() override {
    LinkCharacterRegistrations();
    ASSERT_TRUE(FinaliseSceneClassRegistries());
  }
};

// Each row is reached by its constant and must be the very entry the code exports, not just one
// with equal contents. The base is compared by name, which also covers bases from outside this
// table such as ZLIST and ZGROUP.
TEST_F(ZCharacterRegistrationsTest, EveryGeomClassIsRegisteredWithItsConstantAndBase) {
  const struct {
    const ZGeomClassEntry* row;
    const char* name;
    std::uint32_t constant;
    const char* base;
  } rows[] = {
      {&geomclass::ZLinkBase, "ZLinkBase", 0x200007, "ZLNKOBJ"},
      {&geomclass::ZActionArbiter, "ZActionArbiter", 0x80000c9, "ZLIST"},
      {&geomclass::ZActor, "ZActor", 0x2007d0, "ZLNKWHANDS"},
      {&geomclass::ZCTRLIKLNKOBJ, "ZCTRLIKLNKOBJ", 0x200074, "ZIKLNKOBJ"},
      {&geomclass::ZIKLNKOBJ, "ZIKLNKOBJ", 0x200027, "ZLNKOBJ"},
      {&geomclass::ZItemTemplate, "ZItemTemplate", 0x1007d3, "ZGROUP"},
      {&geomclass::ZItemTemplateWeapon, "ZItemTemplateWeapon", 0x1007d4, "ZItemTemplate"},
      {&geomclass::ZItemTemplateAmmo, "ZItemTemplateAmmo", 0x1007d5, "ZItemTemplate"},
      {&geomclass::ZItemTemplateContainer, "ZItemTemplateContainer", 0x1007d9, "ZItemTemplate"},
      {&geomclass::ZItem, "ZItem", 0x1007d1, "ZGROUP"},
      {&geomclass::ZItemWeapon, "ZItemWeapon", 0x1007d2, "ZItem"},
      {&geomclass::ZItemAmmo, "ZItemAmmo", 0x1007d8, "ZItem"},
      {&geomclass::ZItemContainer, "ZItemContainer", 0x1007da, "ZItem"},
      {&geomclass::ZLNKOBJ, "ZLNKOBJ", 0x200006, "ZSTDOBJ"},
      {&geomclass::ZSpeedTestLnkObj, "ZSpeedTestLnkObj", 0x200028, "ZLNKOBJ"},
      {&geomclass::ZCastLnkObj, "ZCastLnkObj", 0x200029, "ZSpeedTestLnkObj"},
      {&geomclass::ZLNKWHANDS, "ZLNKWHANDS", 0x200073, "ZCTRLIKLNKOBJ"},
      {&geomclass::ZPlayer, "ZPlayer", 0x80200014, "ZLNKWHANDS"},
  };
  // Ties the table to the registered count, so a new character class does not compile here until
  // it has a row.
  static_assert(sizeof rows / sizeof rows[0] == geomclass::kCharacterGeomClassCount);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.row->Name(), r.name);
    // The registry is searched by signed constant. ZPlayer's 0x80200014 does not fit a positive
    // int32, so the cast turns it into -2145386476.
    EXPECT_EQ(FindGeomClass(GetGeomClassRegistry(), std::int32_t(r.constant)), r.row);
    // Fatal, because the following checks dereference the base entry.
    ASSERT_NE(r.row->info.baseEntry, nullptr);
    EXPECT_STREQ(r.row->info.baseEntry->Name(), r.base);
    EXPECT_TRUE(r.row->IsKindOf(r.row->info.baseEntry));
    // Kinship runs upwards only: a class is a kind of its base, but the base is not a kind of the
    // class.
    EXPECT_FALSE(r.row->info.baseEntry->IsKindOf(r.row));
  }
  // The character chain down to the scene layer's standard object.
  EXPECT_TRUE(geomclass::ZActor.IsKindOf(&geomclass::ZLNKOBJ));
  EXPECT_TRUE(geomclass::ZActor.IsKindOf(&geomclass::ZSTDOBJ));
  // ZActor and ZPlayer share the base ZLNKWHANDS, and siblings are not kinds of each other.
  EXPECT_FALSE(geomclass::ZActor.IsKindOf(&geomclass::ZPlayer));
  EXPECT_TRUE(geomclass::ZItemWeapon.IsKindOf(&geomclass::ZGROUP));
  // Items and their templates are separate branches that meet again only at ZGROUP.
  EXPECT_FALSE(geomclass::ZItemWeapon.IsKindOf(&geomclass::ZItemTemplate));
}

TEST_F(ZCharacterRegistrationsTest, ThePlayerIsKnownToClassTestsButNeverMade) {
  const ZGeomClassEntry& player = geomclass::ZPlayer;
  EXPECT_EQ(FindGeomClassByName(GetGeomClassRegistry(), "ZPlayer"), &player);
  EXPECT_TRUE(player.abstract);
  EXPECT_TRUE(player.IsKindOf(&geomclass::ZLNKWHANDS));
  EXPECT_TRUE(player.IsKindOf(&geomclass::ZIKLNKOBJ));
  // The scene load stands in for every class without code but the abstract one.
  InstallStandInGeomClasses(GetGeomClassRegistry());
  EXPECT_EQ(player.create, nullptr);
  EXPECT_NE(geomclass::ZActor.create, nullptr);

  test::ScopedLogCapture log;
  // Without a create function the buffer returns null and logs the constant. The capture must
  // already exist when this call is made.
  EXPECT_EQ(buffer->CreateGeom("hero", std::int32_t(0x80200014u), nullptr), nullptr);
  EXPECT_TRUE(log.Contains("no code for the class constant 0x80200014"));
}

// The character messages must form one unbroken run in the program's list. Other messages may come
// before PathResponse or after the last name, but one in between would shift every later
// comparison.
TEST_F(ZCharacterRegistrationsTest, TheMessagesJoinTheProgramListInOrder) {
  const char* const expected[] = {"PathResponse",
                                  "CanPenetrate",
                                  "PATHREQUEST",
                                  "PATHFINISHED",
                                  "PATHCANCELED",
                                  "PATHCANCELEDLOCKEDDOOR",
                                  "PATHERROR",
                                  "PATHOPENDOOR",
                                  "CAM_ENTERCAMERA",
                                  "PATHNOTIFY",
                                  "EnterView",
                                  "LeaveView",
                                  "MSG_REMOVEITEMFROMINVENTORY",
                                  "MSG_ADDITEMTOINVENTORY",
                                  "MSG_CALCMATS",
                                  "MSG_DROPITEM",
                                  "MSG_USEITEM",
                                  "MSG_PICKUPITEM",
                                  "MSG_CANPICKUPITEM",
                                  "MSG_ENTERITEMRANGE",
                                  "MSG_LEAVEITEMRANGE",
                                  "MSG_RELOADWEAPON",
                                  "MSG_SOUNDNOTIFYSTARTED",
                                  "MSG_SOUNDNOTIFYSTOPPED",
                                  "MSG_SOUNDMETASTREAMREADY"};
  static_assert(sizeof expected / sizeof expected[0] == charmsg::kCount);
  // The start is found by address rather than by name, so another message called PathResponse
  // could not be taken for it. The search ends on null if the message was not linked in.
  const ZMessageId* m = ZMessageIdList::GetList().First();
  while (m && m != &charmsg::PathResponse) m = m->Next();
  ASSERT_NE(m, nullptr) << "PathResponse is not in the program's message list";
  for (const char* name : expected) {
    ASSERT_NE(m, nullptr) << name;
    EXPECT_STREQ(m->Name(), name);
    m = m->Next();
  }
}

// A routine class can be found by its full name, which is owner, underscore and short name, and by
// the short name alone. An owner "A" with the short name "B" gives "A_B".
TEST_F(ZCharacterRegistrationsTest, RoutineClassesAreRegisteredUnderBothNamesWithTheirRecords) {
  for (const ZCharacterRoutineClass& row : kCharacterRoutineClasses) {
    SCOPED_TRACE(row.fullName);
    EXPECT_EQ(std::string(row.fullName), std::string(row.ownerName) + "_" + row.shortName);
    const ZRoutClassEntry* full = FindRoutClass(GetRoutClassRegistry(), row.fullName);
    const ZRoutClassEntry* brief = FindRoutClass(GetRoutClassRegistry(), row.shortName);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(brief, nullptr);
    // The entry found under the short name still carries the full name in its header, so both
    // lookups lead to the same class name.
    EXPECT_STREQ(brief->info.header.className, row.fullName);
    EXPECT_EQ(full->info.initialFlags, row.initialFlags);
    EXPECT_EQ(full->info.classNumber, row.classNumber);
    EXPECT_NE(full->create, nullptr);
    EXPECT_NE(full->info.sceneValues, nullptr);
  }
}

}  // namespace
}  // namespace vq
