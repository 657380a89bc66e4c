// The event library's routine classes against their table: full and short name, owner family,
// first number and initial flag word, in registration order. The classes whose events are not
// built yet are named with the work that builds them; such a class is checked as soon as it
// registers.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/eventsbase/attach/CTelePortList.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceList.h"
#include "engine/eventsbase/attach/ZAttachGeomToBone.h"
#include "engine/eventsbase/scripts/ZScriptC.h"
#include "engine/eventsbase/services/ZEventRegistrations.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/eventsbase/vision/ZCheckVisible.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"

namespace vq {
namespace {

// One expected record. The test rebuilds full from the other two names, so owner and shortName
// must join with an underscore to give it: "ZGEOM" and "Spin" make "ZGEOM_Spin". A non-null
// pending lets a row pass while its class cannot be found.
struct RoutineRow {
  const char* full;
  const char* shortName;
  const char* owner;
  std::int32_t first;
  std::uint32_t flags;
  const char* pending;  // the work that builds the class when it is not built yet, else null
};


// Registration order.
constexpr RoutineRow kRoutineRows[] = {
    {"ZGEOM_AttachGeomToBone", "AttachGeomToBone", "ZGEOM", 0, 0x20, nullptr},
    {"ZLIST_TeleportList", "TeleportList", "ZLIST", 0, 0x10, nullptr},
    {"ZGEOM_MsgForward", "MsgForward", "ZGEOM", 0, 0x220, nullptr},
    {"ZLIST_ActionController", "ActionController", "ZLIST", 0, 0x30, nullptr},
    {"ZGEOM_Action", "Action", "ZGEOM", 0, 0x20, nullptr},
    {"ZLIST_CheckVisible", "CheckVisible", "ZLIST", 0, 0x30, nullptr},
    {"ZLIST_CutSequence", "CutSequence", "ZLIST", 1, 0x20, nullptr},
    {"ZLIST_CutSequenceList", "CutSequenceList", "ZLIST", 0, 0x30, nullptr},
    {"ZLIST_CutSequenceInfo", "CutSequenceInfo", "ZLIST", 0, 0x20, nullptr},
    {"ZLIST_CutSequenceObject", "CutSequenceObject", "ZLIST", 0, 0x20, nullptr},
    {"ZLIST_CutSequenceCommand", "CutSequenceCommand", "ZLIST", 1, 0x0, nullptr},
    {"ZLIST_CutSequenceObjects", "CutSequenceObjects", "ZLIST", 0, 0x20, nullptr},
    {"ZLIST_CutSequenceShowHide", "CutSequenceShowHide", "ZLIST", 1, 0x0, nullptr},
    {"ZLIST_CutsequenceShowSubtitle", "CutsequenceShowSubtitle", "ZLIST", 1, 0x0, nullptr},
    {"ZGROUP_CutSequenceProxy", "CutSequenceProxy", "ZGROUP", 1, 0x20, nullptr},
    {"ZGEOM_CutSequenceMove", "CutSequenceMove", "ZGEOM", 1, 0x20, nullptr},
    {"ZGEOM_CutSeqDeleteObject", "CutSeqDeleteObject", "ZGEOM", 0, 0x20, nullptr},
    {"ZLIST_ExternCutSequenceCommand", "ExternCutSequenceCommand", "ZLIST", 1, 0x0, nullptr},
    {"ZGEOM_CutSeqBlood", "CutSeqBlood", "ZGEOM", 0, 0x220, nullptr},
    {"ZGEOM_PushSceneOnKeyStart", "PushSceneOnKeyStart", "ZGEOM", 0, 0x10, nullptr},
    {"ZGEOM_MusicLocationDef", "MusicLocationDef", "ZGEOM", 0, 0x10, nullptr},
    {"ZROOM_AdoptVisibility", "AdoptVisibility", "ZROOM", 1000, 0x0, nullptr},
    {"ZCAMERA_PreviewCamera", "PreviewCamera", "ZCAMERA", 0, 0x110, nullptr},
    {"ZGROUP_RootGroup", "RootGroup", "ZGROUP", 0, 0x110, nullptr},
    {"ZCAMERA_PostFilter", "PostFilter", "ZCAMERA", 50000, 0x220, nullptr},
    {"ZGEOM_PostFilterSet", "PostFilterSet", "ZGEOM", 49999, 0x20, nullptr},
    {"ZGEOM_PostFilterBox", "PostFilterBox", "ZGEOM", 49999, 0x10, nullptr},
    {"ZGEOM_PostFilterAnim", "PostFilterAnim", "ZGEOM", 49999, 0x20, nullptr},
    {"ZGEOM_PostFilterCollection", "PostFilterCollection", "ZGEOM", 50000, 0x0, nullptr},
    {"ZCAMERA_CutSequencePostFilterCollection", "CutSequencePostFilterCollection", "ZCAMERA", 50000, 0x0, nullptr},
    {"ZGEOM_RelayMessage", "RelayMessage", "ZGEOM", 0, 0x20, nullptr},
    {"ZGEOM_RelayMessageList", "RelayMessageList", "ZGEOM", 0, 0x20, nullptr},
    {"ZLIST_SelectNotify", "SelectNotify", "ZLIST", 10, 0x30, nullptr},
    {"ZSTDOBJ_ScrollTexture", "ScrollTexture", "ZSTDOBJ", 0, 0x10, nullptr},
    {"ZGEOM_Spin", "Spin", "ZGEOM", 0, 0x20, nullptr},
    {"ZGEOM_ZSetZDefine", "ZSetZDefine", "ZGEOM", 0, 0x200, nullptr},
    {"ZGEOM_RegisterSceneValName", "RegisterSceneValName", "ZGEOM", 0, 0x0, nullptr},
    {"ZPICOBJ_CameraFog", "CameraFog", "ZPICOBJ", 0, 0x10, nullptr},
    {"ZGEOM_AnimSequence", "AnimSequence", "ZGEOM", 0, 0x20, nullptr},
    {"ZGEOM_RequireMatPosSpeed", "RequireMatPosSpeed", "ZGEOM", 0, 0x20, nullptr},
    {"ZGEOM_GeomParticle", "GeomParticle", "ZGEOM", 0, 0x30, nullptr},
    {"ZGEOM_GeomSpawn", "GeomSpawn", "ZGEOM", 0, 0x30, nullptr},
    {"ZGEOM_MatPosAnim", "MatPosAnim", "ZGEOM", 100, 0x30, nullptr},
    {"ZGEOM_ParamAnim", "ParamAnim", "ZGEOM", 100, 0x10, nullptr},
    {"ZGEOM_Projectile", "Projectile", "ZGEOM", 0, 0x30, nullptr},
    {"ZGEOM_ProjectileBallistic", "ProjectileBallistic", "ZGEOM", 0, 0x30, nullptr},
    {"ZSTDOBJ_ShotActivate", "ShotActivate", "ZSTDOBJ", 0, 0x0, nullptr},
    {"ZROOM_RoomShotActivateList", "RoomShotActivateList", "ZROOM", 0, 0x20, nullptr},
    {"ZSTDOBJ_ShotPenetrate", "ShotPenetrate", "ZSTDOBJ", 0, 0x0, nullptr},
    {"ZSTDOBJ_TextureAnim", "TextureAnim", "ZSTDOBJ", 100, 0x30, nullptr},
    {"ZSTDOBJ_VertAnim", "VertAnim", "ZSTDOBJ", 100, 0x30, nullptr},
    {"ZGEOM_CheckInside", "CheckInside", "ZGEOM", 0, 0x8, nullptr},
    {"ZCAMERA_CutSequenceCamera", "CutSequenceCamera", "ZCAMERA", 0, 0x30, nullptr},
    {"ZLIST_CutSequencePlayer", "CutSequencePlayer", "ZLIST", 0, 0x30, nullptr},
    {"ZGEOM_DiscoMove", "DiscoMove", "ZGEOM", 0, 0x20, nullptr},
    {"ZGEOM_MoveTo", "MoveTo", "ZGEOM", 0, 0x0, nullptr},
    {"ZGEOM_ScriptC", "ScriptC", "ZGEOM", 0, 0x1230, nullptr},
};
// Guards the table against a row lost or doubled while editing; adding a class means changing this
// number along with the table.
static_assert(std::size(kRoutineRows) == 57);

// SetUp runs before each test, so when the tests share one process the Link calls are repeated and
// must bear being made more than once.
class EventLibraryRegistrations : public ::testing::Test {
 protected:
  // The tests find classes by name strings, which give the linker no reference to the code behind
  // them. These direct calls supply one for each part of the library, and they come before a test
  // body does its first lookup.
  void SetUp() override {
    LinkScriptC();
    LinkStandardEvents();
    LinkCheckVisible();
    LinkAttachGeomToBone();
    LinkTeleportList();
    LinkCutSequences();
  }
};

// Each class is found under both names, as one record: the same creator, and the fields of its
// row; no two rows share a name.
TEST_F(EventLibraryRegistrations, EveryClassOfTheTableUnderBothNames) {
  const ZRoutClassRegistry& registry = GetRoutClassRegistry();
  // Holds full and short names together, so a short name that equals another row's full name is
  // caught as well as a plain repeat.
  std::set<std::string> names;
  for (const RoutineRow& row : kRoutineRows) {
    // The checks below share their lines across all rows; the trace puts the row's full name into
    // a failure message.
    SCOPED_TRACE(row.full);
    EXPECT_EQ(std::string(row.full), std::string(row.owner) + "_" + row.shortName);
    // Insert reports false in second when the name is already there. The && stops at a repeated
    // full name, in which case that row's short name is not inserted.
    EXPECT_TRUE(names.insert(row.full).second && names.insert(row.shortName).second) << "a name twice";
    const ZRoutClassEntry* full = FindRoutClass(registry, row.full);
    const ZRoutClassEntry* shortEntry = FindRoutClass(registry, row.shortName);
    // Skips a pending row just when both lookups fail. A pending class that registers under one
    // name alone goes on to the asserts and fails there. Every row has null here at present, so no
    // row is skipped.
    if (row.pending && !full && !shortEntry) continue;  // not built yet
    // Both pointers are dereferenced below. A failed ASSERT leaves the test body, so the rows
    // after the first unregistered class go unchecked in that run.
    ASSERT_NE(full, nullptr);
    ASSERT_NE(shortEntry, nullptr);
    EXPECT_EQ(full->create, shortEntry->create);
    // Each entry carries its own info, so both are compared with the row. The entry found by the
    // short name must still give the full name as className: looking up "Spin" yields className
    // "ZGEOM_Spin" and shortName "Spin".
    for (const ZRoutClassEntry* e : {full, shortEntry}) {
      const ZROUTCLASSINFO& info = e->info;
      EXPECT_STREQ(info.header.className, row.full);
      EXPECT_EQ(info.header.kind, kRoutineClassKind);
      EXPECT_STREQ(info.shortName, row.shortName);
      EXPECT_STREQ(info.ownerName, row.owner);
      EXPECT_EQ(info.classNumber, row.first);
      EXPECT_EQ(info.initialFlags, row.flags);
    }
  }
}

// The projectiles' and shots' messages join the program's list in order; "CanPenetrate",
// registered by the character framework too, resolves to one id for both.
TEST_F(EventLibraryRegistrations, MessagesJoinTheListInOrderAndShareIdsByName) {
  // The comparison with charmsg::CanPenetrate below needs the character framework's messages too,
  // and SetUp does not link those.
  LinkCharacterRegistrations();
  const char* const expected[] = {"ProjectileHit",   "CanPenetrate",           "MsgAdjustSoundGraph",
                                  "MSG_NOTIFYDUPLICATEGEOM", "Activate",   "ExplosionSplash",
                                  "ExplosionSplashDelayed",  "GetRoomShotActivateList"};
  // Ties the expected names to the declared count, so adding an event message stops the build
  // until it is listed here in its place.
  static_assert(std::size(expected) == eventmsg::kCount);
  // Finds the start of the run by the object's address, not by its name, since messages of other
  // parts may stand before it in the program's list. The loop ends with null when ProjectileHit is
  // not linked in at all.
  const ZMessageId* m = ZMessageIdList::GetList().First();
  while (m && m != &eventmsg::ProjectileHit) m = m->Next();
  ASSERT_NE(m, nullptr) << "ProjectileHit is not in the program's message list";
  for (const char* name : expected) {
    // The list may end before the expected names do; stopping here keeps Name and Next from being
    // called on null. As m moves one step for each name, a foreign message in between also shows
    // up as a wrong name.
    ASSERT_NE(m, nullptr) << name;
    EXPECT_STREQ(m->Name(), name);
    m = m->Next();
  }

  // A scene's name registry gives the ids, as a load does.
  struct SceneNames final : IMessageRegistry {
    // Leaves the three numbers unused: the id comes from the name alone, which is what lets two
    // message objects of the same name receive the same id.
    std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
      return names.Register(name);
    }
    ZMessageNameRegistry names;
  } scene;
  // Passes the local registry to each message in the list, so the ids compared below all come from
  // one set of names.
  ZMessageIdList::GetList().ResolveAll(&scene);
  // Needed before the equality check, which would also hold if both ids were still zero.
  EXPECT_NE(eventmsg::CanPenetrate.Id(), 0);
  EXPECT_EQ(eventmsg::CanPenetrate.Id(), charmsg::CanPenetrate.Id());
  // The counterpart to the shared id: different names must get different ids, or a registry that
  // returned one constant would pass.
  EXPECT_NE(eventmsg::Activate.Id(), eventmsg::CanPenetrate.Id());
  // The list belongs to the whole program while the registry is local to this test, so the ids it
  // gave are cleared before it goes. The asserts that can leave early all stand before ResolveAll,
  // when there is nothing to undo.
  ZMessageIdList::GetList().ResetAll();
}

// Position matters as well as spelling: kAll is compared index by index, so index 0 must be
// "ToggleDebugDisplay" and index 10 "KeyStart". Swapping two actions fails at both places.
TEST_F(EventLibraryRegistrations, InputActionNamesInOrder) {
  const char* const expected[] = {
      "ToggleDebugDisplay", "RunModi",       "MovementUp",    "MovementDown",     "MovementLeft",
      "MovementRight",      "Action",        "DropCutSequence", "DropCutSequence2", "OverrideMap",
      "KeyStart",           "ToggleTexture", "DisplayGates",  "DisplayLights",    "DisplayCameras",
      "DisplaySounds",      "DisplayGrid",   "InstantKill",   "InstantKillR",     "ShootAtEverything",
      "DropCutSequence11",  "DropCutSequence22"};
  // Also keeps the loop below within both arrays, as it runs to kCount and indexes each of them.
  static_assert(std::size(expected) == eventaction::kCount);
  for (int i = 0; i < eventaction::kCount; ++i) EXPECT_STREQ(eventaction::kAll[i]->GetName(), expected[i]) << i;
}

}  // namespace
}  // namespace vq
