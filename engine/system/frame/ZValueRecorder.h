// Recording and playback of the values through which the outside world enters the
// simulation (clock readings, cycle counts, random seeds and numbers). While recording,
// every value is appended as a record to an in-memory log that is written to the record
// file; while playing, each value is replaced by the one stored in the play file, so a
// recorded run replays with the same time steps and random numbers.
//
// Record file (little-endian): entries {u32 L, L bytes}. The L bytes are the run-length
// packed byte-wise difference (current - previous, mod 256) between this record and the
// previous record of the same identifier (zeros for the first). A record before packing is
// {u32 id, u32 size n, char[16] last 15 characters of the caller's source path, u32 line,
// n value bytes}. Packed chunks: {i16 c > 0, byte} = c copies; {i16 -m, m bytes} = literal.
//
// The play file is outside input: every length is checked before it is used, and any
// entry that does not decode exactly ends playback; the caller keeps its live value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

// Identifiers of the values the system records (3 to 5 are free for other users).
enum ZRecordId : int {
  kRecInputMouse = 0,      // an input device's state, by class: mouse, keyboard, controller
  kRecInputKeyboard = 1,
  kRecInputGameControl = 2,
  kRecRealTimeOffset = 6,  // double
  kRecPrevRealTicks = 7,   // int32
  kRecRealTimeDelta = 8,   // float
  kRecRealTicks = 9,       // int32
  kRecHasPerfCounter = 10, // bool (1 byte)
  kRecCounter = 11,        // int64
  kRecSmoothedFrame = 12,  // double
  kRecActualTimeDelta = 13,// float
  kRecGameTicks = 14,      // int32
  kRecCounterFrequency = 15,// float
  kRecCycleCount = 16,     // uint64
  kRecRandomSeed = 17,     // int32
  kRecRandomNumber = 18,   // int32
};

constexpr int kRecordIdCount = 19;
constexpr int kRecordHeaderSize = 28;
constexpr int kRecordFileTail = 15;  // characters of the caller's path kept in a record

class ZValueRecorder {
 public:
  static constexpr std::size_t kDefaultCapacity = 500000000;  // bytes of record log
  static constexpr std::size_t kCapacityMargin = 1008;

  ZValueRecorder() = default;
  ~ZValueRecorder();
  ZValueRecorder(const ZValueRecorder&) = delete;
  ZValueRecorder& operator=(const ZValueRecorder&) = delete;

  // Chooses the mode at start-up: a play file wins; a record file replaces any old file.
  void StartFromSettings(const char* recordFile, const char* playFile, bool saveRecordRuntime);

  void StartRecording(const char* name);
  void StartPlayback(const char* name);
  // Writes the log to the record file (when a name is set), frees it and clears the name.
  void StopRecording();
  void StopPlayback();

  // Play when a play file is set, else record when a record file is set, else nothing.
  // Returns the log bytes used so far, or 0 (nothing done, ended, or stopped).
  int RecordOrPlayValue(void* data, int size, int id, const char* file, int line);
  int RecordValue(const void* data, int size, int id, const char* file, int line);
  int PlayValue(void* data, int size, int id, const char* file, int line);
  // Records or plays one reading of a counter that only runs forwards (the cycle counter).
  // While a recording plays, the distance from the host's counter to the played readings is
  // kept, so once playback ends the counter goes on from the recording's last reading plus
  // the host's elapsed counts, whether the host's own counter lies below or far above it.
  std::uint64_t RecordOrPlayCounter(std::uint64_t live, int id, const char* file, int line);

  bool IsRecording() const { return !m_recordName.empty(); }
  bool IsPlaying() const { return !m_playName.empty(); }
  bool IsPlaybackEnded() const { return m_bPlaybackEnded; }
  // Values are being replaced from the play file (a play file is set and has not ended).
  bool IsReplaying() const { return IsPlaying() && !m_bPlaybackEnded; }
  void SetSaveRecordRuntime(bool flag) { m_bSaveRecordRuntime = flag; }
  // Limit of the record log (tests use a small one); recording stops silently near it.
  void SetCapacity(std::size_t bytes) { m_capacity = bytes; }
  const std::vector<std::uint8_t>& Log() const { return m_buffer; }

  // Packs [in, inEnd) into [out, outEnd). Returns the packed length, -1 when a run chunk
  // does not fit and -2 when a literal chunk does not fit (never 0 for a failure).
  static int PackRuns(std::uint8_t* out, std::uint8_t* outEnd, const std::uint8_t* in, const std::uint8_t* inEnd);
  // Unpacks until the output is full; returns the unpacked length, or -1 when the packed
  // bytes are damaged: a chunk runs past the packed end or the output, or the consumed
  // input does not end exactly at expectedEnd.
  static int UnpackRuns(std::uint8_t* out, std::uint8_t* outEnd, const std::uint8_t* packed,
                        const std::uint8_t* expectedEnd);
  // Length of the literal chunk that starts at in: up to the first run longer than 3
  // bytes, the end of the input, or 0x7FFF bytes.
  static int LiteralLength(const std::uint8_t* in, const std::uint8_t* inEnd);

 private:
  static void BuildRecordHeader(std::uint8_t* header, int id, int size, const char* file, int line);
  void SayParted(std::size_t at, int id, int size, const char* file, int line);
  void EndPlayback();
  void ClearPreviousRecords();

  std::string m_recordName;
  std::string m_playName;
  bool m_bPlaybackEnded = false;
  bool m_bSaveRecordRuntime = false;
  bool m_bPlayLoaded = false;
  bool m_bCapacityWarned = false;
  std::vector<std::uint8_t> m_buffer;  // record log, or the whole play file
  std::size_t m_cursor = 0;            // play position
  std::size_t m_capacity = kDefaultCapacity;
  std::vector<std::uint8_t> m_PrevRecord[kRecordIdCount];
  std::uint64_t m_CounterShift[kRecordIdCount] = {};  // counts added to a live counter reading
};

}  // namespace vq
