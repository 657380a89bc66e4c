// ZBigFile: a read-only set of files held in one serialised chunk tree in memory. The root
// chunk has one child per file; a file chunk (tag 1) has one data block, the file's name with
// '\' separators and a NUL, and one child, the content chunk, whose tag word is the content
// length in bytes and whose data is the content. The tree is borrowed: its owner keeps it
// alive while the big file is mounted. A tree that does not fit its buffer is refused
// whole (every lookup fails).
#pragma once

#include <cstddef>

#include "engine/zstdlib/files/ZFile.h"

namespace vq {

class ZBigFile : public IOFilesystem_t {
 public:
  // treeSize bounds every size and offset read from the tree.
  ZBigFile(const void* treeData, std::size_t treeSize, const char* name);
  ~ZBigFile() override;
  ZBigFile(const ZBigFile&) = delete;
  ZBigFile& operator=(const ZBigFile&) = delete;

  bool IsValid() const { return m_valid; }

  // The root's data: right after its last child, or the root itself when it has none.
  void* GetRootData() override;
  std::int64_t GetFileSize(const char* name) override;
  bool Exists(const char* name) override;
  // Copies length bytes from offset into the content; -1 when absent or when the range
  // does not lie inside the content.
  std::int64_t ReadFile(const char* name, void* destination, std::int64_t length,
                        std::int64_t offset) override;
  const char* GetPath() const override { return m_name; }

  // A big file is read-only and keeps no times: these fail (logged once per object).
  int AddFile(const char*, const ZFileTime*, const void*, std::uint32_t) override;
  bool AddFileFromDisk(const char*, const char*) override;
  void Reserved3(void*) override {}
  bool GetFileTime(const char*, ZFileTime&) override { return false; }
  void ListFiles(std::vector<std::string>& nameList) override;
  void Release() override {}
  bool Reopen() override { return false; }
  void RemoveDuplicates(IOLegacyFilesystem_t*) override {}
  bool Open(const char*, int) override { return false; }
  void Close() override {}
  IOFSStream_t* OpenStream(const char*, int) override { return nullptr; }
  std::int64_t ReadStream(IOFSStream_t*, void*, std::int64_t) override { return 0; }
  std::int64_t SeekStream(IOFSStream_t*, std::int64_t, int) override { return 0; }
  void CloseStream(IOFSStream_t*) override {}
  bool IsStreamAtEnd(IOFSStream_t*) override { return false; }
  bool IsSameFile(const char*, const char*) override { return false; }
  bool DeleteFile(const char*) override { return false; }

 private:
  // The content chunk of the named file, or null.
  const std::uint8_t* Find(const char* name) const;
  void Unsupported(const char* what);

  const std::uint8_t* m_tree;
  std::size_t m_treeSize;
  char* m_name;
  bool m_valid;
  bool m_warned = false;
};

}  // namespace vq
