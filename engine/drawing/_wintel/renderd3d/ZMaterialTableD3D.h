// ZMaterialTableD3D: the class and material tables of a scene's material data ("mat"), read and
// checked. The data is {u32 offset of the class table, u32 offset of the material table}; each
// table is an array of u32 record offsets whose entry 0 is unused, read from entry 1 until an
// entry is 0 (at most 31 classes and 2047 materials; a material's id is its entry number).
//   class record (32 bytes)    @0 offset of the class's registered name (NUL-terminated),
//                              @28 offset of its root parameter (a list record)
//   material record (32 bytes) @4 class index, @8 value for the sub-class, @12 sort key,
//                              @16 object type (8 mesh, 2 sprites), @20 sub type,
//                              @24 collision surface value, @28 offset of its root parameter
// The data comes from a scene package: a header or table that does not lie inside the data
// refuses the whole of it; a record that does not, or a material whose class index names no
// readable class, is left out and named in Issues(). Parameter lists below the roots are read
// by the material classes, not here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq {

class ZMaterialTableD3D {
 public:
  static constexpr std::uint32_t kMaxClasses = 31;
  static constexpr std::uint32_t kMaxMaterials = 2047;
  static constexpr std::uint32_t kRecordSize = 32;
  static constexpr std::uint32_t kParamRecordSize = 16;

  struct Class {
    std::uint32_t index = 0;  // 1 .. 31
    std::string name;
    std::uint32_t root = 0;  // offset of the root parameter record
    std::uint32_t offset = 0;  // of the class record
  };
  struct Material {
    std::uint32_t id = 0;  // 1 .. 2047
    std::uint32_t offset = 0;  // of the material record
    std::uint32_t classIndex = 0;
    std::uint32_t value = 0;
    std::uint32_t sortKey = 0;
    std::uint32_t objectType = 0;
    std::uint32_t subType = 0;
    std::uint32_t surface = 0;
    std::uint32_t root = 0;
  };
  struct Issue {
    bool isClass = false;  // a class slot, else a material slot
    std::uint32_t slot = 0;
    std::string error;
  };

  // Reads the tables of `size` bytes at `data` (borrowed only during the call). False with
  // `refused` saying why when the data cannot be read at all.
  bool Read(const std::uint8_t* data, std::uint32_t size, std::string& refused);

  const std::vector<Class>& Classes() const { return m_Classes; }
  const std::vector<Material>& Materials() const { return m_Materials; }
  const std::vector<Issue>& Issues() const { return m_Issues; }
  const Class* FindClass(std::uint32_t index) const;
  // The table's lengths: the last class and material entries used (refused ones included).
  std::uint32_t ClassEntries() const { return m_lClassEntries; }
  std::uint32_t MaterialEntries() const { return m_lMaterialEntries; }

 private:
  std::vector<Class> m_Classes;
  std::vector<Material> m_Materials;
  std::vector<Issue> m_Issues;
  std::uint32_t m_lClassEntries = 0;
  std::uint32_t m_lMaterialEntries = 0;
};

}  // namespace vq
