/*
 * Serializes the added classes and materials by growing one byte buffer, m_Bytes, and naming
 * places in it by offset, not by pointer, since growth may move the storage. Space for a table or
 * record is reserved first and filled with Set once the offsets behind it are known. Write drives
 * this, and PutRecords recurses through the parameter trees. The Put helpers append at the end and
 * return where they began.
 */
#include "engine/drawing/material/ZMaterialDataWriter.h"

#include <cstring>

namespace vq {

ZMaterialParamDesc ZMaterialParamDesc::Float(std::uint32_t name, const std::vector<float>& values) {
  ZMaterialParamDesc p;
  p.name = name;
  p.type = 0;
  for (float f : values) {
    std::uint32_t bits;
    // Copies the bit pattern, not the number: 1.0f is kept as 0x3F800000.
    std::memcpy(&bits, &f, 4);
    p.values.push_back(bits);
  }
  return p;
}

ZMaterialParamDesc ZMaterialParamDesc::UInt(std::uint32_t name, const std::vector<std::uint32_t>& values) {
  ZMaterialParamDesc p;
  p.name = name;
  p.type = 2;
  p.values = values;
  return p;
}

ZMaterialParamDesc ZMaterialParamDesc::Text(std::uint32_t name, const std::string& text) {
  ZMaterialParamDesc p;
  p.name = name;
  p.type = 1;
  p.text = text;
  return p;
}

ZMaterialParamDesc ZMaterialParamDesc::List(std::uint32_t name, std::vector<ZMaterialParamDesc> items) {
  ZMaterialParamDesc p;
  p.name = name;
  p.type = 3;
  p.items = std::move(items);
  return p;
}

// The size after the push is the 1-based index, the same slot i + 1 that Write fills in the class
// table.
std::uint32_t ZMaterialDataWriter::AddClass(ClassDesc desc) {
  m_Classes.push_back(std::move(desc));
  return std::uint32_t(m_Classes.size());
}

std::uint32_t ZMaterialDataWriter::AddMaterial(MaterialDesc desc) {
  m_Materials.push_back(std::move(desc));
  return std::uint32_t(m_Materials.size());
}

std::uint32_t ZMaterialDataWriter::Put(std::uint32_t word) {
  const std::uint32_t at = std::uint32_t(m_Bytes.size());
  m_Bytes.resize(at + 4);
  Set(at, word);
  return at;
}

// Shifts put the low byte first on every host: 0x11223344 is stored as 44 33 22 11. The four bytes
// must exist already.
void ZMaterialDataWriter::Set(std::uint32_t at, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) m_Bytes[at + i] = std::uint8_t(word >> (8 * i));
}

// Zero padding keeps the next item on a 4-byte boundary: "abc" takes 4 bytes, "abcd" takes 8 with
// a count of 5.
std::uint32_t ZMaterialDataWriter::PutText(const std::string& text) {
  const std::uint32_t at = std::uint32_t(m_Bytes.size());
  m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
  m_Bytes.push_back(0);
  while (m_Bytes.size() % 4) m_Bytes.push_back(0);
  return at;
}

std::uint32_t ZMaterialDataWriter::PutRecords(const std::vector<ZMaterialParamDesc>& params) {
  const std::uint32_t at = std::uint32_t(m_Bytes.size());
  // The whole array is reserved before any payload, so sibling records stay 16 bytes apart while
  // nested lists append behind them.
  m_Bytes.resize(at + 16 * params.size(), 0);
  for (std::size_t i = 0; i < params.size(); ++i) {
    const ZMaterialParamDesc& p = params[i];
    std::uint32_t value = p.raw, count = 0;
    switch (p.type) {
      case 0:
      case 2:
        count = std::uint32_t(p.values.size());
        // An empty array also takes the else branch: its offset is the current end and its count
        // 0.
        if (count == 1) {
          value = p.values[0];
        } else {
          value = std::uint32_t(m_Bytes.size());
          for (std::uint32_t v : p.values) Put(v);
        }
        break;
      case 1:
        count = std::uint32_t(p.text.size() + 1);
        value = PutText(p.text);
        break;
      case 3:
        count = std::uint32_t(p.items.size());
        value = PutRecords(p.items);
        break;
      default:
        break;
    }
    const std::uint32_t record = at + std::uint32_t(16 * i);
    Set(record, p.name);
    Set(record + 4, value);
    Set(record + 8, count);
    Set(record + 12, p.type);
  }
  return at;
}

std::vector<std::uint8_t> ZMaterialDataWriter::Write() {
  m_Bytes.assign(8, 0);
  m_ClassRecords.clear();
  m_MaterialRecords.clear();
  auto table = [&](std::size_t entries) {
    const std::uint32_t at = std::uint32_t(m_Bytes.size());
    // With two classes and one material the class table starts at 8, the material table at 24 and
    // the first record at 36.
    m_Bytes.resize(at + 4 * (entries + 2), 0);  // entry 0 unused, a 0 entry ends it
    return at;
  };
  m_lClassTable = table(m_Classes.size());
  m_lMaterialTable = table(m_Materials.size());
  Set(0, m_lClassTable);
  Set(4, m_lMaterialTable);
  for (std::size_t i = 0; i < m_Classes.size(); ++i) {
    const std::uint32_t record = std::uint32_t(m_Bytes.size());
    m_Bytes.resize(record + kRecordSize, 0);
    m_ClassRecords.push_back(record);
    Set(m_lClassTable + 4 * std::uint32_t(i + 1), record);
  }
  for (std::size_t i = 0; i < m_Materials.size(); ++i) {
    const std::uint32_t record = std::uint32_t(m_Bytes.size());
    m_Bytes.resize(record + kRecordSize, 0);
    m_MaterialRecords.push_back(record);
    Set(m_lMaterialTable + 4 * std::uint32_t(i + 1), record);
  }
  for (std::size_t i = 0; i < m_Classes.size(); ++i) {
    const std::uint32_t record = m_ClassRecords[i];
    // PutText runs before Set indexes the buffer, so its growth does no harm.
    Set(record, PutText(m_Classes[i].name));
    Set(record + 28, PutRecords({m_Classes[i].root}));
  }
  for (std::size_t i = 0; i < m_Materials.size(); ++i) {
    const MaterialDesc& m = m_Materials[i];
    const std::uint32_t record = m_MaterialRecords[i];
    // Word 0 of a material record stays zero.
    Set(record + 4, m.classIndex);
    Set(record + 8, m.value);
    Set(record + 12, m.sortKey);
    Set(record + 16, m.objectType);
    Set(record + 20, m.subType);
    Set(record + 24, m.surface);
    Set(record + 28, PutRecords({m.root}));
  }
  return m_Bytes;
}

}  // namespace vq
