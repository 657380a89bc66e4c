// Saving and loading a linked object's state: a round trip of a playing object, a model of
// another bone count, and damaged saves of a playing object, which fail the load with a
// message instead of misaligning the objects after them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace {

using Animation::ActiveAnimation;
using test::LinkedTest;
using test::Plain;
using test::RecordingSound;
using test::RootWalk;

// The object's saved-game state alone: its save properties and its exchange.
class StateOf final : public ZSerializable {
 public:
  explicit StateOf(ZLNKOBJ* object) : m_pObject(object) {}
  void Save(ISerializerStream* stream) override {
    RTP::SaveProperties(stream, m_pObject->GetPropertyDescriptor(), m_pObject);
  }
  void Load(ISerializerStream* stream) override {
    RTP::LoadProperties(stream, m_pObject->GetPropertyDescriptor(), m_pObject);
  }
  void Exchange(ISerializerStream* stream, bool writing) override { m_pObject->Exchange(stream, writing); }

 private:
  ZLNKOBJ* m_pObject;
};

struct LogCapture {
  LogCapture() { m_Previous = SetLogSink(&Sink, this); }
  ~LogCapture() { SetLogSink(m_Previous); }
  static void Sink(const char* text, void* user) { static_cast<LogCapture*>(user)->text += text; }
  std::string text;

 private:
  LogSink m_Previous;
};

class LinkedSaveTest : public LinkedTest {
 protected:
  LinkedSaveTest() {
    ZAnimResourceDesc d;
    d.animations.push_back(Plain("Loop", 11));
    d.animations.push_back(Plain("Upper", 8, Animation::kFlag2UpperBody));
    d.animations.push_back(RootWalk("Walk", 11, 10.0f));
    d.animations[1].events.push_back({6, 7, 0, ""});
    LoadAnimations(d);
  }
  std::vector<std::uint8_t> Save(ZLNKOBJ* object) {
    StateOf state(object);
    return test::SaveObjectState(state);
  }
  bool Load(ZLNKOBJ* object, const std::vector<std::uint8_t>& bytes) {
    StateOf state(object);
    const bool streamOk = test::LoadObjectState(state, bytes);
    return streamOk && buffer->LastLoadSucceeded();
  }
  // A playing object: a loop, an upper-body animation with meta-key callbacks, a root-motion
  // walk in a destination window, a turned bone and a lip-sync player.
  ZLNKOBJ* Playing(RecordingSound& sound) {
    ZLNKOBJ* body = MakeCharacter();
    body->m_bMetaKeyCallBacks = true;
    body->m_iAnimVariationFlags = 0x28;
    body->m_RenderVariant = 3;
    body->m_LinkData = 1234;
    body->PlayAnimation(Anim(2), 0, 0, -1, 1);
    body->PlayAnimation(Anim(1), playflags::kLoop, 0, -1, 1);
    body->UpdateAnimation(0.1f);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    EXPECT_TRUE(body->AdvanceRootMotion(identity, ZVec3{5.0f, 0.0f, 50.0f}, 4.0f));
    body->UpdateAnimation(0.04f);
    body->GetBones()->SetBoneHidden(4, true);
    // A turned head in the render entry's records: saving packs it.
    float* records = body->GetRenderBoneSet();
    ZBones::ComposeDefaultPose(*GetSkeleton(), records);
    const int head = GetSkeleton()->BoneOfChannel(7);
    ZMat3 turn;
    ZMat3::SetAxisAngle(turn, 0.5f, ZVec3{0.0f, 1.0f, 0.0f});
    std::memcpy(records + 12 * head, &turn, sizeof turn);
    // Speech in the window, its sound playing.
    std::vector<std::uint8_t>& w = sound.speechWindow;
    const std::uint8_t speech[] = {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 100, 0,
                                   5, 0, 2, 0, 0, 0, 10, 25, 0, 200};
    std::memcpy(w.data() + 64, speech, sizeof speech);
    EXPECT_NE(body->StartLipSync(w.data() + 64, 2.0f, 900, 1.0f), nullptr);
    sound.flags[900] = 0x100;
    return body;
  }
  const ZSkeletonPrim* GetSkeleton() { return render.prims.GetBonePrim(skeletonPrim); }
};

TEST_F(LinkedSaveTest, PlayingObjectRoundTrips) {
  RecordingSound sound;
  ZLNKOBJ* body = Playing(sound);
  const std::vector<std::uint8_t> bytes = Save(body);
  ZLNKOBJ* copy = MakeCharacter(5, "Copy");
  ASSERT_TRUE(Load(copy, bytes));
  for (int i = 0; i < ZLnkAnimController::kChannels; ++i) {
    const ActiveAnimation* a = body->GetChannel(i);
    const ActiveAnimation* b = copy->GetChannel(i);
    EXPECT_EQ(a->m_Mode, b->m_Mode) << i;
    EXPECT_EQ(a->m_pHeader, b->m_pHeader) << i;
    EXPECT_EQ(a->m_fFrame, b->m_fFrame) << i;
    EXPECT_EQ(a->m_iPlayId, b->m_iPlayId) << i;
    EXPECT_EQ(a->GetCallbackCount(), b->GetCallbackCount()) << i;
    EXPECT_EQ(b->m_pOwner, a->GetState() ? copy : b->m_pOwner) << i;
  }
  EXPECT_EQ(copy->GetChannel(1)->GetCallbackCount(), 1);
  EXPECT_EQ(copy->GetPackedPose(), body->GetPackedPose());
  const int head = GetSkeleton()->BoneOfChannel(7);
  EXPECT_NE(copy->GetPackedPose()[std::size_t(4 * head + 1)], 0);  // the turn was packed
  // The copy's skin shows the loaded pose: the head turned as the original's.
  for (int k = 0; k < 9; ++k)
    EXPECT_NEAR(copy->GetRenderBoneSet()[12 * head + k], body->GetRenderBoneSet()[12 * head + k], 0.02f) << k;
  EXPECT_EQ(copy->m_iAnimVariationFlags, 0x28);
  EXPECT_EQ(copy->m_RenderVariant, 3u);
  EXPECT_EQ(copy->m_LinkData, 1234u);
  EXPECT_EQ(copy->m_GroundAnimDestEndFrame, body->m_GroundAnimDestEndFrame);
  EXPECT_EQ(copy->m_PendingCorrection.pos.x, body->m_PendingCorrection.pos.x);
  EXPECT_EQ(copy->m_PreviousRoot.pos.z, body->m_PreviousRoot.pos.z);
  EXPECT_TRUE(copy->GetBones()->IsBoneHidden(4));
  EXPECT_EQ(copy->GetController()->m_LastFullBody, body->GetController()->m_LastFullBody);
  ASSERT_NE(copy->GetLipSync(), nullptr);
  EXPECT_EQ(copy->GetLipSync()->m_SpeechSound, 900u);
  EXPECT_EQ(copy->GetLipSync()->GetChannelId(0), 5);
  EXPECT_FLOAT_EQ(copy->GetLipSync()->GetChannelValue(0, copy->GetLipSync()->m_fStartTime + 0.2f),
                  body->GetLipSync()->GetChannelValue(0, body->GetLipSync()->m_fStartTime + 0.2f));
  EXPECT_EQ(copy->m_SoundSlots[1].playId, body->m_SoundSlots[1].playId);
  // Loaded back into itself and saved again, the object gives the same bytes: the skin shows
  // the loaded pose, which is not packed a second time.
  ASSERT_TRUE(Load(body, bytes));
  EXPECT_EQ(Save(body), bytes);
  // Play ids handed out after the load stay above the loaded ones.
  EXPECT_GT(copy->PlayAnimationGetId(Anim(0), 0, 0, -1, 1), body->GetChannel(1)->m_iPlayId);
}

// A model of another bone count: the four lines, and the load as a whole fails.
TEST_F(LinkedSaveTest, BoneCountMismatchFailsTheLoad) {
  ZLNKOBJ* body = MakeCharacter();
  body->PlayAnimation(Anim(0), playflags::kLoop, 0, -1, 1);
  const std::vector<std::uint8_t> bytes = Save(body);
  ZLNKOBJ* small = MakeCharacter(5, "Small");
  small->GetBaseGeom()->SetRenderPrim(render.AddSkinned(test::SmallSkeleton(3)));
  LogCapture log;
  EXPECT_FALSE(Load(small, bytes));
  EXPECT_NE(log.text.find("Number of bones were different when this object was saved\n"
                          " Number of bones was 79\n Now it's 3\n The name of the object is Hero/Small\n"),
            std::string::npos)
      << log.text;
  EXPECT_EQ(small->GetChannel(0)->GetState(), Animation::kStateFree);
}

// Saves of a playing object damaged in its channels, callbacks, bones or speech state fail
// their load with a message.
TEST_F(LinkedSaveTest, DamagedPlayingStatesFailTheirLoad) {
  struct Case {
    const char* what;
    void (*damage)(ZLNKOBJ*);
  } cases[] = {
      {"state 5", [](ZLNKOBJ* o) { o->GetChannel(0)->m_Mode = (o->GetChannel(0)->m_Mode & ~7u) | 5u; }},
      {"frame past the end", [](ZLNKOBJ* o) { o->GetChannel(0)->m_fEndFrame = 40.0f; }},
      {"NaN frame", [](ZLNKOBJ* o) { o->GetChannel(1)->m_fFrame = NAN; }},
      {"negative blend", [](ZLNKOBJ* o) { o->GetChannel(1)->m_fBlend = -0.5f; }},
      {"callback id", [](ZLNKOBJ* o) { o->GetChannel(0)->AddFrameCallback(5.0f, 77, 0); }},
      {"lip-sync channels", [](ZLNKOBJ* o) { o->GetLipSync()->m_nChannelsCopy = 9; }},
      {"root correction", [](ZLNKOBJ* o) { o->m_PendingCorrection.pos.y = INFINITY; }},
  };
  for (const Case& c : cases) {
    RecordingSound sound;
    ZLNKOBJ* body = Playing(sound);
    c.damage(body);
    const std::vector<std::uint8_t> bytes = Save(body);
    ZLNKOBJ* copy = MakeCharacter(5, "Copy");
    LogCapture log;
    EXPECT_FALSE(Load(copy, bytes)) << c.what;
    EXPECT_NE(log.text.find("the load fails"), std::string::npos) << c.what << ": " << log.text;
    for (int i = 0; i < 4; ++i) body->GetChannel(i)->ClearCallbacks(false);
  }
  // A save cut short.
  RecordingSound sound;
  std::vector<std::uint8_t> bytes = Save(Playing(sound));
  bytes.resize(bytes.size() / 2);
  EXPECT_FALSE(Load(MakeCharacter(5, "Cut"), bytes));
}

}  // namespace
}  // namespace vq
