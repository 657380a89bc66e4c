/*
 * Hands single scene values to three kinds of animation event and checks both the answer of
 * SetSceneProperty and the field behind it. The fixture first writes a small packed stream, just
 * to get a dictionary that maps value names to key ids, and then opens it for reading. Item looks
 * a name up in that input and builds a value with a chosen kind, and the event is given the same
 * input along with the value. The input therefore has to stay open for as long as items are made
 * or handed over, and it is closed before the base fixture is torn down.
 */
#include "engine/eventsbase/keyanim/ZAnimEventCommon.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/eventsbase/keyanim/ZMatPosAnim.h"
#include "engine/eventsbase/keyanim/ZParamAnim.h"
#include "engine/eventsbase/texanim/ZVertAnim.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"

namespace vq {
namespace {

// A keyed input stream whose dictionary holds the scene value names the events read, so
// that values can be handed to their setters as the scene loader does.
class AnimSceneValueTest : public test::AnimEventTest {
 protected:
  void SetUp() override {
    AnimEventTest::SetUp();
    // Make finds the event classes in the registry by short name, so they are linked in before a
    // test asks for them.
    LinkMatPosAnim();
    LinkParamAnim();
    LinkVertAnim();
    test::VectorSink sink;
    {
      // The writer lives in its own block, so it is finished and gone before the sink's bytes are
      // handed to the source.
      ZPackedOutput out(&sink, nullptr, 3, 3, 0);
      for (const char* name : {"m_StartMessage", "m_ePhase", "m_bLoop", "m_bDeleteAtEnd", "m_fFps",
                               "m_fStartPosition", "m_iStartFrame", "m_iEndFrame", "m_bSpare"}) {
        // The zeros are never read. A field is written for each name so that the name gets into
        // the dictionary, and writing all of them as ints does not matter, since Item sets the
        // kind itself.
        std::int32_t v = 0;
        out.BeginField(out.GetKeyId(name), kFieldInt);
        out.SerializeInt(v);
        out.EndField(kFieldInt);
      }
      ASSERT_TRUE(out.Finish());
    }
    m_source = std::make_unique<test::VectorSource>(sink.bytes);
    m_in = std::make_unique<ZPackedInput>(m_source.get(), nullptr);
  }
  void TearDown() override {
    m_in->Finish();  // nothing was read through it: only closes it
    AnimEventTest::TearDown();
  }
  // Fill in the argument that goes with the kind and leave the others at their defaults. The name
  // should be one of those written in SetUp, as its key comes from that dictionary.
  ZPackedItem Item(const char* name, ZPackedItem::Kind kind, std::int32_t integer = 0, float real = 0.0f,
                   bool boolean = false) {
    ZPackedItem item;
    item.key = m_in->GetKeyId(name);
    item.kind = kind;
    item.integer = integer;
    item.real = real;
    item.boolean = boolean;
    return item;
  }
  // An event made by its class, as the scene loader makes it before setting its values.
  template <class T>
  T& Make(const char* shortName) {
    // The cast is unchecked: T has to be the class registered under shortName.
    return *static_cast<T*>(FindRoutClass(GetRoutClassRegistry(), shortName)->Create());
  }
  // Declared before m_in because the input holds a raw pointer to it: members are destroyed in
  // reverse order, so the input goes first.
  std::unique_ptr<test::VectorSource> m_source;
  std::unique_ptr<ZPackedInput> m_in;
};

TEST_F(AnimSceneValueTest, EachEventTakesItsValuesByNameAndKind) {
  ZMatPosAnim& matPos = Make<ZMatPosAnim>("MatPosAnim");
  ZParamAnim& param = Make<ZParamAnim>("ParamAnim");
  ZVertAnim& vert = Make<ZVertAnim>("VertAnim");
  ZPackedInput& in = *m_in;
  // Taken, with the kind the scene must use.
  EXPECT_TRUE(matPos.SetSceneProperty(in, Item("m_bLoop", ZPackedItem::kBool, 0, 0, false)));
  EXPECT_FALSE(matPos.m_bLoop);
  EXPECT_TRUE(matPos.SetSceneProperty(in, Item("m_fFps", ZPackedItem::kFloat, 0, 12.5f)));
  EXPECT_EQ(matPos.m_fFps, 12.5f);
  EXPECT_TRUE(matPos.SetSceneProperty(in, Item("m_iEndFrame", ZPackedItem::kInt, 40)));
  EXPECT_EQ(matPos.m_iEndFrame, 40);
  EXPECT_TRUE(param.SetSceneProperty(in, Item("m_fStartPosition", ZPackedItem::kFloat, 0, 3.0f)));
  EXPECT_EQ(param.m_fStartPosition, 3.0f);
  EXPECT_TRUE(param.SetSceneProperty(in, Item("m_bDeleteAtEnd", ZPackedItem::kBool, 0, 0, true)));
  EXPECT_TRUE(param.m_bDeleteAtEnd);
  EXPECT_TRUE(vert.SetSceneProperty(in, Item("m_bSpare", ZPackedItem::kBool, 0, 0, true)));
  EXPECT_TRUE(vert.m_bSpare);
  EXPECT_TRUE(vert.SetSceneProperty(in, Item("m_iStartFrame", ZPackedItem::kInt, 7)));
  EXPECT_EQ(vert.m_iStartFrame, 7);
  // A value of the wrong kind, or a name the event does not have, is refused and changes nothing.
  EXPECT_FALSE(matPos.SetSceneProperty(in, Item("m_fFps", ZPackedItem::kInt, 30)));
  // Still the 12.5 set above, so the int 30 was neither stored nor converted.
  EXPECT_EQ(matPos.m_fFps, 12.5f);
  EXPECT_FALSE(vert.SetSceneProperty(in, Item("m_iEndFrame", ZPackedItem::kFloat, 0, 9.0f)));
  EXPECT_EQ(vert.m_iEndFrame, 0);
  // Both names are in the dictionary and both are taken by ZVertAnim, so the refusal comes from
  // ZParamAnim itself.
  EXPECT_FALSE(param.SetSceneProperty(in, Item("m_iStartFrame", ZPackedItem::kInt, 5)));
  EXPECT_FALSE(param.SetSceneProperty(in, Item("m_bSpare", ZPackedItem::kBool, 0, 0, true)));
}

// The start message and the phase follow the same rules in all three events, so each case is run
// against all of them.
TEST_F(AnimSceneValueTest, StartMessageAndPhase) {
  struct Case {
    ZPackedItem value;
    bool taken;
    std::int32_t startMessage;
    EAnimPhase phase;
  };
  // Two kinds of bad value are told apart. An int start message of 0x10000, one more than 16 bits
  // can hold, is refused and the old 5 stays. An unknown phase number such as 3 or -1 is accepted
  // but stored as eNeutral, while a phase of the wrong kind is refused and leaves eRandom.
  const Case cases[] = {
      {Item("m_StartMessage", ZPackedItem::kInt, 321), true, 321, EAnimPhase::eRandom},
      {Item("m_StartMessage", ZPackedItem::kInt, 0x10000), false, 5, EAnimPhase::eRandom},  // no message id
      {Item("m_StartMessage", ZPackedItem::kFloat, 0, 2.0f), false, 5, EAnimPhase::eRandom},
      {Item("m_ePhase", ZPackedItem::kInt, 2), true, 5, EAnimPhase::eSiblingSharedRandom},
      {Item("m_ePhase", ZPackedItem::kInt, 3), true, 5, EAnimPhase::eNeutral},  // unknown: from the start
      {Item("m_ePhase", ZPackedItem::kInt, -1), true, 5, EAnimPhase::eNeutral},
      {Item("m_ePhase", ZPackedItem::kFloat, 0, 1.0f), false, 5, EAnimPhase::eRandom},
  };
  for (const Case& c : cases) {
    ZMatPosAnim& matPos = Make<ZMatPosAnim>("MatPosAnim");
    ZParamAnim& param = Make<ZParamAnim>("ParamAnim");
    ZVertAnim& vert = Make<ZVertAnim>("VertAnim");
    // Fresh events are set to values that differ from what an accepted case stores, so "unchanged"
    // and "changed" cannot be mistaken for each other.
    matPos.m_iStartMessage = param.m_iStartMessage = vert.m_iStartMessage = 5;
    matPos.m_ePhase = param.m_ePhase = vert.m_ePhase = EAnimPhase::eRandom;
    const bool answers[] = {matPos.SetSceneProperty(*m_in, c.value), param.SetSceneProperty(*m_in, c.value),
                            vert.SetSceneProperty(*m_in, c.value)};
    const std::int32_t starts[] = {matPos.m_iStartMessage, param.m_iStartMessage, vert.m_iStartMessage};
    const EAnimPhase phases[] = {matPos.m_ePhase, param.m_ePhase, vert.m_ePhase};
    // Index 0 is the ZMatPosAnim, 1 the ZParamAnim and 2 the ZVertAnim, in all three arrays.
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "event " << i << ", key " << c.value.key << ", int " << c.value.integer);
      EXPECT_EQ(answers[i], c.taken);
      EXPECT_EQ(starts[i], c.startMessage);
      EXPECT_EQ(phases[i], c.phase);
    }
  }
}

}  // namespace
}  // namespace vq
