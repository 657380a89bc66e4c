// Loading the level's animations: a resource of 1,000 animations (each a channel stream of 10
// rotations and 20 channels over 40 frames, a root track, four events, a name) read from a
// file and loaded by the animation database (every area, name, event table and track stream
// checked, then used in place) against a raw read of the same file into the same kind of
// buffer (the limit: the scene load reads the file whole before the database sees it). Both
// read the file through the page cache with one fread into a fresh vector, and each checks what
// it ends with (the file's bytes; a database naming every animation). The in-memory load
// alone stands beside a memcpy of the file's bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"

namespace {

using namespace vq;

constexpr int kAnimations = 1000;
constexpr int kFrames = 40;

const std::vector<std::uint8_t>& Resource() {
  static std::vector<std::uint8_t> bytes;
  if (!bytes.empty()) return bytes;
  ZAnimResourceDesc desc;
  for (int a = 0; a < kAnimations; ++a) {
    ZAnimResourceDesc::Animation anim;
    anim.name = "Anim_" + std::to_string(a);
    anim.frames = kFrames;
    std::vector<Animation::TrackKeys> channel;
    for (int r = 0; r < 10; ++r) {
      Animation::TrackKeys t;
      t.id = r;
      t.kind = 3;
      t.bits = 12;
      for (int f = 0; f < kFrames; ++f) {
        const float angle = 0.02f * float(f * (r + 1) + a % 7);
        t.rotations.push_back(ZQuat{0.0f, std::sin(angle), 0.0f, std::cos(angle)});
      }
      channel.push_back(t);
    }
    for (int c = 0; c < 20; ++c) {
      Animation::TrackKeys t;
      t.id = 10 + c;
      t.kind = 1;
      t.bits = 10;
      for (int f = 0; f < kFrames; ++f) t.values.push_back(0.9f * std::sin(0.1f * float(f + c + a)));
      channel.push_back(t);
    }
    Animation::TrackKeys root;
    root.id = Animation::kRootBone;
    root.kind = 6;
    root.bits = 12;
    for (int f = 0; f < kFrames; ++f) {
      root.rotations.push_back(ZQuat{0.0f, 0.0f, 0.0f, 1.0f});
      root.values.insert(root.values.end(), {0.0f, 0.0f, 3.0f * float(f)});
    }
    std::string why;
    Animation::EncodeTrackStream(channel, kFrames, &anim.channelStream, &why);
    Animation::EncodeTrackStream({root}, kFrames, &anim.rootStream, &why);
    anim.events = {{2, 1024, 0, "Foot_L"}, {12, 1024, 0, "Foot_R"}, {20, 7, 1, ""}, {30, 7, 2, ""}};
    desc.animations.push_back(anim);
    desc.nameTable.push_back({anim.name, std::int16_t(a)});
  }
  std::string error;
  WriteAnimResource(desc, &bytes, &error);
  return bytes;
}

// The resource as a file in the temporary folder, removed when the program ends.
struct ResourceFileHolder {
  ResourceFileHolder() {
    path =
        (std::filesystem::temp_directory_path() / ("vq_bench_animdb_" + std::to_string(::getpid()) + ".anm"))
            .string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(Resource().data(), 1, Resource().size(), f);
    std::fclose(f);
  }
  ~ResourceFileHolder() { std::remove(path.c_str()); }
  std::string path;
};

const std::string& ResourceFile() {
  static ResourceFileHolder file;
  return file.path;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

// What each side ends with: the file's bytes, and a database that names every animation.
bool ReadTheFile(const std::vector<std::uint8_t>& bytes) { return bytes == Resource(); }
bool LoadedEveryAnimation(const ZAnimDataBase& db) {
  return db.GetHeaderCount() == kAnimations &&
         std::strcmp(db.GetHeaderName(kAnimations - 1), ("Anim_" + std::to_string(kAnimations - 1)).c_str()) == 0;
}

void BM_ReadFileRaw(benchmark::State& state) {
  const std::string& path = ResourceFile();
  bool same = true, first = true;
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = ReadFile(path);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
    if (first) same = ReadTheFile(bytes);
    first = false;
  }
  if (!same) state.SkipWithError("the file read back differs from the resource");
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Resource().size()));
}
BENCHMARK(BM_ReadFileRaw);

void BM_ReadFileAndLoad(benchmark::State& state) {
  const std::string& path = ResourceFile();
  bool same = true, first = true;
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = ReadFile(path);
    ZAnimDataBase db;
    std::string error;
    if (!db.LoadResource(bytes.data(), bytes.size(), &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(db.GetHeaderName(db.GetHeaderCount() - 1));
    if (first) same = ReadTheFile(bytes) && LoadedEveryAnimation(db);
    first = false;
  }
  if (!same) state.SkipWithError("the loaded database differs from the resource");
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Resource().size()));
  state.counters["animations"] = kAnimations;
  state.counters["file_kb"] = double(Resource().size()) / 1024.0;
}
BENCHMARK(BM_ReadFileAndLoad);

void BM_LoadInMemory(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = Resource();
  for (auto _ : state) {
    ZAnimDataBase db;
    std::string error;
    if (!db.LoadResource(bytes.data(), bytes.size(), &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(db.GetHeaderName(db.GetHeaderCount() - 1));
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_LoadInMemory);

void BM_CopyInMemory(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = Resource();
  for (auto _ : state) {
    std::vector<std::uint8_t> copy(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}
BENCHMARK(BM_CopyInMemory);

}  // namespace
