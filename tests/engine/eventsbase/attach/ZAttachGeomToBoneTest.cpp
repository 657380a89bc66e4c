#include "engine/eventsbase/attach/ZAttachGeomToBone.h"

#include <gtest/gtest.h>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/engine/eventsbase/attach/AttachTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class AttachGeomToBoneTest : public test::AttachEventTest {
 protected:
  // A character "Body" and a geom "Lamp" below the root; the attach event on `owner` (the
  // character by default) hangs the lamp on the right hand.
  ZAttachGeomToBone* StartOn(ZGEOM* owner = nullptr, bool exclude = true) {
    if (!body) body = MakeCharacter();
    if (!lamp) lamp = MakeChild("Lamp", root);
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "AttachGeomToBone");
    EXPECT_NE(entry, nullptr);
    if (!entry) return nullptr;
    auto* event = static_cast<ZAttachGeomToBone*>(entry->Create());
    event->m_rAttachGeom = Ref(lamp);
    event->m_eBone = eBoneID::RIGHT_HAND;
    event->m_bExclude = exclude;
    ZGEOM* on = owner ? owner : body;
    EXPECT_TRUE(on->AttachEvent(event));
    return static_cast<ZAttachGeomToBone*>(AdvanceEventToStage(event, 5, true));
  }
  int LampBone() const { return body->GetAttachedGeomBone(Ref(lamp)); }
  bool LampExcluded() const { return (lamp->GetBaseGeom()->GetFlags() & kGeomExcluded) != 0; }
  void Send(const char* message) { body->HandleMessage(Id(message), 0, nullptr); }

  ZLNKOBJ* body = nullptr;
  test::TestGeom* lamp = nullptr;
};

TEST(BoneIds, ValueNamesBothWays) {
  const struct {
    int id;
    const char* name;
  } rows[] = {{0, "NA"}, {7, "HEAD"}, {25, "RIGHT_HAND"}, {27, "RIGHT_FINGER_0_1"}, {33, "FREE_ATTACHER"}};
  for (const auto& r : rows) {
    EXPECT_STREQ(BoneIdName(r.id), r.name);
    EXPECT_EQ(BoneIdFromName(r.name), r.id);
  }
  for (int id = 0; id < kBoneIdCount; ++id) EXPECT_EQ(BoneIdFromName(BoneIdName(id)), id) << id;
  EXPECT_EQ(BoneIdName(34), nullptr);
  EXPECT_EQ(BoneIdName(-1), nullptr);
  EXPECT_EQ(BoneIdFromName("right_hand"), -1);
  EXPECT_EQ(BoneIdFromName(nullptr), -1);
}

// The geom hangs one frame after init, excluded when asked; the messages take it off and hang
// it again; detaching leaves the excluded flag.
TEST_F(AttachGeomToBoneTest, HangsOnTheFirstFrameAndFollowsTheMessages) {
  ZAttachGeomToBone* event = StartOn();
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(LampBone(), 0);
  EXPECT_FALSE(event->m_bAttached);
  Frame();
  EXPECT_EQ(LampBone(), 25);
  EXPECT_TRUE(event->m_bAttached);
  EXPECT_TRUE(LampExcluded());
  EXPECT_FALSE(event->m_Flags & kEventFrameUpdate) << "the per-frame updates end after the first frame";

  Send("DetachFromBone");
  EXPECT_EQ(LampBone(), 0);
  EXPECT_FALSE(event->m_bAttached);
  EXPECT_TRUE(LampExcluded());
  Send("DetachFromBone");  // not attached: nothing
  Send("AttachToBone");
  EXPECT_EQ(LampBone(), 25);
  EXPECT_TRUE(event->m_bAttached);
}

TEST_F(AttachGeomToBoneTest, WithoutExcludeTheRecordKeepsItsFlags) {
  ASSERT_NE(StartOn(nullptr, false), nullptr);
  Frame();
  EXPECT_EQ(LampBone(), 25);
  EXPECT_FALSE(LampExcluded());
}

// DetachFromBone before the first frame does nothing; AttachToBone then attaches once. The
// first frame ends the per-frame updates even when the geom hangs already, so a later
// DetachFromBone is not undone by the next frame.
TEST_F(AttachGeomToBoneTest, MessagesBeforeTheFirstFrame) {
  ZAttachGeomToBone* event = StartOn();
  ASSERT_NE(event, nullptr);
  Send("DetachFromBone");
  EXPECT_EQ(LampBone(), 0);
  Send("AttachToBone");
  EXPECT_EQ(LampBone(), 25);
  Frame();
  EXPECT_EQ(LampBone(), 25);
  EXPECT_FALSE(event->m_Flags & kEventFrameUpdate);
  Send("DetachFromBone");
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(LampBone(), 0);
  EXPECT_FALSE(event->m_bAttached);
}

// An event on a geom that is not a linked object, or whose geom to hang does not resolve,
// stops at init and never attaches.
TEST_F(AttachGeomToBoneTest, StopsAtInitWithoutALinkedObjectOrAGeom) {
  body = MakeCharacter();
  lamp = MakeChild("Lamp", root);
  test::TestGeom* crate = MakeChild("Crate", root);
  EXPECT_EQ(StartOn(crate), nullptr);

  ZAttachGeomToBone* event = StartOn();
  ASSERT_NE(event, nullptr);
  auto* orphan = static_cast<ZAttachGeomToBone*>(FindRoutClass(GetRoutClassRegistry(), "ZGEOM_AttachGeomToBone")->Create());
  orphan->m_rAttachGeom = 0;
  ASSERT_TRUE(body->AttachEvent(orphan));
  EXPECT_EQ(AdvanceEventToStage(orphan, 5, true), nullptr);
  Frame();
  EXPECT_EQ(LampBone(), 25);  // the event with a geom still works
}

// A geom deleted after init is not hung (nothing is dereferenced), and the event stays
// detached; a linked object that refuses the attachment leaves the event detached and the
// record's excluded flag as it was.
TEST_F(AttachGeomToBoneTest, NothingHangsWhenTheGeomIsGoneOrRefused) {
  ZAttachGeomToBone* event = StartOn();
  ASSERT_NE(event, nullptr);
  ZGEOM::DeleteGeom(lamp);
  lamp = nullptr;
  Frame();
  EXPECT_FALSE(event->m_bAttached);

  lamp = MakeChild("Lamp2", root);
  lamp->RunInitStages();
  ASSERT_TRUE(body->AttachGeomToBone(Ref(lamp), 25, nullptr, nullptr));  // hung by other means
  event->m_rAttachGeom = Ref(lamp);
  test::ScopedLogCapture log;
  Send("AttachToBone");
  EXPECT_FALSE(event->m_bAttached);
  EXPECT_FALSE(LampExcluded());
  EXPECT_TRUE(log.Contains("could not be hung"));
}

// A saved game keeps whether the geom hangs and whether the first frame is still to come: an
// event taken off on command before its first frame stays off after a restore.
TEST_F(AttachGeomToBoneTest, SavedStateKeepsAttachedAndTheFirstFrame) {
  ZAttachGeomToBone* event = StartOn();
  ASSERT_NE(event, nullptr);
  Frame();
  const std::vector<std::uint8_t> hung = test::SaveObjectState(*event);
  Send("DetachFromBone");
  const std::vector<std::uint8_t> off = test::SaveObjectState(*event);

  // A twin set up by the scene on a second character, restored before its first frame.
  ZGROUP* second = MakeGroup("Second", root);
  ZGEOM* geom = MakeGeomOf(ZLNKOBJ::kClassConstant, "Body2");
  ASSERT_TRUE(second->AddChild(geom->m_pBaseGeom, 0));
  geom->m_pBaseGeom->SetRenderPrim(skeletonPrim);
  second->RunInitStages();
  auto* twinBody = static_cast<ZLNKOBJ*>(geom);
  ZAttachGeomToBone* twin = StartOn(twinBody);
  ASSERT_NE(twin, nullptr);
  ASSERT_TRUE(test::LoadObjectState(*twin, off));
  EXPECT_FALSE(twin->m_bAttached);
  Frame();
  EXPECT_EQ(twinBody->GetAttachedGeomBone(Ref(lamp)), 0) << "restored detached, it hung the geom again";

  ASSERT_TRUE(test::LoadObjectState(*twin, hung));
  EXPECT_TRUE(twin->m_bAttached);
  EXPECT_EQ(test::SaveObjectState(*twin), hung);
}

}  // namespace
}  // namespace vq
