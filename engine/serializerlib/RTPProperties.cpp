/*
 * Saves and loads objects by running the handlers their property descriptors name. cBase passes
 * its virtual descriptor to LoadProperties or SaveProperties, and both go through Walk, so reading
 * and writing visit the members in the same order.
 */
#include "engine/serializerlib/RTPProperties.h"

#include "common/basic/ZAssert.h"

namespace vq::RTP {

namespace {

void Walk(ISerializerStream* stream, const cDescriptor* descriptor, ZSerializableBase* object, bool writing) {
  // Base classes first; written iteratively from the root down.
  const cDescriptor* chain[64];
  int depth = 0;
  for (const cDescriptor* d = descriptor; d; d = d->base) {
    VQ_ASSERT_MSG(depth < 64, "property descriptor chain too deep");
    chain[depth++] = d;
  }
  const std::uint32_t bit = stream->ChannelBit();
  // The chain was filled from the class up to its root, so counting down runs the root first: for
  // C over B over A the handlers run A, B, C.
  while (depth-- > 0) {
    const cDescriptor* d = chain[depth];
    for (int i = 0; i < d->count; ++i) {
      const cProperty& p = d->properties[i];
      // A channel outside 0 to 31 gives a zero bit, and then no property is handled.
      if (!(p.channelMask & bit)) continue;
      PropertyHandler handler = writing ? p.write : p.read;
      if (handler) handler(p, stream, object);
    }
  }
}

}  // namespace

void LoadProperties(ISerializerStream* stream, const cDescriptor* descriptor, ZSerializableBase* object) {
  Walk(stream, descriptor, object, false);
}

void SaveProperties(ISerializerStream* stream, const cDescriptor* descriptor, ZSerializableBase* object) {
  Walk(stream, descriptor, object, true);
}

void EnumPropertyHandler(const cProperty& property, ISerializerStream* stream, ZSerializableBase* object) {
  VQ_ASSERT_MSG(property.enumDescriptor != nullptr, "enum property without a descriptor");
  stream->SerializeEnumArray(stream->GetKeyId(property.name), property.Member<void>(object), 1,
                             *property.enumDescriptor);
}

void cBase::Load(ISerializerStream* stream) {
  LoadProperties(stream, GetPropertyDescriptor(), this);
}

void cBase::Save(ISerializerStream* stream) {
  SaveProperties(stream, GetPropertyDescriptor(), this);
}

}  // namespace vq::RTP
