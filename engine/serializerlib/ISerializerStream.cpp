/*
 * Ties cached key ids to streams through an intrusive list and builds array, enum and flag helpers
 * on the virtual slots of a concrete stream. A key sits in the list of at most one stream, the one
 * its id came from. Whichever of the two is destroyed first undoes the link, so neither keeps a
 * dangling pointer.
 */
#include "engine/serializerlib/ISerializerStream.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "engine/serializerlib/ZSerializerVisitor.h"

namespace vq {

const char* ZEnumDescriptor::NameOf(std::int32_t value) const {
  for (int i = 0; i < count; ++i)
    if (entries[i].value == value) return entries[i].name;
  return nullptr;
}

bool ZEnumDescriptor::ValueOf(const char* name, std::int32_t& value) const {
  if (!name) return false;
  for (int i = 0; i < count; ++i) {
    if (entries[i].name && std::strcmp(entries[i].name, name) == 0) {
      value = entries[i].value;
      return true;
    }
  }
  return false;
}

ZSerializerKey::~ZSerializerKey() {
  if (m_pOwner) ListUnlink(&m_link);
}

std::int32_t ZSerializerKey::Id(ISerializerStream* stream) {
  if (m_pOwner != stream) {
    if (m_pOwner) ListUnlink(&m_link);
    m_pOwner = stream;
    m_link.key = this;
    ListInsertFront(&stream->m_keys, &m_link);
    m_nId = stream->GetKeyId(m_pName);
  }
  return m_nId;
}

ISerializerStream::ISerializerStream() { ListInitHead(&m_keys); }

ISerializerStream::~ISerializerStream() {
  while (m_keys.next != &m_keys) {
    auto* link = static_cast<ZSerializerKey::Link*>(m_keys.next);
    link->key->m_pOwner = nullptr;
    ListUnlink(link);
  }
}

// A stream that cannot visit items answers false, which makes SkipItem stop at once.
bool ISerializerStream::VisitNext(ISerializerVisitor&) { return false; }

void ISerializerStream::SerializeFloatArray(std::int32_t key, float* values, int count) {
  BeginArray(key, count);
  for (int i = 0; i < count; ++i) {
    BeginField(key, kFieldFloat);
    SerializeFloat(values[i]);
    EndField(kFieldFloat);
  }
  EndArray();
}

// Unlike the float array, this opens no array and stores no count: each element is a field of its
// own under the same key.
void ISerializerStream::SerializeEnumArray(std::int32_t key, void* values, int count,
                                           const ZEnumDescriptor& descriptor) {
  auto* p = static_cast<std::uint8_t*>(values);
  for (int i = 0; i < count; ++i) {
    BeginField(key, kFieldEnum);
    SerializeEnum(p + static_cast<std::size_t>(i) * descriptor.width, descriptor);
    EndField(kFieldEnum);
  }
}

void ISerializerStream::SerializeFlagsField(std::int32_t key, std::uint32_t& value,
                                            const ZEnumDescriptor& descriptor) {
  BeginField(key, kFieldFlags);
  SerializeFlags(value, descriptor);
  EndField(kFieldFlags);
}

// Goes on reading while the visitor reports a depth above zero, so an object is skipped with
// everything nested in it.
void ISerializerStream::SkipItem() {
  ZSerializerVisitor_SkipObject visitor;
  do {
    if (!VisitNext(visitor)) return;
  } while (visitor.m_depth > 0);
}

}  // namespace vq
