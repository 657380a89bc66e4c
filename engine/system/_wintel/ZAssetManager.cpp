/*
 * Reads the asset index into per-file fragment lists, then derives the free space between
 * fragments. The constructor allocates the free-range table and runs Load once; IsLoaded tells the
 * outcome. Load reads the bytes through a bounded Reader, checks each record before storing it in
 * its slot, and gathers copies of all fragments. Those copies are sorted by start so that gaps can
 * be found across files. The manager owns the files, and each file owns its fragments.
 */
#include "engine/system/_wintel/ZAssetManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "platform/os/OsFile.h"

namespace vq {

ZAssetFS::~ZAssetFS() {
  for (ZAssetFragTable*& f : m_fragments) {
    ZDelete(f);
    f = nullptr;
  }
}

ZAssetManager::ZAssetManager(const char* folder) : m_folder(folder ? folder : "") {
  // Raw storage is taken first and each entry is built in place, so the destructor returns the
  // block with SysFree instead of a delete.
  m_free = static_cast<ZAssetFragTable*>(DebugNew(sizeof(ZAssetFragTable) * kMaxFreeRanges, __FILE__, __LINE__));
  for (int i = 0; i < kMaxFreeRanges; ++i) new (&m_free[i]) ZAssetFragTable();
  m_loaded = Load();
}

ZAssetManager::~ZAssetManager() {
  for (ZAssetFS*& f : m_files) {
    ZDelete(f);
    f = nullptr;
  }
  SysFree(m_free);
}

namespace {
// Bounded little-endian reads over the file's bytes.
struct Reader {
  const std::vector<std::uint8_t>& bytes;
  std::size_t at = 0;
  bool Take(void* out, std::size_t n) {
    // The position never passes the end, because it only advances after this test; the subtraction
    // therefore cannot wrap. A failed read leaves the position where it was.
    if (bytes.size() - at < n) return false;
    std::memcpy(out, bytes.data() + at, n);
    at += n;
    return true;
  }
  bool U8(std::uint8_t& v) { return Take(&v, 1); }
  bool U16(std::uint16_t& v) {
    std::uint8_t b[2];
    if (!Take(b, 2)) return false;
    v = std::uint16_t(b[0] | b[1] << 8);
    return true;
  }
  bool U64(std::uint64_t& v) {
    std::uint8_t b[8];
    if (!Take(b, 8)) return false;
    v = 0;
    // The highest byte goes in first and is shifted up by the later ones, which gives the same
    // value on any host byte order.
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return true;
  }
};
}  // namespace

bool ZAssetManager::Load() {
  std::string path = m_folder + "ASSET.DB";
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(path.c_str(), bytes)) {
    Log("asset database '%s': cannot be read\n", path.c_str());
    return false;
  }
  Reader r{bytes};
  char magic[8];
  std::uint8_t count;
  std::uint16_t value;
  if (!r.Take(magic, 8) || std::memcmp(magic, "SFESTAOG", 8) != 0 || !r.U8(count) || !r.U16(value)) {
    Log("asset database '%s': not an asset index\n", path.c_str());
    return false;
  }
  std::vector<ZAssetFragTable> all;
  // Records beyond the 16 slots are not read.
  int records = std::min<int>(count, kMaxFiles);
  for (int i = 0; i < records; ++i) {
    std::uint8_t index, fragments;
    std::uint64_t size;
    if (!r.U8(index) || !r.U64(size) || !r.U8(fragments)) {
      Log("asset database '%s': record %d is cut short\n", path.c_str(), i);
      return false;
    }
    if (index >= kMaxFiles || m_files[index] || fragments == 0) {
      Log("asset database '%s': record %d has index %u and %u fragments; refused\n", path.c_str(), i,
          index, fragments);
      return false;
    }
    // Built aside and kept only when the whole record is sound: a refused record leaves no
    // half-built file (a fragment count without its fragments) behind.
    std::unique_ptr<ZAssetFS, void (*)(ZAssetFS*)> fs(ZNEW ZAssetFS(index), [](ZAssetFS* f) { ZDelete(f); });
    fs->m_size = size;
    fs->m_fragmentCount = fragments;
    std::uint64_t total = 0;
    for (int k = 0; k < fragments; ++k) {
      std::uint64_t start, end;
      if (!r.U64(start) || !r.U64(end)) {
        Log("asset database '%s': record %d is cut short\n", path.c_str(), i);
        return false;
      }
      if (end < start) {
        Log("asset database '%s': record %d has a range ending before it starts\n", path.c_str(), i);
        return false;
      }
      auto* frag = ZNEW ZAssetFragTable(start, end);
      fs->m_fragments[k] = frag;
      // The last fragment is left out of the sum because its size is derived below. On overflow
      // the sum sticks at the largest value; a wrapped, small sum could slip past the size test.
      if (k < fragments - 1 && __builtin_add_overflow(total, frag->m_size, &total)) total = ~std::uint64_t{0};
    }
    ZAssetFragTable* last = fs->m_fragments[fragments - 1];
    const std::uint64_t others = total;
    if (others > size) {
      Log("asset database '%s': record %d has more bytes in its ranges than its size\n", path.c_str(), i);
      return false;
    }
    // With a file size of 1000 and a first range of 0 to 599, the first fragment counts 599 and
    // the last one gets 401, whatever its own range says.
    last->m_size = size - others;
    for (int k = 0; k < fragments; ++k) all.push_back(*fs->m_fragments[k]);
    m_files[index] = fs.release();
  }
  std::sort(all.begin(), all.end(),
            [](const ZAssetFragTable& a, const ZAssetFragTable& b) { return a.m_start < b.m_start; });
  m_freeCount = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    std::uint64_t prevEnd = all[i - 1].m_end;
    // If the previous range ends at 99, a start of 101 records nothing, while a start of 102
    // records the free range 100 to 101.
    if (all[i].m_start > prevEnd + 2) {
      if (m_freeCount == kMaxFreeRanges) {
        Log("asset database '%s': more than %d free ranges; the rest are not kept\n", path.c_str(), kMaxFreeRanges);
        break;
      }
      m_free[m_freeCount++] = ZAssetFragTable(prevEnd + 1, all[i].m_start - 1);
    }
  }
  // The end range is an empty marker one past the end of the fragment with the highest start.
  if (!all.empty()) m_endRange = ZAssetFragTable(all.back().m_end + 1, all.back().m_end + 1);
  m_fileCount = count;
  m_value = value;
  return true;
}

}  // namespace vq
