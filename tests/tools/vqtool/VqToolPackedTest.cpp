// Runs the vqtool binary on files written by the engine's own streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZFileStreamWintel.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

// Two fields, a float and a string, each opened and closed with the same kind. The texts the dump
// test looks for, `m_fDrag float 0.25` and `m_name string "door"`, come from here, so a change of
// name or value must be made in both places.
struct Sample final : ZSerializable {
  void Serialize(ISerializerStream* s) override {
    float drag = 0.25f;
    std::string name = "door";
    s->BeginField(s->GetKeyId("m_fDrag"), kFieldFloat);
    s->SerializeFloat(drag);
    s->EndField(kFieldFloat);
    s->BeginField(s->GetKeyId("m_name"), kFieldString);
    s->SerializeString(name);
    s->EndField(kFieldString);
  }
};

// Writes one `Sample` as the object field `m_object` and finishes the stream. The packed output is
// gone when this returns, so the caller may then end the frame or close the file below it.
void WriteSample(IOutputStream* sink, std::uint32_t flags) {
  ZPackedOutput out(sink, nullptr, flags, 1, 0);
  Sample s;
  out.BeginField(out.GetKeyId("m_object"), kFieldObject);
  out.SerializeObject(s);
  out.EndField(kFieldObject);
  EXPECT_TRUE(out.Finish());
}

TEST(VqToolPacked, DumpPrintsTheItems) {
  test::TempDir dir;
  const std::string plain = dir.File("plain.bin");
  {
    ZFileOutputStreamWintel f(plain.c_str());
    WriteSample(&f, 15);
    ASSERT_TRUE(f.Close());
  }
  const std::string framed = dir.File("framed.bin");
  {
    ZFileOutputStreamWintel f(framed.c_str());
    {
      // The inner block ends the frame's life before `f` is closed, so anything its destructor
      // still writes reaches an open file.
      ZCRCOutputStream frame(&f);
      WriteSample(&frame, 11);
    }
    ASSERT_TRUE(f.Close());
  }
  // The same command must read both files: nothing on the command line says which one is framed.
  // The two blanks before the field names show them nested in the object.
  for (const std::string& path : {plain, framed}) {
    int status = -1;
    const std::string out = RunTool("packed dump '" + path + "'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("m_object object {"), std::string::npos) << out;
    EXPECT_NE(out.find("  m_fDrag float 0.25"), std::string::npos) << out;
    EXPECT_NE(out.find("  m_name string \"door\""), std::string::npos) << out;
    EXPECT_NE(out.find("end"), std::string::npos) << out;
  }

  // A damaged file is reported with a failing status.
  auto bytes = test::ReadFileBytes(plain);
  bytes.resize(bytes.size() - 4);
  const std::string cut = dir.Write("cut.bin", std::string(bytes.begin(), bytes.end()));
  // Starting from 0 makes the check below fail if the run never sets the status.
  int status = 0;
  RunTool("packed dump '" + cut + "'", &status);
  EXPECT_EQ(status, 1);
}

// A key trie that chains 200,000 nodes one below the other (a damaged or hostile file) is named
// in linear time and memory, with names cut at 256 characters.
TEST(VqToolPacked, DeepKeyTrieIsNamedInLinearTime) {
  constexpr std::int32_t kNodes = 200000;
  std::string file(ZPackedStream::kMagic, sizeof(ZPackedStream::kMagic));
  // Appends four bytes, lowest first. The cast to unsigned comes before the shift, so -1 is
  // written as four 0xFF bytes.
  auto word = [&file](std::int32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i)));
  };
  file.push_back(0);  // little-endian
  word(2);            // keyed, untagged
  word(0);            // channel
  word(kNodes);
  file.append(kNodes, 'a');
  // Node i has the children from its first child up to, but without, its end: i + 1 to i + 2,
  // which is the single node i + 1. Both bounds are clamped to the node count, so the last node,
  // 199999, gets the empty range 200000 to 200000.
  for (std::int32_t i = 0; i < kNodes; ++i) word(std::min(i + 1, kNodes));  // first child
  for (std::int32_t i = 0; i < kNodes; ++i) word(std::min(i + 2, kNodes));  // end
  // Only two nodes carry a key: node 3 has key 0 and the last node key 1; -1 marks the others. Key
  // 0 is named `aaa`, one letter for each of the nodes 1 to 3, the top node adding none. Key 1
  // would have 199999 letters and is printed as `...` and 256 of them.
  for (std::int32_t i = 0; i < kNodes; ++i) word(i == 3 ? 0 : i == kNodes - 1 ? 1 : -1);
  word(0);  // object count
  test::TempDir dir;
  const std::string path = dir.Write("deep.bin", file);
  int status = -1;
  const std::string out = RunTool("packed dump '" + path + "'", &status);
  EXPECT_EQ(status, 0) << out.substr(0, 2000);
  EXPECT_NE(out.find("  0 aaa\n"), std::string::npos) << out.substr(0, 2000);
  EXPECT_NE(out.find("  1 ..." + std::string(256, 'a') + "\n"), std::string::npos) << out.substr(0, 2000);
}

TEST(VqToolMd5, MatchesMd5sum) {
  test::TempDir dir;
  std::string data;
  // The shifted term keeps the bytes from repeating every 256, and 100000 is no multiple of MD5's
  // 64-byte block, so the last block is a partial one.
  for (int i = 0; i < 100000; ++i) data.push_back(static_cast<char>(i * 7 + (i >> 5)));
  const std::string path = dir.Write("data.bin", data);
  int status = -1;
  const std::string ours = RunTool("md5 '" + path + "'", &status);
  EXPECT_EQ(status, 0);
  FILE* p = popen(("md5sum '" + path + "'").c_str(), "r");
  char line[512] = {};
  ASSERT_NE(fgets(line, sizeof(line), p), nullptr);
  pclose(p);
  // `fgets` keeps the line end, so the whole line must agree: digest, separator, path and newline.
  // Both commands are given the same path for that reason.
  EXPECT_EQ(ours, std::string(line));
}

}  // namespace
}  // namespace vq
