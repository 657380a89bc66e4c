// Replays files (or every file of the folders named) through a fuzz target once each, in
// name order, for builds without libFuzzer: the sanitizer build replays the seeds and the
// regression corpora with it. Exits non-zero when a path cannot be read; a fault stops the
// program through the sanitizer.
//
//   -must_load=LIST   LIST names, one a line, the files of the folder beside it (LIST without
//                     its extension) that must load: the seeds the seed writer made to reach
//                     the target's reader. The replay fails when one of them is not replayed
//                     or does not load (the target calls fuzz::NoteLoaded for an input that
//                     loaded), so that a target whose inputs reach nothing cannot pass.
//   -max_len=N        the target's input cap when fuzzing (fuzz/options/<target>): the replay
//                     fails when a seed that must load is longer, since libFuzzer would only
//                     ever see its first N bytes. Other options of libFuzzer are ignored.
// The last line says how many inputs were replayed and how many of them loaded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support/VqFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

// The files the list names, as paths in the folder beside it.
bool ReadMustLoad(const std::filesystem::path& list, std::set<std::filesystem::path>& out) {
  std::ifstream in(list);
  if (!in) return false;
  const std::filesystem::path folder = list.parent_path() / list.stem();
  for (std::string name; std::getline(in, name);)
    if (!name.empty()) out.insert((folder / name).lexically_normal());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  constexpr char kMustLoad[] = "-must_load=";
  constexpr char kMaxLen[] = "-max_len=";
  std::size_t maxLen = 0;  // none
  std::set<std::filesystem::path> mustLoad;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kMustLoad, sizeof kMustLoad - 1) == 0) {
      if (!ReadMustLoad(argv[i] + sizeof kMustLoad - 1, mustLoad)) {
        std::fprintf(stderr, "cannot read the list %s\n", argv[i] + sizeof kMustLoad - 1);
        return 1;
      }
      continue;
    }
    if (std::strncmp(argv[i], kMaxLen, sizeof kMaxLen - 1) == 0) {
      maxLen = std::strtoull(argv[i] + sizeof kMaxLen - 1, nullptr, 10);
      continue;
    }
    if (argv[i][0] == '-') continue;
    const std::filesystem::path p = argv[i];
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  std::size_t loaded = 0;
  std::vector<std::string> notLoaded, tooLong;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", f.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Standard error: a target may send standard output away.
    std::fprintf(stderr, "replay %s (%zu bytes)\n", f.c_str(), bytes.size());
    const std::size_t before = vq::fuzz::LoadedCount();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    const bool tookIt = vq::fuzz::LoadedCount() != before;
    loaded += tookIt;
    if (mustLoad.erase(f.lexically_normal())) {
      if (!tookIt) notLoaded.push_back(f.string());
      if (maxLen && bytes.size() > maxLen) tooLong.push_back(f.string());
    }
  }
  for (const std::string& f : notLoaded) std::fprintf(stderr, "must load, but did not: %s\n", f.c_str());
  for (const std::string& f : tooLong)
    std::fprintf(stderr, "must load, but is longer than -max_len=%zu (fuzzing cuts it): %s\n", maxLen, f.c_str());
  for (const auto& f : mustLoad) std::fprintf(stderr, "must load, but was not replayed: %s\n", f.c_str());
  const bool failed = !notLoaded.empty() || !mustLoad.empty() || !tooLong.empty();
  std::fprintf(stderr, "replayed %zu inputs, %zu loaded%s\n", files.size(), loaded,
               !notLoaded.empty() || !mustLoad.empty() ? "; an input that must load did not"
               : !tooLong.empty()                      ? "; an input that must load is longer than -max_len"
                                                       : "");
  return failed ? 1 : 0;
}
