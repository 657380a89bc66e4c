// A byte source over an open stream of an archive: reads forward to the archive's
// ReadStream, and destruction closes the archive stream.
#pragma once

#include "engine/zstdlib/files/ZFile.h"
#include "engine/zstdlib/streams/ZStream.h"

namespace vq {

class ZIOInputStream final : public IInputStream {
 public:
  // Takes over `stream`, which `archive` opened; both may be null (a stream that delivers
  // nothing and reports the error).
  ZIOInputStream(IOFilesystem_t* archive, IOFSStream_t* stream) : m_archive(archive), m_stream(stream) {}
  ~ZIOInputStream() override;
  ZIOInputStream(const ZIOInputStream&) = delete;
  ZIOInputStream& operator=(const ZIOInputStream&) = delete;

  std::int64_t Read(void* buffer, std::size_t size) override;
  bool HasError() const override { return m_error || !m_archive || !m_stream; }

 private:
  IOFilesystem_t* m_archive;
  IOFSStream_t* m_stream;
  bool m_error = false;
};

}  // namespace vq
