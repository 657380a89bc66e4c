// ZMaterialDataWriter: builds material data ("mat") in memory. Classes and materials are added
// in turn (class index and material id 1, 2, ...); Write lays out the header {class-table
// offset, material-table offset}, both tables (entry 0 unused, ended by a 0 entry), the
// 32-byte class and material records and every parameter tree behind them, little-endian.
// A char parameter's count is its length with the terminator; one float or uint32 value
// stands in the record, several in an array. Tests, fuzz seeds and the content tool build
// their "mat" entries with it; the offsets of the last Write let a test damage a record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/drawing/material/ZRenderMaterialParam.h"

namespace vq {

struct ZMaterialParamDesc {
  std::uint32_t name = 0;  // FourCC
  std::uint32_t type = 3;  // 0 float, 1 char, 2 uint32, 3 list; any other: `raw` is the value word
  std::vector<std::uint32_t> values;      // uint32 values, or the bits of float values
  std::string text;                       // char
  std::vector<ZMaterialParamDesc> items;  // list
  std::uint32_t raw = 0;

  static ZMaterialParamDesc Float(std::uint32_t name, const std::vector<float>& values);
  static ZMaterialParamDesc UInt(std::uint32_t name, const std::vector<std::uint32_t>& values);
  static ZMaterialParamDesc Text(std::uint32_t name, const std::string& text);
  static ZMaterialParamDesc List(std::uint32_t name, std::vector<ZMaterialParamDesc> items);
};

class ZMaterialDataWriter {
 public:
  static constexpr std::uint32_t kRecordSize = 32;
  static constexpr std::uint32_t kRootName = MakeFourCC("ROOT");

  struct ClassDesc {
    std::string name;  // the registered name
    ZMaterialParamDesc root;
  };
  struct MaterialDesc {
    std::uint32_t classIndex = 1;
    std::uint32_t value = 0;
    std::uint32_t sortKey = 0;
    std::uint32_t objectType = 8;
    std::uint32_t subType = 0;
    std::uint32_t surface = 0;
    ZMaterialParamDesc root;
  };

  // The class index (1, 2, ...) and the material id (1, 2, ...).
  std::uint32_t AddClass(ClassDesc desc);
  std::uint32_t AddMaterial(MaterialDesc desc);
  std::uint32_t ClassCount() const { return std::uint32_t(m_Classes.size()); }
  std::uint32_t MaterialCount() const { return std::uint32_t(m_Materials.size()); }

  std::vector<std::uint8_t> Write();
  // Offsets in the last Write's data.
  std::uint32_t ClassTableOffset() const { return m_lClassTable; }
  std::uint32_t MaterialTableOffset() const { return m_lMaterialTable; }
  std::uint32_t ClassRecordOffset(std::uint32_t index) const { return m_ClassRecords[index - 1]; }
  std::uint32_t MaterialRecordOffset(std::uint32_t id) const { return m_MaterialRecords[id - 1]; }

 private:
  std::uint32_t Put(std::uint32_t word);
  void Set(std::uint32_t at, std::uint32_t word);
  std::uint32_t PutText(const std::string& text);
  // Writes `params` as one array of records and their payloads; the array's offset.
  std::uint32_t PutRecords(const std::vector<ZMaterialParamDesc>& params);

  std::vector<ClassDesc> m_Classes;
  std::vector<MaterialDesc> m_Materials;
  std::vector<std::uint8_t> m_Bytes;
  std::uint32_t m_lClassTable = 0, m_lMaterialTable = 0;
  std::vector<std::uint32_t> m_ClassRecords, m_MaterialRecords;
};

}  // namespace vq
