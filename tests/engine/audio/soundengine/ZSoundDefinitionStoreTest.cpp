#include "engine/audio/soundengine/ZSoundDefinitionStore.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqSoundDefinitionSample.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The sample block, padded with zeros to `size` bytes (the padding belongs to no record).
tool::SoundDefinitionBlock Sample(std::uint32_t size) {
  tool::SoundDefinitionBlock b;
  std::string error;
  EXPECT_TRUE(tool::BuildSoundDefinitions(test::SoundDefinitionSample(), "sample", b, error)) << error;
  EXPECT_LE(b.bytes.size(), size);
  b.bytes.resize(size, 0);
  return b;
}

void Load(ZSoundDefinitionStore& store, const Bytes& block) {
  std::string error;
  ASSERT_TRUE(store.SetBlock(block, error)) << error;
}

Bytes Save(ZSoundDefinitionStore& store) {
  test::VectorSink sink;
  ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
  std::string error;
  EXPECT_TRUE(store.Serialize(out, error)) << error;
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

bool Restore(ZSoundDefinitionStore& store, const Bytes& saved, std::string& error) {
  test::VectorSource source(saved);
  ZPackedInput in(&source, nullptr);
  const bool ok = store.Serialize(in, error);
  return in.Finish() && ok;
}

// What a save holds, read field by field.
struct Saved {
  std::int32_t id = 0, chunks = 0;
  std::uint32_t size = 0;
  Bytes whole;                             // the one "PackedData" of a small block
  std::vector<std::pair<int, Bytes>> data;  // chunk index and bytes of each changed chunk
  int entries = 0;
};

Saved Parse(const Bytes& saved, std::uint32_t blockSize) {
  Saved s;
  test::VectorSource source(saved);
  ZPackedInput in(&source, nullptr);
  ZSerializerKey data("PackedData");
  EXPECT_TRUE(SerializeKeyedInt(in, "PackedID", s.id));
  EXPECT_TRUE(SerializeKeyedUInt(in, "PackedSize", s.size));
  EXPECT_TRUE(SerializeKeyedInt(in, "NumChunks", s.chunks));
  if (blockSize && blockSize < 2001) {
    s.whole.resize(blockSize);
    in.SerializeBlob(data.Id(&in), s.whole.data(), blockSize);
  } else if (blockSize) {
    for (int i = 0; i < 1000; ++i) {
      bool changed = false;
      EXPECT_TRUE(SerializeKeyedBool(in, "SerializeEntry", changed));
      ++s.entries;
      if (!changed) continue;
      Bytes chunk(ZSoundDefinitionStore::ChunkLength(blockSize, i));
      in.SerializeBlob(data.Id(&in), chunk.data(), std::uint32_t(chunk.size()));
      s.data.emplace_back(i, chunk);
    }
  }
  EXPECT_FALSE(in.HasError());
  EXPECT_TRUE(in.Finish());
  return s;
}

TEST(ZSoundDefinitionStoreTest, ChunksCoverTheBlock) {
  const struct {
    std::uint32_t size;
    std::uint32_t q, last;
  } cases[] = {{2001, 2, 3}, {999, 1, 0}, {50000, 50, 50}, {998, 0, 998}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZSoundDefinitionStore::ChunkLength(c.size, 0), c.q) << c.size;
    EXPECT_EQ(ZSoundDefinitionStore::ChunkStart(c.size, 998), 998 * c.q) << c.size;
    EXPECT_EQ(ZSoundDefinitionStore::ChunkStart(c.size, 999), 999 * c.q) << c.size;
    EXPECT_EQ(ZSoundDefinitionStore::ChunkLength(c.size, 999), c.last) << c.size;
    EXPECT_EQ(ZSoundDefinitionStore::ChunkStart(c.size, 999) + c.last, c.size) << c.size;
  }
}

TEST(ZSoundDefinitionStoreTest, SmallBlocksAreSavedWholeLargerOnesByChangedChunks) {
  // 2,000 bytes: one "PackedData" with the whole block, changed or not.
  ZSoundDefinitionStore small;
  Load(small, Sample(2000).bytes);
  Saved s = Parse(Save(small), 2000);
  EXPECT_EQ(s.id, 0x00736E64);
  EXPECT_EQ(s.size, 2000u);
  EXPECT_EQ(s.chunks, 1000);
  EXPECT_EQ(s.whole, Bytes(small.Block(), small.Block() + 2000));

  // 2,001 bytes right after loading: 1,000 entries, all false, and no data.
  ZSoundDefinitionStore large;
  const tool::SoundDefinitionBlock b = Sample(2001);
  Load(large, b.bytes);
  s = Parse(Save(large), 2001);
  EXPECT_EQ(s.size, 2001u);
  EXPECT_EQ(s.entries, 1000);
  EXPECT_TRUE(s.data.empty());

  // One changed byte in each of three places: exactly the chunks that hold them (q = 2, the
  // last chunk 3 bytes long).
  const std::uint32_t places[] = {b.ids.at("Steps") + 28, 1999, 2000};
  for (std::uint32_t at : places) {
    Load(large, b.bytes);
    large.Block()[at] ^= 0x5A;
    s = Parse(Save(large), 2001);
    ASSERT_EQ(s.data.size(), 1u) << at;
    const int chunk = at >= 1998 ? 999 : int(at / 2);
    EXPECT_EQ(s.data[0].first, chunk) << at;
    EXPECT_EQ(s.data[0].second, Bytes(large.GetChunk(chunk), large.GetChunk(chunk) + (chunk == 999 ? 3 : 2)));
  }
}

TEST(ZSoundDefinitionStoreTest, EmptyStoreWritesOnlyTheHeaderFields) {
  ZSoundDefinitionStore empty;
  EXPECT_EQ(empty.Block(), nullptr);
  EXPECT_EQ(empty.GetChunk(3), nullptr);
  const Bytes saved = Save(empty);
  Saved s = Parse(saved, 0);
  EXPECT_EQ(s.size, 0u);
  EXPECT_EQ(s.chunks, 1000);
  std::string error;
  EXPECT_TRUE(Restore(empty, saved, error)) << error;
}

TEST(ZSoundDefinitionStoreTest, LoadRestoresChangedStateAndKeepsTheSceneBaseline) {
  for (std::uint32_t size : {1800u, 40000u}) {
    const tool::SoundDefinitionBlock b = Sample(size);
    ZSoundDefinitionStore played;
    Load(played, b.bytes);
    // Run-time state the audio code keeps in the block: a list's choice, a group's members.
    StoreLE32(played.Block() + b.ids.at("Shuffle") + 28, 0x3);
    const std::uint32_t members = LoadLE32(played.Block() + b.ids.at("Sfx") + 28);
    StoreLE32(played.Block() + members, 0x1201);
    StoreLE16(played.Block() + b.ids.at("Sfx") + 28 + 4, 1);
    const Bytes changed(played.Block(), played.Block() + size);
    const Bytes saved = Save(played);

    // A fresh load of the same scene, then the saved game.
    ZSoundDefinitionStore loaded;
    Load(loaded, b.bytes);
    const std::uint8_t* before = loaded.Block();
    std::string error;
    ASSERT_TRUE(Restore(loaded, saved, error)) << error;
    EXPECT_EQ(Bytes(loaded.Block(), loaded.Block() + size), changed) << size;
    EXPECT_EQ(loaded.Block(), before);  // restored in place
    EXPECT_EQ(LoadLE16(loaded.Definitions().GetSoundRecord(b.ids.at("Sfx")) + 32), 1);
    // Saved again: the same chunks as the first save, since the baseline is the scene's.
    EXPECT_EQ(Save(loaded), saved) << size;
    EXPECT_EQ(loaded.Baseline()[0].bytes[0], played.Baseline()[0].bytes[0]);
  }
}

TEST(ZSoundDefinitionStoreTest, LoadRefusesSavesThatDoNotFitTheBlock) {
  const tool::SoundDefinitionBlock b = Sample(3000);
  ZSoundDefinitionStore store;
  Load(store, b.bytes);
  StoreLE32(store.Block() + b.ids.at("Shuffle") + 28, 2);
  const Bytes good = Save(store);

  // Saved from a block of another size.
  ZSoundDefinitionStore other;
  Load(other, Sample(3004).bytes);
  std::string error;
  EXPECT_FALSE(Restore(other, good, error));
  EXPECT_NE(error.find("3000 bytes"), std::string::npos) << error;

  // Saved bytes that damage the block (a parent cycle): refused whole, the block untouched.
  StoreLE32(store.Block() + b.ids.at("Master") + 64, b.ids.at("Ui"));
  const Bytes cyclic = Save(store);
  Load(other, b.bytes);
  EXPECT_FALSE(Restore(other, cyclic, error));
  EXPECT_NE(error.find("cycle"), std::string::npos) << error;
  EXPECT_EQ(Bytes(other.Block(), other.Block() + 3000), b.bytes);

  // A save cut short.
  const Bytes cut(good.begin(), good.begin() + good.size() / 2);
  EXPECT_FALSE(Restore(other, cut, error));
  EXPECT_EQ(Bytes(other.Block(), other.Block() + 3000), b.bytes);
}

TEST(ZSoundDefinitionStoreTest, ADamagedBlockIsRefusedAndClearEmptiesTheStore) {
  tool::SoundDefinitionBlock b = Sample(2500);
  ZSoundDefinitionStore store;
  Load(store, b.bytes);
  EXPECT_NE(store.Baseline()[999].bytes[0] | store.Baseline()[999].bytes[1], 0);
  store.Clear();
  EXPECT_EQ(store.Size(), 0u);
  EXPECT_FALSE(store.Definitions().IsLoaded());
  for (const ZMD5Digest& d : store.Baseline()) EXPECT_EQ(Bytes(d.bytes, d.bytes + 16), Bytes(16, 0));

  StoreLE16(&b.bytes[b.ids.at("Steps") + 24], 9);  // 9 variations counted in room for 5
  std::string error;
  EXPECT_FALSE(store.SetBlock(b.bytes, error));
  EXPECT_NE(error.find("above its capacity"), std::string::npos) << error;
  EXPECT_EQ(store.Size(), 0u);
  EXPECT_EQ(store.Definitions().GetSoundRecord(b.ids.at("Tick")), nullptr);
}

}  // namespace
}  // namespace vq
