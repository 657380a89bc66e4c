/*
 * Reads prim statements line by line, adds each described prim to a ZPrimDataWriter and records
 * its handle under its name. A one-line statement builds and adds its prim at once; a statement
 * with a block fills a pending object, which the block's lines extend and the closing brace checks
 * and writes. Lookups go to maps that are filled as prims are added, so a name has to be declared
 * above the line that uses it. An error makes the parse return false with file, line and reason in
 * the error string, and prims added before it stay in the writer.
 */
#include "tools/vqtool/render/VqPrimDescription.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/varev/cloth/ZClothDataWriter.h"
#include "engine/zwindows/windows/ZPictureData.h"
#include "tools/vqtool/text/VqDescriptionTokens.h"

namespace vq::tool {

namespace VqPrimDescriptionLocal {

using Token = DescriptionToken;

struct LayoutName {
  const char* name;
  const ZMeshVertexLayout* layout;
};
// The parser tells layouts apart by address, so a mesh has to point at these very objects and not
// at a copy of one.
const LayoutName kLayouts[] = {{"standard", &kLayoutStandard}, {"weighted", &kLayoutWeighted}, {"legacy", &kLayoutOld}};

// Offsets of the fields a 40- or 52-byte vertex has beyond the accessor's.
constexpr std::uint32_t kStandardTangent = 28, kStandardBinormal = 32, kStandardUv2 = 36;
// Three float weights take bytes 12 to 23 and four bone numbers bytes 24 to 27. The packed
// binormal at 48 ends the 52-byte vertex.
constexpr std::uint32_t kWeightedWeights = 12, kWeightedBones = 24, kWeightedTangent = 44, kWeightedBinormal = 48;

// Used by both kinds of bone line: whichever kind comes second in a block is refused.
const char kBoneLinesOrArrays[] = "a bone record gives its bones as bone lines or as arrays, not both";
// A name's position here is its index in BoneRecordDesc::arrays and in the size table of
// FinishBones. BonesLine also tests default_pose and b by their numbers 1 and 3, so the order
// cannot change on its own.
const char* const kBoneArrays[7] = {"definitions", "default_pose", "rest", "b", "channels", "a", "c"};

// A mesh being read: its description and the box of its vertices.
struct PendingMesh {
  std::string name;
  // Line of the opening statement, where a mesh without triangles is reported.
  int line = 0;
  const ZMeshVertexLayout* layout = &kLayoutStandard;
  ZPrimDataWriter::MeshDesc desc;
  // Where each triangle line's indices start in desc.indices, and its line: a triangle may name
  // a vertex given after it, so the numbers are checked at the mesh's end.
  std::vector<std::pair<std::size_t, int>> triangleLines;
};

struct PendingModel {
  std::string name;
  ZPrimDataWriter::ModelDesc desc;
  // Set when the model line gives min and max; ModelLine then leaves the box alone instead of
  // growing it around the sub-prims.
  bool boundsGiven = false;
};

struct PendingBones {
  std::string name;
  ZPrimDataWriter::BoneRecordDesc desc;
  // Whether the count option was given. With bone lines it is optional, but it has to match their
  // number.
  bool counted = false;
  ZSkeletonPrim skeleton;  // the bones given by "bone" lines
};

struct Box {
  float min[3], max[3];
};

struct PendingPicture {
  std::string name;
  std::vector<ZPictureData::BlockDesc> blocks;
  // Sprites of all blocks together, for the limit on the whole picture.
  std::size_t sprites = 0;
};

// Parses one text. It keeps references to the caller's objects, so those have to outlive it.
// m_Block selects the method that takes the next line, and only one block can be open at a time,
// which is why a single pending object of each kind is enough.
class Parser {
 public:
  Parser(const std::string& fileName, ZPrimDataWriter& writer, ZPrimDescNames& names, std::string& error)
      : m_FileName(fileName), m_Writer(writer), m_Names(names), m_Error(error) {}

  bool Run(const std::string& text) {
    std::string what;
    // An empty `what` on failure means that Statement failed and has already set the error. A
    // filled one comes from the line reader and still needs its file and line.
    if (!ForEachDescriptionLine(text, m_Line, what, [&](std::vector<Token>& tokens) { return Statement(tokens); }))
      return what.empty() ? false : Fail(what);
    // A block left open would otherwise vanish silently, because its prim is written only when the
    // closing brace is read.
    if (m_Block != kNone) return Fail("the block opened at line " + std::to_string(m_BlockLine) + " is not closed");
    return true;
  }

 private:
  enum Block { kNone, kMesh, kModel, kBones, kPicture };

  // Returns false so that a caller can report and leave in one statement. The position is taken
  // from m_Line, which FinishMesh moves for a moment to blame an earlier line.
  bool Fail(const std::string& what) {
    m_Error = m_FileName + ":" + std::to_string(m_Line) + ": " + what;
    return false;
  }

  // --- values ---
  bool Int(const Token& t, std::int64_t low, std::int64_t high, std::int64_t& v, const char* what) {
    // A quoted number counts as text and is refused.
    if (t.quoted || !ParseDescriptionInt(t.text, low, high, v))
      return Fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return true;
  }
  // Reads exactly n numbers from one token. After the last piece `at` is one past the end of the
  // text, which shows that nothing is left over: "1,2,3" with n = 3 ends at 6 = 5 + 1, while
  // "1,2,3,4" stops at 6 instead of 8 and is refused. On failure `v` may hold the numbers read so
  // far.
  bool Floats(const Token& t, float* v, std::size_t n, const char* what) {
    std::size_t got = 0, at = 0;
    const std::string& s = t.text;
    while (!t.quoted && got < n && at <= s.size()) {
      std::size_t comma = s.find(',', at);
      if (comma == std::string::npos) comma = s.size();
      if (!ParseDescriptionFloat(s.substr(at, comma - at), v[got])) break;
      ++got;
      at = comma + 1;
    }
    if (got != n || at != s.size() + 1) return Fail(std::string(what) + " must be " + std::to_string(n) + " numbers separated by commas");
    return true;
  }
  // Splits and tests for leftovers as Floats does, with one range for all n numbers.
  bool Ints(const Token& t, std::int64_t low, std::int64_t high, std::int64_t* v, std::size_t n, const char* what) {
    std::size_t got = 0, at = 0;
    const std::string& s = t.text;
    while (!t.quoted && got < n && at <= s.size()) {
      std::size_t comma = s.find(',', at);
      if (comma == std::string::npos) comma = s.size();
      if (!ParseDescriptionInt(s.substr(at, comma - at), low, high, v[got])) break;
      ++got;
      at = comma + 1;
    }
    if (got != n || at != s.size() + 1)
      return Fail(std::string(what) + " must be " + std::to_string(n) + " whole numbers from " + std::to_string(low) +
                  " to " + std::to_string(high) + " separated by commas");
    return true;
  }
  // Appends to `bytes`. The digits may be spread over several tokens as long as each token holds
  // whole bytes: "0a1b 2c" gives three bytes, "0a1 b" is refused.
  bool Hex(const std::vector<Token>& tokens, std::size_t from, std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = from; i < tokens.size(); ++i) {
      const std::string& s = tokens[i].text;
      if (tokens[i].quoted || s.size() % 2) return Fail("bytes are pairs of hexadecimal digits");
      for (std::size_t k = 0; k < s.size(); k += 2) {
        auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
        // The even length checked above means that s[k + 1] exists.
        const int hi = digit(s[k]), lo = digit(s[k + 1]);
        if (hi < 0 || lo < 0) return Fail("bytes are pairs of hexadecimal digits");
        bytes.push_back(std::uint8_t(hi * 16 + lo));
      }
    }
    return true;
  }
  // A new name: a word, unique in the description.
  bool NewName(const Token& t, std::string& name) {
    if (t.text.empty() || t.text == "{") return Fail("a prim needs a name");
    // Bone records are kept outside the handle map, so they need their own test. A name is taken
    // only once its prim has been added, not when its statement starts.
    if (m_Names.handles.count(t.text) || m_MeshBoxes.count(t.text) || m_BoneRecords.count(t.text))
      return Fail("the name '" + t.text + "' is given twice");
    name = t.text;
    return true;
  }
  bool Prim(const Token& t, PrimRef& handle) {
    auto it = m_Names.handles.find(t.text);
    if (it == m_Names.handles.end()) return Fail("no prim named '" + t.text + "' is declared above");
    handle = it->second;
    return true;
  }
  void Declare(const std::string& name, PrimRef handle) {
    m_Names.handles[name] = handle;
    // The map does not preserve the order of declaration, so the names are listed here as well.
    m_Names.order.push_back(name);
  }

  // Splits "NAME key value key value ... [{]" into its options; `block` tells whether a '{' ends it.
  bool Options(const std::vector<Token>& tokens, std::size_t from, bool& opensBlock,
               std::vector<std::pair<std::string, Token>>& options) {
    std::size_t end = tokens.size();
    // A quoted "{" is a value, not the start of a block.
    opensBlock = end > from && tokens[end - 1].text == "{" && !tokens[end - 1].quoted;
    if (opensBlock) --end;
    // The subtraction is unsigned: `from` may equal the number of tokens, for no options, but not
    // exceed it, so callers check their leading words first.
    if ((end - from) % 2) return Fail("options come as pairs of a word and its value");
    for (std::size_t i = from; i < end; i += 2) {
      // Because duplicates stop here, a caller may count options or assign them in any order
      // without one replacing another.
      for (const auto& o : options)
        if (o.first == tokens[i].text) return Fail("the option '" + tokens[i].text + "' is given twice");
      options.emplace_back(tokens[i].text, tokens[i + 1]);
    }
    return true;
  }

  bool Statement(const std::vector<Token>& tokens) {
    const std::string& word = tokens[0].text;
    // The closing brace is handled before the block lines, so no block method ever sees it.
    if (word == "}" && !tokens[0].quoted) {
      if (tokens.size() != 1) return Fail("'}' stands alone on its line");
      return CloseBlock();
    }
    // While a block is open its lines go to its own method and never reach the statement words
    // below: "light" inside a mesh is an error, not a new light.
    switch (m_Block) {
      case kMesh: return MeshLine(tokens);
      case kModel: return ModelLine(tokens);
      case kBones: return BonesLine(tokens);
      case kPicture: return PictureLine(tokens);
      case kNone: break;
    }
    // Every statement method below reads tokens[1] without checking, which relies on this test.
    if (tokens.size() < 2) return Fail("'" + word + "' needs a name");
    if (word == "mesh") return Mesh(tokens);
    if (word == "model") return Model(tokens);
    if (word == "bones") return Bones(tokens);
    if (word == "light") return Light(tokens);
    if (word == "box") return BoxPrim(tokens);
    if (word == "flatarea") return FlatArea(tokens);
    if (word == "water") return Water(tokens);
    if (word == "sprite") return Sprite(tokens);
    if (word == "cloth") return Cloth(tokens);
    if (word == "picture") return Picture(tokens);
    return Fail("unknown statement '" + word + "'");
  }

  // Remembers where the block began for the message about an unclosed one. It returns true so that
  // a statement can end with it.
  bool Open(Block block) {
    m_Block = block;
    m_BlockLine = m_Line;
    return true;
  }

  // The state is reset before the finishing method runs, and a brace with no open block drops out
  // of the switch to the error.
  bool CloseBlock() {
    const Block block = m_Block;
    m_Block = kNone;
    switch (block) {
      case kMesh: return FinishMesh();
      case kModel: return FinishModel();
      case kBones: return FinishBones();
      case kPicture: return FinishPicture();
      case kNone: break;
    }
    return Fail("'}' closes no block");
  }

  // --- meshes ---
  bool Mesh(const std::vector<Token>& tokens) {
    // Starts from a fresh object, so that nothing of an earlier mesh, or of a cloth's mesh,
    // carries over.
    m_Mesh = PendingMesh{};
    if (!NewName(tokens[1], m_Mesh.name)) return false;
    m_Mesh.line = m_Line;
    bool block = false;
    std::vector<std::pair<std::string, Token>> options;
    if (!Options(tokens, 2, block, options)) return false;
    if (!block) return Fail("a mesh opens a block of its vertices and triangles: end the line with '{'");
    ZPrimDataWriter::MeshDesc& d = m_Mesh.desc;
    for (const auto& [key, value] : options) {
      std::int64_t v = 0;
      std::int64_t pair[2];
      if (key == "layout") {
        const LayoutName* found = nullptr;
        for (const LayoutName& l : kLayouts)
          if (value.text == l.name) found = &l;
        if (!found) return Fail("a layout is standard, weighted or legacy");
        m_Mesh.layout = found->layout;
      } else if (key == "values") {
        if (!Ints(value, 0, 0xFFFFFFFF, pair, 2, "values")) return false;
        d.values[0] = std::uint32_t(pair[0]);
        d.values[1] = std::uint32_t(pair[1]);
      } else {
        // Each option with its highest value. None exceeds the width of the field it is stored in,
        // so the casts below lose nothing.
        struct Field {
          const char* key;
          std::int64_t high;
        } const fields[] = {{"material", 2047}, {"layer", 255}, {"pass", 255}, {"variant", 255}, {"class", 255},
                            {"meshflags", 255}, {"flags", 0xFFFFFFFF}, {"decal", 0xFFFFFFFF}, {"frames", 0xFFFFFFFF},
                            {"collision", 0xFFFFFFFF}};
        const Field* f = nullptr;
        for (const Field& c : fields)
          if (key == c.key) f = &c;
        if (!f) return Fail("a mesh has no option '" + key + "'");
        if (!Int(value, 0, f->high, v, f->key)) return false;
        if (key == "material") d.materialId = std::uint16_t(v);
        if (key == "layer") d.layerMask = std::uint8_t(v);
        if (key == "pass") d.passMask = std::uint8_t(v);
        if (key == "variant") d.variant = std::uint8_t(v);
        if (key == "class") d.meshClass = std::uint8_t(v);
        if (key == "meshflags") d.meshFlags = std::uint8_t(v);
        if (key == "flags") d.flags = std::uint32_t(v);
        if (key == "decal") d.decalFlags = std::uint32_t(v);
        if (key == "frames") d.animCount = std::uint32_t(v);
        if (key == "collision") d.collisionFlags = std::uint32_t(v);
      }
    }
    // The vertex lines describe one set of positions, so a frame count above 1 would promise
    // vertices that are not there.
    if (d.animCount > 1) return Fail("a mesh of this description has one frame of vertices");
    d.vertexStride = m_Mesh.layout->size;
    // Weighted meshes carry the two values at 56 and 60, so their records are 64 bytes.
    d.recordSize = m_Mesh.layout == &kLayoutWeighted || d.values[0] || d.values[1] ? primdata::mesh::kWeightedRecordSize
                                                                                   : primdata::mesh::kRecordSize;
    return Open(kMesh);
  }

  // One vertex as read, before it is packed into the layout. The defaults give an upward normal
  // with the tangent along x and the binormal along z, white, and the full weight on the first
  // bone.
  struct VertexFields {
    float p[3] = {0, 0, 0}, n[3] = {0, 1, 0}, uv[2] = {0, 0}, t[3] = {1, 0, 0}, b[3] = {0, 0, 1}, w[3] = {1, 0, 0};
    std::int64_t uv2[2] = {0, 0}, bones[4] = {0, 0, 0, 0};
    std::uint32_t colour = 0xFFFFFFFFu;
  };

  void AppendVertex(const VertexFields& f) {
    const ZMeshVertexLayout& l = *m_Mesh.layout;
    std::vector<std::uint8_t>& bytes = m_Mesh.desc.vertices;
    const std::size_t at = bytes.size();
    // The new bytes are zero, so a part of the layout that no branch below fills stays 0.
    bytes.resize(at + l.size, 0);
    // Taken after the resize, which may move the buffer.
    std::uint8_t* v = bytes.data() + at;
    std::memcpy(v, f.p, 12);
    if (l.packedNormal) {
      StoreLE32(v + l.normal, PackDirection(f.n[0], f.n[1], f.n[2]));
    } else {
      std::memcpy(v + l.normal, f.n, 12);
    }
    StoreLE32(v + l.colour, f.colour);
    std::memcpy(v + l.texCoords, f.uv, 8);
    if (&l == &kLayoutStandard) {
      StoreLE32(v + kStandardTangent, PackDirection(f.t[0], f.t[1], f.t[2]));
      StoreLE32(v + kStandardBinormal, PackDirection(f.b[0], f.b[1], f.b[2]));
      // The step through int16 keeps the sign bits: -1 is stored as 0xFFFF.
      StoreLE16(v + kStandardUv2, std::uint16_t(std::int16_t(f.uv2[0])));
      StoreLE16(v + kStandardUv2 + 2, std::uint16_t(std::int16_t(f.uv2[1])));
    } else if (&l == &kLayoutWeighted) {
      std::memcpy(v + kWeightedWeights, f.w, 12);
      for (int i = 0; i < 4; ++i) v[kWeightedBones + i] = std::uint8_t(f.bones[i]);
      StoreLE32(v + kWeightedTangent, PackDirection(f.t[0], f.t[1], f.t[2]));
      StoreLE32(v + kWeightedBinormal, PackDirection(f.b[0], f.b[1], f.b[2]));
    }
    // Grows with the bytes, so that vertexCount * vertexStride is the size of the buffer.
    ++m_Mesh.desc.vertexCount;
  }

  bool MeshLine(const std::vector<Token>& tokens) {
    const std::string& word = tokens[0].text;
    if (word == "vertex") {
      if (tokens.size() < 2) return Fail("a vertex needs its position");
      VertexFields f;
      if (!Floats(tokens[1], f.p, 3, "a position")) return false;
      bool unused = false;
      std::vector<std::pair<std::string, Token>> options;
      if (!Options(tokens, 2, unused, options)) return false;
      if (unused) return Fail("a vertex opens no block");
      // Tangents, second coordinates and blend data exist only in some layouts. A field that the
      // mesh's layout lacks fails its condition and ends in the error branch, even if another
      // layout has it.
      const bool weighted = m_Mesh.layout == &kLayoutWeighted, standard = m_Mesh.layout == &kLayoutStandard;
      for (const auto& [key, value] : options) {
        std::int64_t v = 0;
        bool ok;
        if (key == "normal") ok = Floats(value, f.n, 3, "a normal");
        else if (key == "uv") ok = Floats(value, f.uv, 2, "uv");
        else if (key == "colour") {
          ok = Int(value, 0, 0xFFFFFFFF, v, "a colour");
          f.colour = std::uint32_t(v);
        } else if (key == "tangent" && (standard || weighted)) ok = Floats(value, f.t, 3, "a tangent");
        else if (key == "binormal" && (standard || weighted)) ok = Floats(value, f.b, 3, "a binormal");
        else if (key == "uv2" && standard) ok = Ints(value, -32768, 32767, f.uv2, 2, "uv2");
        else if (key == "weights" && weighted) ok = Floats(value, f.w, 3, "weights");
        else if (key == "bones" && weighted) ok = Ints(value, 0, 255, f.bones, 4, "bones");
        else return Fail("a vertex of this layout has no field '" + key + "'");
        if (!ok) return false;
      }
      // Vertex numbers are 16 bits wide, so the last one that can be named is 65535.
      if (m_Mesh.desc.vertexCount >= 0x10000) return Fail("a mesh has at most 65536 vertices");
      AppendVertex(f);
      return true;
    }
    if (word == "triangle" || word == "triangles") {
      // The word itself is not counted: "triangles 0 1 2 0 2 3" has 7 tokens and gives 6 numbers
      // for two triangles.
      if (tokens.size() < 4 || (tokens.size() - 1) % 3) return Fail("triangles are given as three vertex numbers each");
      // Recorded before the numbers are added, so the start is the index of this line's first one.
      m_Mesh.triangleLines.emplace_back(m_Mesh.desc.indices.size(), m_Line);
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        std::int64_t v = 0;
        if (!Int(tokens[i], 0, 0xFFFF, v, "a vertex number")) return false;
        m_Mesh.desc.indices.push_back(std::uint16_t(v));
      }
      // 3 * 21845 is 65535, the largest count that fits in 16 bits.
      if (m_Mesh.desc.indices.size() > 3 * 21845) return Fail("a mesh has at most 21845 triangles");
      return true;
    }
    if (word == "cuboid") return Cuboid(tokens);
    return Fail("a mesh holds vertex, triangle and cuboid lines, not '" + word + "'");
  }

  // The six faces of a box, four vertices each, facing out (or in, for a room).
  bool Cuboid(const std::vector<Token>& tokens) {
    float lo[3], hi[3];
    if (tokens.size() < 3 || !Floats(tokens[1], lo, 3, "a corner") || !Floats(tokens[2], hi, 3, "a corner")) {
      // Floats has already reported a bad corner and its message is kept. Only a line with too few
      // words arrives here without one.
      return m_Error.empty() ? Fail("a cuboid is given by its minimum and maximum corner") : false;
    }
    // Strictly below, so a cuboid without thickness along an axis is refused.
    for (int a = 0; a < 3; ++a)
      if (!(lo[a] < hi[a])) return Fail("a cuboid's minimum corner lies below its maximum");
    bool inward = false;
    std::int64_t colour = 0xFFFFFFFF;
    VertexFields skin;  // the blend weights and bones of every vertex (weighted layout)
    const bool weighted = m_Mesh.layout == &kLayoutWeighted;
    // An option with a value moves i past it, so the loop lands on the next word. A value missing
    // at the end of the line leads to the error branch.
    for (std::size_t i = 3; i < tokens.size(); ++i) {
      if (tokens[i].text == "inward") {
        inward = true;
      } else if (tokens[i].text == "colour" && i + 1 < tokens.size()) {
        if (!Int(tokens[++i], 0, 0xFFFFFFFF, colour, "a colour")) return false;
      } else if (weighted && tokens[i].text == "weights" && i + 1 < tokens.size()) {
        if (!Floats(tokens[++i], skin.w, 3, "weights")) return false;
      } else if (weighted && tokens[i].text == "bones" && i + 1 < tokens.size()) {
        if (!Ints(tokens[++i], 0, 255, skin.bones, 4, "bones")) return false;
      } else {
        return Fail(weighted ? "a cuboid takes 'inward', 'colour C', 'weights A,B,C' and 'bones I,J,K,L'"
                             : "a cuboid takes 'inward' and 'colour C'");
      }
    }
    // Six faces of four vertices make 24. The test comes before the first face, so a cuboid is
    // added whole or not at all.
    if (m_Mesh.desc.vertexCount + 24 > 0x10000) return Fail("a mesh has at most 65536 vertices");
    for (int axis = 0; axis < 3; ++axis) {
      for (int side = 0; side < 2; ++side) {
        // The other two axes in cyclic order: for axis 1 (y), u is z and v is x. This fixed order
        // lets one winding rule serve all three axes.
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const float sign = side ? 1.0f : -1.0f;
        // Corners are not shared between faces, because each face has its own normal and texture
        // coordinates.
        const std::uint32_t first = m_Mesh.desc.vertexCount;
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& c : corners) {
          VertexFields f = skin;
          f.p[axis] = side ? hi[axis] : lo[axis];
          f.p[u] = c[0] ? hi[u] : lo[u];
          f.p[v] = c[1] ? hi[v] : lo[v];
          f.n[0] = f.n[1] = f.n[2] = 0;
          // The sign points out of the box on this side; for a room it is reversed to point
          // inside.
          f.n[axis] = inward ? -sign : sign;
          f.uv[0] = c[0];
          f.uv[1] = c[1];
          f.colour = std::uint32_t(colour);
          AppendVertex(f);
        }
        // Front faces run counter-clockwise on screen (the renderer culls clockwise ones). The
        // world is left-handed, so seen from +axis the corners 0 1 2 run clockwise: a face
        // seen from +axis (the outward face at the high side, the inward one at the low side)
        // takes them as 0 2 1.
        const bool flip = (side == 1) != inward;
        // Two triangles, 0 1 2 and 0 2 3. With `flip` the last two corners of each change places,
        // which gives 0 2 1 and 0 3 2.
        const std::uint16_t q[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; k += 3) {
          m_Mesh.desc.indices.push_back(std::uint16_t(first + q[k]));
          m_Mesh.desc.indices.push_back(std::uint16_t(first + q[flip ? k + 2 : k + 1]));
          m_Mesh.desc.indices.push_back(std::uint16_t(first + q[flip ? k + 1 : k + 2]));
        }
      }
    }
    return true;
  }

  // Checks the vertex numbers, computes the box and adds the mesh. Both the closing brace and
  // Cloth call it, the latter after filling m_Mesh itself.
  bool FinishMesh() {
    const int line = m_Line;
    // Errors are to name the mesh's opening line or the faulty triangle line, not the closing
    // brace, so the current line is put aside and restored once the checks have passed.
    m_Line = m_Mesh.line;
    ZPrimDataWriter::MeshDesc& d = m_Mesh.desc;
    if (d.indices.empty()) return Fail("the mesh '" + m_Mesh.name + "' has no triangle");
    for (std::size_t k = 0; k < d.indices.size(); ++k) {
      const std::uint16_t i = d.indices[k];
      if (i < d.vertexCount) continue;
      // The last entry that starts at or before k is the line that gave index k: with starts 0, 3
      // and 9, index 4 belongs to the second line. Indices from cuboids have no entry and need
      // none, as they always name vertices that exist.
      for (const auto& [start, at] : m_Mesh.triangleLines)
        if (start <= k) m_Line = at;
      return Fail("a triangle of '" + m_Mesh.name + "' names vertex " + std::to_string(i) + " of " + std::to_string(d.vertexCount));
    }
    m_Line = line;
    Box box;
    for (int a = 0; a < 3; ++a) {
      // Starts inside out, so that the first vertex sets both ends. There is at least one vertex,
      // since at least one index was found to be below the count.
      box.min[a] = std::numeric_limits<float>::max();
      box.max[a] = -std::numeric_limits<float>::max();
    }
    for (std::uint32_t i = 0; i < d.vertexCount; ++i) {
      float p[3];
      // The position is the first 12 bytes in every layout, as AppendVertex writes it. It is
      // copied out because the byte buffer promises no float alignment.
      std::memcpy(p, d.vertices.data() + std::size_t(i) * d.vertexStride, 12);
      for (int a = 0; a < 3; ++a) {
        box.min[a] = std::min(box.min[a], p[a]);
        box.max[a] = std::max(box.max[a], p[a]);
      }
    }
    // ModelLine uses this entry both to recognise a sub-prim and to size the model.
    m_MeshBoxes[m_Mesh.name] = box;
    Declare(m_Mesh.name, m_Writer.AddMesh(d));
    return true;
  }

  // --- bone records ---
  bool Bones(const std::vector<Token>& tokens) {
    m_Bones = PendingBones{};
    if (!NewName(tokens[1], m_Bones.name)) return false;
    bool block = false;
    std::vector<std::pair<std::string, Token>> options;
    if (!Options(tokens, 2, block, options)) return false;
    bool& counted = m_Bones.counted;
    for (const auto& [key, value] : options) {
      std::int64_t v[8];
      if (key == "count") {
        // 255 is the most because parents are stored as bytes, with 255 itself standing for no
        // parent.
        if (!Int(value, 1, 255, v[0], "a bone count")) return false;
        m_Bones.desc.boneCount = std::uint32_t(v[0]);
        counted = true;
      } else if (key == "values") {
        if (!Ints(value, 0, 0xFFFFFFFF, v, 6, "values")) return false;
        for (int i = 0; i < 6; ++i) m_Bones.desc.values[i] = std::uint32_t(v[i]);
      } else if (key == "lod") {
        if (!Ints(value, 0, 0xFFFF, v, 8, "lod")) return false;
        for (int i = 0; i < 8; ++i) m_Bones.desc.lodCounts[i] = std::uint16_t(v[i]);
      } else {
        return Fail("a bone record has no option '" + key + "'");
      }
    }
    // Without a block there can be no bone lines to count. With one, the decision waits until
    // FinishBones.
    if (!counted && !block) return Fail("a bone record needs its count");
    if (block) return Open(kBones);
    // A record on one line is complete at once and has no closing brace to finish it.
    return FinishBones();
  }

  // bone NAME PARENT X,Y,Z SIZE: a bone at X,Y,Z from its parent (a bone named above, or "-"
  // for the first bone, the root), unturned, with a box of half size SIZE.
  bool BoneLine(const std::vector<Token>& tokens) {
    ZSkeletonPrim& s = m_Bones.skeleton;
    // Bone lines would overwrite arrays given in the same block, so mixing them is refused here,
    // and in BonesLine for the opposite order.
    for (const std::vector<std::uint8_t>& array : m_Bones.desc.arrays)
      if (!array.empty()) return Fail(kBoneLinesOrArrays);
    if (tokens.size() != 5) return Fail("a bone line is 'bone NAME PARENT X,Y,Z SIZE'");
    const std::string& name = tokens[1].text;
    // The name has to be shorter than the field, so that a terminating zero from the cleared
    // definition remains after it.
    if (name.empty() || name.size() >= sizeof(ZBoneDefinition{}.name)) return Fail("a bone name has 1 to 33 characters");
    int parent = -1;
    // One pass finds both a repeated name and the parent. Only earlier bones are in the list, so a
    // parent's number is always lower than that of its child.
    for (int b = 0; b < s.BoneCount(); ++b) {
      if (name == s.definitions[std::size_t(b)].name) return Fail("the bone '" + name + "' is given twice");
      if (tokens[2].text == s.definitions[std::size_t(b)].name) parent = b;
    }
    // The first bone must be the root and no later one can be: with bones present, "-" is looked
    // up like any name.
    if (s.definitions.empty() ? tokens[2].text != "-" : parent < 0)
      return Fail("the first bone's parent is '-', every other bone's a bone named above it");
    // The highest bone number is then 254, which keeps 255 free as the mark for no parent.
    if (s.BoneCount() >= 255) return Fail("a bone record holds at most 255 bones");
    ZVec3 at;
    float size = 0.0f;
    // Passing &at.x for three floats relies on x, y and z lying next to each other in ZVec3.
    if (!Floats(tokens[3], &at.x, 3, "a bone's place") || !Floats(tokens[4], &size, 1, "a bone's size")) return false;
    if (size < 0.0f) return Fail("a bone's size is 0 or more");
    ZBoneDefinition d{};
    d.parent = parent;
    d.boxSize = {size, size, size};
    std::memcpy(d.name, name.data(), name.size());
    d.channel = 255;
    // Definitions, rest transforms, default pose, parents and orientations each get one entry per
    // bone line. They have to grow together, because a bone has the same index in all of them.
    s.definitions.push_back(d);
    ZMatPos rest;
    ZMat3::SetIdentity(rest.rot);
    rest.pos = at;
    s.restTransforms.push_back(rest);
    // The unit quaternion (x, y, z, w) means no turn. The place is the same offset from the parent
    // as in the rest transform.
    s.defaultPose.push_back({{0.0f, 0.0f, 0.0f, 1.0f}, at});
    s.parents.push_back(parent < 0 ? std::uint8_t(255) : std::uint8_t(parent));
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    s.orientations.push_back(identity);
    return true;
  }

  bool BonesLine(const std::vector<Token>& tokens) {
    if (tokens[0].text == "bone") return BoneLine(tokens);
    // The reverse of the test in BoneLine: arrays may not follow bone lines.
    if (!m_Bones.skeleton.definitions.empty()) return Fail(kBoneLinesOrArrays);
    if (tokens[0].text != "array" || tokens.size() < 3)
      return Fail("a bone record holds 'array KIND identity|BYTES' or 'bone NAME PARENT X,Y,Z SIZE' lines");
    int kind = -1;
    for (int i = 0; i < 7; ++i)
      if (tokens[1].text == kBoneArrays[i]) kind = i;
    if (kind < 0) return Fail("a bone array is definitions, default_pose, rest, b, channels, a or c");
    std::vector<std::uint8_t>& bytes = m_Bones.desc.arrays[kind];
    // An array that was given is never empty, so having bytes is enough to recognise a repeated
    // one.
    if (!bytes.empty()) return Fail("the bone array '" + tokens[1].text + "' is given twice");
    if (tokens[2].text == "identity" && tokens.size() == 3) {
      // The default pose: unit quaternion (x, y, z, w) at the origin; array B: the identity ZMat3.
      static constexpr float kPose[7] = {0, 0, 0, 1, 0, 0, 0};
      static constexpr float kMat3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      static_assert(sizeof(kPose) == ZSkeletonPrim::kPoseBytes && sizeof(kMat3) == ZSkeletonPrim::kOrientationBytes);
      if (kind != 1 && kind != 3) return Fail("only default_pose and b have an identity");
      const std::span<const float> one = kind == 1 ? std::span<const float>(kPose) : std::span<const float>(kMat3);
      // One copy for each bone of the count on the opening line. If no count was given,
      // FinishBones refuses the record.
      for (std::uint32_t b = 0; b < m_Bones.desc.boneCount; ++b)
        for (float f : one) {
          bytes.resize(bytes.size() + 4);
          // The bit pattern of the float is stored in little-endian order, whatever the byte order
          // of the machine running the tool.
          StoreLE32(bytes.data() + bytes.size() - 4, std::bit_cast<std::uint32_t>(f));
        }
      return true;
    }
    if (!Hex(tokens, 2, bytes)) return false;
    if (bytes.empty()) return Fail("a bone array holds bytes");
    return true;
  }

  // Bone lines and arrays meet here. Bones are first turned into the engine's arrays, so both ways
  // share the size check and the writing below.
  bool FinishBones() {
    if (!m_Bones.skeleton.definitions.empty()) {
      const std::uint32_t given = std::uint32_t(m_Bones.skeleton.BoneCount());
      // A count given along with bone lines is a cross-check: count 3 with two bone lines is an
      // error. Without it, the number of lines becomes the count.
      if (m_Bones.counted && m_Bones.desc.boneCount != given)
        return Fail("the bone record counts " + std::to_string(m_Bones.desc.boneCount) + " bones and gives " + std::to_string(given));
      m_Bones.desc.boneCount = given;
      m_Bones.skeleton.channelTable.fill(255);
      const auto arrays = WriteSkeletonArrays(m_Bones.skeleton);
      for (int i = 0; i < kSkeletonArrays; ++i) m_Bones.desc.arrays[i] = arrays[std::size_t(i)];
    } else if (!m_Bones.counted) {
      return Fail("a bone record needs its count");
    }
    const std::uint32_t n = m_Bones.desc.boneCount;
    // Per-bone arrays hold the skeleton encoding the engine reads.
    const std::size_t sizes[7] = {ZSkeletonPrim::kDefinitionBytes * n, ZSkeletonPrim::kPoseBytes * n, ZSkeletonPrim::kRestBytes * n,
                                  ZSkeletonPrim::kOrientationBytes * n, 0, 0, 0};
    // An array that was left out passes; one that was given has to cover all n bones exactly.
    for (int i = 0; i < 7; ++i)
      if (sizes[i] && !m_Bones.desc.arrays[i].empty() && m_Bones.desc.arrays[i].size() != sizes[i])
        return Fail(std::string("the bone array ") + kBoneArrays[i] + " holds " + std::to_string(sizes[i]) + " bytes for " + std::to_string(n) + " bones");
    // Bone records are kept apart from the prims' handles, so only the "bones" option of a model
    // can name one, not "next" or a sub line.
    m_BoneRecords[m_Bones.name] = m_Writer.AddBoneRecord(m_Bones.desc);
    return true;
  }

  // --- models ---
  bool Model(const std::vector<Token>& tokens) {
    // Options are handled in the order written, so the rules that involve two of them, such as min
    // with max, are checked after the loop.
    m_Model = PendingModel{};
    if (!NewName(tokens[1], m_Model.name)) return false;
    bool block = false;
    std::vector<std::pair<std::string, Token>> options;
    if (!Options(tokens, 2, block, options)) return false;
    if (!block) return Fail("a model opens a block of its sub-prims: end the line with '{'");
    ZPrimDataWriter::ModelDesc& d = m_Model.desc;
    bool min = false, max = false;
    for (const auto& [key, value] : options) {
      std::int64_t v = 0;
      bool ok = true;
      if (key == "flags") {
        ok = Int(value, 0, 0xFFFFFFFF, v, "flags");
        d.flags = std::uint32_t(v);
      } else if (key == "layer") {
        ok = Int(value, 0, 255, v, "a layer mask");
        d.layerMask = std::uint8_t(v);
      } else if (key == "bones") {
        auto it = m_BoneRecords.find(value.text);
        if (it == m_BoneRecords.end()) return Fail("no bone record named '" + value.text + "' is declared above");
        // Handle 0 means none so far, so this catches "bones" after "skeleton", and the test below
        // catches the opposite order.
        if (d.boneRecord) return Fail("a model takes one of 'bones' and 'skeleton'");
        d.boneRecord = it->second;
      } else if (key == "skeleton") {
        if (value.text != "standard") return Fail("the only skeleton a model names is 'standard'");
        if (d.boneRecord) return Fail("a model takes one of 'bones' and 'skeleton'");
        // Every model on the standard skeleton shares one bone record.
        if (!m_StandardBones) m_StandardBones = m_Writer.AddBoneRecord(BoneRecordOfSkeleton(MakeStandardSkeleton()));
        d.boneRecord = m_StandardBones;
      } else if (key == "next") {
        // The next prim has to be declared above, which also rules out a chain that leads back to
        // this model.
        ok = Prim(value, d.next);
      } else if (key == "min") {
        ok = Floats(value, d.min, 3, "min");
        min = true;
      } else if (key == "max") {
        ok = Floats(value, d.max, 3, "max");
        max = true;
      } else if (key == "culling") {
        ok = Floats(value, d.culling, 8, "culling");
        d.cullingPlanes = true;
      } else if (key == "reflector") {
        ok = Reflector(value, d.reflector);
      } else {
        return Fail("a model has no option '" + key + "'");
      }
      if (!ok) return false;
    }
    // The engine refuses a reflector model without its settings: the flag comes with them.
    if ((d.flags & primdata::model::kFlagReflector) && !d.reflector)
      return Fail("a reflector model (flag 0x10) takes its settings from 'reflector'");
    // One corner alone would leave the other at its default, and ModelLine either uses the given
    // box or computes all of it.
    if (min != max) return Fail("a model's box needs both min and max");
    m_Model.boundsGiven = min;
    // `min` is part of the loop condition, so the comparison is skipped when no box was given.
    for (int a = 0; min && a < 3; ++a)
      if (d.min[a] > d.max[a]) return Fail("a model's min lies above its max");
    return Open(kModel);
  }

  // "reflector WALK,COLOUR,START,END": the settings record of a reflector model (room walk
  // switch, fog colour, fog start and end factors).
  bool Reflector(const Token& t, PrimRef& out) {
    // The value mixes whole numbers and floats, which neither Ints nor Floats reads, so it is
    // split first. A trailing comma yields an empty fifth part and is refused, and a quoted value
    // yields no parts at all.
    std::vector<std::string> parts;
    for (std::size_t at = 0; !t.quoted && at <= t.text.size();) {
      std::size_t comma = t.text.find(',', at);
      if (comma == std::string::npos) comma = t.text.size();
      parts.push_back(t.text.substr(at, comma - at));
      at = comma + 1;
    }
    std::int64_t walk = 0, colour = 0;
    float fog[2] = {};
    if (parts.size() != 4 || !ParseDescriptionInt(parts[0], 0, 0xFFFFFFFF, walk) ||
        !ParseDescriptionInt(parts[1], 0, 0xFFFFFFFF, colour) || !ParseDescriptionFloat(parts[2], fog[0]) ||
        !ParseDescriptionFloat(parts[3], fog[1]))
      return Fail("reflector must be a room-walk switch, a fog colour and the fog start and end factors, "
                  "separated by commas");
    ZPrimRecord settings(primdata::model::kReflectorSize);
    // The switch lies at byte 0, the colour at 4, and the two fog factors at 8 and 12.
    settings.U32(0, std::uint32_t(walk)).U32(4, std::uint32_t(colour)).F32s(8, fog, 2);
    out = m_Writer.Add(settings);
    return true;
  }

  bool ModelLine(const std::vector<Token>& tokens) {
    if (tokens[0].text != "sub" || tokens.size() < 2) return Fail("a model holds 'sub MESH...' lines");
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      // The box map holds meshes, including those of cloths, and water surfaces, so these can be
      // sub-prims. A light or a sprite is declared but has no box, and is refused.
      auto box = m_MeshBoxes.find(tokens[i].text);
      if (box == m_MeshBoxes.end()) return Fail("no mesh named '" + tokens[i].text + "' is declared above");
      PrimRef mesh = 0;
      if (!Prim(tokens[i], mesh)) return false;
      if (!m_Model.boundsGiven) {
        ZPrimDataWriter::ModelDesc& d = m_Model.desc;
        for (int a = 0; a < 3; ++a) {
          // The first sub-prim replaces the default box and later ones widen it: x from 0 to 2 and
          // then from -1 to 1 gives -1 to 2. This depends on the sub-prim being added to the list
          // only after the box is updated.
          d.min[a] = d.subPrims.empty() ? box->second.min[a] : std::min(d.min[a], box->second.min[a]);
          d.max[a] = d.subPrims.empty() ? box->second.max[a] : std::max(d.max[a], box->second.max[a]);
        }
      }
      m_Model.desc.subPrims.push_back(mesh);
    }
    return true;
  }

  bool FinishModel() {
    // This also covers the automatic box, which would have nothing to be computed from.
    if (m_Model.desc.subPrims.empty()) return Fail("the model '" + m_Model.name + "' has no sub-prim");
    Declare(m_Model.name, m_Writer.AddModel(m_Model.desc));
    return true;
  }

  // --- lights, boxes, flat areas ---
  bool Light(const std::vector<Token>& tokens) {
    std::string name;
    if (!NewName(tokens[1], name)) return false;
    if (tokens.size() < 3) return Fail("a light needs its kind: cone, point, projector or unbounded");
    ZPrimDataWriter::LightDesc d;
    const std::string& kind = tokens[2].text;
    // Kept apart from the kind, because which of the two unbounded kinds applies depends on the
    // range, known only after the options are read.
    bool unbounded = false;
    if (kind == "cone") d.kind = primdata::light::kKindCone;
    else if (kind == "point") d.kind = primdata::light::kKindPoint;
    else if (kind == "projector") d.kind = primdata::light::kKindProjector;
    else if (kind == "unbounded") unbounded = true;
    else return Fail("a light's kind is cone, point, projector or unbounded");
    bool block = false;
    std::vector<std::pair<std::string, Token>> options;
    if (!Options(tokens, 3, block, options)) return false;
    if (block) return Fail("a light opens no block");
    // Cones and projectors have opening angles. The flag is tested too, since d.kind still holds
    // its default for an unbounded light.
    const bool cone = !unbounded && d.kind != primdata::light::kKindPoint;
    for (const auto& [key, value] : options) {
      std::int64_t v = 0;
      bool ok = true;
      if (key == "colour") {
        ok = Int(value, 0, 0xFFFFFFFF, v, "a colour");
        d.colour = std::uint32_t(v);
      } else if (key == "flags") {
        ok = Int(value, 0, 0xFFFF, v, "light flags");
        d.lightFlags = std::uint16_t(v);
      } else if (key == "texture") {
        ok = Int(value, 0, 0xFFFFFFFF, v, "a texture");
        d.texture = std::uint32_t(v);
      } else if (key == "parameter") {
        ok = Int(value, 0, 0xFFFFFFFF, v, "a parameter");
        d.parameter = std::uint32_t(v);
      } else if (key == "projector" && d.kind == primdata::light::kKindProjector && !unbounded) {
        ok = Int(value, 0, 0xFFFFFFFF, v, "a projector parameter");
        d.projector = std::uint32_t(v);
      } else if (key == "intensity") {
        ok = Floats(value, &d.intensity, 1, "an intensity");
      } else if (key == "near") {
        ok = Floats(value, &d.nearRange, 1, "a near range");
      } else if (key == "range") {
        ok = Floats(value, &d.range, 1, "a range");
      } else if ((key == "outer" || key == "inner") && cone) {
        float& angle = key == "outer" ? d.outer : d.inner;
        ok = Floats(value, &angle, 1, "an angle");
        // Written as a negated range test, so that a value which is not a number fails as well.
        // The upper limit is pi/2 rounded to a float.
        if (ok && !(angle >= 0.0f && angle <= 1.5707964f)) return Fail("a cone angle lies from 0 to pi/2 radians");
      } else {
        return Fail("a " + kind + " light has no option '" + key + "'");
      }
      if (!ok) return false;
    }
    // A range of 0 means no limit to the reach; any other value selects the kind with a range.
    if (unbounded) d.kind = d.range == 0.0f ? primdata::light::kKindUnbounded : primdata::light::kKindUnboundedRanged;
    // The range has to be strictly greater than the near range. Unbounded lights are exempt, as
    // theirs may be 0.
    if (!unbounded && !(d.range > d.nearRange)) return Fail("a light's range lies beyond its near range");
    Declare(name, m_Writer.AddLight(d));
    return true;
  }

  bool BoxPrim(const std::vector<Token>& tokens) {
    std::string name;
    if (!NewName(tokens[1], name)) return false;
    float centre[3] = {0, 0, 0}, half[3] = {0, 0, 0};
    std::vector<std::uint8_t> trailing;
    bool haveCentre = false, haveHalf = false;
    // Read by hand and not through Options, because "trailing" takes all remaining words as bytes
    // and so breaks the pairing of words and values. It therefore has to come last.
    for (std::size_t i = 2; i < tokens.size(); ++i) {
      const std::string& key = tokens[i].text;
      if (key == "trailing") {
        if (!Hex(tokens, i + 1, trailing)) return false;
        break;
      }
      if (i + 1 >= tokens.size()) return Fail("'" + key + "' needs its value");
      // A repeated word fails its condition and falls through to the error.
      if (key == "centre" && !haveCentre) {
        if (!Floats(tokens[++i], centre, 3, "a centre")) return false;
        haveCentre = true;
      } else if (key == "half" && !haveHalf) {
        if (!Floats(tokens[++i], half, 3, "half sizes")) return false;
        haveHalf = true;
      } else {
        return Fail("a box takes centre, half and trailing, each once");
      }
    }
    // The centre may be left out and is then the origin; a size has no useful default.
    if (!haveHalf) return Fail("a box needs its half sizes");
    for (float h : half)
      if (h < 0) return Fail("a box's half sizes are not negative");
    Declare(name, m_Writer.AddBox(centre, half, trailing));
    return true;
  }

  // sprite NAME kind K [texture N] [flags N]: the prim a batch of sprite records is drawn
  // through; K is the record kind the Sprites material has a sub-class for.
  bool Sprite(const std::vector<Token>& tokens) {
    std::string name;
    if (!NewName(tokens[1], name)) return false;
    bool block = false;
    std::vector<std::pair<std::string, Token>> options;
    if (!Options(tokens, 2, block, options)) return false;
    if (block) return Fail("a sprite opens no block");
    // The kind starts at 0, which is not in the list below, so a sprite without a kind is refused
    // by the same test as one with a wrong kind.
    std::int64_t kind = 0, texture = 0, flags = 0;
    for (const auto& [key, value] : options) {
      bool ok = true;
      if (key == "kind") ok = Int(value, 0, 0xFFFFFFFF, kind, "a sprite record kind");
      else if (key == "texture") ok = Int(value, 0, 0xFFFF, texture, "a texture id");
      else if (key == "flags") ok = Int(value, 0, 0xFFFFFFFF, flags, "sprite flags");
      else return Fail("a sprite has no option '" + key + "'");
      if (!ok) return false;
    }
    if (kind != 1 && kind != 3 && kind != 4 && kind != 5 && kind != 6 && kind != 7)
      return Fail("a sprite's kind is 1, 3, 4, 5, 6 or 7");
    Declare(name, m_Writer.AddSprite(std::uint16_t(texture), std::uint32_t(kind), std::uint32_t(flags)));
    // Kept for PictureLine, which needs the record kind as well as the handle.
    m_SpriteKinds[name] = std::uint32_t(kind);
    return true;
  }

  // picture NAME { block SPRITE / sprite X,Y,Z size W,H [uv UL,UR,VT,VB] [colour C] ... }: the
  // ready-made sprites of a window picture, in blocks drawn through sprite prims declared above.
  bool Picture(const std::vector<Token>& tokens) {
    m_Picture = PendingPicture{};
    if (!NewName(tokens[1], m_Picture.name)) return false;
    // Exactly three tokens, the last an unquoted "{". Options is not needed, since there are none
    // to read.
    if (tokens.size() != 3 || tokens[2].text != "{" || tokens[2].quoted)
      return Fail("a picture takes no options and opens a block of its sprites: end the line with '{'");
    return Open(kPicture);
  }

  bool PictureLine(const std::vector<Token>& tokens) {
    const std::string& word = tokens[0].text;
    if (word == "block") {
      if (tokens.size() != 2) return Fail("a block names the sprite prim it is drawn with: block SPRITE");
      // The kind is looked up before the handle, so a declared prim that is not a sprite gets a
      // message about sprites.
      auto sprite = m_SpriteKinds.find(tokens[1].text);
      if (sprite == m_SpriteKinds.end()) return Fail("no sprite named '" + tokens[1].text + "' is declared above");
      if (sprite->second != 5) return Fail("a picture's block is drawn through a sprite of kind 5 (screen rectangles)");
      if (m_Picture.blocks.size() == 0xFFFF) return Fail("a picture holds at most 65535 blocks");
      ZPictureData::BlockDesc block;
      if (!Prim(tokens[1], block.prim)) return false;
      // Sprite lines go to the last block in the list, so this also ends the block before it.
      m_Picture.blocks.push_back(std::move(block));
      return true;
    }
    if (word != "sprite") return Fail("a picture holds 'block SPRITE' and 'sprite X,Y,Z size W,H' lines");
    // The sprite is added to blocks.back() below, which has to exist.
    if (m_Picture.blocks.empty()) return Fail("a sprite line follows the 'block' line of its block");
    if (m_Picture.sprites == 0xFFFF) return Fail("a picture holds at most 65535 sprites");
    if (tokens.size() < 2) return Fail("a sprite needs its position X,Y,Z");
    primsprite::ZSprite2DRecord sprite;
    // Sets the texture coordinates that hold when the line has no "uv".
    primsprite::InitSprite2DTexCoords(sprite);
    sprite.colour = 0xFFFFFFFFu;
    float position[3];
    if (!Floats(tokens[1], position, 3, "a sprite's position")) return false;
    sprite.position = {position[0], position[1], position[2]};
    bool block = false, sized = false;
    std::vector<std::pair<std::string, Token>> options;
    if (!Options(tokens, 2, block, options)) return false;
    if (block) return Fail("a sprite opens no block");
    for (const auto& [key, value] : options) {
      bool ok = true;
      if (key == "size") {
        float size[2];
        ok = Floats(value, size, 2, "a sprite's size (width, height)");
        if (ok && (size[0] < 0 || size[1] < 0)) return Fail("a sprite's size is not negative");
        sprite.width = size[0];
        sprite.height = size[1];
        sized = true;
      } else if (key == "uv") {
        float uv[4];
        ok = Floats(value, uv, 4, "uv (u left, u right, v top, v bottom)");
        sprite.uLeft = uv[0];
        sprite.uRight = uv[1];
        sprite.vTop = uv[2];
        sprite.vBottom = uv[3];
      } else if (key == "colour") {
        std::int64_t colour = 0;
        ok = Int(value, 0, 0xFFFFFFFF, colour, "a colour");
        sprite.colour = std::uint32_t(colour);
      } else {
        return Fail("a picture's sprite has no option '" + key + "'");
      }
      if (!ok) return false;
    }
    // The size is the only required option: colour and texture coordinates have defaults, a size
    // has none.
    if (!sized) return Fail("a sprite needs its size W,H");
    m_Picture.blocks.back().sprites.push_back(sprite);
    ++m_Picture.sprites;
    return true;
  }

  bool FinishPicture() {
    if (m_Picture.blocks.empty()) return Fail("the picture '" + m_Picture.name + "' has no block");
    // Checked at the end because a block has no closing line of its own: it may still receive
    // sprites until the next "block" or the brace.
    for (const ZPictureData::BlockDesc& b : m_Picture.blocks)
      if (b.sprites.empty()) return Fail("a block of the picture '" + m_Picture.name + "' has no sprite");
    Declare(m_Picture.name, m_Writer.Add(ZPictureData::Write(m_Picture.blocks)));
    return true;
  }

  bool FlatArea(const std::vector<Token>& tokens) {
    std::string name;
    if (!NewName(tokens[1], name)) return false;
    bool block = false;
    std::vector<std::pair<std::string, Token>> options;
    if (!Options(tokens, 2, block, options)) return false;
    float min[2] = {0, 0}, max[2] = {0, 0};
    // Options refuses repeated words, so a count of 2 means that both min and max were given.
    int given = 0;
    for (const auto& [key, value] : options) {
      if (key == "min") {
        if (!Floats(value, min, 2, "min (x, z)")) return false;
      } else if (key == "max") {
        if (!Floats(value, max, 2, "max (x, z)")) return false;
      } else {
        return Fail("a flat area takes min X,Z and max X,Z");
      }
      ++given;
    }
    if (block || given != 2) return Fail("a flat area takes min X,Z and max X,Z");
    // Equal values pass, so an area may be as narrow as a line or a point.
    if (min[0] > max[0] || min[1] > max[1]) return Fail("a flat area's min lies above its max");
    Declare(name, m_Writer.AddFlatArea(min[0], min[1], max[0], max[1]));
    return true;
  }

  bool Water(const std::vector<Token>& tokens) {
    std::string name;
    if (!NewName(tokens[1], name)) return false;
    bool block = false;
    std::vector<std::pair<std::string, Token>> options;
    if (!Options(tokens, 2, block, options)) return false;
    if (block) return Fail("a water surface opens no block");
    ZPrimDataWriter::WaterDesc d;
    bool cells = false;
    for (const auto& [key, value] : options) {
      std::int64_t v[2];
      if (key == "material") {
        if (!Int(value, 0, 0xFFFF, v[0], "a material id")) return false;
        d.materialId = std::uint16_t(v[0]);
      } else if (key == "flags") {
        if (!Int(value, 0, 0xFFFFFFFF, v[0], "flags")) return false;
        d.flags = std::uint32_t(v[0]);
      } else if (key == "cells") {
        if (!Ints(value, 1, 255, v, 2, "cells (along x, along z)")) return false;
        d.cells[0] = std::uint32_t(v[0]), d.cells[1] = std::uint32_t(v[1]);
        cells = true;
      } else if (key == "size") {
        if (!Floats(value, d.size, 2, "size (x, z)")) return false;
        // The negated comparison also refuses a value that is not a number.
        if (!(d.size[0] > 0.0f) || !(d.size[1] > 0.0f)) return Fail("a water surface's size is above 0");
      } else if (key == "origin") {
        if (!Floats(value, d.origin, 3, "origin (x0, y, z0)")) return false;
      } else if (key == "uv") {
        if (!Floats(value, d.uvOrigin, 2, "uv (u, v)")) return false;
      } else if (key == "uvspan") {
        if (!Floats(value, d.uvSpan, 2, "uvspan (u, v)")) return false;
      } else if (key.size() == 5 && key.compare(0, 4, "wave") == 0 && key[4] >= '1' && key[4] <= '4') {
        // The digit picks the wave: "wave3" fills waves[2].
        if (!Floats(value, d.waves[key[4] - '1'], 5, "a wave (direction x, direction z, speed, wave length, amplitude)"))
          return false;
      } else {
        return Fail("a water surface takes material, flags, cells, size, origin, uv, uvspan and wave1 to wave4");
      }
    }
    if (!cells) return Fail("a water surface needs its cells");
    // A model of it is as big as its grid, raised and lowered by its waves.
    float swell = 0.0f;
    // The fifth number of a wave is its amplitude. The sum covers the moment when all crests meet,
    // and the absolute value keeps a negative amplitude from shrinking the box.
    for (const auto& w : d.waves) swell += std::fabs(w[4]);
    // With the surface at y = 2 and amplitudes 0.5 and 0.25 the box runs from 1.25 to 2.75. Having
    // an entry here is what lets a model name the water as a sub-prim.
    m_MeshBoxes[name] = Box{{d.origin[0], d.origin[1] - swell, d.origin[2]},
                            {d.origin[0] + d.size[0], d.origin[1] + swell, d.origin[2] + d.size[1]}};
    Declare(name, m_Writer.AddWater(d));
    return true;
  }

  // --- cloth ---
  // cloth NAME sheet NX,NY spacing S [plane xz|xy] [origin X,Y,Z] [pin edge|I,J,...] [rows R]
  //            [mesh MESH [material ID] [colour C] [pass N] [flags N]]
  // The cloth block of a sheet of NX x NY particles, particle (i, j) at index j * NX + i, and,
  // with "mesh", a mesh of one vertex a particle that the cloth's model draws.
  bool Cloth(const std::vector<Token>& tokens) {
    std::string name, meshName;
    if (!NewName(tokens[1], name)) return false;
    bool block = false;
    std::vector<std::pair<std::string, Token>> options;
    if (!Options(tokens, 2, block, options)) return false;
    if (block) return Fail("a cloth opens no block");
    std::int64_t cells[2] = {0, 0}, rows = 1, material = 0, colour = 0xFFFFFFFF, pass = 1, flags = 0;
    float spacing = 0.0f, origin[3] = {0, 0, 0};
    bool hangs = false, sheet = false, edge = false;
    // Only remembered here: the valid particle numbers depend on the sheet, which may come later
    // on the line. It points into `options`, which lives until the end of the method.
    const Token* pins = nullptr;
    bool meshOnly = false;  // material or colour given
    for (const auto& [key, value] : options) {
      bool ok = true;
      if (key == "sheet") {
        // At least two particles each way gives at least one cell, and keeps the divisions by nx -
        // 1 and ny - 1 below from being by zero.
        ok = Ints(value, 2, 256, cells, 2, "sheet (particles along x, along the second axis)");
        sheet = true;
      } else if (key == "spacing") {
        ok = Floats(value, &spacing, 1, "spacing");
        if (ok && !(spacing > 0.0f && std::isfinite(spacing))) return Fail("a cloth's spacing is above 0");
      } else if (key == "plane") {
        if (value.text != "xz" && value.text != "xy") return Fail("a cloth's plane is xz or xy");
        hangs = value.text == "xy";
      } else if (key == "origin") {
        ok = Floats(value, origin, 3, "origin");
      } else if (key == "pin") {
        // A quoted "edge" is not the keyword.
        edge = value.text == "edge" && !value.quoted;
        pins = &value;
      } else if (key == "rows") {
        ok = Int(value, 1, ZClothData::kMaxRows, rows, "rows");
      } else if (key == "mesh") {
        if (!NewName(value, meshName)) return false;
        // The cloth's own name is not declared yet, so NewName cannot notice this clash.
        if (meshName == name) return Fail("the name '" + name + "' is given twice");
      } else if (key == "material") {
        ok = Int(value, 0, 2047, material, "material");
        meshOnly = true;
      } else if (key == "colour") {
        ok = Int(value, 0, 0xFFFFFFFF, colour, "a colour");
        meshOnly = true;
      } else if (key == "pass") {
        ok = Int(value, 0, 255, pass, "pass");
        meshOnly = true;
      } else if (key == "flags") {
        ok = Int(value, 0, 0xFFFFFFFF, flags, "flags");
        meshOnly = true;
      } else {
        return Fail("a cloth has no option '" + key + "'");
      }
      if (!ok) return false;
    }
    // A given spacing is above 0, so 0 means that it was left out.
    if (!sheet || spacing == 0.0f) return Fail("a cloth needs its sheet and spacing");
    if (meshOnly && meshName.empty())
      return Fail("material, colour, pass and flags are the cloth's mesh's: name it with 'mesh'");
    const auto nx = std::uint32_t(cells[0]), ny = std::uint32_t(cells[1]);
    // At most 256 * 256 = 65536, which fits easily in 32 bits, and the highest particle number,
    // 65535, still fits in the 16-bit indices used below.
    const std::uint32_t n = nx * ny;
    if (n > ZClothData::kMaxParticles) return Fail("a cloth has at most 65536 particles");
    // Both faces of each cell are drawn: four triangles a cell.
    if (!meshName.empty() && 4 * (nx - 1) * (ny - 1) > 21845)
      return Fail("a cloth's mesh has at most 21845 triangles (four a cell)");

    ZClothDataDesc d;
    d.rows = std::uint32_t(rows);
    d.meshes = meshName.empty() ? 0 : 1;
    // The second axis runs along +z on a flat sheet and down (-y) on a hanging one.
    const ZVec3 second = hangs ? ZVec3{0, -spacing, 0} : ZVec3{0, 0, spacing};
    // Rows on the outside and particles of a row on the inside give index j * nx + i, which the
    // links, triangles and texture coordinates below rely on.
    for (std::uint32_t j = 0; j < ny; ++j)
      for (std::uint32_t i = 0; i < nx; ++i)
        d.rest.push_back(ZVec3{origin[0] + float(i) * spacing + float(j) * second.x, origin[1] + float(j) * second.y,
                               origin[2] + float(j) * second.z});
    if (edge) {
      // The first row, j = 0, has the indices 0 to nx - 1; on a hanging sheet it is the top edge.
      for (std::uint32_t i = 0; i < nx; ++i) d.pinned.push_back(std::uint16_t(i));
    } else if (pins) {
      std::string list = pins->text;
      for (std::size_t at = 0; !pins->quoted && at <= list.size();) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        std::int64_t v = 0;
        if (!ParseDescriptionInt(list.substr(at, comma - at), 0, n - 1, v))
          return Fail("pin is 'edge' (the first row) or particle numbers from 0 to " + std::to_string(n - 1) +
                      " separated by commas");
        d.pinned.push_back(std::uint16_t(v));
        at = comma + 1;
      }
    }
    // One flag per particle saves a search for every link, and a particle listed twice is simply
    // marked again.
    std::vector<bool> pinned(n, false);
    for (std::uint16_t i : d.pinned) pinned[i] = true;
    auto mass = [&](std::uint32_t i) { return pinned[i] ? ZClothData::kPinnedMass : 1.0f; };
    // Rest length S: k1 = S^2 and k2 = 2 S^2 make the correction the first Newton step towards S
    // without a square root (zero at S); particle a takes the share mass(b) / (mass(a) + mass(b)).
    const float k1 = spacing * spacing;
    // Stores the share of particle a. Two free particles get 1 / (1 + 1) = 0.5 each; a free one
    // tied to a pinned one gets a share that follows the pinned mass. A spacing of 0.5 gives k1 =
    // 0.25 and k2 = 0.5.
    auto link = [&](std::uint32_t a, std::uint32_t b) {
      d.constraints.push_back(
          {std::uint16_t(a), std::uint16_t(b), mass(b) / (mass(a) + mass(b)), k1, 2.0f * k1});
    };
    for (std::uint32_t j = 0; j < ny; ++j)
      for (std::uint32_t i = 0; i < nx; ++i) {
        // Each particle links to its right neighbour and to the one in the next row, so no pair is
        // linked twice and there are no diagonal links. A sheet of 3 x 2 gets 4 links along the
        // rows and 3 across them.
        const std::uint32_t a = j * nx + i;
        // The test on i keeps the last particle of a row from being tied to the first of the next,
        // whose index follows directly.
        if (i + 1 < nx) link(a, a + 1);
        if (j + 1 < ny) link(a, a + nx);
        if (i + 1 < nx && j + 1 < ny)
          for (std::uint32_t v : {a, a + 1, a + nx, a + 1, a + nx + 1, a + nx}) d.triangles.push_back(std::uint16_t(v));
      }

    if (!meshName.empty()) {
      // A cloth is a one-line statement, so no mesh block is open and m_Mesh is free to use. The
      // fresh object has the standard layout, which AppendVertex reads and the stride below has to
      // match.
      m_Mesh = PendingMesh{};
      m_Mesh.name = meshName;
      m_Mesh.line = m_Line;
      ZPrimDataWriter::MeshDesc& md = m_Mesh.desc;
      md.materialId = std::uint16_t(material);
      md.passMask = std::uint8_t(pass);
      md.flags = std::uint32_t(flags);
      md.vertexStride = kLayoutStandard.size;
      md.recordSize = primdata::mesh::kRecordSize;
      for (std::uint32_t p = 0; p < n; ++p) {
        VertexFields f;
        f.p[0] = d.rest[p].x, f.p[1] = d.rest[p].y, f.p[2] = d.rest[p].z;
        // The normal the cloth's own triangles give a sheet at rest.
        f.n[1] = hangs ? 0.0f : -1.0f;
        f.n[2] = hangs ? -1.0f : 0.0f;
        // p % nx is the column and p / nx the row, so the coordinates run from 0 at the first
        // particle to 1 at the last along each side.
        f.uv[0] = float(p % nx) / float(nx - 1);
        f.uv[1] = float(p / nx) / float(ny - 1);
        f.colour = std::uint32_t(colour);
        AppendVertex(f);
      }
      for (std::size_t t = 0; t < d.triangles.size(); t += 3) {
        const std::uint16_t* c = &d.triangles[t];
        // Each cloth triangle is written twice, the second time with its last two corners swapped,
        // so that it faces the other way and the sheet is visible from both sides.
        for (std::uint16_t v : {c[0], c[1], c[2], c[0], c[2], c[1]}) md.indices.push_back(v);
      }
      // Adds and declares the mesh, with a box, so a model can name it as a sub-prim. It is
      // therefore listed before the cloth in the order of names.
      if (!FinishMesh()) return false;
    }
    Declare(name, m_Writer.Add(WriteClothData(d)));
    return true;
  }

  const std::string& m_FileName;
  ZPrimDataWriter& m_Writer;
  ZPrimDescNames& m_Names;
  std::string& m_Error;
  // Advanced by the line reader, and moved for a moment by FinishMesh for its error messages.
  int m_Line = 0;
  Block m_Block = kNone;
  int m_BlockLine = 0;
  PendingMesh m_Mesh;
  PendingModel m_Model;
  PendingBones m_Bones;
  PendingPicture m_Picture;
  std::map<std::string, std::uint32_t> m_SpriteKinds;  // sprite prims by name: their record kind
  // Boxes of meshes and water surfaces by name: the prims that a model can hold, and what its own
  // box is computed from.
  std::map<std::string, Box> m_MeshBoxes;
  // Handles of bone records by name. They are not in m_Names, so the caller does not see them.
  std::map<std::string, PrimRef> m_BoneRecords;
  PrimRef m_StandardBones = 0;  // the standard skeleton's bone record, once a model names it
};

}  // namespace VqPrimDescriptionLocal

// `names` may hold prims from an earlier call: they can be used where a handle is enough, as with
// a model's "next", and their names stay taken. Boxes, bone records and sprite kinds live in the
// parser and start empty, so sub lines, "bones" and picture blocks find only what this text
// declares.
bool ParsePrimDescription(const std::string& text, const std::string& fileName, ZPrimDataWriter& writer,
                          ZPrimDescNames& names, std::string& error) {
  VqPrimDescriptionLocal::Parser parser(fileName, writer, names, error);
  return parser.Run(text);
}

}  // namespace vq::tool
