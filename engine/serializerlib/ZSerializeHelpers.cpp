#include "engine/serializerlib/ZSerializeHelpers.h"

#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zstdlib/text/ZInternString.h"

namespace vq {

void SerializeTimeSecs(std::uint32_t& value, ISerializerStream* stream) {
  static ZSerializerKey s_secs("secs");
  stream->BeginField(s_secs.Id(stream), kFieldUInt);
  stream->SerializeUInt(value);
  stream->EndField(kFieldUInt);
}

// Interned strings travel as type-11 fields through the stream's string table.
void ZInternString::SaveText(ISerializerStream* stream, std::int32_t key) const {
  const char* text = Text();
  stream->BeginField(key, kFieldString);
  stream->SerializeStringId(text);
  stream->EndField(kFieldString);
}

void ZInternString::LoadText(ISerializerStream* stream, std::int32_t key) {
  const char* text = nullptr;
  stream->BeginField(key, kFieldString);
  stream->SerializeStringId(text);
  stream->EndField(kFieldString);
  if (text) {
    Assign(text);
  } else {
    Release();
  }
}

}  // namespace vq
