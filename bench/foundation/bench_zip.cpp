// Zip archives: open a 2,000-entry archive and read every entry by name, against libzip and
// minizip on the same file, and against inflating the same payloads from memory with zlib and
// with libdeflate's whole-buffer decoder (the limit). libzip finds names through its own hash
// table; minizip's look-up by name is a scan of the directory, so it also runs with a hash
// table of its file positions built at open, and walking the directory in order.
//
// Name look-ups: 8 mounted archives asked case-blind, against libzip's case-blind look-up (a
// scan) and a hash set of folded names per archive; a disk tree asked case-blind, against one
// stat per exactly named file (the limit) and a case-blind scan of each directory on the path.
//
// The files live in folders of their own per run (made by mkdtemp, removed at exit), so runs
// side by side do not share or delete each other's files.
#include <absl/container/flat_hash_set.h>
#include <absl/strings/string_view.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <libdeflate.h>
#include <minizip/unzip.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/BenchFold.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/zstdlib/files/ZFileZip.h"

namespace vq {
namespace {

constexpr int kEntries = 2000;

std::string EntryName(int i) { return "Data/Folder" + std::to_string(i % 37) + "/Entry" + std::to_string(i) + ".bin"; }

// Text-like content of 1 to 64 KB, compressible about 3:1.
std::string Content(int i) {
  std::mt19937 rng{unsigned(i)};
  static const char* kWords[] = {"mesh ", "vertex ", "texture ", "light ", "room ", "geom ", "event ", "0.125 ",
                                 "scene ", "actor ", "\n", "path ", "1024 ", "group "};
  std::size_t size = 1024 + rng() % (63 * 1024);
  std::string s;
  s.reserve(size + 16);
  while (s.size() < size) {
    s += kWords[rng() % 14];
    if (rng() % 5 == 0) s += char('a' + rng() % 26);
  }
  s.resize(size);
  return s;
}

// A new folder under the temporary folder, removed with the fixture that made it.
struct RunFolder {
  std::string path;
  explicit RunFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("bench_zip: mkdtemp");
      std::exit(1);
    }
    path = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
};

struct Fixture {
  RunFolder folder{"vq-bench-zip"};
  std::string dir = folder.path;
  std::string archive;
  std::vector<std::string> names;
  std::size_t totalBytes = 0;
  // Raw payloads as stored in the archive (deflated) with their sizes, for the inflate limit.
  std::vector<std::vector<std::uint8_t>> payloads;
  std::vector<std::uint32_t> sizes;

  Fixture() {
    archive = dir + "/pack2000.zip";
    FsZip_t zip;
    zip.Open(archive.c_str(), 1);
    for (int i = 0; i < kEntries; ++i) {
      std::string c = Content(i);
      names.push_back(EntryName(i));
      zip.AddFile(names.back().c_str(), nullptr, c.data(), std::uint32_t(c.size()));
      totalBytes += c.size();
    }
    zip.Close();
    // Pull the payloads back out with zlib alone (same bytes the archive holds).
    for (int i = 0; i < kEntries; ++i) {
      std::string c = Content(i);
      uLongf len = compressBound(uLong(c.size()));
      std::vector<std::uint8_t> z(len);
      compress2(z.data(), &len, reinterpret_cast<const Bytef*>(c.data()), uLong(c.size()), Z_DEFAULT_COMPRESSION);
      payloads.emplace_back(z.begin() + 2, z.begin() + len);
      sizes.push_back(std::uint32_t(c.size()));
    }
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

void ReadAllOurs(benchmark::State& state, int mode) {
  Fixture& f = F();
  std::vector<char> out(64 * 1024 + 16);
  for (auto _ : state) {
    FsZip_t zip;
    if (!zip.Open(f.archive.c_str(), mode)) state.SkipWithError("open failed");
    for (const std::string& n : f.names) {
      std::int64_t size = zip.GetFileSize(n.c_str());
      if (zip.ReadFile(n.c_str(), out.data(), size, 0) != size) state.SkipWithError("read failed");
    }
    zip.Close();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.totalBytes));
}

void BM_FsZip_Memory(benchmark::State& state) { ReadAllOurs(state, 5); }
void BM_FsZip_Buffered(benchmark::State& state) { ReadAllOurs(state, 2); }
void BM_FsZip_ReadAhead(benchmark::State& state) { ReadAllOurs(state, 6); }

void BM_Libzip(benchmark::State& state) {
  Fixture& f = F();
  std::vector<char> out(64 * 1024 + 16);
  for (auto _ : state) {
    int err = 0;
    zip_t* z = zip_open(f.archive.c_str(), ZIP_RDONLY, &err);
    if (!z) {
      state.SkipWithError("libzip cannot open the archive");
      break;
    }
    for (const std::string& n : f.names) {
      zip_file_t* file = zip_fopen(z, n.c_str(), 0);
      zip_int64_t got = file ? zip_fread(file, out.data(), out.size()) : -1;
      if (got < 0) state.SkipWithError("libzip read failed");
      zip_fclose(file);
    }
    zip_close(z);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.totalBytes));
}

void BM_Minizip(benchmark::State& state) {
  Fixture& f = F();
  std::vector<char> out(64 * 1024 + 16);
  for (auto _ : state) {
    unzFile z = unzOpen64(f.archive.c_str());
    if (!z) {
      state.SkipWithError("minizip cannot open the archive");
      break;
    }
    for (const std::string& n : f.names) {
      if (unzLocateFile(z, n.c_str(), 2) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK) {
        state.SkipWithError("minizip read failed");
        break;
      }
      unzReadCurrentFile(z, out.data(), unsigned(out.size()));
      unzCloseCurrentFile(z);
    }
    unzClose(z);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.totalBytes));
}

// minizip walking its directory in order instead of looking names up.
void BM_MinizipSequential(benchmark::State& state) {
  Fixture& f = F();
  std::vector<char> out(64 * 1024 + 16);
  for (auto _ : state) {
    unzFile z = unzOpen64(f.archive.c_str());
    if (!z) {
      state.SkipWithError("minizip cannot open the archive");
      break;
    }
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
      if (unzOpenCurrentFile(z) != UNZ_OK) {
        state.SkipWithError("minizip read failed");
        break;
      }
      unzReadCurrentFile(z, out.data(), unsigned(out.size()));
      unzCloseCurrentFile(z);
    }
    unzClose(z);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.totalBytes));
}

// minizip with a hash table of the directory's file positions, built at each open by one
// walk of the directory: each name is then found without a scan.
void BM_MinizipHashed(benchmark::State& state) {
  Fixture& f = F();
  std::vector<char> out(64 * 1024 + 16);
  std::unordered_map<std::string, unz64_file_pos> positions;
  positions.reserve(kEntries);
  for (auto _ : state) {
    unzFile z = unzOpen64(f.archive.c_str());
    if (!z) {
      state.SkipWithError("minizip cannot open the archive");
      break;
    }
    positions.clear();
    char name[512];
    for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
      unz_file_info64 info;
      unz64_file_pos pos;
      if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
          unzGetFilePos64(z, &pos) != UNZ_OK) {
        state.SkipWithError("minizip directory walk failed");
        break;
      }
      positions.emplace(name, pos);
    }
    for (const std::string& n : f.names) {
      auto it = positions.find(n);
      if (it == positions.end() || unzGoToFilePos64(z, &it->second) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK) {
        state.SkipWithError("minizip read failed");
        break;
      }
      unzReadCurrentFile(z, out.data(), unsigned(out.size()));
      unzCloseCurrentFile(z);
    }
    unzClose(z);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.totalBytes));
}

// Inflating the same payloads from memory with zlib, nothing else.
void BM_RawInflate(benchmark::State& state) {
  Fixture& f = F();
  std::vector<std::uint8_t> out(64 * 1024 + 16);
  for (auto _ : state) {
    for (std::size_t i = 0; i < f.payloads.size(); ++i) {
      z_stream z = {};
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = f.payloads[i].data();
      z.avail_in = uInt(f.payloads[i].size());
      z.next_out = out.data();
      z.avail_out = f.sizes[i];
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
      inflateEnd(&z);
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.totalBytes));
}

// The limit: libdeflate's whole-buffer decoder on the same payloads, one decoder for all.
void BM_RawInflateLibdeflate(benchmark::State& state) {
  Fixture& f = F();
  std::vector<std::uint8_t> out(64 * 1024 + 16);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    for (std::size_t i = 0; i < f.payloads.size(); ++i) {
      if (libdeflate_deflate_decompress(d, f.payloads[i].data(), f.payloads[i].size(), out.data(), f.sizes[i],
                                        nullptr) != LIBDEFLATE_SUCCESS) {
        state.SkipWithError("libdeflate failed");
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(f.totalBytes));
}

BENCHMARK(BM_FsZip_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FsZip_Buffered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FsZip_ReadAhead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minizip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinizipHashed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinizipSequential)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflateLibdeflate)->Unit(benchmark::kMillisecond);

// ---- look-ups ----

constexpr int kLookups = 10000;

struct LookupFixture {
  RunFolder folder{"vq-bench-lookup"};
  std::string dir = folder.path;
  std::vector<std::string> queries;      // archive names, half present, mixed case and '\'
  std::vector<std::string> diskQueries;  // disk paths in the wrong case
  std::vector<std::string> diskExact;    // the same paths as stored

  LookupFixture() {
    for (int a = 0; a < 8; ++a) {
      FsZip_t zip;
      zip.Open((dir + "/pack" + std::to_string(a) + ".zip").c_str(), 1);
      for (int i = 0; i < 250; ++i) {
        std::string n = "Pack" + std::to_string(a) + "/Models/Thing" + std::to_string(i) + ".geo";
        zip.AddFile(n.c_str(), nullptr, "x", 1);
      }
      zip.Close();
    }
    std::mt19937 rng(5);
    for (int i = 0; i < kLookups; ++i) {
      int a = int(rng() % 8), k = int(rng() % 500);  // k >= 250: absent
      std::string q = "PACK" + std::to_string(a) + "\\models\\THING" + std::to_string(k) + ".GEO";
      queries.push_back(q);
    }
    for (int d = 0; d < 20; ++d)
      for (int i = 0; i < 50; ++i) {
        std::string rel = "Tree/Dir" + std::to_string(d) + "/File" + std::to_string(i) + ".Txt";
        std::filesystem::create_directories(dir + "/Tree/Dir" + std::to_string(d));
        std::FILE* f = std::fopen((dir + "/" + rel).c_str(), "wb");
        std::fclose(f);
      }
    for (int i = 0; i < kLookups; ++i) {
      int d = int(rng() % 20), k = int(rng() % 50);
      diskExact.push_back(dir + "/Tree/Dir" + std::to_string(d) + "/File" + std::to_string(k) + ".Txt");
      diskQueries.push_back(dir + "\\tree\\DIR" + std::to_string(d) + "\\file" + std::to_string(k) + ".txt");
    }
  }
};

LookupFixture& L() {
  static LookupFixture l;
  return l;
}

void BM_Lookup_EightMountedArchives(benchmark::State& state) {
  LookupFixture& l = L();
  ZSysFileWintel fs;
  for (int a = 0; a < 8; ++a) fs.MountZip((l.dir + "/pack" + std::to_string(a) + ".zip").c_str(), true);
  std::int64_t found = 0;
  for (auto _ : state)
    for (const std::string& q : l.queries) found += fs.FindArchive(q.c_str()) != nullptr;
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLookups);
}

// libzip's case-blind name look-up (ZIP_FL_NOCASE scans the directory), asking the 8
// archives in turn.
void BM_Lookup_EightArchivesLibzip(benchmark::State& state) {
  LookupFixture& l = L();
  std::vector<zip_t*> zips;
  for (int a = 0; a < 8; ++a) {
    int err;
    zips.push_back(zip_open((l.dir + "/pack" + std::to_string(a) + ".zip").c_str(), ZIP_RDONLY, &err));
  }
  std::vector<std::string> slashed = l.queries;
  for (auto& q : slashed)
    for (char& c : q)
      if (c == '\\') c = '/';
  std::int64_t found = 0;
  for (auto _ : state)
    for (const std::string& q : slashed)
      for (zip_t* z : zips)
        if (z && zip_name_locate(z, q.c_str(), ZIP_FL_NOCASE) >= 0) {
          ++found;
          break;
        }
  benchmark::DoNotOptimize(found);
  for (zip_t* z : zips) zip_close(z);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLookups);
}

// A hash set of folded names per archive, built once from libzip's directory; each query is
// folded on the stack and asked of the 8 sets in turn.
void BM_Lookup_EightArchivesHashSets(benchmark::State& state) {
  LookupFixture& l = L();
  std::vector<absl::flat_hash_set<std::string>> sets(8);
  for (int a = 0; a < 8; ++a) {
    int err;
    zip_t* z = zip_open((l.dir + "/pack" + std::to_string(a) + ".zip").c_str(), ZIP_RDONLY, &err);
    if (!z) {
      state.SkipWithError("libzip cannot open an archive");
      return;
    }
    for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i) sets[a].insert(bench::Folded(zip_get_name(z, i, 0)));
    zip_close(z);
  }
  std::int64_t found = 0;
  for (auto _ : state)
    for (const std::string& q : l.queries) {
      const bench::StackFold folded(q);
      const absl::string_view key(folded.View().data(), folded.View().size());
      for (const auto& set : sets)
        if (set.contains(key)) {
          ++found;
          break;
        }
    }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLookups);
}

void BM_Lookup_DiskCaseBlind(benchmark::State& state) {
  LookupFixture& l = L();
  ZSysFileWintel fs;
  std::int64_t found = 0;
  for (auto _ : state)
    for (const std::string& q : l.diskQueries) found += fs.Exists(q.c_str(), true);
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLookups);
}

// The engine's look-up of the same files named exactly.
void BM_Lookup_DiskExact(benchmark::State& state) {
  LookupFixture& l = L();
  ZSysFileWintel fs;
  std::int64_t found = 0;
  for (auto _ : state)
    for (const std::string& q : l.diskExact) found += fs.Exists(q.c_str(), true);
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLookups);
}

// The limit: one stat per exactly named file, what a case-sensitive program pays.
void BM_Lookup_StatExact(benchmark::State& state) {
  LookupFixture& l = L();
  std::int64_t found = 0;
  struct stat st;
  for (auto _ : state)
    for (const std::string& q : l.diskExact) found += ::stat(q.c_str(), &st) == 0;
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLookups);
}

// A case-blind look-up without a cache: below the fixture's folder, each component of the
// query is found by reading its directory and comparing names case-blind; then one stat.
bool ScanCaseBlind(const std::string& root, const std::string& query, std::string& path) {
  path = root;
  std::size_t pos = root.size() + 1;  // the query starts with the root, then '\'
  while (pos <= query.size()) {
    std::size_t end = query.find('\\', pos);
    if (end == std::string::npos) end = query.size();
    const std::string part = query.substr(pos, end - pos);
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return false;
    bool matched = false;
    while (dirent* e = ::readdir(dir)) {
      if (::strcasecmp(e->d_name, part.c_str()) == 0) {
        path += '/';
        path += e->d_name;
        matched = true;
        break;
      }
    }
    ::closedir(dir);
    if (!matched) return false;
    pos = end + 1;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void BM_Lookup_DiskDirScanCaseBlind(benchmark::State& state) {
  LookupFixture& l = L();
  std::int64_t found = 0;
  std::string path;
  for (auto _ : state)
    for (const std::string& q : l.diskQueries) found += ScanCaseBlind(l.dir, q, path);
  if (found != std::int64_t(state.iterations()) * kLookups) state.SkipWithError("a file was not found");
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kLookups);
}

BENCHMARK(BM_Lookup_EightMountedArchives)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup_EightArchivesLibzip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup_EightArchivesHashSets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup_DiskCaseBlind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_DiskExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_StatExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_DiskDirScanCaseBlind)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vq
