/*
 * Serves files by name straight from a serialised chunk tree in memory. The constructor checks the
 * whole tree once, and the lookups depend on that check: with m_valid false, Find returns null and
 * size, existence and read requests all fail. Otherwise Find scans the file chunks in order and
 * hands back the content chunk, from which GetFileSize takes the length and ReadFile copies bytes.
 */
#include "engine/zstdlib/files/ZBigFile.h"

#include <cstring>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

static constexpr std::size_t kMaxName = 511;

// A file chunk must hold a NUL-terminated name in its data and a content chunk whose data
// holds at least the length its tag word claims.
static bool CheckFileChunk(const std::uint8_t* file) {
  const std::uint8_t* data = SerializedChunkData(file);
  std::uint32_t n = SerializedChunkDataSize(file);
  if (!std::memchr(data, 0, n)) return false;
  if (SerializedChunkChildCount(file) < 1) return false;
  const std::uint8_t* content = SerializedChunkChild(file, 0);
  // ReadFile bounds its copies by the tag alone, so the tag must not exceed the data really
  // present.
  return SerializedChunkTag(content) <= SerializedChunkDataSize(content);
}

ZBigFile::ZBigFile(const void* treeData, std::size_t treeSize, const char* name)
    : m_tree(static_cast<const std::uint8_t*>(treeData)), m_treeSize(treeSize) {
  std::size_t len = name ? std::strlen(name) : 0;
  // A null name is stored as an empty string, so log calls and GetPath have a string to use.
  m_name = static_cast<char*>(DebugNew(len + 1, __FILE__, __LINE__));
  if (len) std::memcpy(m_name, name, len);
  m_name[len] = 0;
  // The tree's structure must pass before its children are visited, as CheckFileChunk follows
  // sizes stored in them.
  m_valid = m_tree && SerializedChunkValidate(m_tree, m_treeSize);
  for (std::uint32_t i = 0; m_valid && i < SerializedChunkChildCount(m_tree); ++i)
    m_valid = CheckFileChunk(SerializedChunkChild(m_tree, i));
  if (!m_valid) Log("big file '%s': the chunk tree does not fit its %zu bytes; refused\n", m_name, treeSize);
}

ZBigFile::~ZBigFile() { SysFree(m_name); }

// One flag covers every unsupported call, so only the first kind used is logged.
void ZBigFile::Unsupported(const char* what) {
  if (!m_warned) Log("big file '%s': %s is not supported\n", m_name, what);
  m_warned = true;
}

int ZBigFile::AddFile(const char*, const ZFileTime*, const void*, std::uint32_t) {
  Unsupported("AddFile");
  return -1;
}

bool ZBigFile::AddFileFromDisk(const char*, const char*) {
  Unsupported("AddFileFromDisk");
  return false;
}

void ZBigFile::ListFiles(std::vector<std::string>&) { Unsupported("ListFiles"); }

void* ZBigFile::GetRootData() {
  if (!m_valid) return nullptr;
  std::uint32_t count = SerializedChunkChildCount(m_tree);
  if (count == 0) return const_cast<std::uint8_t*>(m_tree);
  const std::uint8_t* last = SerializedChunkChild(m_tree, count - 1);
  return const_cast<std::uint8_t*>(last + SerializedChunkSize(last));
}

const std::uint8_t* ZBigFile::Find(const char* name) const {
  if (!m_valid || !name) return nullptr;
  char wanted[kMaxName + 1];
  std::size_t len = 0;
  // Stored names use backslashes, so forward slashes in the request are converted before
  // comparing.
  for (; name[len] && len < kMaxName; ++len) wanted[len] = name[len] == '/' ? '\\' : name[len];
  if (name[len]) return nullptr;  // longer than any stored name can be looked up
  wanted[len] = 0;
  std::uint32_t count = SerializedChunkChildCount(m_tree);
  const std::uint8_t* file = count ? SerializedChunkChild(m_tree, 0) : nullptr;
  // Children lie back to back, so adding a chunk's size reaches the next one without looking it up
  // by index.
  for (std::uint32_t i = 0; i < count; ++i, file += SerializedChunkSize(file)) {
    const char* stored = reinterpret_cast<const char*>(SerializedChunkData(file));
    if (CompareNoCase(stored, wanted) == 0) return SerializedChunkChild(file, 0);
  }
  return nullptr;
}

std::int64_t ZBigFile::GetFileSize(const char* name) {
  const std::uint8_t* content = Find(name);
  return content ? std::int64_t(SerializedChunkTag(content)) : -1;
}

bool ZBigFile::Exists(const char* name) { return Find(name) != nullptr; }

std::int64_t ZBigFile::ReadFile(const char* name, void* destination, std::int64_t length,
                                std::int64_t offset) {
  const std::uint8_t* content = Find(name);
  if (!content) return -1;
  std::int64_t size = SerializedChunkTag(content);
  // Testing offset first keeps size - offset from going negative, and subtracting avoids overflow
  // in offset + length. For 100 bytes, reading 20 at 90 fails since 20 > 10, while reading 0 at
  // 100 succeeds.
  if (length < 0 || offset < 0 || offset > size || length > size - offset) {
    Log("big file '%s': read of %lld bytes at %lld past the %lld bytes of '%s' refused\n", m_name,
        (long long)length, (long long)offset, (long long)size, name);
    return -1;
  }
  if (length) std::memcpy(destination, SerializedChunkData(content) + offset, std::size_t(length));
  return length;
}

}  // namespace vq
