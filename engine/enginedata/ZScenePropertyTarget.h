// An object that takes the properties stored for it in a scene's property file one by one, by
// name, as the load reads them (the load skips properties a target does not know).
#pragma once

namespace vq {

class ISerializerStream;
struct ZPackedItem;

class IScenePropertyTarget {
 public:
  virtual ~IScenePropertyTarget() = default;
  // `value` is a plain item (integer, float, bool, text) stored under `value.key`, a key id of
  // `stream` (names map to ids through stream.GetKeyId); false when the key is not one of the
  // target's.
  virtual bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) = 0;
};

}  // namespace vq
