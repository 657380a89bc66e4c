/*
 * Turns command and reply values into little-endian records in a byte area and back again. The
 * writer's typed methods get zeroed space from Begin and store their fields at fixed offsets, and
 * End closes the batch. On the other side Next steps from record to record, checking each size
 * against the area and the opcode's minimum; the Read and Record functions then pick fields from
 * the bytes. Writers, readers and minimum tables rely on the same offsets and sizes, so a record's
 * layout has to change in all of them together.
 */
#include "engine/audio/synth/ZSynthCommands.h"

#include <cstring>

#include "common/basic/ZByteOrder.h"

namespace vq {

using namespace synthrec;

std::uint32_t ZPlayCommand::SizeOf(std::uint32_t opcode) {
  switch (opcode) {
    case SYNTHCMD_PLAY3D: return kPlay3DSize;
    case SYNTHCMD_PLAYPOSITIONED: return kPlayPositionedSize;
    default: return kPlaySize;
  }
}

// The bytes a command record must hold to be read: its fixed fields, or for the counted
// records the count and what it counts (`countAt` gives where the count lies, `each` its unit).
struct MinimumSize {
  std::uint32_t fixed;
  std::uint32_t countAt;
  // Zero means the record has no counted payload, and Next then skips the count.
  std::uint32_t each;
};

// The minimum of a counted record grows with its count: a group of 3 pairs needs 12 + 3 × 8 = 36
// bytes. An opcode without a case needs only its head, so Next hands out unknown records rather
// than failing on them.
static MinimumSize CommandMinimum(std::uint32_t opcode) {
  switch (opcode) {
    case SYNTHCMD_PLAY: return {kPlaySize, 0, 0};
    case SYNTHCMD_PLAY3D: return {kPlay3DSize, 0, 0};
    case SYNTHCMD_PLAYPOSITIONED: return {kPlayPositionedSize, 0, 0};
    case SYNTHCMD_STOP: return {kStopSize, 0, 0};
    case SYNTHCMD_GROUPBEGIN: return {12, 8, 8};
    case SYNTHCMD_LISTENER: return {kListenerSize, 0, 0};
    case SYNTHCMD_REMOVEPATHS: return {12, 8, 4};
    case SYNTHCMD_ENVCHAINHEAD: return {kEnvChainHeadSize, 0, 0};
    case SYNTHCMD_ENVLOWPASS: return {kEnvLowPassSize, 0, 0};
    case SYNTHCMD_ENVVALUE: return {kEnvValueSize, 0, 0};
    case SYNTHCMD_ENVREVERB: return {kEnvReverbSize, 0, 0};
    case SYNTHCMD_SETVOICECHAIN: return {kSetVoiceChainSize, 0, 0};
    case SYNTHCMD_SETMASTERVOLUME: return {kSetMasterVolumeSize, 0, 0};
    case SYNTHCMD_PAUSE: return {kPauseSize, 0, 0};
    case SYNTHCMD_LOADSAMPLES:
    case SYNTHCMD_LOADHEADERS:
    case SYNTHCMD_OPENSTREAMFILE: return {kLoadSize, 0, 0};
    default: return {kHeadSize, 0, 0};
  }
}

static MinimumSize ReplyMinimum(std::uint32_t opcode) {
  switch (opcode) {
    case SYNTHREPLY_STARTED:
    case SYNTHREPLY_ENDED:
    case SYNTHREPLY_STREAMLATE: return {kReplyIdSize, 0, 0};
    case SYNTHREPLY_VOICEINDEX:
    case SYNTHREPLY_STREAMPAGE: return {kReplyPairSize, 0, 0};
    default: return {kHeadSize, 0, 0};
  }
}

// An error is kept, so after one bad record each later call fails too. The end record does not
// move the cursor, so asking again gives kEnd again. `out` is filled only when a record is
// returned.
ZSynthRecordReader::Result ZSynthRecordReader::Next(ZSynthRecord& out) {
  if (m_pError) return kBad;
  // The capacity is tested first because the subtraction is unsigned and would wrap for an area
  // smaller than a head.
  if (m_nCapacity < kHeadSize || m_nCursor > m_nCapacity - kHeadSize) {
    m_pError = "the batch runs past its area without an end record";
    return kBad;
  }
  const std::uint8_t* p = m_pArea + m_nCursor;
  const std::uint32_t opcode = LoadLE32(p);
  const std::uint32_t size = LoadLE32(p + 4);
  if (opcode == SYNTHCMD_END) return kEnd;
  // A size of 0 would leave the cursor where it is, and the walk would never finish.
  if (size < kHeadSize) {
    m_pError = "a record is shorter than its head";
    return kBad;
  }
  if (size > m_nCapacity - m_nCursor) {
    m_pError = "a record runs past its area";
    return kBad;
  }
  const MinimumSize min = m_Stream == kCommands ? CommandMinimum(opcode) : ReplyMinimum(opcode);
  // 64 bits keep a large count from wrapping: 0x20000000 pairs of 8 bytes are 2^32, which 32 bits
  // would turn into 0 and let pass.
  std::uint64_t need = min.fixed;
  if (min.each != 0) {
    const std::int32_t count = std::int32_t(LoadLE32(p + min.countAt));
    if (count < 0) {
      m_pError = "a record has a negative count";
      return kBad;
    }
    need += std::uint64_t(count) * min.each;
  }
  if (size < need) {
    m_pError = "a record is shorter than its fields";
    return kBad;
  }
  out.opcode = opcode;
  out.size = size;
  out.data = p;
  m_nCursor += size;
  return kRecord;
}

// The test subtracts from the capacity instead of adding to the cursor, so a huge size cannot
// overflow it. With 8,192 bytes and the cursor at 8,176, 8 bytes are left beside the end record: a
// head-only record fits, while a 12-byte reply gives null and changes nothing.
std::uint8_t* ZSynthRecordWriter::Begin(std::uint32_t opcode, std::uint32_t size) {
  if (size < kHeadSize || m_nCapacity < kEndSize || m_nCursor > m_nCapacity - kEndSize ||
      size > m_nCapacity - kEndSize - m_nCursor)
    return nullptr;
  std::uint8_t* p = m_pArea + m_nCursor;
  // Clears what an earlier batch left here, so that fields the typed methods skip read as zero.
  std::memset(p, 0, size);
  StoreLE32(p, opcode);
  StoreLE32(p + 4, size);
  m_nCursor += size;
  return p;
}

// The cursor stays put, so a record added afterwards overwrites the end record and End has to be
// called again.
void ZSynthRecordWriter::End() {
  StoreLE32(m_pArea + m_nCursor, SYNTHCMD_END);
  StoreLE32(m_pArea + m_nCursor + 4, kEndSize);
}

static void PutI(std::uint8_t* p, std::uint32_t at, std::int32_t v) { StoreLE32(p + at, std::uint32_t(v)); }
static void PutU(std::uint8_t* p, std::uint32_t at, std::uint32_t v) { StoreLE32(p + at, v); }
// The bit pattern is copied with memcpy, since reading the float through an integer pointer would
// be undefined behaviour.
static void PutF(std::uint8_t* p, std::uint32_t at, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  StoreLE32(p + at, bits);
}
static void PutF3(std::uint8_t* p, std::uint32_t at, const float* v) {
  for (int i = 0; i < 3; ++i) PutF(p, at + 4 * std::uint32_t(i), v[i]);
}

// Offsets 16, 56 to 87 and 92 to 123 keep the zeros from Begin, as do 136 to 159 of a PLAY3D
// record. The last field of each kind ends exactly at its record size: pan, for one, at 124 + 4 =
// 128.
bool ZSynthRecordWriter::Play(const ZPlayCommand& c) {
  std::uint8_t* p = Begin(c.opcode, ZPlayCommand::SizeOf(c.opcode));
  if (!p) return false;
  PutI(p, 8, c.lowPass);
  PutU(p, 12, c.flags);
  PutI(p, 20, c.chain);
  PutI(p, 24, c.priority);
  PutI(p, 28, c.loop);
  PutU(p, 32, c.instanceId);
  PutU(p, 36, c.headerOffset);
  PutI(p, 40, c.kind);
  PutI(p, 44, c.pitch);
  PutI(p, 48, c.voiceHint);
  PutI(p, 52, c.startOffset);
  PutF(p, 88, c.volume);
  switch (c.opcode) {
    case SYNTHCMD_PLAY3D:
      PutF3(p, 124, c.coneOrientation);
      PutF3(p, 160, c.position);
      PutF3(p, 172, c.velocity);
      PutF(p, 184, c.minDistance);
      PutF(p, 188, c.maxDistance);
      PutF(p, 192, c.coneInside);
      PutF(p, 196, c.coneOutside);
      PutF(p, 200, c.coneOutsideVolume);
      break;
    case SYNTHCMD_PLAYPOSITIONED:
      PutF(p, 124, c.attenuationDb);
      PutF(p, 128, c.x);
      PutF(p, 132, c.y);
      PutF(p, 136, c.fourth);
      break;
    default:
      PutI(p, 124, c.pan);
      break;
  }
  return true;
}

bool ZSynthRecordWriter::Stop(std::uint32_t instanceId, std::int32_t voiceIndex) {
  std::uint8_t* p = Begin(SYNTHCMD_STOP, kStopSize);
  if (!p) return false;
  PutU(p, 8, instanceId);
  PutI(p, 16, voiceIndex);
  return true;
}

bool ZSynthRecordWriter::GroupBegin(const std::uint32_t* ids, const std::int32_t* indexes, int count) {
  // Bounding the count first keeps the size arithmetic small: 4096 pairs make 32,780 bytes. Begin
  // still refuses the group if the rest of the area is shorter.
  if (count < 0 || count > kMaxGroupPairs) return false;
  std::uint8_t* p = Begin(SYNTHCMD_GROUPBEGIN, 12 + 8 * std::uint32_t(count));
  if (!p) return false;
  PutI(p, 8, count);
  for (int i = 0; i < count; ++i) {
    PutU(p, 12 + 8 * std::uint32_t(i), ids[i]);
    PutI(p, 16 + 8 * std::uint32_t(i), indexes[i]);
  }
  return true;
}

bool ZSynthRecordWriter::Listener(const ZListenerCommand& l) {
  std::uint8_t* p = Begin(SYNTHCMD_LISTENER, kListenerSize);
  if (!p) return false;
  for (int i = 0; i < 9; ++i) PutF(p, 8 + 4 * std::uint32_t(i), l.orientation[i]);
  PutF3(p, 44, l.position);
  PutF3(p, 56, l.velocity);
  return true;
}

bool ZSynthRecordWriter::SetVoiceChain(std::uint32_t instanceId, std::int32_t value) {
  std::uint8_t* p = Begin(SYNTHCMD_SETVOICECHAIN, kSetVoiceChainSize);
  if (!p) return false;
  PutU(p, 8, instanceId);
  PutI(p, 12, value);
  return true;
}

bool ZSynthRecordWriter::SetMasterVolume(std::int32_t percent) {
  std::uint8_t* p = Begin(SYNTHCMD_SETMASTERVOLUME, kSetMasterVolumeSize);
  if (!p) return false;
  PutI(p, 8, percent);
  return true;
}

bool ZSynthRecordWriter::Pause(std::uint32_t instanceId) {
  std::uint8_t* p = Begin(SYNTHCMD_PAUSE, kPauseSize);
  if (!p) return false;
  PutU(p, 8, instanceId);
  return true;
}

bool ZSynthRecordWriter::Load(std::uint32_t opcode, std::int32_t size, const char* name) {
  const std::size_t length = name ? std::strlen(name) : 0;
  // At most 127 characters leave a zero byte from Begin as terminator: the longest name fills
  // bytes 12 to 138 and byte 139 stays 0. ReadLoadCommand depends on it.
  if (length >= kFileNameSize) return false;
  std::uint8_t* p = Begin(opcode, kLoadSize);
  if (!p) return false;
  PutI(p, 8, size);
  if (length) std::memcpy(p + 12, name, length);
  return true;
}

bool ZSynthRecordWriter::Simple(std::uint32_t opcode) { return Begin(opcode, kHeadSize) != nullptr; }

bool ZSynthRecordWriter::EnvChainHead(std::int32_t isNew, std::int32_t previousIndex) {
  std::uint8_t* p = Begin(SYNTHCMD_ENVCHAINHEAD, kEnvChainHeadSize);
  if (!p) return false;
  PutI(p, 8, isNew);
  PutI(p, 12, previousIndex);
  return true;
}

bool ZSynthRecordWriter::EnvLowPass(float opening) {
  std::uint8_t* p = Begin(SYNTHCMD_ENVLOWPASS, kEnvLowPassSize);
  if (!p) return false;
  PutF(p, 12, opening);
  return true;
}

bool ZSynthRecordWriter::EnvValue(float value) {
  std::uint8_t* p = Begin(SYNTHCMD_ENVVALUE, kEnvValueSize);
  if (!p) return false;
  PutF(p, 12, value);
  return true;
}

bool ZSynthRecordWriter::EnvReverb(const std::uint8_t* block) {
  std::uint8_t* p = Begin(SYNTHCMD_ENVREVERB, kEnvReverbSize);
  if (!p) return false;
  // The block is copied as it stands, without byte-order conversion, and must hold 112 bytes; 12 +
  // 112 gives the record's 124.
  std::memcpy(p + 12, block, kEnvBlockSize);
  return true;
}

bool ZSynthRecordWriter::ReplyId(std::uint32_t opcode, std::uint32_t instanceId) {
  std::uint8_t* p = Begin(opcode, kReplyIdSize);
  if (!p) return false;
  PutU(p, 8, instanceId);
  return true;
}

bool ZSynthRecordWriter::ReplyPair(std::uint32_t opcode, std::uint32_t instanceId, std::uint32_t value) {
  std::uint8_t* p = Begin(opcode, kReplyPairSize);
  if (!p) return false;
  PutU(p, 8, instanceId);
  PutU(p, 12, value);
  return true;
}

// These three do no bounds check: the four bytes at the offset must lie within the record's size.
std::int32_t RecordInt(const ZSynthRecord& r, std::uint32_t at) { return std::int32_t(LoadLE32(r.data + at)); }
std::uint32_t RecordWord(const ZSynthRecord& r, std::uint32_t at) { return LoadLE32(r.data + at); }
float RecordFloat(const ZSynthRecord& r, std::uint32_t at) { return LoadLEFloat(r.data + at); }

static void GetF3(const ZSynthRecord& r, std::uint32_t at, float* v) {
  for (int i = 0; i < 3; ++i) v[i] = RecordFloat(r, at + 4 * std::uint32_t(i));
}

// A false return leaves `c` untouched. On success it is reset first, so the fields of the other
// play kinds hold their defaults and not values from an earlier record.
bool ReadPlayCommand(const ZSynthRecord& r, ZPlayCommand& c) {
  if (r.opcode != SYNTHCMD_PLAY && r.opcode != SYNTHCMD_PLAY3D && r.opcode != SYNTHCMD_PLAYPOSITIONED) return false;
  if (r.size < ZPlayCommand::SizeOf(r.opcode)) return false;
  c = ZPlayCommand{};
  c.opcode = r.opcode;
  c.lowPass = RecordInt(r, 8);
  c.flags = RecordWord(r, 12);
  c.chain = RecordInt(r, 20);
  c.priority = RecordInt(r, 24);
  c.loop = RecordInt(r, 28);
  c.instanceId = RecordWord(r, 32);
  c.headerOffset = RecordWord(r, 36);
  c.kind = RecordInt(r, 40);
  c.pitch = RecordInt(r, 44);
  c.voiceHint = RecordInt(r, 48);
  c.startOffset = RecordInt(r, 52);
  c.volume = RecordFloat(r, 88);
  switch (r.opcode) {
    case SYNTHCMD_PLAY3D:
      GetF3(r, 124, c.coneOrientation);
      GetF3(r, 160, c.position);
      GetF3(r, 172, c.velocity);
      c.minDistance = RecordFloat(r, 184);
      c.maxDistance = RecordFloat(r, 188);
      c.coneInside = RecordFloat(r, 192);
      c.coneOutside = RecordFloat(r, 196);
      c.coneOutsideVolume = RecordFloat(r, 200);
      break;
    case SYNTHCMD_PLAYPOSITIONED:
      c.attenuationDb = RecordFloat(r, 124);
      c.x = RecordFloat(r, 128);
      c.y = RecordFloat(r, 132);
      c.fourth = RecordFloat(r, 136);
      break;
    default:
      c.pan = RecordInt(r, 124);
      break;
  }
  return true;
}

// The opcode is not checked here, so the caller must have matched SYNTHCMD_LISTENER.
void ReadListenerCommand(const ZSynthRecord& r, ZListenerCommand& l) {
  for (int i = 0; i < 9; ++i) l.orientation[i] = RecordFloat(r, 8 + 4 * std::uint32_t(i));
  GetF3(r, 44, l.position);
  GetF3(r, 56, l.velocity);
}

bool ReadLoadCommand(const ZSynthRecord& r, std::int32_t& size, char (&name)[kFileNameSize]) {
  // The size is set even when the name is then refused.
  size = RecordInt(r, 8);
  const std::uint8_t* text = r.data + 12;
  const void* nul = std::memchr(text, 0, kFileNameSize);
  if (nul == nullptr) {
    name[0] = '\0';
    return false;
  }
  // Only the text and its terminator are copied, so "a.bin" writes 6 bytes and the rest of `name`
  // keeps its old contents.
  std::memcpy(name, text, std::size_t(static_cast<const std::uint8_t*>(nul) - text) + 1);
  return true;
}

}  // namespace vq
