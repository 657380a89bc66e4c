// FsZip_t: adding files, writing the directories, merging archives.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/core/ZExternMemory.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/files/ZFileZipFormat.h"
#include "platform/os/OsFile.h"

namespace vq {

using namespace zipformat;

// The target path is touched only by the rename, so with keep false whatever stood there before
// stays as it was.
bool zipformat::CommitWrite(const std::string& temp, const std::string& path, bool keep) {
  if (temp.empty()) return false;
  if (!keep) {
    os::RemoveFile(temp.c_str());
    return true;
  }
  return os::RenameFile(temp.c_str(), path.c_str());
}

// A zero size succeeds without a write, which lets AddFileDos pass the null payload of an empty
// file. Only the first short write is reported; m_error then stays set, so later failures add no
// further messages.
bool FsZip_t::WriteBytes(const void* data, std::size_t size) {
  if (size == 0) return true;
  if (m_access->Write(data, std::int64_t(size), m_handle) != std::int64_t(size)) {
    if (!m_error) Fail("short write");
    m_error = true;
    return false;
  }
  return true;
}

// A missing file time, or one FileTimeToDos cannot convert, is replaced by the current time.
int FsZip_t::AddFile(const char* name, const ZFileTime* fileTime, const void* data,
                     std::uint32_t size) {
  std::uint16_t date, time;
  if (!fileTime || !FileTimeToDos(*fileTime, date, time)) FileTimeToDos(FileTimeNow(), date, time);
  return AddFileDos(name, date, time, data, size);
}

// Packs the data in memory before writing, so the local header goes out once with its final CRC,
// method and sizes and the archive never has to seek back. Returns 0 or -1; m_extraFlag decides
// which of the two directories will list the entry.
int FsZip_t::AddFileDos(const char* name, std::uint16_t dosDate, std::uint16_t dosTime,
                        const void* data, std::uint32_t size) {
  if (m_mode != 1 || !m_open) {
    Fail("adding '%s' refused: not open for writing", name ? name : "");
    m_error = true;
    return -1;
  }
  if (!m_access->IsValid(m_handle)) {
    m_error = true;
    return -1;
  }
  std::string stored = name ? name : "";
  for (char& c : stored)
    if (c == '\\') c = '/';
  // The name length field has 16 bits, hence the 0xFFFF limit. Null data is allowed only with size
  // 0.
  if (stored.empty() || stored.size() > 0xFFFF || (size && !data)) {
    Fail("adding a file with an unusable name refused");
    m_error = true;
    return -1;
  }

  FsZipCentral c;
  c.method = 8;
  c.date = dosDate;
  c.time = dosTime;
  c.uncompressedSize = size;
  c.nameLength = std::uint16_t(stored.size());
  c.crc = Crc32(0, data, size);

  // Deflate into memory first so the archive receives each entry once, stored when the
  // deflated form does not shrink.
  z_stream z = {};
  z.zalloc = ExternZAlloc;
  z.zfree = ExternZFree;
  if (deflateInit(&z, m_compressionLevel) != Z_OK) {
    Fail("'%s': cannot set up the compressor", stored.c_str());
    m_error = true;
    return -1;
  }
  // deflateBound should already leave enough room; the doubling in the loop is the fallback.
  std::vector<std::uint8_t> packed(deflateBound(&z, size) + 16);
  z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
  z.avail_in = size;
  int result = Z_OK;
  // Output is offered in windows of at most 16384 bytes, so deflate returns Z_OK until the stream
  // is finished: 40000 packed bytes take 16384, 16384 and 7232. next_out is worked out from
  // total_out on each pass because a resize may move the buffer.
  while (result == Z_OK) {
    if (z.total_out == packed.size()) packed.resize(packed.size() * 2);
    z.next_out = packed.data() + z.total_out;
    z.avail_out = uInt(std::min<std::size_t>(packed.size() - z.total_out, 0x4000));
    result = deflate(&z, Z_FINISH);
    if (result == Z_BUF_ERROR) result = Z_OK;
  }
  std::size_t packedSize = z.total_out;
  deflateEnd(&z);
  // The size check protects the subtraction of the 2-byte header below.
  if (result != Z_STREAM_END || packedSize < 2) {
    Fail("'%s': compression failed (%d)", stored.c_str(), result);
    m_error = true;
    return -1;
  }
  // zlib's 2-byte header is dropped; the Adler-32 trailer stays and counts.
  const std::uint8_t* payload = packed.data() + 2;
  std::size_t payloadSize = packedSize - 2;
  // A tie is stored too: a 1000-byte zlib stream leaves 998, so 998 input bytes are stored and 999
  // are kept deflated. An empty input therefore always ends up stored.
  if (payloadSize >= size) {
    c.method = 0;
    payload = static_cast<const std::uint8_t*>(data);
    payloadSize = size;
  }
  c.compressedSize = std::uint32_t(payloadSize);

  // The local header offset is the current file position. The limit is summed in 64 bits, since
  // the directory written later has only 32-bit offsets and sizes.
  std::int64_t offset = m_access->Tell(m_handle);
  if (offset < 0 || std::uint64_t(offset) + kLocalHeaderSize + stored.size() + payloadSize > 0xFFFFFFFFull) {
    Fail("'%s': the archive would pass 4 GB", stored.c_str());
    m_error = true;
    return -1;
  }
  c.localHeaderOffset = std::uint32_t(offset);

  std::uint8_t header[kLocalHeaderSize];
  StoreLE32(header, kLocalSignature);
  StoreLocal(header + 4, c);
  bool ok = WriteBytes(header, sizeof header) && WriteBytes(stored.data(), stored.size()) &&
            WriteBytes(payload, payloadSize);
  (m_extraFlag ? m_extraEntries : m_mainEntries).push_back(WrittenEntry{c, stored});
  return ok ? 0 : -1;
}

// A source file that cannot be read is logged but does not set m_error, so the archive can still
// take other files. With no time passed on, AddFile stamps the entry with the current time.
bool FsZip_t::AddFileFromDisk(const char* diskPath, const char* name) {
  if (m_mode != 1) {
    Fail("adding '%s' refused: not open for writing", name ? name : "");
    m_error = true;
    return false;
  }
  void* file = m_access->Open(diskPath, "rb");
  if (!file) {
    Log("zip '%s': cannot read '%s'\n", m_path.c_str(), diskPath);
    return false;
  }
  std::int64_t size = m_access->GetSize(file);
  std::vector<std::uint8_t> bytes(size > 0 ? std::size_t(size) : 0);
  bool ok = size >= 0 && size <= 0xFFFFFFFFll &&
            m_access->Read(bytes.data(), size, file) == size;
  m_access->Close(file);
  if (!ok) {
    Log("zip '%s': cannot read '%s'\n", m_path.c_str(), diskPath);
    return false;
  }
  if (size > 0) AddFile(name, nullptr, bytes.data(), std::uint32_t(size));
  return true;
}

// Builds the whole tail in memory and writes it once: extra directory, main directory, main end
// record, extra end record. With start 1000, no extra entries and one main entry with a 5-byte
// name, the main directory has offset 1000 and size 51, and the end records begin at 1051 and
// 1073.
void FsZip_t::WriteDirectories() {
  std::int64_t start = m_access->Tell(m_handle);
  if (start < 0) {
    m_error = true;
    return;
  }
  std::vector<std::uint8_t> out;
  auto writeDirectory = [&](const std::vector<WrittenEntry>& entries, EndBody& end) {
    end.offset = std::uint32_t(start + std::int64_t(out.size()));
    for (const WrittenEntry& w : entries) {
      std::size_t at = out.size();
      out.resize(at + kCentralHeaderSize + w.name.size());
      StoreLE32(&out[at], kCentralSignature);
      StoreCentral(&out[at + 4], w.central);
      std::memcpy(&out[at + kCentralHeaderSize], w.name.data(), w.name.size());
    }
    end.entries = end.entriesOnDisk = std::uint16_t(entries.size());
    end.size = std::uint32_t(start + std::int64_t(out.size()) - end.offset);
  };
  // The end records count entries in 16 bits, so 65536 entries would be written as 0.
  if (m_mainEntries.size() > 0xFFFF || m_extraEntries.size() > 0xFFFF) {
    Fail("more than 65535 entries in one directory");
    m_error = true;
    return;
  }
  EndBody extra, main;
  writeDirectory(m_extraEntries, extra);
  writeDirectory(m_mainEntries, main);
  // The offsets were already cut to 32 bits while building; this check comes before any byte is
  // written, so a wrapped offset never reaches the file.
  if (std::uint64_t(start) + out.size() + 2 * kEndRecordSize > 0xFFFFFFFFull) {
    Fail("the archive would pass 4 GB");
    m_error = true;
    return;
  }
  std::size_t at = out.size();
  out.resize(at + 2 * kEndRecordSize);
  StoreLE32(&out[at], kEndSignature);
  StoreEnd(&out[at + 4], main);
  StoreLE32(&out[at + kEndRecordSize], kExtraEndMagic);
  StoreEnd(&out[at + kEndRecordSize + 4], extra);
  StoreEnd(m_endRecord, main);
  StoreEnd(m_extraEndRecord, extra);
  WriteBytes(out.data(), out.size());
}

// Each live main entry is unpacked and added again through AddFileDos, so it is packed at this
// archive's level but keeps its date and time. A failing entry makes the result false, and the
// loop goes on with the rest.
bool FsZip_t::MergeArchive(const char* path) {
  if (m_mode != 1) {
    Fail("merging '%s' refused: not open for writing", path ? path : "");
    m_error = true;
    return false;
  }
  FsZip_t other;
  if (!other.Open(path, 3)) return false;
  bool ok = true;
  std::vector<std::uint8_t> bytes;
  for (const DirEntry& e : other.m_entries) {
    if (e.inExtra || other.IsDeleted(e.dirPos)) continue;
    std::string name = other.EntryName(e);
    // AddFileDos takes a 32-bit size, so larger entries are turned away before they are read.
    if (e.central.uncompressedSize > 0xFFFFFFFFull) {
      Fail("'%s' in '%s' is too large to add", name.c_str(), path);
      ok = false;
      continue;
    }
    if (!other.ReadWholeEntry(e.central, name.c_str(), bytes)) {
      ok = false;
      continue;
    }
    if (AddFileDos(name.c_str(), e.central.date, e.central.time, bytes.data(),
                   std::uint32_t(bytes.size())) != 0)
      ok = false;
  }
  other.Close();
  return ok;
}

}  // namespace vq
