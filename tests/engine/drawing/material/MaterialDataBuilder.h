// Builds material data blocks for the material tests: parameter records, arrays, strings
// and lists written field by field, little-endian, as a package carries them. Also a
// material instance that draws nothing.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"

namespace vq::test {

// A parameter record before it is written, as four 32-bit words in this order. The type codes used
// here are 0 for floats, 1 for text, 2 for uint32 and 3 for a list. A single float or uint32
// stands in value itself; otherwise value is the payload's byte offset from the start of the
// block.
struct MatRecord {
  std::uint32_t name, value, count, type;
};

// Payloads are appended before the record that points at them, so a tree grows from the leaves up:
// child records come back as values, List writes them side by side, and Root fills the sixteen
// bytes reserved at offset 0. Call Data after the last write, because it passes on the vector's
// current pointer and size, and later growth can move the bytes.
class MaterialDataBuilder {
 public:
  // The first record of the block is the root; Root() writes it.
  MaterialDataBuilder() : m_Bytes(16, 0) {}

  std::uint32_t PutU32(std::uint32_t v) {
    const std::uint32_t at = Size();
    for (int i = 0; i < 4; ++i) m_Bytes.push_back(std::uint8_t(v >> (8 * i)));
    return at;
  }
  // The zero padding keeps whatever follows on a four-byte boundary: "hello" takes 5 bytes plus
  // the terminator, then 2 more to reach 8.
  std::uint32_t PutString(const std::string& s) {
    const std::uint32_t at = Size();
    m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
    m_Bytes.push_back(0);
    while (m_Bytes.size() % 4) m_Bytes.push_back(0);
    return at;
  }
  // Copying the bytes gives the bit pattern without breaking the aliasing rules, as a pointer cast
  // would.
  static std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }
  std::uint32_t PutRecords(const std::vector<MatRecord>& records) {
    const std::uint32_t at = Size();
    for (const MatRecord& r : records) {
      PutU32(r.name);
      PutU32(r.value);
      PutU32(r.count);
      PutU32(r.type);
    }
    return at;
  }

  // One value goes into the record as its bits, so {2.5f} gives value 0x40200000 and appends
  // nothing. Two values append 8 bytes and give their offset with count 2.
  MatRecord Float(const char (&name)[5], std::initializer_list<float> values) {
    if (values.size() == 1) return {MakeFourCC(name), Bits(*values.begin()), 1, 0};
    const std::uint32_t at = Size();
    for (float f : values) PutU32(Bits(f));
    return {MakeFourCC(name), at, std::uint32_t(values.size()), 0};
  }
  MatRecord UInt(const char (&name)[5], std::initializer_list<std::uint32_t> values) {
    if (values.size() == 1) return {MakeFourCC(name), *values.begin(), 1, 2};
    const std::uint32_t at = Size();
    for (std::uint32_t v : values) PutU32(v);
    return {MakeFourCC(name), at, std::uint32_t(values.size()), 2};
  }
  // The count includes the terminator but not the padding, so "hello" has count 6.
  MatRecord Text(const char (&name)[5], const std::string& text) {
    return {MakeFourCC(name), PutString(text), std::uint32_t(text.size() + 1), 1};
  }
  MatRecord List(const char (&name)[5], const std::vector<MatRecord>& items) {
    return {MakeFourCC(name), PutRecords(items), std::uint32_t(items.size()), 3};
  }
  // A binder definition that is enabled.
  MatRecord Def(const char (&kind)[5], std::vector<MatRecord> items) {
    items.insert(items.begin(), UInt("ENAB", {1}));
    return List(kind, items);
  }
  void Root(const MatRecord& root) {
    const std::uint32_t fields[4] = {root.name, root.value, root.count, root.type};
    for (int i = 0; i < 4; ++i) {
      const std::uint32_t v = fields[i];
      for (int b = 0; b < 4; ++b) m_Bytes[std::size_t(i) * 4 + b] = std::uint8_t(v >> (8 * b));
    }
  }

  std::uint32_t Size() const { return std::uint32_t(m_Bytes.size()); }
  std::vector<std::uint8_t>& Bytes() { return m_Bytes; }
  ZRenderMaterialData Data() const { return ZRenderMaterialData(m_Bytes.data(), Size()); }

 private:
  std::vector<std::uint8_t> m_Bytes;
};

class TestMaterialInstance : public ZRenderMaterialInstance {
 public:
  using ZRenderMaterialInstance::ZRenderMaterialInstance;
  void ApplyMaterialBinders(std::uint32_t) override {}
  void DrawObjects(ZRenderObjectInstance**, int, ZMaterialDrawContext&) override {}
  void InstanceHook() override {}
  ZRenderObject* CreateRenderObject(std::uint32_t) override { return nullptr; }
  void DestroyObject(ZRenderObject*) override {}
};

}  // namespace vq::test
