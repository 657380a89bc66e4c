/*
 * Turns a stream of values into a compact log and back. RecordOrPlayValue hands each value to
 * RecordValue or PlayValue; both keep the last raw record of each identifier in m_PrevRecord and
 * code only the difference, so a replay must ask for the same identifiers and sizes in the same
 * order. m_buffer is the growing log in one mode and the loaded play file, read through m_cursor,
 * in the other. The first mismatch or bad length ends playback until the next start, and callers
 * then keep their live values.
 */
#include "engine/system/frame/ZValueRecorder.h"

#include <cctype>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "platform/os/OsFile.h"

namespace vq {
namespace {

// The sign of the 16-bit count tells a run from a literal, so both kinds stop at 32767.
constexpr int kMaxChunk = 0x7FFF;

void PutI16(std::uint8_t* p, int v) {
  StoreLE16(p, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
}

int GetI16(const std::uint8_t* p) { return static_cast<std::int16_t>(LoadLE16(p)); }

// Length of the run of equal bytes at p, at most limit.
int RunLength(const std::uint8_t* p, const std::uint8_t* end, int limit) {
  int n = 1;
  while (n < limit && p + n < end && p[n] == p[0]) ++n;
  return n;
}

}  // namespace

ZValueRecorder::~ZValueRecorder() { StopRecording(); }

void ZValueRecorder::StartFromSettings(const char* recordFile, const char* playFile, bool saveRecordRuntime) {
  m_bSaveRecordRuntime = saveRecordRuntime;
  if (playFile && *playFile) {
    StartPlayback(playFile);
  } else if (recordFile && *recordFile) {
    // Runtime saving appends to the file by name, so an old file's records would otherwise stay in
    // front of the new ones.
    os::RemoveFile(recordFile);
    StartRecording(recordFile);
  }
}

void ZValueRecorder::StartRecording(const char* name) {
  m_recordName = name ? name : "";
  m_bPlaybackEnded = false;
  ClearPreviousRecords();
}

void ZValueRecorder::StartPlayback(const char* name) {
  m_playName = name ? name : "";
  m_bPlaybackEnded = false;
  // Nothing is read yet; the first PlayValue call sees this flag unset and loads the file.
  m_bPlayLoaded = false;
  m_cursor = 0;
  ClearPreviousRecords();
}

// Each file's first record of an identifier is taken against zeros, so a new recording or
// playback must not start from the previous one's records.
void ZValueRecorder::ClearPreviousRecords() {
  for (auto& prev : m_PrevRecord) prev.clear();
}

void ZValueRecorder::StopRecording() {
  if (!m_recordName.empty() && !m_buffer.empty()) {
    if (!os::WriteFileAtomically(m_recordName.c_str(), m_buffer.data(), m_buffer.size()))
      vq::Log("Could not write the record file %s", m_recordName.c_str());
  }
  // Without a record name the buffer may hold the play file, which PlayValue still needs.
  if (!m_recordName.empty()) {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
  }
  m_recordName.clear();
}

void ZValueRecorder::StopPlayback() {
  m_playName.clear();
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_cursor = 0;
  m_bPlayLoaded = false;
}

// The play name stays set after playback has ended, so later calls still go to PlayValue, which
// returns 0 and leaves data alone; they do not fall through to recording.
int ZValueRecorder::RecordOrPlayValue(void* data, int size, int id, const char* file, int line) {
  if (!m_playName.empty()) return PlayValue(data, size, id, file, line);
  if (!m_recordName.empty()) return RecordValue(data, size, id, file, line);
  return 0;
}

void ZValueRecorder::BuildRecordHeader(std::uint8_t* header, int id, int size, const char* file, int line) {
  std::memset(header, 0, kRecordHeaderSize);
  StoreLE32(header, static_cast<std::uint32_t>(id));
  StoreLE32(header + 4, static_cast<std::uint32_t>(size));
  if (file) {
    std::size_t len = std::strlen(file);
    // A 38-character path is copied from offset 23 on. Shorter paths leave zeros behind them,
    // which lets PlayValue compare a fixed 15 bytes.
    const char* tail = len > kRecordFileTail ? file + len - kRecordFileTail : file;
    std::memcpy(header + 8, tail, std::strlen(tail));
  }
  StoreLE32(header + 24, static_cast<std::uint32_t>(line));
}

int ZValueRecorder::RecordValue(const void* data, int size, int id, const char* file, int line) {
  if (m_recordName.empty()) return 0;
  VQ_ASSERT_MSG(id >= 0 && id < kRecordIdCount, "record identifier out of range");
  VQ_ASSERT_MSG(size > 0, "recorded value without bytes");
  const std::size_t used = m_buffer.size();
  if (used + static_cast<std::size_t>(size) + kCapacityMargin >= m_capacity) {
    // Lowering the limit to the bytes in use makes later, smaller values fail the test too, so the
    // log ends at one point instead of skipping a value. With a capacity of 2000 and 990 bytes
    // used, a 4-byte value gives 990 + 4 + 1008 = 2002 and stops recording.
    m_capacity = used;
    if (!m_bCapacityWarned) {
      m_bCapacityWarned = true;
      vq::Log("Record log full at %zu bytes; recording stops", used);
    }
    return 0;
  }

  const int recordSize = kRecordHeaderSize + size;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(recordSize));
  BuildRecordHeader(record.data(), id, size, file, line);
  std::memcpy(record.data() + kRecordHeaderSize, data, static_cast<std::size_t>(size));

  std::vector<std::uint8_t>& prev = m_PrevRecord[id];
  if (prev.empty()) prev.assign(record.size(), 0);
  VQ_ASSERT_MSG(prev.size() == record.size(), "one record identifier recorded with two sizes");
  // prev holds the difference only until the swap below makes it the raw record again. A byte
  // going from 5 to 3 is stored as 254; playback adds 5 + 254 = 259, which is 3 mod 256.
  for (int i = 0; i < recordSize; ++i) prev[i] = static_cast<std::uint8_t>(record[i] - prev[i]);

  // Packing takes at most 3 bytes per input byte: a lone literal byte costs 3, and a run chunk
  // costs 3 for at least 4 bytes. The buffer therefore holds any packed record.
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(4 * recordSize + 100));
  int length = PackRuns(packed.data(), packed.data() + packed.size(), prev.data(), prev.data() + prev.size());
  VQ_ASSERT(length > 0);
  prev.swap(record);

  std::uint8_t lengthBytes[4];
  StoreLE32(lengthBytes, static_cast<std::uint32_t>(length));
  m_buffer.insert(m_buffer.end(), lengthBytes, lengthBytes + 4);
  m_buffer.insert(m_buffer.end(), packed.data(), packed.data() + length);

  // The same bytes go to the file at once, so a run that dies early can leave its records on disk.
  // If the open fails, the log in memory still has the record for StopRecording.
  if (m_bSaveRecordRuntime) {
    os::OsFile out;
    if (out.Open(m_recordName.c_str(), os::OpenMode::Append)) {
      out.Write(lengthBytes, 4);
      out.Write(packed.data(), static_cast<std::uint64_t>(length));
    }
  }
  return static_cast<int>(m_buffer.size());
}

std::uint64_t ZValueRecorder::RecordOrPlayCounter(std::uint64_t live, int id, const char* file, int line) {
  VQ_ASSERT_MSG(id >= 0 && id < kRecordIdCount, "record identifier out of range");
  const std::uint64_t reading = live + m_CounterShift[id];
  std::uint64_t value = reading;
  RecordOrPlayValue(&value, sizeof value, id, file, line);
  // Still replaying after the call: the value came from the play file.
  if (IsReplaying()) m_CounterShift[id] += value - reading;
  return value;
}

// A recording holds no names, only the order of the values the run read: the value asked for
// where it parted is what tells which reading the run made that the recorded one did not.
void ZValueRecorder::SayParted(std::size_t at, int id, int size, const char* file, int line) {
  // Callers must run this before EndPlayback, since it says nothing once the ended flag is set.
  if (m_bPlaybackEnded) return;
  vq::Log("Playback of %s parts from the run at byte %zu: the recording holds no value %d of %d bytes "
          "for %s:%d there",
          m_playName.c_str(), at, id, size, file ? file : "?", line);
}

void ZValueRecorder::EndPlayback() {
  if (!m_bPlaybackEnded) vq::Log("Playback of %s ended; values are live from now on", m_playName.c_str());
  m_bPlaybackEnded = true;
}

int ZValueRecorder::PlayValue(void* data, int size, int id, const char* file, int line) {
  // The line is recorded but not compared: edits that move code keep replays valid.
  if (m_bPlaybackEnded || m_playName.empty()) return 0;
  VQ_ASSERT_MSG(id >= 0 && id < kRecordIdCount, "record identifier out of range");
  VQ_ASSERT_MSG(size > 0, "played value without bytes");
  if (!m_bPlayLoaded) {
    m_bPlayLoaded = true;
    m_cursor = 0;
    if (!os::ReadWholeFile(m_playName.c_str(), m_buffer) || m_buffer.empty()) {
      EndPlayback();
      return 0;
    }
  }
  if (m_cursor >= m_buffer.size()) {
    EndPlayback();
    return 0;
  }

  std::vector<std::uint8_t>& prev = m_PrevRecord[id];
  if (prev.empty()) prev.assign(static_cast<std::size_t>(size) + kRecordHeaderSize, 0);

  const std::size_t at = m_cursor;  // where this value's record starts
  const std::size_t remaining = m_buffer.size() - m_cursor;
  if (remaining < 4) {
    EndPlayback();
    return 0;
  }
  const std::uint32_t length = LoadLE32(m_buffer.data() + m_cursor);
  // At least 4 bytes remain here, so the subtraction cannot wrap, while adding 4 to a huge length
  // could. With 10 bytes left, a length of 7 exceeds 6 and ends playback.
  if (length > remaining - 4) {
    EndPlayback();
    return 0;
  }
  const std::uint8_t* packed = m_buffer.data() + m_cursor + 4;
  std::vector<std::uint8_t> delta(prev.size());
  int unpacked = UnpackRuns(delta.data(), delta.data() + delta.size(), packed, packed + length);
  if (unpacked != static_cast<int>(prev.size())) {
    SayParted(at, id, size, file, line);
    EndPlayback();
    return 0;
  }
  for (std::size_t i = 0; i < prev.size(); ++i) prev[i] = static_cast<std::uint8_t>(prev[i] + delta[i]);
  m_cursor += 4 + length;

  std::uint8_t expected[kRecordHeaderSize];
  BuildRecordHeader(expected, id, size, file, 0);
  // If the recording's first record has identifier 9 and the run asks for 8 with the same size,
  // decoding against zeros gives 9 and the match fails.
  bool match = LoadLE32(prev.data()) == static_cast<std::uint32_t>(id) &&
               LoadLE32(prev.data() + 4) == static_cast<std::uint32_t>(size) &&
               prev.size() == static_cast<std::size_t>(size) + kRecordHeaderSize;
  for (int i = 0; match && i < kRecordFileTail; ++i)
    match = std::tolower(prev[8 + i]) == std::tolower(expected[8 + i]);
  if (!match) {
    SayParted(at, id, size, file, line);
    EndPlayback();
    return 0;
  }
  // data is written only here, after the checks, so the earlier returns leave the caller's live
  // value in place.
  std::memcpy(data, prev.data() + kRecordHeaderSize, static_cast<std::size_t>(size));
  return static_cast<int>(m_cursor);
}

int ZValueRecorder::LiteralLength(const std::uint8_t* in, const std::uint8_t* inEnd) {
  int n = 0;
  while (in + n < inEnd && n < kMaxChunk) {
    // A run chunk costs 3 bytes, so runs of up to 3 gain nothing and stay in the literal. For 1 2
    // 5 5 5 5 the result is 2.
    if (RunLength(in + n, inEnd, 4) > 3) break;
    ++n;
  }
  return n;
}

int ZValueRecorder::PackRuns(std::uint8_t* out, std::uint8_t* outEnd, const std::uint8_t* in,
                             const std::uint8_t* inEnd) {
  std::uint8_t* o = out;
  const std::uint8_t* p = in;
  // When no run longer than 3 starts at p, LiteralLength is at least 1, so each pass advances. The
  // bytes 0 0 0 0 0 7 8 become count 5 with byte 0, then count -2 with bytes 7 8: seven bytes in
  // all.
  while (p < inEnd) {
    int run = RunLength(p, inEnd, kMaxChunk);
    if (run > 3) {
      if (outEnd - o < 3) return -1;
      PutI16(o, run);
      o[2] = *p;
      o += 3;
      p += run;
    }
    int literal = LiteralLength(p, inEnd);
    if (literal > 0) {
      if (outEnd - o < 2 + literal) return -2;
      PutI16(o, -literal);
      std::memcpy(o + 2, p, static_cast<std::size_t>(literal));
      o += 2 + literal;
      p += literal;
    }
  }
  return static_cast<int>(o - out);
}

int ZValueRecorder::UnpackRuns(std::uint8_t* out, std::uint8_t* outEnd, const std::uint8_t* packed,
                               const std::uint8_t* expectedEnd) {
  std::uint8_t* o = out;
  const std::uint8_t* p = packed;
  while (o < outEnd) {
    if (expectedEnd - p < 2) return -1;
    int count = GetI16(p);
    p += 2;
    if (count >= 1) {
      if (expectedEnd - p < 1 || outEnd - o < count) return -1;
      std::memset(o, *p, static_cast<std::size_t>(count));
      o += count;
      p += 1;
    } else {
      // A count of 0 also lands here as an empty literal; its 2 count bytes are consumed, so the
      // loop still ends.
      int m = -count;
      if (expectedEnd - p < m || outEnd - o < m) return -1;
      std::memcpy(o, p, static_cast<std::size_t>(m));
      o += m;
      p += m;
    }
  }
  if (p != expectedEnd) return -1;
  return static_cast<int>(o - out);
}

}  // namespace vq
