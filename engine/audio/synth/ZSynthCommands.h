// The two record streams between the sound engine (main thread) and the synthesiser (its update
// thread). The engine writes a batch of command records into the 65,536-byte command area; the
// synthesiser writes reply records into the 8,192-byte reply block, which is followed by the
// eight 4,096-byte stream pages. Every record is {opcode, size of the whole record, payload},
// 32-bit little-endian words unless said, and a batch ends with an end record (0x10000, size 8).
// Ownership of the areas passes through the handshake events (ZSynthChannel); the records hold
// no pointers, so both sides read and write them field by field through the functions here.
//
// Play head (PLAY, PLAY3D, PLAYPOSITIONED), offsets from the record start:
//   8 low-pass flag   12 flags (bit 0 start request, bit 1 release the hold)   16 0
//  20 environment chain (-1 none)   24 priority   28 loop flag   32 instance id
//  36 sound header offset   40 kind (0 3D, 10 3D-panned, 11 positioned, 2 plain)
//  44 pitch (cents)   48 voice index hint   52 start offset (seconds × 256)
//  56..87 not used by the synthesiser   88 volume (percent, float)
// then by opcode: PLAY +124 pan (int); PLAY3D +124 cone orientation, +160 position,
// +172 velocity (3 floats each), +184 minimum and +188 maximum distance, +192 cone inside and
// +196 outside angle, +200 cone outside volume; PLAYPOSITIONED +124 attenuation (dB), +128 x,
// +132 y, +136 a fourth value (floats).
#pragma once

#include <cstdint>

namespace vq {

enum ZSynthOpcode : std::uint32_t {
  SYNTHCMD_PLAY = 1,
  SYNTHCMD_PLAY3D = 2,
  SYNTHCMD_STOP = 4,
  SYNTHCMD_STOPALL = 5,
  SYNTHCMD_PLAYPOSITIONED = 9,
  SYNTHCMD_GROUPBEGIN = 10,
  SYNTHCMD_GROUPEND = 11,
  SYNTHCMD_LISTENER = 32,
  SYNTHCMD_ENVBEGIN = 48,
  SYNTHCMD_ENVEND = 49,
  SYNTHCMD_REMOVEPATHS = 50,
  SYNTHCMD_ENVCHAINEND = 64,
  SYNTHCMD_ENVCHAINHEAD = 65,
  SYNTHCMD_ENVLOWPASS = 66,
  SYNTHCMD_ENVVALUE = 68,
  SYNTHCMD_SETVOICECHAIN = 69,
  SYNTHCMD_SETMASTERVOLUME = 70,
  SYNTHCMD_PAUSE = 80,
  SYNTHCMD_ENVREVERB = 112,
  SYNTHCMD_ENVDEFAULTREVERB = 113,
  SYNTHCMD_SCENESTART = 128,
  SYNTHCMD_SCENEEND = 129,
  SYNTHCMD_LOADSAMPLES = 256,
  SYNTHCMD_LOADHEADERS = 257,
  SYNTHCMD_OPENSTREAMFILE = 258,
  SYNTHCMD_CLEARFLAGS = 768,
  SYNTHCMD_CLEARFLAGS2 = 769,
  SYNTHCMD_QUIT = 4096,
  SYNTHCMD_END = 0x10000,
};

enum ZSynthReplyOpcode : std::uint32_t {
  SYNTHREPLY_STARTED = 4097,
  SYNTHREPLY_ENDED = 4098,
  SYNTHREPLY_STREAMLATE = 4099,
  SYNTHREPLY_VOICEINDEX = 4100,
  SYNTHREPLY_STREAMPAGE = 4104,
  SYNTHREPLY_END = 0x10000,
};

namespace synthrec {
constexpr std::uint32_t kCommandAreaSize = 65536;
constexpr std::uint32_t kReplyBlockSize = 8192;
constexpr std::uint32_t kStreamPageSize = 4096;
constexpr std::uint32_t kStreamPageCount = 8;
constexpr std::uint32_t kReplyAreaSize = kReplyBlockSize + kStreamPageCount * kStreamPageSize;  // 40,960
constexpr std::uint32_t kHeadSize = 8;
constexpr std::uint32_t kEndSize = 8;

constexpr std::uint32_t kPlaySize = 128;
constexpr std::uint32_t kPlay3DSize = 204;
constexpr std::uint32_t kPlayPositionedSize = 140;
constexpr std::uint32_t kStopSize = 20;
constexpr std::uint32_t kListenerSize = 68;
constexpr std::uint32_t kSetVoiceChainSize = 16;
constexpr std::uint32_t kSetMasterVolumeSize = 12;
constexpr std::uint32_t kPauseSize = 12;
constexpr std::uint32_t kLoadSize = 140;
constexpr std::uint32_t kFileNameSize = 128;
constexpr std::uint32_t kEnvChainHeadSize = 16;
constexpr std::uint32_t kEnvLowPassSize = 20;
constexpr std::uint32_t kEnvValueSize = 20;
constexpr std::uint32_t kEnvReverbSize = 124;
constexpr std::uint32_t kEnvDefaultReverbSize = 12;
constexpr std::uint32_t kEnvBlockSize = 112;  // a room's environment block inside a reverb record

constexpr std::uint32_t kReplyIdSize = 12;    // STARTED, ENDED, STREAMLATE
constexpr std::uint32_t kReplyPairSize = 16;  // VOICEINDEX, STREAMPAGE

constexpr int kMaxGroupPairs = 4096;           // more cannot fit the command area
constexpr std::uint32_t kMaxVoiceHint = 127;   // a hint at or above the voice count is ignored

// Play head flags.
constexpr std::uint32_t kPlayStartRequest = 1u << 0;
constexpr std::uint32_t kPlayReleaseHold = 1u << 1;

// Play kinds.
constexpr std::int32_t kKind3D = 0;
constexpr std::int32_t kKindPlain = 2;
constexpr std::int32_t kKind3DPanned = 10;
constexpr std::int32_t kKindPositioned = 11;
}  // namespace synthrec

// A play record, all kinds: the head and the fields of its opcode.
struct ZPlayCommand {
  std::uint32_t opcode = SYNTHCMD_PLAY;
  std::int32_t lowPass = 0;
  std::uint32_t flags = 0;
  std::int32_t chain = -1;
  std::int32_t priority = 0;
  std::int32_t loop = 0;
  std::uint32_t instanceId = 0;
  std::uint32_t headerOffset = 0;
  std::int32_t kind = synthrec::kKindPlain;
  std::int32_t pitch = 0;
  std::int32_t voiceHint = 0;
  std::int32_t startOffset = 0;
  float volume = 100.0f;
  // PLAY
  std::int32_t pan = 0;
  // PLAY3D
  float coneOrientation[3] = {};
  float position[3] = {};
  float velocity[3] = {};
  float minDistance = 0, maxDistance = 0;
  float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 0;
  // PLAYPOSITIONED
  float attenuationDb = 0, x = 0, y = 0, fourth = 0;

  static std::uint32_t SizeOf(std::uint32_t opcode);
};

struct ZListenerCommand {
  float orientation[9] = {};  // rows forward, up, right
  float position[3] = {};
  float velocity[3] = {};
};

// A record as found in an area: its opcode, its size and its bytes (head included).
struct ZSynthRecord {
  std::uint32_t opcode = 0;
  std::uint32_t size = 0;
  const std::uint8_t* data = nullptr;
};

// Walks a batch of records. Each record is checked before it is handed out: its size must be at
// least the head, stay inside the area and cover the fields its opcode has (counted payloads
// included); a record that fails ends the walk as Bad and nothing after it is read.
class ZSynthRecordReader {
 public:
  enum Result { kRecord, kEnd, kBad };
  enum Stream { kCommands, kReplies };

  ZSynthRecordReader(const std::uint8_t* area, std::uint32_t capacity, Stream stream)
      : m_pArea(area), m_nCapacity(capacity), m_Stream(stream) {}

  Result Next(ZSynthRecord& out);
  std::uint32_t Offset() const { return m_nCursor; }
  // Why the walk ended as Bad.
  const char* Error() const { return m_pError; }

 private:
  const std::uint8_t* m_pArea;
  std::uint32_t m_nCapacity;
  Stream m_Stream;
  std::uint32_t m_nCursor = 0;
  const char* m_pError = nullptr;
};

// Appends records to an area, always keeping room for the end record: Begin gives the record's
// bytes (head written, payload zeroed) or null when it would not fit.
class ZSynthRecordWriter {
 public:
  ZSynthRecordWriter(std::uint8_t* area, std::uint32_t capacity) : m_pArea(area), m_nCapacity(capacity) {}

  std::uint8_t* Begin(std::uint32_t opcode, std::uint32_t size);
  // Writes the end record at the cursor (there is always room for it).
  void End();
  void Rewind() { m_nCursor = 0; }
  std::uint32_t Used() const { return m_nCursor; }
  std::uint32_t Left() const { return m_nCapacity - m_nCursor - synthrec::kEndSize; }

  // Commands.
  bool Play(const ZPlayCommand& command);
  bool Stop(std::uint32_t instanceId, std::int32_t voiceIndex);
  bool GroupBegin(const std::uint32_t* instanceIds, const std::int32_t* voiceIndexes, int count);
  bool Listener(const ZListenerCommand& listener);
  bool SetVoiceChain(std::uint32_t instanceId, std::int32_t value);
  bool SetMasterVolume(std::int32_t percent);
  bool Pause(std::uint32_t instanceId);
  // LOADSAMPLES, LOADHEADERS, OPENSTREAMFILE: a name of at most 127 characters.
  bool Load(std::uint32_t opcode, std::int32_t size, const char* name);
  bool Simple(std::uint32_t opcode);  // a record of the head alone
  bool EnvChainHead(std::int32_t isNew, std::int32_t previousIndex);
  bool EnvLowPass(float opening);
  bool EnvValue(float value);
  bool EnvReverb(const std::uint8_t* environmentBlock);
  // Replies.
  bool ReplyId(std::uint32_t opcode, std::uint32_t instanceId);
  bool ReplyPair(std::uint32_t opcode, std::uint32_t instanceId, std::uint32_t value);

 private:
  std::uint8_t* m_pArea;
  std::uint32_t m_nCapacity;
  std::uint32_t m_nCursor = 0;
};

// Field readers of checked records (ZSynthRecordReader has verified the sizes).
bool ReadPlayCommand(const ZSynthRecord& record, ZPlayCommand& out);
void ReadListenerCommand(const ZSynthRecord& record, ZListenerCommand& out);
// A LOAD* record's size and name; false when the name has no terminator within its 128 bytes.
bool ReadLoadCommand(const ZSynthRecord& record, std::int32_t& size, char (&name)[synthrec::kFileNameSize]);
std::int32_t RecordInt(const ZSynthRecord& record, std::uint32_t offset);
std::uint32_t RecordWord(const ZSynthRecord& record, std::uint32_t offset);
float RecordFloat(const ZSynthRecord& record, std::uint32_t offset);

}  // namespace vq
