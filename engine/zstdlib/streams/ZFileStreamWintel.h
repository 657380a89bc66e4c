// Byte streams over host files. The output creates (or truncates) its file; after the first
// failed write it drops further writes and reports the error. The input delivers what the
// file holds and stops after the first short read.
#pragma once

#include "engine/zstdlib/streams/ZStream.h"
#include "platform/os/OsFile.h"

namespace vq {

class ZFileOutputStreamWintel final : public IOutputStream {
 public:
  explicit ZFileOutputStreamWintel(const char* path);
  ~ZFileOutputStreamWintel() override = default;

  void Write(const void* data, std::size_t size) override;
  // Closes the file; false when it could not be created, written or closed.
  bool Close();
  bool HasError() const override { return m_failed; }

 private:
  os::OsFile m_file;
  bool m_failed = false;
};

class ZFileInputStreamWintel final : public IInputStream {
 public:
  explicit ZFileInputStreamWintel(const char* path);
  ~ZFileInputStreamWintel() override = default;

  std::int64_t Read(void* buffer, std::size_t size) override;
  bool IsOpen() const { return m_file.IsOpen(); }
  bool HasError() const override { return m_error; }

 private:
  os::OsFile m_file;
  bool m_done = false;   // a short read was seen
  bool m_error = false;  // not opened, or a read failed
};

}  // namespace vq
