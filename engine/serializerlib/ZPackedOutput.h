// Writes an "IOPacked v0.1" stream. The header goes out at construction; items go to the body
// (the separate body stream, or memory that Finish appends after the dictionaries). Finish
// must run before destruction; its result says whether every byte reached the sinks.
#pragma once

#include <memory>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedStream.h"
#include "engine/zstdlib/streams/ZFastDictionary.h"
#include "engine/zstdlib/streams/ZStream.h"

namespace vq {

class IDictionary_Serializerlib;
class ZMemoryOutputStream;

class ZPackedOutput final : public IOutputSerializerStream, public ZPackedStream {
 public:
  ZPackedOutput(IOutputStream* header, IOutputStream* body, std::uint32_t flags, std::int32_t channel,
                std::uint8_t swap);
  ~ZPackedOutput() override;

  void Mark() override;
  bool Finish() override;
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
  bool HasError() const override;

  std::int32_t ObjectCount() const { return m_objectCount; }

 private:
  bool Tagged() const { return (m_flags & kTagged) != 0; }
  bool Keyed() const { return (m_flags & kKeyed) != 0; }
  // Items go through the concrete buffered stream, so the per-item writes are inline copies.
  void Tag(std::uint8_t tag) { m_body->Write(&tag, 1); }
  void Value(const void* v, unsigned size) {
    if (m_body->m_swap && size > 1) {
      m_body->WriteSwapped(v, size, size - 1);
    } else {
      m_body->Write(v, size);
    }
  }
  void Text(const char* text, std::size_t length);

  ZOutputStream m_header;
  std::unique_ptr<ZMemoryOutputStream> m_bodyMemory;  // the body kept for Finish, without a body stream
  std::unique_ptr<ZOutputStream> m_bodyStream;        // over the body stream, or over m_bodyMemory
  ZOutputStream* m_body;
  ZFastDictionary m_keys;
  std::unique_ptr<IDictionary_Serializerlib> m_strings;
  std::int32_t m_objectCount = 0;
  bool m_error = false;
};

}  // namespace vq
