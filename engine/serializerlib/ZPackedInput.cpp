/*
 * Reads a packed stream back into objects. The constructor takes the header, whose flags fix the
 * layout of everything after it: whether items carry tags and keys, whether strings are table ids,
 * and whether enums and flag sets are names. The Serialize calls then read the body, which
 * continues in the header's stream when no separate body is given. An error is logged once and
 * stays set, so callers may check it late. Finish resolves the objects that could not complete
 * while loading and has to run before destruction.
 */
#include "engine/serializerlib/ZPackedInput.h"

#include <bit>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/serializerlib/ZSerializerVisitor.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/streams/ZStreamIO.h"

namespace vq {

ZPackedInput::ZPackedInput(IInputStream* header, IInputStream* body) : m_header(header) {
  m_body = &m_header;
  char magic[sizeof(kMagic)];
  std::uint8_t swap = 0;
  // The magic text is read and not compared; every later field is checked on its own.
  if (m_header.Read(magic, sizeof(magic)) != static_cast<std::int64_t>(sizeof(magic)) || m_header.Read(&swap, 1) != 1) {
    Fail("header cut short");
    return;
  }
  // Has to be set before the flags and channel are read, as they are the first fields wider than a
  // byte.
  m_header.m_swap = swap ? 1 : 0;
  if (!ReadValue(m_header, &m_flags, 4) || !ReadValue(m_header, &m_channel, 4)) {
    Fail("header cut short");
    return;
  }
  if (Keyed() && !m_keys.Read(m_header)) {
    Fail("damaged key dictionary");
    return;
  }
  if ((m_flags & kStringTable) && !m_strings.Read(m_header)) {
    Fail("damaged string dictionary");
    return;
  }
  if (!ReadI32(m_header, m_objectCount) || m_objectCount < 0) {
    Fail("bad object count");
    m_objectCount = 0;
    return;
  }
  if (body) {
    m_bodyStream = std::make_unique<ZInputStream>(body);
    m_bodyStream->m_swap = m_header.m_swap;
    m_body = m_bodyStream.get();
  }
}

ZPackedInput::~ZPackedInput() {
  VQ_ASSERT_MSG(m_finished, "packed input destroyed without Finish");
}

void ZPackedInput::Fail(const char* what) {
  if (!m_error) Log("packed input: %s\n", what);
  m_error = true;
}

bool ZPackedInput::HasError() const {
  return m_error || m_header.HasError() || (m_bodyStream && m_bodyStream->HasError());
}

std::uint8_t ZPackedInput::TagMissing() {
  Fail("data ends inside an item");
  return 0;
}

bool ZPackedInput::ValueMissing(void* v, unsigned size) {
  std::memset(v, 0, size);
  Fail("data ends inside a value");
  return false;
}

std::int32_t ZPackedInput::Int() {
  std::int32_t v = 0;
  Value(&v, 4);
  return v;
}

// With a string table the body holds an id and the text comes from the table; otherwise it holds a
// length and the bytes. tableText is filled only in the first case and stays null for inline text.
// After a failure out is empty.
bool ZPackedInput::ReadText(std::string& out, const char** tableText) {
  out.clear();
  if (tableText) *tableText = nullptr;
  if (m_flags & kStringTable) {
    const std::int32_t id = Int();
    const char* text = m_strings.Text(id);
    if (!text) {
      Fail("string id outside the string table");
      return false;
    }
    if (tableText) *tableText = text;
    out = text;
    return true;
  }
  if (!ReadLengthPrefixed("string length beyond any stored string", "data ends inside a string")) return false;
  out.assign(m_blob.begin(), m_blob.end());
  return true;
}

// The length is checked against kMaxBlob before the bytes are read, so a damaged length cannot ask
// for more than that. The bytes land in the shared m_blob and last only until the next call.
bool ZPackedInput::ReadLengthPrefixed(const char* tooLong, const char* cut) {
  std::uint32_t length = 0;
  if (!Value(&length, 4)) return false;
  if (length > kMaxBlob) {
    Fail(tooLong);
    return false;
  }
  if (!ReadBytesBounded(*m_body, m_blob, length)) {
    Fail(cut);
    return false;
  }
  return true;
}

std::int32_t ZPackedInput::GetKeyId(const char* name) {
  if (!name) return kAnyKey;
  if (!Keyed()) return kNoKey;
  const std::int32_t id = m_keys.GetId(name);
  // A name that only prefixes stored keys ends on a trie node without an id (-1). It was never
  // written, so it is absent like any unknown name: BeginField then reads the stored key and
  // answers false instead of taking the item for a key-less one.
  if (id == kNoKey && m_keys.NodeCount() > 0) return kKeyAbsent;
  return id;
}

// Consumes the tag and the stored key even when the key does not match: asked for key 7 with 9
// stored, it answers false and the value comes next. With kNoKey no key is read, so the writer
// must have left it out too.
bool ZPackedInput::BeginField(std::int32_t key, int /*type*/) {
  if (key != kNoKey && Keyed()) {
    if (Tagged()) Tag();
    const std::int32_t stored = Int();
    return stored == key || key == kAnyKey;
  }
  if (Tagged()) Tag();
  return true;
}

void ZPackedInput::EndField(int type) {
  if (type == kFieldObject && Tagged()) Tag();
}

// A tagged stream stores its own count, which replaces the caller's; an untagged one holds none,
// so count comes back unchanged. A stored key is read but not compared.
std::int32_t ZPackedInput::BeginArray(std::int32_t key, std::int32_t count) {
  if (Tagged()) Tag();
  if (Keyed() && key != kNoKey) Int();
  if (Tagged()) return Int();
  return count;
}

void ZPackedInput::EndArray() {
  if (Tagged()) Tag();
}

// VisitNext answers false in an untagged stream, so there the position does not move.
void ZPackedInput::Mark() {
  ZSerializerVisitor_SkipToNextMark visitor;
  while (!visitor.m_seen && VisitNext(visitor)) {
  }
}

void ZPackedInput::SerializeCount(std::int32_t key, std::int32_t& value) {
  BeginField(key, kFieldCount);
  value = Int();
}

void ZPackedInput::SerializeBlob(std::int32_t key, void* data, std::uint32_t size) {
  BeginField(key, kFieldBlob);
  if (Tagged()) {
    std::uint32_t stored = 0;
    if (!Value(&stored, 4)) return;
    if (stored != size) {
      Fail("blob size differs from the expected size");
      return;
    }
  }
  if (size && m_body->Read(data, size) != static_cast<std::int64_t>(size)) Fail("data ends inside a blob");
}

void ZPackedInput::SerializeRef(std::int32_t key, IREFConverter& converter) {
  BeginField(key, kFieldInt);
  const std::int32_t id = Int();
  EndField(kFieldInt);
  converter.SetRefId(id);
}

void ZPackedInput::SerializeRefList(std::int32_t key, REFTAB& list) {
  std::int32_t count = 0;
  SerializeCount(key, count);
  list.Clear();
  if (count < 0) {
    Fail("negative reference count");
    return;
  }
  // No allocation from the count itself: each id is read before it is added, and the first
  // missing id ends the list.
  for (std::int32_t i = 0; i < count && !m_error; ++i) {
    BeginField(kNoKey, kFieldInt);
    std::int32_t id = 0;
    if (!Value(&id, 4)) break;
    EndField(kFieldInt);
    list.Add(static_cast<RefWord>(static_cast<std::intptr_t>(id)));  // -1 comes back as -1
  }
}

// The header's object count bounds the queue: with a count of 2, a third object waiting at the
// same time fails the load and is not queued.
bool ZPackedInput::Defer(ZSerializable* object) {
  if (static_cast<std::int32_t>(m_deferred.size()) >= m_objectCount) {
    Fail("more objects awaiting resolution than the header announced");
    return false;
  }
  m_deferred.push_back(object);
  return true;
}

void ZPackedInput::SerializeObject(ZSerializable& object) {
  object.PreLoad(this);
  object.Load(this);
  // The queue keeps the object's address, so the object must stay alive and in place until Finish.
  if (!object.PostLoad(this)) Defer(&object);
  if (m_channel == 1) object.Exchange(this, false);
}

static void StoreWidth(void* value, int width, std::int32_t v) {
  // Narrowing keeps the low bits, so -1 in width 1 becomes the byte 0xFF, which a signed field
  // reads back as -1.
  switch (width) {
    case 1: {
      const std::uint8_t b = static_cast<std::uint8_t>(v);
      std::memcpy(value, &b, 1);
      break;
    }
    case 2: {
      const std::uint16_t s = static_cast<std::uint16_t>(v);
      std::memcpy(value, &s, 2);
      break;
    }
    default: std::memcpy(value, &v, 4); break;
  }
}

void ZPackedInput::SerializeEnum(void* value, const ZEnumDescriptor& descriptor) {
  std::int32_t v = 0;
  if (m_flags & kNamedValues) {
    std::string name;
    if (ReadText(name, nullptr) && !descriptor.ValueOf(name.c_str(), v)) v = 0;  // unknown name: 0
  } else {
    v = Int();
    // The descriptor does not tell signed from unsigned, so each width takes both ranges: width 1
    // passes -1 and 255 and rejects 256.
    const bool fits = descriptor.width >= 4 || (descriptor.width == 1 && v >= -128 && v < 256) ||
                      (descriptor.width == 2 && v >= -32768 && v < 65536);
    if (!fits) {
      Fail("enum value beyond its width");
      v = 0;
    }
  }
  StoreWidth(value, descriptor.width, v);
}

void ZPackedInput::SerializeFlags(std::uint32_t& value, const ZEnumDescriptor& descriptor) {
  if (!(m_flags & kNamedValues)) {
    Value(&value, 4);
    return;
  }
  value = 0;
  const std::int32_t count = Int();
  if (count < 0 || count > 32) {
    Fail("flag set with more than 32 names");
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::string name;
    if (!ReadText(name, nullptr)) return;
    std::int32_t bit = 0;
    // A name the descriptor does not know adds no bit; the other names still count.
    if (descriptor.ValueOf(name.c_str(), bit)) value |= static_cast<std::uint32_t>(bit);
  }
}

void ZPackedInput::SerializeString(std::string& value) { ReadText(value, nullptr); }

void ZPackedInput::SerializeStringId(const char*& text) {
  // The flags come from the stream: a header without the string table is damaged data here.
  if (!(m_flags & kStringTable)) {
    text = nullptr;
    Fail("a string id in a stream without the string table");
    return;
  }
  std::string ignored;
  ReadText(ignored, &text);
}

void ZPackedInput::SerializeDouble(double& value) { Value(&value, 8); }
void ZPackedInput::SerializeFloat(float& value) { Value(&value, 4); }
void ZPackedInput::SerializeChar(char& value) { Value(&value, 1); }
void ZPackedInput::SerializeUChar(std::uint8_t& value) { Value(&value, 1); }
void ZPackedInput::SerializeShort(std::int16_t& value) { Value(&value, 2); }
void ZPackedInput::SerializeUShort(std::uint16_t& value) { Value(&value, 2); }
void ZPackedInput::SerializeInt(std::int32_t& value) { Value(&value, 4); }
void ZPackedInput::SerializeUInt(std::uint32_t& value) { Value(&value, 4); }
void ZPackedInput::SerializeBool(bool& value) {
  // Goes through a byte because a bool may hold only 0 or 1; a stored 2 becomes true.
  std::uint8_t b = 0;
  Value(&b, 1);
  value = b != 0;
}

// Works in passes so that objects can wait for one another in any order. If A needs B and comes
// first, A fails in pass 0, B succeeds, and A is tried again in pass 1.
bool ZPackedInput::Finish() {
  VQ_ASSERT_MSG(!m_finished, "packed input finished twice");
  m_finished = true;
  const std::uint32_t mask = ChannelBit();
  int pass = 0;
  while (!m_deferred.empty()) {
    // Objects that can never resolve, such as two waiting on each other, would otherwise keep the
    // loop running; here they make the load fail.
    if (pass >= kMaxResolvePasses) {
      Log("packed input: %zu objects still unresolved after %d passes\n", m_deferred.size(), pass);
      m_error = true;
      m_deferred.clear();
      break;
    }
    std::vector<ZSerializable*> batch;
    batch.swap(m_deferred);
    for (ZSerializable* object : batch)
      if (!object->ResolveLoad(mask, pass)) m_deferred.push_back(object);
    ++pass;
  }
  return !HasError();
}

bool ZPackedInput::VisitNext(ISerializerVisitor& visitor) {
  if (!Tagged() || m_error) return false;
  std::uint8_t tag = 0;
  if (m_body->Read(&tag, 1) != 1) {
    Fail("data ends without the end-of-stream marker");
    return false;
  }
  std::int32_t key = kNoKey;
  // The tag's top bit says that a key id follows, and the low seven bits give the item type: 0x85
  // is type 5 with a key.
  if (tag & kKeyBit) {
    tag &= 0x7F;
    key = Int();
  }
  const bool named = (m_flags & kNamedValues) != 0;
  switch (tag) {
    case kTagArrayBegin: {
      const std::int32_t count = Int();
      visitor.OnArrayBegin(key, count);
      break;
    }
    case kTagObjectBegin: visitor.OnObjectBegin(key); break;
    case kTagReserved: visitor.OnReserved(key, Int()); break;
    case kTagCount: visitor.OnCount(key, Int()); break;
    case kTagByte:
    case kTagChar: {
      std::int8_t v = 0;
      Value(&v, 1);
      visitor.OnInt8(key, v);
      break;
    }
    case kTagBool: {
      std::uint8_t v = 0;
      Value(&v, 1);
      visitor.OnBool(key, v != 0);
      break;
    }
    case kTagShort: {
      std::int16_t v = 0;
      Value(&v, 2);
      visitor.OnInt16(key, v);
      break;
    }
    case kTagInt: visitor.OnInt32(key, Int()); break;
    case kTagFloat: {
      float v = 0;
      Value(&v, 4);
      visitor.OnFloat(key, v);
      break;
    }
    case kTagDouble: {
      double v = 0;
      Value(&v, 8);
      visitor.OnDouble(key, v);
      break;
    }
    case kTagString:
    case kTagEnum: {
      // Without named values an enum is stored as a 32-bit integer whatever its width in memory,
      // so it is reported as one.
      if (tag == kTagEnum && !named) {
        visitor.OnInt32(key, Int());
        break;
      }
      std::string text;
      if (!ReadText(text, nullptr)) return false;
      visitor.OnString(key, text.c_str());
      break;
    }
    case kTagBlob: {
      if (!ReadLengthPrefixed("blob size beyond any stored blob", "data ends inside a blob")) return false;
      visitor.OnBlob(key, m_blob.data(), static_cast<std::uint32_t>(m_blob.size()));
      break;
    }
    case kTagFlags: {
      if (!named) {
        visitor.OnInt32(key, Int());
        break;
      }
      const std::int32_t count = Int();
      if (count < 0 || count > 32) {
        Fail("flag set with more than 32 names");
        return false;
      }
      std::string texts[32];
      // OnNames gets no count. Entries after the last name are null, but a full set of 32 names
      // has no null at its end.
      const char* names[32] = {};
      for (std::int32_t i = 0; i < count; ++i) {
        if (!ReadText(texts[i], nullptr)) return false;
        names[i] = texts[i].c_str();
      }
      visitor.OnNames(key, names);
      break;
    }
    case kTagArrayEnd: visitor.OnArrayEnd(); break;
    case kTagMark: visitor.OnMark(); break;
    case kTagObjectEnd: visitor.OnObjectEnd(); break;
    // The end marker answers false just as an error does, but leaves m_error clear, so HasError
    // tells the two apart.
    case kTagEnd: visitor.OnEndOfStream(); return false;
    default: Fail("unknown item tag"); return false;
  }
  return !m_error;
}

}  // namespace vq
