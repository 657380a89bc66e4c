// Reads an "IOPacked v0.1" stream. The header and dictionaries are read at construction;
// the body comes from the body stream, or after the header when there is none.
//
// Damaged data never makes the reader read or allocate out of bounds: every count, size, id
// and dictionary range is checked, declared sizes only grow buffers as bytes arrive, and the
// first fault sets the error that HasError and Finish report.
#pragma once

#include <memory>
#include <vector>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedStream.h"
#include "engine/zstdlib/streams/ZPackedDictionary.h"
#include "engine/zstdlib/streams/ZStream.h"
#include "engine/zstdlib/text/ZStringTable.h"

namespace vq {

class ZPackedInput final : public IInputSerializerStream, public ZPackedStream {
 public:
  ZPackedInput(IInputStream* header, IInputStream* body);
  ~ZPackedInput() override;

  void Mark() override;
  // Runs the deferred resolution; false when the stream was damaged or objects stayed
  // unresolved after the last pass.
  bool Finish() override;
  // Puts an object that a reader filled item by item, and whose PostLoad answered false, on the
  // resolution list that Finish runs; false (the stream failed) past the announced object count.
  bool Defer(ZSerializable* object);
  void SerializeCount(std::int32_t key, std::int32_t& value) override;
  void SerializeBlob(std::int32_t key, void* data, std::uint32_t size) override;
  void SerializeRef(std::int32_t key, IREFConverter& converter) override;
  void SerializeRefList(std::int32_t key, REFTAB& list) override;
  std::int32_t GetKeyId(const char* name) override;
  std::int32_t BeginArray(std::int32_t key, std::int32_t count) override;
  void EndArray() override;
  bool BeginField(std::int32_t key, int type) override;
  void EndField(int type) override;
  void SerializeObject(ZSerializable& object) override;
  void SerializeFlags(std::uint32_t& value, const ZEnumDescriptor& descriptor) override;
  void SerializeEnum(void* value, const ZEnumDescriptor& descriptor) override;
  void SerializeString(std::string& value) override;
  void SerializeStringId(const char*& text) override;
  void SerializeDouble(double& value) override;
  void SerializeFloat(float& value) override;
  void SerializeChar(char& value) override;
  void SerializeUChar(std::uint8_t& value) override;
  void SerializeShort(std::int16_t& value) override;
  void SerializeUShort(std::uint16_t& value) override;
  void SerializeInt(std::int32_t& value) override;
  void SerializeUInt(std::uint32_t& value) override;
  void SerializeBool(bool& value) override;
  bool VisitNext(ISerializerVisitor& visitor) override;
  bool HasError() const override;

  std::uint8_t Swap() const { return m_header.m_swap; }
  std::int32_t ObjectCount() const { return m_objectCount; }
  const ZPackedDictionary& Keys() const { return m_keys; }
  const ZStringTable& Strings() const { return m_strings; }

 private:
  bool Tagged() const { return (m_flags & kTagged) != 0; }
  bool Keyed() const { return (m_flags & kKeyed) != 0; }
  void Fail(const char* what);
  // Items come through the concrete buffered stream, so the per-item reads are inline copies.
  std::uint8_t Tag() {
    std::uint8_t tag = 0;
    if (m_body->Read(&tag, 1) != 1) return TagMissing();
    return tag;
  }
  bool Value(void* v, unsigned size) {
    const std::int64_t got =
        (m_body->m_swap && size > 1) ? m_body->ReadSwapped(v, size, size - 1) : m_body->Read(v, size);
    if (got != static_cast<std::int64_t>(size)) return ValueMissing(v, size);
    return true;
  }
  std::uint8_t TagMissing();
  bool ValueMissing(void* v, unsigned size);
  std::int32_t Int();
  // A string value: by id through the table, or length and characters.
  bool ReadText(std::string& out, const char** tableText);
  // A 32-bit length and that many bytes, into m_blob. A length above kMaxBlob fails with
  // tooLong, bytes ending early with cut.
  bool ReadLengthPrefixed(const char* tooLong, const char* cut);

  ZInputStream m_header;
  std::unique_ptr<ZInputStream> m_bodyStream;
  ZInputStream* m_body;  // m_bodyStream, or m_header when the body follows the header
  ZPackedDictionary m_keys;
  ZStringTable m_strings;
  std::int32_t m_objectCount = 0;
  std::vector<ZSerializable*> m_deferred;  // grows up to m_objectCount
  std::vector<std::uint8_t> m_blob;
  bool m_error = false;
};

}  // namespace vq
