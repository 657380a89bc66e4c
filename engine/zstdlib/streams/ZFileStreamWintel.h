// Byte streams over host files. The output writes into a new temporary file beside its
// target and moves it onto the target only when Close is called with every write done, so
// the previous file stays whole until then and after any failure; after the first failed
// write it drops further writes and reports the error. An output destroyed without Close
// was given up part way (an early return, an exception): its temporary file is removed and
// the target stays as it was. The input delivers what the file holds and stops after the
// first short read.
#pragma once

#include <string>

#include "engine/zstdlib/streams/ZStream.h"
#include "platform/os/OsFile.h"

namespace vq {

class ZFileOutputStreamWintel final : public IOutputStream {
 public:
  explicit ZFileOutputStreamWintel(const char* path);
  // Without a Close before it, removes what was written; the target is unchanged.
  ~ZFileOutputStreamWintel() override;

  void Write(const void* data, std::size_t size) override;
  // Closes the file and, when everything was written, puts it in the target's place; false
  // when it could not be created, written, closed or moved (the target is then unchanged).
  bool Close();
  bool HasError() const override { return m_failed; }

 private:
  os::OsFile m_file;
  std::string m_target;    // host path of the file being replaced
  std::string m_tempPath;  // host path of the temporary file, empty once closed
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
