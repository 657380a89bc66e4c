/*
 * Collects a material table from description lines and then writes it as one block of
 * little-endian words. Line checks each value against its column's type but keeps it as text.
 * Write turns the texts into words and looks up geoms and sounds through the caller's functions,
 * so an unknown name shows up only there. Both report a fault by returning false with the reason
 * in `why`.
 */
#include "tools/vqtool/render/VqMaterialTable.h"

#include <cstring>

#include "common/basic/ZByteOrder.h"

namespace vq::tool {

namespace {

struct TypeName {
  const char* name;
  std::uint32_t type;
};
constexpr TypeName kTypes[] = {{"int", VqMaterialTableBuilder::kTypeInt},
                               {"float", VqMaterialTableBuilder::kTypeFloat},
                               {"geom", VqMaterialTableBuilder::kTypeGeom},
                               {"sound", VqMaterialTableBuilder::kTypeSound}};

void Word(std::vector<std::uint8_t>& b, std::uint32_t v) {
  // The place is kept as an offset, since the resize may move the buffer.
  const std::size_t at = b.size();
  b.resize(at + 4);
  StoreLE32(b.data() + at, v);
}

}  // namespace

bool VqMaterialTableBuilder::Line(const std::vector<DescriptionToken>& t, std::string& why) {
  // A quoted first word becomes an empty text, which matches neither keyword and ends in the error
  // for unknown lines.
  const std::string& word = t[0].quoted ? std::string() : t[0].text;
  if (word == "column") {
    if (t.size() != 3 || t[1].text.empty() || t[2].quoted) {
      why = "expected: column NAME int|float|geom|sound";
      return false;
    }
    // Each material's cells are sized by the columns known at that time. A column added later
    // would leave earlier materials short, and Write would read past their cells.
    if (!m_Materials.empty()) {
      why = "the columns come before the first material";
      return false;
    }
    for (const Column& c : m_Columns) {
      if (c.name == t[1].text) {
        why = "the column \"" + t[1].text + "\" is given twice";
        return false;
      }
    }
    for (const TypeName& type : kTypes) {
      if (t[2].text == type.name) {
        m_Columns.push_back(Column{t[1].text, type.type});
        return true;
      }
    }
    why = "a column's type is int, float, geom or sound";
    return false;
  }
  if (word != "material") {
    why = "a material table holds \"column\" and \"material\" lines";
    return false;
  }
  // The word and the name make two tokens and each column adds two, so a valid line has an even
  // count: a material with one value has 4.
  if (t.size() < 2 || t[1].text.empty() || t.size() % 2 != 0) {
    why = "expected: material NAME [COLUMN VALUE]...";
    return false;
  }
  for (const Material& m : m_Materials) {
    if (m.name == t[1].text) {
      why = "the material \"" + t[1].text + "\" is given twice";
      return false;
    }
  }
  // Columns the line does not name keep an empty cell, for which Write puts a default.
  Material m{t[1].text, std::vector<std::string>(m_Columns.size())};
  std::vector<bool> given(m_Columns.size(), false);
  for (std::size_t i = 2; i + 1 < t.size(); i += 2) {
    std::size_t c = 0;
    while (c < m_Columns.size() && m_Columns[c].name != t[i].text) ++c;
    if (c == m_Columns.size()) {
      why = "no column \"" + t[i].text + "\" is declared";
      return false;
    }
    if (given[c]) {
      why = "the column \"" + t[i].text + "\" is given twice";
      return false;
    }
    given[c] = true;
    const DescriptionToken& value = t[i + 1];
    std::int64_t integer = 0;
    float real = 0.0f;
    const std::uint32_t type = m_Columns[c].type;
    // Only geom paths are quoted; the other three types refuse quotes. The parsed numbers are
    // dropped here, as just the check is wanted.
    const bool ok = type == kTypeGeom    ? value.quoted && !value.text.empty()
                    : type == kTypeSound ? !value.quoted && !value.text.empty()
                    : type == kTypeFloat ? !value.quoted && ParseDescriptionFloat(value.text, real)
                                         : !value.quoted && ParseDescriptionInt(value.text, INT32_MIN, INT32_MAX, integer);
    if (!ok) {
      why = "the column \"" + t[i].text + "\" takes " +
            (type == kTypeGeom    ? "a quoted geom path"
             : type == kTypeSound ? "a sound's name"
             : type == kTypeFloat ? "a number"
                                  : "a 32-bit integer");
      return false;
    }
    m.cells[c] = value.text;
  }
  m_Materials.push_back(std::move(m));
  return true;
}

bool VqMaterialTableBuilder::Write(const std::function<std::uint32_t(const std::string&)>& geomId,
                                   const std::function<std::uint32_t(const std::string&)>& soundId,
                                   std::vector<std::uint8_t>& b, std::string& why) const {
  // Header words, then the names, the string table, the material, column and (empty) list
  // tables and the rows; every table at a multiple of 4.
  b.assign(24, 0);
  // Material names come first and column names after them, so a name's index follows from its
  // position: with 2 materials, the third column has name 4.
  std::vector<std::uint32_t> nameAt;
  auto name = [&](const std::string& text) {
    nameAt.push_back(std::uint32_t(b.size()));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
  };
  for (const Material& m : m_Materials) name(m.name);
  for (const Column& c : m_Columns) name(c.name);
  while (b.size() % 4) b.push_back(0);
  const std::uint32_t strings = std::uint32_t(b.size());
  Word(b, std::uint32_t(nameAt.size()));
  for (std::uint32_t at : nameAt) Word(b, at);
  const std::uint32_t materials = std::uint32_t(b.size());
  Word(b, std::uint32_t(m_Materials.size()));
  for (std::size_t i = 0; i < m_Materials.size(); ++i) Word(b, std::uint32_t(i)), Word(b, std::uint32_t(i + 1));
  const std::uint32_t columns = std::uint32_t(b.size());
  Word(b, std::uint32_t(m_Columns.size()));
  for (std::size_t c = 0; c < m_Columns.size(); ++c) {
    Word(b, std::uint32_t(m_Materials.size() + c));
    Word(b, m_Columns[c].type);
    // A cell's byte offset in its row, one word per column: the third column is at 8.
    Word(b, std::uint32_t(4 * c));
    Word(b, 0xFFFFFFFFu);
  }
  const std::uint32_t lists = std::uint32_t(b.size());
  Word(b, 0);
  // Rows follow each other without a count, in the order of the materials, so row r starts 4 * r *
  // (number of columns) bytes from here.
  const std::uint32_t rows = std::uint32_t(b.size());
  for (const Material& m : m_Materials) {
    for (std::size_t c = 0; c < m_Columns.size(); ++c) {
      const std::string& cell = m.cells[c];
      std::uint32_t word = 0;
      if (m_Columns[c].type == kTypeGeom) {
        // An empty geom cell is written as 0xFFFFFFFF, while an empty sound cell stays 0.
        word = 0xFFFFFFFFu;
        if (!cell.empty()) {
          word = geomId(cell);
          // An id of 0 from either lookup means the name was not found. The write stops there and
          // leaves the buffer unfinished, its header still zero.
          if (word == 0) {
            why = "material \"" + m.name + "\": no geom \"" + cell + "\" for the column \"" + m_Columns[c].name + "\"";
            return false;
          }
        }
      } else if (m_Columns[c].type == kTypeSound) {
        if (!cell.empty()) {
          word = soundId(cell);
          if (word == 0) {
            why = "material \"" + m.name + "\": no sound \"" + cell + "\" for the column \"" + m_Columns[c].name + "\"";
            return false;
          }
        }
      } else if (m_Columns[c].type == kTypeFloat) {
        float real = 0.0f;
        // Line has already accepted this text, so the result needs no check; an empty cell gives
        // 0.0.
        if (!cell.empty()) ParseDescriptionFloat(cell, real);
        std::memcpy(&word, &real, sizeof word);
      } else {
        std::int64_t integer = 0;
        if (!cell.empty()) ParseDescriptionInt(cell, INT32_MIN, INT32_MAX, integer);
        // Narrowed through the signed type, so -1 is stored as 0xFFFFFFFF.
        word = std::uint32_t(std::int32_t(integer));
      }
      Word(b, word);
    }
  }
  // The 24 bytes reserved at the start are filled last, when the place of each table is known. The
  // fourth word is the size of a row in bytes; the other five are byte offsets from the start of
  // the block.
  const std::uint32_t header[6] = {materials, columns, lists, std::uint32_t(4 * m_Columns.size()), strings, rows};
  for (int i = 0; i < 6; ++i) StoreLE32(b.data() + 4 * i, header[i]);
  return true;
}

}  // namespace vq::tool
