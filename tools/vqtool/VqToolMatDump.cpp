// vqtool mat dump FILE.mat: prints the material data's classes and materials as JSON, each with
// its root parameter list (names, types, counts and values, lists item by item), read through
// the renderer's material table and parameter records. Exit 0 when clean, 2 when classes or
// materials were refused (named in "errors" by slot, the rest dumped), 1 when the file is
// refused.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialTableD3D.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/VqJson.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

// Lists nest at most this deep: a list that reaches further (one that holds itself) is refused.
constexpr int kMaxParamDepth = 32;

// Writes one parameter; false with `error` when its values do not lie inside the data.
bool WriteParam(JsonWriter& j, const ZRenderMaterialParam& p, int depth, std::string& error) {
  // A false return leaves objects and arrays open in `j`, so the caller has to throw that writer
  // away.
  if (!p.IsValid()) {
    error = "a parameter record lies outside the data";
    return false;
  }
  // The root comes in at depth 0, so depths 0 to 32 are written and 33 is refused. This is also
  // what ends the recursion for a list that contains itself.
  if (depth > kMaxParamDepth) {
    error = "parameter lists nest deeper than " + std::to_string(kMaxParamDepth);
    return false;
  }
  const std::uint32_t name = p.GetName();
  // The name's high byte is its first character: 0x41424344 reads "ABCD". There is no terminator,
  // hence the explicit length of 4 below.
  const char fourcc[4] = {char(name >> 24), char(name >> 16), char(name >> 8), char(name)};
  j.BeginObject().Key("name").String(std::string_view(fourcc, 4));
  j.Key("type").String(MaterialParamTypeName(p.GetType())).Key("count").UInt(p.GetCount());
  switch (p.GetType()) {
    case std::uint32_t(ZMaterialParamType::Float):
    case std::uint32_t(ZMaterialParamType::UInt32): {
      const bool isFloat = p.GetType() == std::uint32_t(ZMaterialParamType::Float);
      // This one check covers the values as a whole, which is why the loop below does not look at
      // what GetFloat and GetUInt return.
      if (!p.HasValues(isFloat ? ZMaterialParamType::Float : ZMaterialParamType::UInt32)) {
        error = "the values of '" + FourCCToText(name) + "' lie outside the data";
        return false;
      }
      j.Key("values").BeginArray();
      for (std::uint32_t i = 0; i < p.GetCount(); ++i) {
        float f = 0;
        std::uint32_t u = 0;
        if (isFloat) {
          p.GetFloat(i, f);
          j.Float(f);
        } else {
          p.GetUInt(i, u);
          j.UInt(u);
        }
      }
      j.EndArray();
      break;
    }
    case std::uint32_t(ZMaterialParamType::Char): {
      const char* text = p.GetString();
      // A null pointer stands for text that runs to the end of the data without a zero byte.
      if (!text) {
        error = "the text of '" + FourCCToText(name) + "' is not terminated inside the data";
        return false;
      }
      j.Key("text").String(text);
      break;
    }
    case std::uint32_t(ZMaterialParamType::List):
      // Checked before the loop because GetItem is called for every index up to the stored count.
      if (!p.HasItems()) {
        error = "the items of '" + FourCCToText(name) + "' lie outside the data";
        return false;
      }
      j.Key("items").BeginArray();
      for (std::uint32_t i = 0; i < p.GetCount(); ++i)
        if (!WriteParam(j, p.GetItem(i), depth + 1, error)) return false;
      j.EndArray();
      break;
    // A type without a case of its own is not an error: its number and raw value word are printed
    // so that the dump still shows it.
    default: j.Key("code").UInt(p.GetType()).Key("value").UInt(p.GetValue()); break;
  }
  j.EndObject();
  return true;
}

// Even a refused file gives valid JSON on standard output, with "refused" in place of the tables.
void PrintMatRefused(const std::string& message) {
  JsonWriter j;
  j.BeginObject().Key("kind").String("mat").Key("refused").String(message).EndObject();
  std::printf("%s\n", j.Text().c_str());
}

int MatDump(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(path, bytes)) {
    PrintMatRefused(std::string("cannot read ") + path);
    return 1;
  }
  ZMaterialTableD3D table;
  std::string refused;
  if (bytes.size() > 0xFFFFFFFFu) refused = "the material data is larger than 4 GB";
  // The size test has to come first: Read takes a 32-bit length, and the cast would cut a larger
  // size short. Read fills `refused` itself when it fails.
  if (!refused.empty() || !table.Read(bytes.data(), std::uint32_t(bytes.size()), refused)) {
    PrintMatRefused(refused);
    return 1;
  }
  // The parameter records are read straight from `bytes`, so the vector must stay unchanged while
  // this object is in use.
  const ZRenderMaterialData data(bytes.data(), std::uint32_t(bytes.size()));
  // A copy, so that entries the dump itself refuses can be added to those the table found.
  std::vector<ZMaterialTableD3D::Issue> issues = table.Issues();
  JsonWriter classes, materials;
  classes.BeginArray();
  for (const ZMaterialTableD3D::Class& c : table.Classes()) {
    JsonWriter one;
    std::string error;
    one.BeginObject().Key("index").UInt(c.index).Key("name").String(c.name).Key("root");
    // Each class is built in a writer of its own. When its parameters fail, the half-written text
    // is dropped with that writer and the array around it stays well formed.
    if (!WriteParam(one, ZRenderMaterialParam(&data, c.root), 0, error)) {
      issues.push_back({true, c.index, error});
      continue;
    }
    one.EndObject();
    classes.Raw(one.Text());
  }
  classes.EndArray();
  materials.BeginArray();
  for (const ZMaterialTableD3D::Material& m : table.Materials()) {
    JsonWriter one;
    std::string error;
    one.BeginObject().Key("id").UInt(m.id).Key("class_index").UInt(m.classIndex).Key("value").UInt(m.value);
    one.Key("sort_key").UInt(m.sortKey).Key("object_type").UInt(m.objectType).Key("sub_type").UInt(m.subType);
    one.Key("surface").UInt(m.surface).Key("root");
    // Materials follow the same pattern as classes; `false` marks the issue as belonging to the
    // materials table, and the slot is the material's id.
    if (!WriteParam(one, ZRenderMaterialParam(&data, m.root), 0, error)) {
      issues.push_back({false, m.id, error});
      continue;
    }
    one.EndObject();
    materials.Raw(one.Text());
  }
  materials.EndArray();
  JsonWriter errors;
  errors.BeginArray();
  for (const ZMaterialTableD3D::Issue& i : issues)
    errors.BeginObject().Key("slot").UInt(i.slot).Key("table").String(i.isClass ? "classes" : "materials").Key("error").String(i.error).EndObject();
  errors.EndArray();
  // The three arrays are finished JSON by now, so only the outer object is put together by hand.
  std::printf("{\"kind\": \"mat\", \"classes\": %s, \"materials\": %s, \"errors\": %s}\n", classes.Text().c_str(),
              materials.Text().c_str(), errors.Text().c_str());
  // Issues from reading the table and from writing parameters count alike.
  return issues.empty() ? 0 : 2;
}

int MatMain(int argc, char** argv) {
  // The command's own name is already gone, so argv[0] is the subcommand. Wrong usage returns 1,
  // because 2 tells the caller that some entries were refused.
  if (argc != 2 || std::string(argv[0]) != "dump") {
    std::fprintf(stderr, "usage: vqtool mat dump FILE.mat\n");
    return 1;
  }
  return MatDump(argv[1]);
}

Command s_mat("mat", "dump FILE.mat", &MatMain);

}  // namespace
}  // namespace vq::tool
