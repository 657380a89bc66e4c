/*
 * Writes objects as a packed stream through two buffered outputs: m_header for the preamble and
 * dictionaries, m_body for the items. Serialize calls append to the body and, on the way, fill the
 * key and string dictionaries and the object count, which is why these go out only in Finish. The
 * flags given at construction decide for each item whether tags, keys, names or string ids are
 * written. Faults found while writing set m_error and writing goes on; the result of Finish
 * reports them.
 */
#include "engine/serializerlib/ZPackedOutput.h"

#include <bit>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/serializerlib/ZDictionary_Serializerlib.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/zstdlib/streams/ZMemoryOutputStream.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/streams/ZStreamIO.h"

namespace vq {

namespace {

// Hands a memory stream's blocks to a buffered output.
class ToBuffered final : public IOutputStream {
 public:
  explicit ToBuffered(ZOutputStreamBase& out) : m_out(out) {}
  void Write(const void* data, std::size_t size) override { m_out.Write(data, size); }

 private:
  ZOutputStreamBase& m_out;
};

}  // namespace

ZPackedOutput::ZPackedOutput(IOutputStream* header, IOutputStream* body, std::uint32_t flags,
                             std::int32_t channel, std::uint8_t swap)
    : m_header(header) {
  m_flags = flags;
  m_channel = channel;
  // Any nonzero swap is stored as 1. The swap byte has no byte order of its own, so a reader can
  // take it before the multi-byte values that depend on it.
  m_header.m_swap = swap ? 1 : 0;
  m_header.Write(kMagic, sizeof(kMagic));
  const std::uint8_t swapByte = m_header.m_swap;
  m_header.Write(&swapByte, 1);
  WriteValue(m_header, &m_flags, 4);
  WriteValue(m_header, &m_channel, 4);

  // In a single stream the body comes after the dictionaries and object count, which are complete
  // only at the end, so the items wait in memory until Finish.
  if (!body) {
    m_bodyMemory = std::make_unique<ZMemoryOutputStream>();
    body = m_bodyMemory.get();
  }
  m_bodyStream = std::make_unique<ZOutputStream>(body);
  m_body = m_bodyStream.get();
  m_body->m_swap = m_header.m_swap;
  if (channel == 1) {
    m_strings = std::make_unique<ZDictionary_Serializerlib>();
  } else {
    m_strings = std::make_unique<ZFastDictionary_Serializerlib>();
  }
}

ZPackedOutput::~ZPackedOutput() {
  VQ_ASSERT_MSG(m_finished, "packed output destroyed without Finish");
}

// With the string table only a 4-byte id is written and `length` is unused. Otherwise a 4-byte
// length and the characters follow without a terminator: "abc" takes 7 bytes, an empty text 4.
void ZPackedOutput::Text(const char* text, std::size_t length) {
  if (m_flags & kStringTable) {
    std::int32_t id = m_strings->GetStringId(text);
    if (id < 0) {
      m_error = true;  // the dictionary could not keep the text: the save is incomplete
      // Id 0 is still written so that the items after it keep their place.
      id = 0;
    }
    Value(&id, 4);
  } else {
    const std::uint32_t len = static_cast<std::uint32_t>(length);
    Value(&len, 4);
    if (len) m_body->Write(text, len);
  }
}

void ZPackedOutput::Mark() {
  if (Tagged()) Tag(kTagMark);
}

bool ZPackedOutput::Finish() {
  VQ_ASSERT_MSG(!m_finished, "packed output finished twice");
  m_finished = true;
  if (Tagged()) Tag(kTagEnd);
  if (Keyed()) {
    ZPackedDictionary packed;
    m_keys.Pack(packed);
    packed.Write(m_header);
  }
  if (m_flags & kStringTable) m_strings->WriteTable(m_header);
  WriteValue(m_header, &m_objectCount, 4);
  // The buffered tail must reach m_bodyMemory before it is copied, or the end of the body would be
  // lost. The header is flushed after the copy because the copy passes through it, and HasError is
  // asked last so that it sees the outcome of both flushes.
  m_bodyStream->Flush();
  if (m_bodyMemory) {
    ToBuffered copy(m_header);
    m_bodyMemory->WriteTo(&copy);
  }
  m_header.Flush();
  return !HasError();
}

bool ZPackedOutput::HasError() const {
  return m_error || m_header.HasError() || m_bodyStream->HasError();
}

// Without keys the answer is kNoKey, which makes BeginField and BeginArray leave out the id.
std::int32_t ZPackedOutput::GetKeyId(const char* name) { return Keyed() ? m_keys.GetId(name) : kNoKey; }

// The key bit tells a reader that an id follows: an int field has tag 9 without a key, and 9 | 128
// = 137 plus a 4-byte id with one. A keyed but untagged stream holds the id alone. The result is
// true in every case.
bool ZPackedOutput::BeginField(std::int32_t key, int type) {
  const std::uint8_t tag = TagOf(type);
  if (Keyed() && key != kNoKey) {
    if (Tagged()) Tag(tag | kKeyBit);
    Value(&key, 4);
  } else if (Tagged()) {
    Tag(tag);
  }
  return true;
}

void ZPackedOutput::EndField(int type) {
  if (type == kFieldObject && Tagged()) Tag(kTagObjectEnd);
}

// The count is stored only in tagged streams, so a reader of an untagged one must know it by other
// means. Tagged and keyed, the start takes 9 bytes: tag 129, key, count.
std::int32_t ZPackedOutput::BeginArray(std::int32_t key, std::int32_t count) {
  const bool withKey = Keyed() && key != kNoKey;
  if (Tagged()) Tag(withKey ? (kTagArrayBegin | kKeyBit) : kTagArrayBegin);
  if (withKey) Value(&key, 4);
  if (Tagged()) Value(&count, 4);
  return count;
}

void ZPackedOutput::EndArray() {
  if (Tagged()) Tag(kTagArrayEnd);
}

// Unlike the count of BeginArray, this one is written in untagged streams too.
void ZPackedOutput::SerializeCount(std::int32_t key, std::int32_t& value) {
  BeginField(key, kFieldCount);
  Value(&value, 4);
}

// The bytes go out as they are, without swapping, and the size is stored only when tagged.
void ZPackedOutput::SerializeBlob(std::int32_t key, void* data, std::uint32_t size) {
  BeginField(key, kFieldBlob);
  if (Tagged()) Value(&size, 4);
  if (size) m_body->Write(data, size);
}

void ZPackedOutput::SerializeRef(std::int32_t key, IREFConverter& converter) {
  BeginField(key, kFieldInt);
  const std::int32_t id = converter.GetRefId();
  Value(&id, 4);
  EndField(kFieldInt);
}

void ZPackedOutput::SerializeRefList(std::int32_t key, REFTAB& list) {
  std::int32_t count = list.GetCount();
  SerializeCount(key, count);
  for (std::int32_t i = 0; i < count; ++i) {
    // Lists saved here hold signed 32-bit ids (a negative one sign-extended), never
    // addresses; anything wider would come back as another value, so the save fails.
    const auto word = static_cast<std::intptr_t>(list.GetAt(i));
    // On a 64-bit build -1 passes, while 2147483648 is one above INT32_MAX and fails. The message
    // appears only if no error was set before, so one bad list doesn't flood the log.
    if (word < INT32_MIN || word > INT32_MAX) {
      if (!m_error) Log("packed output: reference list holds %lld, wider than a 32-bit id\n", static_cast<long long>(word));
      m_error = true;
    }
    // The low 32 bits are written even after a failure, so the number of items still matches the
    // count before them.
    const auto id = static_cast<std::int32_t>(word);
    BeginField(kNoKey, kFieldInt);
    Value(&id, 4);
    EndField(kFieldInt);
  }
}

// Counts each object passed in, nested ones included, since their Save comes back through here.
// Begin and end tags are not written here but by BeginField and EndField for object fields.
void ZPackedOutput::SerializeObject(ZSerializable& object) {
  ++m_objectCount;
  object.PreSave(this);
  object.Save(this);
  object.PostSave(this);
  if (m_channel == 1) object.Exchange(this, true);
}

// Narrow enum values are zero-extended; a descriptor that lists a negative narrow value is
// matched by its sign-extended reading as well.
static std::int32_t ReadWidth(const void* value, int width, bool signExtend) {
  switch (width) {
    case 1: {
      const std::uint8_t b = *static_cast<const std::uint8_t*>(value);
      return signExtend ? static_cast<std::int8_t>(b) : b;
    }
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, value, 2);
      return signExtend ? static_cast<std::int16_t>(v) : v;
    }
    // Widths other than 1 and 2 read four bytes, so the value must be at least that large;
    // signExtend has no effect here.
    default: {
      std::int32_t v;
      std::memcpy(&v, value, 4);
      return v;
    }
  }
}

// A one-byte 0xFF is looked up as 255 first, then as -1. Without named values it is stored as 255
// in four bytes, whatever the descriptor's width.
void ZPackedOutput::SerializeEnum(void* value, const ZEnumDescriptor& descriptor) {
  std::int32_t v = ReadWidth(value, descriptor.width, false);
  if (m_flags & kNamedValues) {
    const char* name = descriptor.NameOf(v);
    if (!name && descriptor.width < 4) name = descriptor.NameOf(ReadWidth(value, descriptor.width, true));
    VQ_ASSERT_MSG(name != nullptr, "enum value without a name in its descriptor");
    Text(name, std::strlen(name));
  } else {
    Value(&v, 4);
  }
}

// Named flags are a count and then one name per set bit, lowest first: value 5 gives 2 and the
// names of 1 and 4, and value 0 gives just the count 0.
void ZPackedOutput::SerializeFlags(std::uint32_t& value, const ZEnumDescriptor& descriptor) {
  if (m_flags & kNamedValues) {
    std::int32_t count = std::popcount(value);
    Value(&count, 4);
    for (int bit = 0; bit < 32; ++bit) {
      if (!(value & (1u << bit))) continue;
      // Bit 31 turns into -2147483648 in this cast, so the descriptor has to list it under that
      // value.
      const char* name = descriptor.NameOf(static_cast<std::int32_t>(1u << bit));
      VQ_ASSERT_MSG(name != nullptr, "flag bit without a name in its descriptor");
      Text(name, std::strlen(name));
    }
  } else {
    Value(&value, 4);
  }
}

void ZPackedOutput::SerializeString(std::string& value) { Text(value.c_str(), value.size()); }

void ZPackedOutput::SerializeStringId(const char*& text) {
  VQ_ASSERT_MSG(m_flags & kStringTable, "string ids need the string table");
  Text(text, text ? std::strlen(text) : 0);
}

// These write the bare value; a tag or key comes from a BeginField call made before. Value
// reverses the bytes of the multi-byte ones when the stream is swapped.
void ZPackedOutput::SerializeDouble(double& value) { Value(&value, 8); }
void ZPackedOutput::SerializeFloat(float& value) { Value(&value, 4); }
void ZPackedOutput::SerializeChar(char& value) { Value(&value, 1); }
void ZPackedOutput::SerializeUChar(std::uint8_t& value) { Value(&value, 1); }
void ZPackedOutput::SerializeShort(std::int16_t& value) { Value(&value, 2); }
void ZPackedOutput::SerializeUShort(std::uint16_t& value) { Value(&value, 2); }
void ZPackedOutput::SerializeInt(std::int32_t& value) { Value(&value, 4); }
void ZPackedOutput::SerializeUInt(std::uint32_t& value) { Value(&value, 4); }
void ZPackedOutput::SerializeBool(bool& value) {
  // Stored as one byte of 0 or 1, independent of how the platform represents bool.
  const std::uint8_t b = value ? 1 : 0;
  Value(&b, 1);
}

}  // namespace vq
