/*
 * Turns the description text into classes and materials added to a material data writer, one line
 * at a time. Outside a block a line must start a class or a material; inside one it is a parameter
 * or a closing brace. The open lists form a stack of pointers into the one description being
 * filled, which goes to the writer when its outermost brace closes. The first fault is kept with
 * its file and line and ends the parse.
 */
#include "tools/vqtool/render/VqMatDescription.h"

#include <cstdint>
#include <map>
#include <vector>

#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {
namespace {

using Token = DescriptionToken;

struct ObjectTypeName {
  const char* text;
  std::uint32_t value;
};
// Words accepted in place of a number for "object": "object mesh" and "object 8" give the same
// material.
constexpr ObjectTypeName kObjectTypes[] = {{"mesh", 8}, {"sprites", 2}};

class MatParser {
 public:
  MatParser(const std::string& fileName, ZMaterialDataWriter& writer) : m_File(fileName), m_Writer(writer) {}
  const std::string& Error() const { return m_Error; }

  bool Run(const std::string& text) {
    std::string what;
    // An empty `what` means Statement failed and has already set the error, so it must not be
    // overwritten; otherwise the fault is the line reader's own and gets its position here.
    if (!ForEachDescriptionLine(text, m_Line, what, [&](std::vector<Token>& tokens) { return Statement(tokens); }))
      return what.empty() ? false : Fail(what);
    if (!m_Stack.empty()) return Fail("the block opened at line " + std::to_string(m_OpenLine) + " is not closed");
    return true;
  }

 private:
  bool Fail(const std::string& what) {
    m_Error = m_File + ":" + std::to_string(m_Line) + ": " + what;
    return false;
  }

  bool Statement(const std::vector<Token>& tokens) {
    // A quoted "}" is text and closes nothing. At least one token is expected on the line.
    if (tokens[0].text == "}" && !tokens[0].quoted) {
      if (tokens.size() != 1) return Fail("'}' stands alone on its line");
      return Close();
    }
    if (m_Stack.empty()) {
      if (tokens[0].text == "class") return Class(tokens);
      if (tokens[0].text == "material") return Material(tokens);
      return Fail("unknown statement '" + tokens[0].text + "': a class or a material");
    }
    return Param(tokens);
  }

  bool OpensBlock(const std::vector<Token>& tokens) {
    if (tokens.back().text != "{" || tokens.back().quoted)
      return Fail("'" + tokens[0].text + "' opens a block of its parameters: end the line with '{'");
    return true;
  }

  // Three tokens are the least a block's first line can have: the word, the name and the brace.
  // Classes and materials pass separate maps, so a class and a material may share a name. The name
  // is only checked here; the caller records it once its own checks have passed.
  bool NewName(const std::vector<Token>& tokens, std::map<std::string, std::uint32_t>& names) {
    if (tokens.size() < 3 || tokens[1].text == "{") return Fail("'" + tokens[0].text + "' needs a name");
    if (names.count(tokens[1].text)) return Fail("the name '" + tokens[1].text + "' is given twice");
    return true;
  }

  // class NAME registered "REGISTERED" {
  bool Class(const std::vector<Token>& tokens) {
    if (!NewName(tokens, m_Classes) || !OpensBlock(tokens)) return false;
    if (tokens.size() != 5 || tokens[2].text != "registered")
      return Fail("a class is written: class NAME registered \"REGISTERED NAME\" {");
    if (m_Writer.ClassCount() >= 31) return Fail("material data holds at most 31 classes");
    m_ClassDesc = {tokens[3].text, ZMaterialParamDesc::List(ZMaterialDataWriter::kRootName, {})};
    // The class reaches the writer only when its block closes, so its index is worked out ahead as
    // the count plus one. This holds because no other class or material can start while the block
    // is open.
    m_Classes[tokens[1].text] = m_Writer.ClassCount() + 1;
    m_bClass = true;
    return Open(&m_ClassDesc.root);
  }

  // material NAME class CLASS [value N] [sort N] [object mesh|sprites|N] [subtype N] [surface N] {
  bool Material(const std::vector<Token>& tokens) {
    if (!NewName(tokens, m_Materials) || !OpensBlock(tokens)) return false;
    if (m_Writer.MaterialCount() >= 2047) return Fail("material data holds at most 2047 materials");
    // Without the word, the name and the brace, the rest must pair up: "material A class B sort 3
    // {" has 7 tokens, which leaves 4, or two pairs.
    if ((tokens.size() - 3) % 2) return Fail("options come as pairs of a word and its value");
    ZMaterialDataWriter::MaterialDesc d;
    d.classIndex = 0;
    std::map<std::string, bool> seen;
    for (std::size_t i = 2; i + 1 < tokens.size(); i += 2) {
      const std::string& key = tokens[i].text;
      const std::string& value = tokens[i + 1].text;
      if (seen[key]) return Fail("the option '" + key + "' is given twice");
      seen[key] = true;
      std::int64_t n = 0;
      if (key == "class") {
        const auto it = m_Classes.find(value);
        if (it == m_Classes.end()) return Fail("no class named '" + value + "' is declared above");
        d.classIndex = it->second;
        continue;
      }
      // A value that is not one of the known words falls through to the number check below, so
      // "object 5" is accepted too.
      if (key == "object") {
        bool named = false;
        for (const ObjectTypeName& t : kObjectTypes)
          if (value == t.text) d.objectType = t.value, named = true;
        if (named) continue;
      }
      std::uint32_t* field = key == "value"     ? &d.value
                             : key == "sort"    ? &d.sortKey
                             : key == "object"  ? &d.objectType
                             : key == "subtype" ? &d.subType
                             : key == "surface" ? &d.surface
                                                : nullptr;
      if (!field) return Fail("a material has no option '" + key + "'");
      // Read into 64 bits so that the whole unsigned 32-bit range can be checked before it is
      // narrowed.
      if (!ParseDescriptionInt(value, 0, 0xFFFFFFFFll, n))
        return Fail("'" + key + "' must be a whole number from 0 to 4294967295");
      *field = std::uint32_t(n);
    }
    // Class indices start at 1, so 0 can mean that no class was named.
    if (!d.classIndex) return Fail("a material names its class: class NAME");
    d.root = ZMaterialParamDesc::List(ZMaterialDataWriter::kRootName, {});
    // Copied into the member before the block opens, because the stack keeps a pointer to the root
    // list and the local description ends with this call.
    m_MaterialDesc = d;
    m_Materials[tokens[1].text] = m_Writer.MaterialCount() + 1;
    m_bClass = false;
    return Open(&m_MaterialDesc.root);
  }

  bool Open(ZMaterialParamDesc* list) {
    // Only the outermost block's line is kept; an unclosed inner list is reported with that line
    // as well.
    if (m_Stack.empty()) m_OpenLine = m_Line;
    // The root list counts, so 31 lists can be open inside it.
    if (m_Stack.size() >= 32) return Fail("lists nest at most 32 deep");
    m_Stack.push_back(list);
    return true;
  }

  bool Close() {
    if (m_Stack.empty()) return Fail("'}' closes no block");
    m_Stack.pop_back();
    // An inner list already lives in its parent's items, so closing it needs no more than the pop.
    if (!m_Stack.empty()) return true;
    if (m_bClass)
      m_Writer.AddClass(m_ClassDesc);
    else
      m_Writer.AddMaterial(m_MaterialDesc);
    return true;
  }

  // FOURCC text "..." | FOURCC float A,B | FOURCC uint A,B | FOURCC list {
  bool Param(const std::vector<Token>& tokens) {
    const std::string& name = tokens[0].text;
    if (name.size() != 4) return Fail("a parameter name is four characters, not '" + name + "'");
    if (tokens.size() < 2) return Fail("the parameter '" + name + "' needs a type: text, float, uint or list");
    // The first character goes in the top byte: "ABCD" becomes 0x41424344. The casts to an
    // unsigned byte keep characters above 127 from spreading their sign over the other bytes.
    const std::uint32_t fourcc = std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
                                 std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
    const std::string& type = tokens[1].text;
    ZMaterialParamDesc p;
    if (type == "list") {
      if (tokens.size() != 3 || tokens[2].text != "{" || tokens[2].quoted)
        return Fail("a list opens a block of its items: NAME list {");
      m_Stack.back()->items.push_back(ZMaterialParamDesc::List(fourcc, {}));
      // The pointer to the new item stays valid while its block is open: parameters are appended
      // to the innermost list only, so the parent's items cannot grow and move until this list is
      // popped.
      return Open(&m_Stack.back()->items.back());
    }
    if (tokens.size() != 3) return Fail("the parameter '" + name + "' takes one value");
    const std::string& value = tokens[2].text;
    if (type == "text") {
      p = ZMaterialParamDesc::Text(fourcc, value);
    } else if (type == "float" || type == "uint") {
      std::vector<float> floats;
      std::vector<std::uint32_t> words;
      std::size_t at = 0;
      // The test includes the end position, so "1,2" gives two pieces, while a trailing comma or
      // an empty value gives an empty piece that the number parser has to judge.
      while (at <= value.size()) {
        std::size_t end = value.find(',', at);
        if (end == std::string::npos) end = value.size();
        const std::string one = value.substr(at, end - at);
        float f = 0;
        std::int64_t n = 0;
        if (type == "float" && ParseDescriptionFloat(one, f))
          floats.push_back(f);
        else if (type == "uint" && ParseDescriptionInt(one, 0, 0xFFFFFFFFll, n))
          words.push_back(std::uint32_t(n));
        else
          return Fail("the values of '" + name + "' are " + (type == "float" ? "numbers" : "whole numbers from 0 to 4294967295") +
                      " separated by commas");
        at = end + 1;
      }
      p = type == "float" ? ZMaterialParamDesc::Float(fourcc, floats) : ZMaterialParamDesc::UInt(fourcc, words);
    } else {
      return Fail("a parameter's type is text, float, uint or list, not '" + type + "'");
    }
    m_Stack.back()->items.push_back(std::move(p));
    return true;
  }

  std::string m_File;
  ZMaterialDataWriter& m_Writer;
  std::string m_Error;
  // Set by the line reader as it goes and read by Fail for the position in the message.
  int m_Line = 0;
  int m_OpenLine = 0;
  std::map<std::string, std::uint32_t> m_Classes, m_Materials;
  // Open lists on the stack point into these two descriptions, so neither may be replaced while
  // its block is open.
  ZMaterialDataWriter::ClassDesc m_ClassDesc;
  ZMaterialDataWriter::MaterialDesc m_MaterialDesc;
  bool m_bClass = false;
  std::vector<ZMaterialParamDesc*> m_Stack;  // the open lists, the root first
};

}  // namespace

bool ParseMatDescription(const std::string& text, const std::string& fileName, ZMaterialDataWriter& writer,
                         std::string& error) {
  MatParser parser(fileName, writer);
  if (parser.Run(text)) return true;
  error = parser.Error();
  return false;
}

}  // namespace vq::tool
