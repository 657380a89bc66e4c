// Dictionaries that can write themselves into a packed stream, either as a packed trie or
// as a string table.
#pragma once

#include "engine/zstdlib/streams/ZDictionary.h"
#include "engine/zstdlib/streams/ZFastDictionary.h"
#include "engine/zstdlib/streams/ZPackedDictionary.h"

namespace vq {

class ZOutputStreamBase;

class IDictionary_Serializerlib {
 public:
  virtual ~IDictionary_Serializerlib() = default;
  virtual void WritePacked(ZOutputStreamBase& out) = 0;
  virtual void WriteTable(ZOutputStreamBase& out) = 0;
  // The id of a name, numbering new names (negative: the name could not be stored).
  virtual std::int32_t GetStringId(const char* name) = 0;
};

class ZFastDictionary_Serializerlib : public ZFastDictionary, public IDictionary_Serializerlib {
 public:
  void WritePacked(ZOutputStreamBase& out) override;
  void WriteTable(ZOutputStreamBase& out) override;
  std::int32_t GetStringId(const char* name) override { return GetExactId(name); }
};

class ZDictionary_Serializerlib : public IDictionary_Serializerlib, public ZDictionary {
 public:
  void WritePacked(ZOutputStreamBase& out) override;
  void WriteTable(ZOutputStreamBase& out) override;
  std::int32_t GetStringId(const char* name) override { return GetId(name); }
};

class ZPackedDictionary_Serializerlib : public ZPackedDictionary {};

}  // namespace vq
