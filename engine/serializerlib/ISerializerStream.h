// The serializer stream interface. Members are written or read as fields named by keys
// (32-bit ids from GetKeyId; -1 = no key, -2 = name unknown to the stream, -3 = accept any
// stored key). Bare values (SerializeFlags .. SerializeBool) are bracketed by the caller with
// BeginField(key, type) / EndField(type); SerializeCount, SerializeBlob, SerializeRef and
// SerializeRefList bracket themselves. An object field is BeginField(key, kFieldObject),
// SerializeObject, EndField(kFieldObject). An array is BeginArray, the element fields,
// EndArray.
//
// Errors: a reader that meets damaged or truncated data, and a writer whose output failed,
// say so through HasError(); Finish answers false in both cases, so a failed save or load is
// never reported as done.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zstdlib/containers/ZIntrusiveList.h"

namespace vq {

class REFTAB;
class ZSerializable;
class ISerializerVisitor;
class ISerializerStream;

enum ZFieldType : int {
  kFieldBlob = 0,
  kFieldByte = 1,
  kFieldBool = 2,
  kFieldUChar = 3,
  kFieldChar = 4,
  kFieldUShort = 5,
  kFieldShort = 6,
  kFieldUInt = 7,
  kFieldInt = 8,  // also object references
  kFieldFloat = 9,
  kFieldDouble = 10,
  kFieldString = 11,
  kFieldEnum = 12,
  kFieldFlags = 13,
  kFieldObject = 14,
  kFieldReserved = 15,
  kFieldCount = 16,
};

constexpr std::int32_t kNoKey = -1;
constexpr std::int32_t kKeyAbsent = -2;
constexpr std::int32_t kAnyKey = -3;

// {value, name} pairs and the width of the value in bytes (1, 2 or 4). For flag sets the
// values are single bits.
struct ZEnumEntry {
  std::int32_t value;
  const char* name;
};
struct ZEnumDescriptor {
  const ZEnumEntry* entries;
  int count;
  int width;
  const char* NameOf(std::int32_t value) const;
  // False when no entry has that name.
  bool ValueOf(const char* name, std::int32_t& value) const;
};

// A member name whose id is cached per stream: the id is looked up again only when the key is
// used with another stream than last time. Declare keys as statics next to the Serialize code.
class ZSerializerKey {
 public:
  explicit ZSerializerKey(const char* name) : m_pName(name) {}
  ~ZSerializerKey();
  ZSerializerKey(const ZSerializerKey&) = delete;
  ZSerializerKey& operator=(const ZSerializerKey&) = delete;

  std::int32_t Id(ISerializerStream* stream);
  const char* Name() const { return m_pName; }

 private:
  friend class ISerializerStream;
  struct Link : ZListNode {
    ZSerializerKey* key = nullptr;
  };
  Link m_link;  // in the owning stream's list
  std::int32_t m_nId = kNoKey;
  const char* m_pName;
  ISerializerStream* m_pOwner = nullptr;
};

class ISerializerStream {
 public:
  // Stands for an object reference: gives the id to store and takes the id read back.
  class IREFConverter {
   public:
    virtual ~IREFConverter() = default;
    virtual std::int32_t GetRefId() = 0;
    virtual void SetRefId(std::int32_t id) = 0;
  };

  ISerializerStream();
  virtual ~ISerializerStream();
  ISerializerStream(const ISerializerStream&) = delete;
  ISerializerStream& operator=(const ISerializerStream&) = delete;

  virtual void Mark() = 0;
  virtual bool Finish() = 0;
  virtual bool IsWriting() const = 0;
  virtual void SerializeCount(std::int32_t key, std::int32_t& value) = 0;
  // Reading expects the stored size (tagged streams) to equal `size`.
  virtual void SerializeBlob(std::int32_t key, void* data, std::uint32_t size) = 0;
  virtual void SerializeRef(std::int32_t key, IREFConverter& converter) = 0;
  // The list's stored references are saved as signed 32-bit ids (a negative id held
  // sign-extended); a wider value makes the save fail (HasError). Reading empties the list
  // first and adds the ids sign-extended, so every saved value comes back as it was.
  virtual void SerializeRefList(std::int32_t key, REFTAB& list) = 0;
  virtual std::int32_t GetKeyId(const char* name) = 0;
  // Reading answers the stored count (when tagged).
  virtual std::int32_t BeginArray(std::int32_t key, std::int32_t count) = 0;
  virtual void EndArray() = 0;
  // Reading answers false when the stored key differs from `key` (unless key is kAnyKey).
  virtual bool BeginField(std::int32_t key, int type) = 0;
  virtual void EndField(int type) = 0;
  virtual void SerializeObject(ZSerializable& object) = 0;
  virtual void SerializeFlags(std::uint32_t& value, const ZEnumDescriptor& descriptor) = 0;
  // `value` points at an integer of the descriptor's width.
  virtual void SerializeEnum(void* value, const ZEnumDescriptor& descriptor) = 0;
  virtual void SerializeString(std::string& value) = 0;
  // Through the string table only (flag 8); reading points `text` at the table's text. A read
  // stream without the table fails (text null): its flags are the data's, not the caller's.
  virtual void SerializeStringId(const char*& text) = 0;
  virtual void SerializeDouble(double& value) = 0;
  virtual void SerializeFloat(float& value) = 0;
  virtual void SerializeChar(char& value) = 0;
  virtual void SerializeUChar(std::uint8_t& value) = 0;
  virtual void SerializeShort(std::int16_t& value) = 0;
  virtual void SerializeUShort(std::uint16_t& value) = 0;
  virtual void SerializeInt(std::int32_t& value) = 0;
  virtual void SerializeUInt(std::uint32_t& value) = 0;
  virtual void SerializeBool(bool& value) = 0;
  // Input only: reads one item and reports it; false at the end or on a damaged item.
  virtual bool VisitNext(ISerializerVisitor& visitor);
  virtual bool HasError() const = 0;

  // Helpers built on the slots above.
  void SerializeFloatArray(std::int32_t key, float* values, int count);
  void SerializeEnumArray(std::int32_t key, void* values, int count, const ZEnumDescriptor& descriptor);
  void SerializeFlagsField(std::int32_t key, std::uint32_t& value, const ZEnumDescriptor& descriptor);
  template <class RefList>
  void SerializeRefListArray(std::int32_t key, RefList* records, int count) {
    for (int i = 0; i < count; ++i) SerializeRefList(key, records[i]);
  }
  // Skips one item, or one whole embedded object, on an input.
  void SkipItem();

  std::uint32_t Flags() const { return m_flags; }
  std::int32_t Channel() const { return m_channel; }
  // 1 << channel, 0 for a channel no property mask can hold.
  std::uint32_t ChannelBit() const {
    return (m_channel >= 0 && m_channel < 32) ? (1u << m_channel) : 0u;
  }
  bool IsFinished() const { return m_finished; }

 protected:
  std::uint32_t m_flags = 0xFFFFFFFFu;  // all set until a header is read or written
  std::int32_t m_channel = 3;
  bool m_finished = false;

 private:
  friend class ZSerializerKey;
  ZListNode m_keys;  // keys whose cached ids belong to this stream
};

class IOutputSerializerStream : public ISerializerStream {
 public:
  bool IsWriting() const override { return true; }
};

class IInputSerializerStream : public ISerializerStream {
 public:
  bool IsWriting() const override { return false; }
};

}  // namespace vq
