// Run-time property descriptors. A class described by properties does not write Serialize
// code: its descriptor lists each saved member with a key name, a channel mask and read and
// write handlers, and LoadProperties / SaveProperties walk the base class's descriptor first,
// then the class's own properties in list order, skipping those whose channel mask lacks
// the stream's channel bit (1 << channel).
#pragma once

#include <cstdint>

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializable.h"

namespace vq::RTP {

struct cProperty;

// (property, stream, the object's ZSerializableBase address).
using PropertyHandler = void (*)(const cProperty& property, ISerializerStream* stream, ZSerializableBase* object);

struct cProperty {
  const char* name;              // member name, used as the field key
  std::uint32_t channelMask;     // bit 1 << channel for every channel the member is stored in
  std::uint32_t offset;          // byte offset of the member from the ZSerializableBase address
  PropertyHandler read;
  PropertyHandler write;
  const ZEnumDescriptor* enumDescriptor = nullptr;  // enum properties

  // The member's address inside an object.
  template <class T>
  T* Member(ZSerializableBase* object) const {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
  }
};

struct cDescriptor {
  const cDescriptor* base;  // null for a root class
  const cProperty* properties;
  int count;
};

void LoadProperties(ISerializerStream* stream, const cDescriptor* descriptor, ZSerializableBase* object);
void SaveProperties(ISerializerStream* stream, const cDescriptor* descriptor, ZSerializableBase* object);

// Reads and writes one enum (SerializeEnumArray with count 1) under the property's key, at
// its offset, with its descriptor.
void EnumPropertyHandler(const cProperty& property, ISerializerStream* stream, ZSerializableBase* object);

class cBase : public ZSerializable {
 public:
  virtual const cDescriptor* GetPropertyDescriptor() const = 0;
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;
};

}  // namespace vq::RTP
