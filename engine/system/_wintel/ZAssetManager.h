// The asset database: up to 16 virtual files (ZAssetFS), each a list of byte ranges
// (ZAssetFragTable) inside one container, and the free ranges between them. Built from the
// index file "ASSET.DB" in the folder "Assets\" at construction.
//
// "ASSET.DB" (little-endian): magic "SFES" "TAOG"; file count F (8 bits); a 16-bit value;
// then F records {index (0-15), file size (64 bits), fragment count C (1-255), C x {start,
// end} (64 bits each)}. Ranges are inclusive of both ends, and a range's size is end - start;
// the last fragment's size is set so that the fragment sizes add up to the file size. A free
// range is recorded wherever a fragment begins more than 2 bytes after the end of the one
// before it.
//
// A record with an index above 15 or already used, with end before start, or whose other
// fragments exceed the file size is refused: loading stops with false, and the files read
// before it stay.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

class ZAssetFragTable {
 public:
  ZAssetFragTable() = default;
  ZAssetFragTable(std::uint64_t start, std::uint64_t end) : m_start(start), m_end(end), m_size(end - start) {}
  std::uint64_t m_start = 0;
  std::uint64_t m_end = 0;
  std::uint64_t m_size = 0xDEADBEEF;
};

class ZAssetFS {
 public:
  static constexpr int kMaxFragments = 255;
  ZAssetFS(std::uint8_t index) : m_index(index) {}
  ~ZAssetFS();
  ZAssetFS(const ZAssetFS&) = delete;
  ZAssetFS& operator=(const ZAssetFS&) = delete;

  std::uint8_t m_index;
  std::uint8_t m_fragmentCount = 0;
  std::uint64_t m_size = 0;
  ZAssetFragTable* m_fragments[kMaxFragments] = {};
};

class ZAssetManager {
 public:
  static constexpr int kMaxFiles = 16;
  static constexpr int kMaxFreeRanges = 4080;

  // Loads folder + "ASSET.DB".
  explicit ZAssetManager(const char* folder = "Assets\\");
  ~ZAssetManager();
  ZAssetManager(const ZAssetManager&) = delete;
  ZAssetManager& operator=(const ZAssetManager&) = delete;

  bool IsLoaded() const { return m_loaded; }
  ZAssetFS* GetFile(int index) const { return index >= 0 && index < kMaxFiles ? m_files[index] : nullptr; }
  int GetFreeRangeCount() const { return m_freeCount; }
  const ZAssetFragTable& GetFreeRange(int i) const { return m_free[i]; }
  const ZAssetFragTable& GetEndRange() const { return m_endRange; }
  std::uint16_t GetValue() const { return m_value; }
  int GetFileCount() const { return m_fileCount; }

 private:
  bool Load();

  ZAssetFS* m_files[kMaxFiles] = {};
  ZAssetFragTable* m_free;  // kMaxFreeRanges
  int m_freeCount = 0;
  ZAssetFragTable m_endRange;
  std::string m_folder;
  std::uint16_t m_value = 64;
  std::uint8_t m_fileCount = 0;
  bool m_loaded = false;
};

}  // namespace vq
