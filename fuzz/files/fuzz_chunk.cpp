// The chunk tree: validation of a serialised tree and a walk of everything it lists, then the
// tree mounted as a big file with every file read. A big file does not list its files, so
// the names are taken from the tree itself (each file chunk's name block), with variants
// the lookup must refuse or match without regard to separators.
#include <cstring>
#include <string>
#include <vector>

#include "engine/zstdlib/files/ZBigFile.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

namespace {

std::uint64_t Walk(const std::uint8_t* chunk, int depth) {
  std::uint64_t sum = SerializedChunkTag(chunk) + SerializedChunkSize(chunk);
  const std::uint8_t* data = SerializedChunkData(chunk);
  const std::uint32_t blocks = SerializedChunkBlockCount(chunk);
  for (std::uint32_t b = 0; b < blocks; ++b) {
    std::uint32_t offset = 0;
    const std::uint32_t n = SerializedChunkBlockSize(chunk, b, &offset);
    for (std::uint32_t i = 0; i < n; ++i) sum += data[offset + i];
  }
  if (depth < 64) {
    const std::uint32_t children = SerializedChunkChildCount(chunk);
    for (std::uint32_t c = 0; c < children; ++c) {
      if (const std::uint8_t* child = SerializedChunkChild(chunk, c)) sum += Walk(child, depth + 1);
    }
    SerializedChunkFindChild(chunk, 1);
  }
  return sum;
}

// The names of the file chunks (tag 1) under the root of a validated tree.
std::vector<std::string> FileNames(const std::uint8_t* tree) {
  std::vector<std::string> names;
  const std::uint32_t children = SerializedChunkChildCount(tree);
  for (std::uint32_t c = 0; c < children && names.size() < 256; ++c) {
    const std::uint8_t* file = SerializedChunkChild(tree, c);
    if (!file || SerializedChunkTag(file) != 1 || SerializedChunkBlockCount(file) == 0) continue;
    std::uint32_t offset = 0;
    const std::uint32_t n = SerializedChunkBlockSize(file, 0, &offset);
    const char* text = reinterpret_cast<const char*>(SerializedChunkData(file) + offset);
    std::size_t length = 0;
    while (length < n && text[length]) ++length;
    names.emplace_back(text, length);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The serialised form is read in place as aligned words.
  const std::vector<std::uint32_t> words = fuzz::AlignedWords(data, size);
  const auto* tree = reinterpret_cast<const std::uint8_t*>(words.data());
  std::vector<std::string> names;
  if (SerializedChunkValidate(tree, size)) {
    fuzz::NoteLoaded();
    volatile std::uint64_t sink = Walk(tree, 0);
    (void)sink;
    names = FileNames(tree);
    const std::size_t found = names.size();
    for (std::size_t i = 0; i < found && i < 4; ++i) {
      std::string other = names[i];
      for (char& ch : other) ch = ch == '\\' ? '/' : ch;
      names.push_back(other);
      names.push_back(names[i].substr(0, names[i].size() / 2));
    }
    names.push_back("no such file");
  }
  ZBigFile big(tree, size, "fuzz.big");
  if (big.IsValid()) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : names) {
      const std::int64_t n = big.GetFileSize(name.c_str());
      big.Exists(name.c_str());
      if (n < 0 || n > (1 << 24)) continue;
      bytes.assign(std::size_t(n) + 1, 0);
      big.ReadFile(name.c_str(), bytes.data(), n, 0);
      big.ReadFile(name.c_str(), bytes.data(), 1, n / 2);
    }
    big.GetRootData();
  }
  return 0;
}
