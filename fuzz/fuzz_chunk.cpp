// The chunk tree: validation of a serialised tree and a walk of everything it lists, then the
// tree mounted as a big file with every file read.
#include <cstring>
#include <string>
#include <vector>

#include "engine/zstdlib/files/ZBigFile.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "fuzz/VqFuzz.h"

using namespace vq;

namespace {

// Needs a tree that has passed validation, as block offsets and sizes are used here without
// further checks. The sum exists only to make every listed byte be read.
std::uint64_t Walk(const std::uint8_t* chunk, int depth) {
  std::uint64_t sum = SerializedChunkTag(chunk) + SerializedChunkSize(chunk);
  const std::uint8_t* data = SerializedChunkData(chunk);
  const std::uint32_t blocks = SerializedChunkBlockCount(chunk);
  for (std::uint32_t b = 0; b < blocks; ++b) {
    std::uint32_t offset = 0;
    const std::uint32_t n = SerializedChunkBlockSize(chunk, b, &offset);
    for (std::uint32_t i = 0; i < n; ++i) sum += data[offset + i];
  }
  // Limits recursion: a chunk at depth 64 has its blocks read but its children left alone.
  if (depth < 64) {
    const std::uint32_t children = SerializedChunkChildCount(chunk);
    for (std::uint32_t c = 0; c < children; ++c) {
      if (const std::uint8_t* child = SerializedChunkChild(chunk, c)) sum += Walk(child, depth + 1);
    }
    SerializedChunkFindChild(chunk, 1);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The serialised form is read in place as aligned words.
  std::vector<std::uint32_t> words((size + 3) / 4 + 1);
  // The buffer is rounded up to whole words plus a spare one: 5 bytes get 3 words, with the rest
  // zero. An empty input skips the copy but still has a word to point at.
  if (size) std::memcpy(words.data(), data, size);
  const auto* tree = reinterpret_cast<const std::uint8_t*>(words.data());
  if (SerializedChunkValidate(tree, size)) {
    volatile std::uint64_t sink = Walk(tree, 0);
    (void)sink;
  }
  // Mounted even when validation above failed; IsValid alone decides whether files are read.
  ZBigFile big(tree, size, "fuzz.big");
  if (big.IsValid()) {
    std::vector<std::string> names;
    big.ListFiles(names);
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
      const std::int64_t n = big.GetFileSize(name.c_str());
      big.Exists(name.c_str());
      // Skips negative sizes and those above 16 MiB, which bounds the allocation below.
      if (n < 0 || n > (1 << 24)) continue;
      // The extra byte leaves room for the one-byte read even when the file is empty.
      bytes.assign(std::size_t(n) + 1, 0);
      big.ReadFile(name.c_str(), bytes.data(), n, 0);
      big.ReadFile(name.c_str(), bytes.data(), 1, n / 2);
    }
    big.GetRootData();
  }
  return 0;
}
