/*
 * Backs the fuzz helpers with two pieces of process-wide state, a count of loaded inputs and a
 * scratch folder path fixed at first use.
 */
#include "fuzz/support/VqFuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "common/basic/ZLog.h"

namespace vq::fuzz {

std::vector<std::uint32_t> AlignedWords(const std::uint8_t* data, std::size_t size) {
  // Rounding up plus one spare word: 5 bytes give (5 + 3) / 4 + 1 = 3 words, the last 3 bytes of
  // the second and the whole third staying zero.
  std::vector<std::uint32_t> words((size + 3) / 4 + 1);
  if (size) std::memcpy(words.data(), data, size);
  return words;
}

namespace {
std::size_t s_loaded = 0;
}  // namespace

void NoteLoaded() { ++s_loaded; }
std::size_t LoadedCount() { return s_loaded; }

void QuietLog() {
  if (!std::getenv("VQ_FUZZ_LOG")) SetLogSink([](const char*, void*) {}, nullptr);
}

const std::string& ScratchDir() {
  static const std::string dir = [] {
    // The process id keeps fuzzers running side by side out of each other's files.
    const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("vqfuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return dir;
}

std::string WriteScratchFile(const std::string& name, const void* data, std::size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  // A name may contain subfolders, which fopen would not create.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace vq::fuzz
