// The "ZDefines" section at the head of a scene's property stream: the scene's named values.
// An array "ZDefines" of entries, each the fields "Name" (text), "Type" (32-bit), for types 2
// and 3 "Size" (32-bit element count), then "Data":
//   2  array of Size 32-bit integers        12, 14  text
//   3  array of Size floats                 16      text: a geom path below the root
//                                           17      array of texts, each a geom path
// Array elements are fields keyed "Data" like the array. Geom paths stay texts here; the
// scene database resolves them once the geoms exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq {

class ISerializerStream;
class ZPackedItemReader;

enum ZSceneDefineType : std::int32_t {
  kDefineInts = 2,
  kDefineFloats = 3,
  kDefineText = 12,
  kDefineText14 = 14,
  kDefineGeomPath = 16,
  kDefineGeomPaths = 17,
};

struct ZSceneDefine {
  std::string name;
  std::int32_t type = kDefineInts;
  std::vector<std::int32_t> ints;  // type 2
  std::vector<float> floats;       // type 3
  std::string text;                // types 12, 14, 16
  std::vector<std::string> paths;  // type 17
};

bool IsSceneDefineType(std::int32_t type);

// Writes the array "ZDefines" to an output stream.
void WriteSceneDefines(ISerializerStream& out, const std::vector<ZSceneDefine>& defines);

// Reads the array "ZDefines" from a tagged, keyed stream, checking every key, kind and count
// as it goes. False with `what` naming the first fault.
bool ReadSceneDefines(ZPackedItemReader& in, std::vector<ZSceneDefine>& defines, std::string& what);

}  // namespace vq
