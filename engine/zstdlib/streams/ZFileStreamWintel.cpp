/*
 * Replaces a file by filling a temporary one and renaming it, and reads a file up to its first
 * short read. A non-empty m_tempPath means a temporary file is still pending: Close settles it and
 * clears the path, and the destructor removes the file only while the path is set. m_failed is
 * never reset, so one lost write makes Close delete the temporary file instead of renaming it.
 */
#include "engine/zstdlib/streams/ZFileStreamWintel.h"

#include "common/basic/ZLog.h"

namespace vq {

ZFileOutputStreamWintel::ZFileOutputStreamWintel(const char* path) {
  if (path) os::ResolvePath(path, m_target);
  if (!path || !os::CreateTempBeside(m_target.c_str(), m_file, m_tempPath)) {
    Log("file output: cannot create '%s'\n", path ? path : "");
    m_failed = true;
  }
}

ZFileOutputStreamWintel::~ZFileOutputStreamWintel() {
  if (m_tempPath.empty()) return;  // closed, or never created
  m_file.Close();
  os::RemoveFile(m_tempPath.c_str());
  Log("file output: '%s' not written (given up before it was closed); the previous file is unchanged\n",
      m_target.c_str());
}

void ZFileOutputStreamWintel::Write(const void* data, std::size_t size) {
  if (m_failed || size == 0) return;
  const std::int64_t n = m_file.Write(data, size);
  if (n != static_cast<std::int64_t>(size)) {
    Log("file output: write of %zu bytes failed\n", size);
    m_failed = true;
  }
}

bool ZFileOutputStreamWintel::Close() {
  if (m_file.IsOpen()) {
    // The flush result must be known before the rename below, because a failure here has to keep
    // the previous file.
    if (!m_file.Flush()) m_failed = true;
    m_file.Close();
  }
  if (!m_tempPath.empty()) {
    if (!m_failed && !os::RenameFile(m_tempPath.c_str(), m_target.c_str())) {
      Log("file output: cannot replace '%s'\n", m_target.c_str());
      m_failed = true;
    }
    if (m_failed) {
      os::RemoveFile(m_tempPath.c_str());
      Log("file output: '%s' not written; the previous file is unchanged\n", m_target.c_str());
    }
    // With the path cleared, a second Close only repeats the result.
    m_tempPath.clear();
  }
  return !m_failed;
}

ZFileInputStreamWintel::ZFileInputStreamWintel(const char* path) {
  if (!m_file.Open(path, os::OpenMode::Read)) {
    m_error = true;
    m_done = true;
  }
}

std::int64_t ZFileInputStreamWintel::Read(void* buffer, std::size_t size) {
  if (m_done || size == 0) return 0;
  const std::int64_t n = m_file.Read(buffer, size);
  if (n < 0) {
    m_error = true;
    m_done = true;
    return 0;
  }
  // Asking for 100 bytes and getting 40 returns 40; the next call returns 0 without touching the
  // file.
  if (static_cast<std::size_t>(n) < size) m_done = true;
  return n;
}

}  // namespace vq
