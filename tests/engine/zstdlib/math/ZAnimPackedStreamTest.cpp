// The saved fields of the animation players and the ballistic curve through a real packed
// stream, in every header flag combination and both byte orders.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/zstdlib/math/ZAnimTrack.h"
#include "engine/zstdlib/math/ZBallisticCurve.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/math/ZRunParamAnim.h"
#include "tests/engine/zstdlib/math/ZAnimTestUtil.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"

namespace vq {
namespace {

TEST(AnimPackedStreamTest, SavedFieldsRoundTrip) {
  test::AnimBlockBuilder builder;
  const std::vector<std::uint8_t> block = builder.Build();
  ZMatPosAnimData data;
  // The data is bound to the bytes of block, so block has to outlive data and both matrix players.
  ASSERT_TRUE(data.Bind(block.data(), block.size(), block.data() + builder.chunkOffset));

  CHUNK paramChunk(ChunkTag("PANM"));
  // The two words are the first and last frame number; the reloaded player must report them as 1
  // and 64.
  const std::int32_t words[2] = {1, 64};
  paramChunk.AddBlock(words, sizeof words);
  const std::int32_t key[2] = {0, 0};
  paramChunk.CreateChild(kParamChannelTagA)->AddBlock(key, sizeof key);
  std::vector<std::uint8_t> param(paramChunk.ComputeSize(false));
  std::uint8_t* cursor = param.data();
  paramChunk.Write(cursor);

  // Flags 0 to 15 cover each combination of the four low bits, and each is run with swap 0 and 1,
  // so the body runs 32 times.
  for (std::uint32_t flags = 0; flags < 16; ++flags) {
    for (std::uint8_t swap : {std::uint8_t(0), std::uint8_t(1)}) {
      ZRunMatPosAnim anim;
      anim.Init(&data, -12345, true, 29.5f);
      // The frames are set after Init, because Init puts the whole range of the data, 0 to 10
      // here, back in place.
      anim.SetStartFrame(3.0f);
      anim.SetEndFrame(7.0f);
      ZRunParamAnim paramAnim;
      paramAnim.Init(param.data(), param.size(), true, 30.0f);
      // Evaluating before the save gives the player a current frame to store, which is compared
      // with the reloaded one below.
      paramAnim.Evaluate(20000);
      ZBallisticCurve curve;
      curve.Init(ZVec3{1, 2, 3}, ZVec3{-4, 5, 0.25f}, ZVec3{0, -9.81f, 0}, 0.3f, 7.5f);

      test::VectorSink sink;
      {
        // The inner scope destroys the writer before sink.bytes is read. The three objects share
        // one stream, so the reads below must follow this same order.
        ZPackedOutput out(&sink, nullptr, flags, 1, swap);
        anim.Save(out);
        paramAnim.Serialize(out);
        curve.Serialize(out);
        ASSERT_TRUE(out.Finish()) << flags << " " << int(swap);
      }
      test::VectorSource src(sink.bytes);
      ZPackedInput in(&src, nullptr);
      ZRunMatPosAnim animBack;
      // The animation data is not in the stream and is bound by hand. Loading with data bound
      // truncates and clamps the frames; 3 and 7 are whole and lie within 0 to 10, so they come
      // back unchanged.
      animBack.SetData(&data);
      animBack.Load(in);
      ZRunParamAnim paramBack;
      paramBack.Bind(param.data(), param.size());
      paramBack.Serialize(in);
      ZBallisticCurve curveBack;
      curveBack.Serialize(in);
      ASSERT_TRUE(in.Finish()) << flags << " " << int(swap);
      EXPECT_FALSE(in.HasError());

      EXPECT_EQ(animBack.GetStartTime(), -12345);
      EXPECT_EQ(animBack.GetFps(), 29.5f);
      EXPECT_TRUE(animBack.GetLoop());
      EXPECT_EQ(animBack.GetStartFrame(), 3.0f);
      EXPECT_EQ(animBack.GetEndFrame(), 7.0f);
      EXPECT_EQ(paramBack.GetStartFrameNo(), 1);
      EXPECT_EQ(paramBack.GetEndFrameNo(), 64);
      EXPECT_EQ(paramBack.GetFrame(), paramAnim.GetFrame());
      // The curve is compared bit by bit, so even a rounding in the last place would fail.
      EXPECT_TRUE(test::SameSavedFields(curveBack, curve)) << flags;
    }
  }
}

}  // namespace
}  // namespace vq
