// An object that takes the properties stored for it in a scene's property file one by one, by
// name, as the load reads them. Geoms and controllers both take their scene values this way: a
// class that implements it receives every value of its object field; the load skips the values
// a target does not know, and whatever a class does not implement.
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

class ISerializerStream;
struct ZPackedItem;

class IScenePropertyTarget {
 public:
  virtual ~IScenePropertyTarget() = default;
  // `value` is a plain item (integer, float, double, bool, text, or a blob whose bytes are in
  // `value.text`) stored under `value.key`, a key id of `stream` (names map to ids through
  // stream.GetKeyId); false when the key is not one of the target's.
  virtual bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) = 0;
  // An array stored under `key` whose elements are all plain items, in order (an array that
  // holds objects or arrays is skipped by the load). False when the key is not the target's.
  virtual bool SetSceneArray(ISerializerStream& stream, std::int32_t key,
                             const std::vector<ZPackedItem>& elements) {
    (void)stream;
    (void)key;
    (void)elements;
    return false;
  }
};

}  // namespace vq
