// vqtool prm dump FILE.prm [--roots @ROOTS] [--mat FILE.mat]: prints the prim data as JSON:
// the handle records, then every prim reached from the roots (a file of handles, one a line:
// what a scene's objects refer to) through next links and model sub-prims, every data block
// those prims reach with the role it plays, and the live handles no root reaches. The material
// data decides each mesh's vertex layout (a mesh whose material id names no material is dumped
// raw), and which meshes are scatter fields or water patches with records of their own. The file is read through the engine's prim data loader and prim checks first: what they
// refuse is refused here too. Exit 0 when clean, 2 when prims were refused (named in "errors", the rest dumped), 1
// when the file (or the material data) is refused.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZMaterialTableD3D.h"
#include "engine/drawing/_wintel/renderd3d/material/ZPrimMaterialsD3D.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/text/VqJson.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

using namespace primdata;

// A refused prim: the message goes to "errors" and the prim is left out.
struct Refused {
  // Thrown by the checks below Dump and caught there, once for each prim, so one bad prim does not
  // stop the walk.
  std::string what;
};

// One handle record as the file gives it. The offset counts from the start of the file, and a
// reference count of 0 marks a handle that is not in use.
struct Record {
  std::uint32_t offset = 0, size = 0, refs = 0;
  // True when the handle is in use and, except for handle 0, the engine's loader took it with the
  // same size. Live accepts only such records.
  bool usable = false;
};

// What a mesh's material says of its vertices.
struct MeshLayout {
  // The name picks the decoder in Vertices and the special paths in Mesh, so a new layout has to
  // be added there as well as in LayoutOf.
  const char* name = "raw";
  std::uint32_t stride = 0;  // 0: block size / count
  bool frames = false;       // the vertex data holds u32@44 frames
  // Set for meshes of the fur class, whose record must be long enough for the extra bytes that
  // Mesh prints.
  bool fur = false;
};

// Walks prim data from a set of root handles and prints it as one JSON object. ReadHeader has to
// succeed before Dump is called, since it fills the record table that every lookup goes through.
// The file is held by reference and has to outlive this object. Walking a prim notes facts about
// its blocks, such as vertex layouts and bone counts, which Block later needs to decode them.
class PrmDump {
 public:
  PrmDump(const std::vector<std::uint8_t>& file, const ZMaterialTableD3D* materials, IPrimMaterialSource* source,
          const std::string& name)
      : m_File(file), m_Materials(materials) {
    m_Engine.SetSceneName(name);
    // The engine's checks read scatter and water meshes as their materials say.
    m_Engine.SetMaterialSource(source);
  }

  // False with `refused` when the header or the handle records cannot be used.
  bool ReadHeader(std::string& refused) {
    // The engine's loader runs before the dump's own checks, because its view of the block sizes
    // is needed for the "usable" flag below.
    if (!m_Engine.InstallPrimData(m_File, m_File.size() + kDynamicReserve)) {
      return Refuse(refused, m_Engine.Data().Error().empty() ? "the prim data is refused" : m_Engine.Data().Error());
    }
    const std::uint32_t size = std::uint32_t(m_File.size());
    if (m_File.size() > 0xFFFFFFFFu) return Refuse(refused, "the file is larger than 4 GB");
    // Tested before the header fields are read, as those reads carry no bounds check of their own.
    if (size < kHeaderSize) return Refuse(refused, "the file is shorter than its header");
    const std::uint32_t table = LoadLE32(&m_File[kHeaderRecordTable]);
    const std::uint32_t count = LoadLE32(&m_File[kHeaderHandleCount]);
    m_End = LoadLE32(&m_File[kHeaderFreeOffset]);
    if (count < 1 || count >= kHandleTableSize) return Refuse(refused, "the handle count is not 1 to 40959");
    if (m_End > size) return Refuse(refused, "the end of the used data lies past the end of the file");
    // The first test makes the subtraction in the second one safe from wrapping, and the product
    // is taken in 64 bits so that a large count cannot wrap either.
    if (table > m_End || std::uint64_t(count) * kHandleRecordSize > m_End - table)
      return Refuse(refused, "the handle records do not lie inside the used data");
    m_Records.resize(count);
    for (std::uint32_t h = 0; h < count; ++h) {
      // Inside the file for each handle, thanks to the table check above.
      const std::uint8_t* r = &m_File[table + h * kHandleRecordSize];
      Record& rec = m_Records[h];
      rec.offset = LoadLE32(r + kRecordOffset);
      rec.size = LoadLE32(r + kRecordSize);
      rec.refs = LoadLE32(r + kRecordRefs);
      // A record the loader refused (its block overlaps another or the header) is not used.
      rec.usable = rec.refs && (h == 0 || m_Engine.Data().Size(h) == rec.size);
      // Written as a subtraction so that offset plus size cannot overflow: with the used data
      // ending at 1000, a block at 990 of 20 bytes fails because only 10 remain. This check is
      // what lets At hand out pointers without testing them.
      if (rec.refs && (rec.offset > m_End || rec.size > m_End - rec.offset))
        return Refuse(refused, "the block of handle " + std::to_string(h) + " does not lie inside the used data");
    }
    // Handle 0 is the header itself. Since 0 also means "no reference" in the prims, no prim or
    // block may use it.
    if (!m_Records[0].refs || m_Records[0].offset != 0 || m_Records[0].size < kHeaderSize)
      return Refuse(refused, "handle 0 does not cover the header");
    return true;
  }

  // Works through a queue of handles: each prim is read once, its blocks are decoded, and the
  // prims it names are queued in turn. The results collect in maps and are printed at the end.
  // Returns 0, or 2 when at least one prim was refused.
  int Dump(const std::vector<std::uint32_t>& roots) {
    // Roots are not checked here. A root that names no live handle fails when its turn comes and
    // ends up in "errors"; a root of 0 is ignored by the walk but still shown in "roots".
    for (std::uint32_t root : roots) Reach(root);
    // Prims found while walking join the queue; each is read once.
    while (!m_Queue.empty()) {
      // The queue is a set, so the lowest waiting handle is taken next and a handle cannot wait
      // twice.
      const std::uint32_t h = *m_Queue.begin();
      m_Queue.erase(m_Queue.begin());
      // Marked as done before reading, which also ends the walk when next links or sub-prims form
      // a circle.
      if (!m_Done.insert(h).second) continue;
      // These are local to one turn, so a prim that throws halfway leaves none of its half-written
      // text behind.
      JsonWriter prim;
      std::vector<std::pair<std::uint32_t, std::string>> blocks;
      std::vector<std::uint32_t> prims;
      try {
        Prim(h, prim, blocks, prims);
        // The blocks must all be readable before the prim counts as dumped.
        std::map<std::uint32_t, std::string> json;
        // A block shared by several prims is decoded once, under the role it was first met with.
        for (const auto& [block, role] : blocks)
          if (!m_Blocks.count(block) && !json.count(block)) json[block] = Block(block, role);
        // From here on nothing of this prim is refused, so its text and the blocks it names are
        // stored together.
        m_Prims[h] = prim.Text();
        for (auto& [block, text] : json) m_Blocks[block] = std::move(text);
        // Reached only when the prim was good: the links of a refused prim are not followed.
        for (std::uint32_t next : prims) Reach(next);
      } catch (const Refused& r) {
        m_Errors.emplace_back(h, r.what);
      }
    }
    JsonWriter out;
    out.BeginObject().Key("kind").String("prm").Key("handle_count").UInt(m_Records.size());
    out.Key("records").BeginArray();
    for (std::uint32_t h = 0; h < m_Records.size(); ++h) {
      out.BeginObject().Key("handle").UInt(h).Key("refs").UInt(m_Records[h].refs);
      if (m_Records[h].refs) out.Key("size").UInt(m_Records[h].size);
      out.EndObject();
    }
    out.EndArray().Key("roots").BeginArray();
    for (std::uint32_t root : roots) out.UInt(root);
    out.EndArray().Key("prims").BeginArray();
    // The maps are ordered by handle, so prims and blocks come out in ascending order however the
    // walk went.
    for (const auto& [h, json] : m_Prims) out.Raw(json);
    out.EndArray().Key("blocks").BeginArray();
    for (const auto& [h, json] : m_Blocks) out.Raw(json);
    out.EndArray().Key("unreached").BeginArray();
    // Starts at 1 to leave out the header. A refused prim is not listed, because it was reached,
    // but a block that only a refused prim names can show up here.
    for (std::uint32_t h = 1; h < m_Records.size(); ++h)
      if (m_Records[h].refs && !m_Prims.count(h) && !m_Blocks.count(h) && !m_Done.count(h)) out.UInt(h);
    out.EndArray().Key("errors").BeginArray();
    for (const auto& [h, what] : m_Errors) out.BeginObject().Key("handle").UInt(h).Key("error").String(what).EndObject();
    out.EndArray().EndObject();
    std::printf("%s\n", out.Text().c_str());
    return m_Errors.empty() ? 0 : 2;
  }

 private:
  // Returns false so that a check can set the message and leave in one statement.
  static bool Refuse(std::string& refused, const std::string& what) {
    refused = what;
    return false;
  }

  // A handle of 0 ends a chain, so callers may pass links on without testing them.
  void Reach(std::uint32_t h) {
    if (h != 0 && !m_Done.count(h)) m_Queue.insert(h);
  }

  // The live block of a reference found in a prim (0 is none and never asked for).
  const Record& Live(std::uint32_t ref, const char* what) {
    // The order of the tests matters: a direct reference is not an index into the records and has
    // to be turned away before it is used as one. Handle 0 can pass the second test, being the
    // live header, and so needs its own.
    if (ref & kDirectBit) throw Refused{std::string(what) + " is a direct reference, which prim data cannot hold"};
    if (ref >= m_Records.size() || !m_Records[ref].usable)
      throw Refused{std::string(what) + " names handle " + std::to_string(ref) + ", which is not live"};
    if (ref == 0) throw Refused{std::string(what) + " names the header"};
    return m_Records[ref];
  }
  // The pointer is good for the size of the record and no more; call Need before reading from it.
  const std::uint8_t* At(const Record& r) const { return m_File.data() + r.offset; }
  // The byte count is 64 bits wide so that callers can pass count times stride without wrapping,
  // as long as they widen one factor before multiplying.
  static void Need(const Record& r, std::uint64_t bytes, const std::string& what) {
    if (r.size < bytes) throw Refused{what + " is " + std::to_string(r.size) + " bytes, shorter than " + std::to_string(bytes)};
  }

  // Reads n little-endian floats, 4 * n bytes, with no check; the caller must have made sure of
  // the size.
  static void Floats(JsonWriter& j, const std::uint8_t* p, int n) {
    j.BeginArray();
    for (int i = 0; i < n; ++i) j.Float(LoadLEFloat(p + 4 * i));
    j.EndArray();
  }

  // A reference field: the handle (0 = none), and its block queued under `role`.
  void Ref(JsonWriter& j, const char* key, std::uint32_t ref, const char* role,
           std::vector<std::pair<std::uint32_t, std::string>>& blocks) {
    // A reference of 0 is written as 0 and queues nothing. Any other one must be live, or the
    // whole prim is refused.
    if (ref) {
      Live(ref, key);
      blocks.emplace_back(ref, role);
    }
    j.Key(key).UInt(ref);
  }

  // Finds how the vertices of a mesh are laid out from its material's class name and sub-type.
  // With no material data, no such material or a class not named here, the result stays "raw" and
  // the stride is worked out from the block size later.
  MeshLayout LayoutOf(std::uint16_t materialId) const {
    MeshLayout l;
    if (!m_Materials) return l;
    for (const ZMaterialTableD3D::Material& m : m_Materials->Materials()) {
      if (m.id != materialId) continue;
      const std::string& cls = m_Materials->FindClass(m.classIndex)->name;
      if (cls == "Standard" || cls == "Fur") {
        // Sub-type 3 has weighted vertices of 52 bytes, the others plain ones of 40. Only
        // sub-types 0 and 1 may hold several frames, so sub-type 2 gives 40 bytes and one frame.
        l = m.subType == 3 ? MeshLayout{"weighted52", 52, false} : MeshLayout{"mesh40", 40, m.subType <= 1};
        // Set after the assignment above, which replaces the whole layout and would reset it.
        l.fur = cls == "Fur";
      } else if (cls == "Old") {
        l = m.subType == 3 ? MeshLayout{"oldweighted52", 52, false} : MeshLayout{"legacy36", 36, m.subType <= 1};
      } else if (cls == "StaticShadow") {
        l = MeshLayout{"shadow16", 16, false};
      } else if (cls == "ScatterMaterial") {
        // Scatter and water meshes get no stride, since Mesh reads their own kind of record and
        // returns before it looks at vertices.
        l = MeshLayout{"scatter", 0, false};
      } else if (cls == "WaterSurface") {
        l = MeshLayout{"water", 0, false};
      }
    }
    return l;
  }

  // Writes one prim and collects what it refers to: blocks with their roles in `blocks`, further
  // prims in `prims`. It throws Refused on the first thing wrong, so its output counts only when
  // it returns normally.
  void Prim(std::uint32_t h, JsonWriter& j, std::vector<std::pair<std::uint32_t, std::string>>& blocks,
            std::vector<std::uint32_t>& prims) {
    const Record& r = Live(h, "the prim");
    std::string error;
    // The engine's own check runs first, so its message is the one reported when both would
    // object.
    if (!m_Engine.CheckPrim(h, error)) throw Refused{error};
    Need(r, kCommonHeaderSize, "the prim record");
    const std::uint8_t* p = At(r);
    const std::uint16_t type = LoadLE16(p + kType);
    j.BeginObject().Key("handle").UInt(h).Key("type").UInt(type).Key("layer_mask").UInt(p[kLayerMask]);
    j.Key("flag_byte1").UInt(p[kFlagByte1]);
    if (type == kTypeSprite) {
      j.Key("texture_id").UInt(LoadLE16(p + sprite::kTextureId));
    } else {
      j.Key("legacy_material").UInt(LoadLE16(p + kLegacyMaterial) & kLegacyMaterialMask);
    }
    const std::uint32_t next = LoadLE32(p + kNext);
    // Only checked to be live here; the linked prim is read on its own turn, and its faults are
    // reported under its own handle.
    if (next) Live(next, "the next prim");
    j.Key("next").UInt(next);
    // Added even when it is 0, as Reach drops that.
    prims.push_back(next);
    switch (type) {
      case kTypeLegacyMesh:
      case kTypeLegacySkinned:
      case kTypeLegacyMeshExtra: LegacyMesh(r, type, j, blocks); break;
      case kTypeSprite: {
        Need(r, sprite::kRecordSize, "a sprite prim");
        const std::uint32_t kind = LoadLE32(p + sprite::kKind);
        // Other kinds are refused rather than printed, because the record could not be read with
        // any meaning.
        if (kind != 1 && kind != 3 && kind != 4 && kind != 5 && kind != 6 && kind != 7)
          throw Refused{"the sprite record kind " + std::to_string(kind) + " is none of 1, 3, 4, 5, 6, 7"};
        j.Key("sprite_kind").UInt(kind).Key("sprite_flags").UInt(LoadLE32(p + sprite::kFlags));
        break;
      }
      case kTypePlaneVolume:
        Need(r, legacy::kPlaneVolumeRecordSize, "a plane volume");
        Ref(j, "bounds", LoadLE32(p + legacy::kBounds), "bounds", blocks);
        Ref(j, "planes", LoadLE32(p + legacy::kPlanes), "planes", blocks);
        j.Key("mesh_flags").UInt(LoadLE32(p + legacy::kMeshFlags));
        break;
      case kTypeModel: Model(r, j, blocks, prims); break;
      case kTypeMesh: Mesh(r, j, blocks); break;
      case kTypeBox: {
        Need(r, box::kRecordSize, "a box");
        j.Key("centre");
        Floats(j, p + box::kCentre, 3);
        j.Key("half");
        Floats(j, p + box::kHalf, 3);
        const std::uint32_t trailing = LoadLE32(p + box::kTrailingSize);
        j.Key("trailing_size").UInt(trailing);
        // The trailing size is printed for each box, but the bytes are there only when the flag
        // byte is 1. The sum is taken in 64 bits so that a huge trailing size is refused instead
        // of wrapping to a small one.
        if (p[kFlagByte1] == 1) {
          Need(r, std::uint64_t(box::kRecordSize) + trailing, "a box with its trailing bytes");
          j.Key("trailing").Hex(p + box::kRecordSize, trailing);
        }
        break;
      }
      case kTypeFlatArea:
        Need(r, flatarea::kRecordSize, "a flat area");
        Ref(j, "area", LoadLE32(p + flatarea::kArea), "flat_area", blocks);
        // Unlike the bounds or planes of other prims, the area may not be 0.
        if (!LoadLE32(p + flatarea::kArea)) throw Refused{"a flat area names no area"};
        break;
      case kTypeLight: Light(r, j); break;
      // The spline is handled in the default branch, so every type that is neither a spline nor a
      // case above ends in the refusal.
      default:
        if (type != kTypeSpline) throw Refused{"the prim type " + std::to_string(type) + " is unknown"};
        Need(r, spline::kRecordSize, "a spline prim");
        j.Key("knot_count").UInt(LoadLE32(p + spline::kKnotCount));
        Ref(j, "knots", LoadLE32(p + spline::kKnots), "opaque", blocks);
        break;
    }
    j.EndObject();
  }

  // Handles the three legacy mesh types, which share the leading fields and differ in record size
  // and in what follows: a skinned mesh adds bone arrays, the extra type two more references.
  void LegacyMesh(const Record& r, std::uint16_t type, JsonWriter& j, std::vector<std::pair<std::uint32_t, std::string>>& blocks) {
    const std::uint32_t size = type == kTypeLegacySkinned    ? legacy::kSkinnedRecordSize
                               : type == kTypeLegacyMeshExtra ? legacy::kExtraRecordSize
                                                              : legacy::kRecordSize;
    Need(r, size, "a legacy mesh");
    const std::uint8_t* p = At(r);
    j.Key("secondary_material").UInt(LoadLE16(p + legacy::kSecondaryMaterial));
    j.Key("material_param").UInt(LoadLE32(p + legacy::kMaterialParam));
    j.Key("material_id").UInt(LoadLE16(p + kMaterialId));
    Ref(j, "bounds", LoadLE32(p + legacy::kBounds), "bounds", blocks);
    const std::uint32_t count = LoadLE16(p + legacy::kVertexCount);
    // A frame count of 0 means a single set of vertices, so the size check takes it as 1. With
    // 36-byte vertices, 100 of them need 3600 bytes for frame count 0 or 1 and 10800 for 3.
    const std::uint32_t frames = LoadLE32(p + legacy::kFrameCount);
    j.Key("vertex_count").UInt(count);
    const std::uint32_t vertices = LoadLE32(p + legacy::kVertices);
    if (vertices) {
      const std::uint32_t stride = type == kTypeLegacySkinned ? legacy::kSkinnedVertexSize : legacy::kVertexSize;
      Need(Live(vertices, "vertices"), std::uint64_t(count) * (frames ? frames : 1) * stride, "the vertex data");
      // Block is given only a handle and a role, so the layout, count and frames are kept here by
      // handle for it to find.
      m_VertexBlocks[vertices] = {type == kTypeLegacySkinned ? "skinned52" : "legacy36", count, frames ? frames : 1};
    }
    Ref(j, "vertices", vertices, "vertices", blocks);
    Ref(j, "planes", LoadLE32(p + legacy::kPlanes), "planes", blocks);
    j.Key("mesh_flags").UInt(LoadLE32(p + legacy::kMeshFlags));
    const std::uint32_t indices = LoadLE32(p + legacy::kIndices);
    const std::uint32_t indexCount = LoadLE32(p + legacy::kIndexCount);
    // Walks the strip data in full now, so that Block can later print it without any bounds
    // checks.
    if (indices) {
      const Record& ir = Live(indices, "indices");
      Need(ir, 2ull * indexCount, "the index data");
      // The index count is the u16 words of the whole index data; every index names a vertex.
      std::uint32_t words = 1;
      if (indexCount < 1) throw Refused{"the index count does not cover the strip count"};
      const std::uint8_t* d = At(ir);
      // The first word is the number of strips, then each strip is its length followed by that
      // many indices. Strips of 3 and 4 indices take 1 + (1 + 3) + (1 + 4) = 10 words, and the
      // index count must then be 10.
      const std::uint32_t strips = LoadLE16(d);
      for (std::uint32_t s = 0; s < strips; ++s) {
        if (words >= indexCount) throw Refused{"the strips run past the index count"};
        const std::uint32_t n = LoadLE16(d + 2 * words++);
        // The word position is at most the index count here, so the subtraction cannot wrap.
        if (n > indexCount - words) throw Refused{"the strips run past the index count"};
        for (std::uint32_t i = 0; i < n; ++i)
          if (LoadLE16(d + 2 * (words + i)) >= count) throw Refused{"a strip names a vertex past the vertex count"};
        words += n;
      }
      // Catches words left over after the last strip; too few have been refused inside the loop.
      if (words != indexCount) throw Refused{"the index count is not the words of the strips"};
      m_StripWords[indices] = indexCount;
    }
    Ref(j, "indices", indices, "strips", blocks);
    j.Key("index_count").UInt(indexCount);
    // The frame count is printed as stored, so a 0 stays visible although the vertex block shows
    // it as 1.
    j.Key("anim").BeginArray().UInt(LoadLE32(p + legacy::kAnim0)).UInt(LoadLE32(p + legacy::kAnim1)).UInt(frames).EndArray();
    j.Key("fade").BeginArray().Float(LoadLEFloat(p + legacy::kFadeMin)).Float(LoadLEFloat(p + legacy::kFadeMax)).EndArray();
    if (type == kTypeLegacySkinned) {
      const std::uint32_t count = LoadLE32(p + legacy::kBoneCount);
      j.Key("bone_count").UInt(count);
      j.Key("bone_arrays").BeginObject();
      // Ties the JSON key to the field's offset and to the role that picks the decoder in Block.
      // The "opaque" role prints the block as hex.
      const struct {
        const char* key;
        std::uint32_t at;
        const char* role;
      } arrays[] = {{"rest", legacy::kBoneRest, "opaque"},           {"a", legacy::kBoneArrayA, "opaque"},
                    {"default_pose", legacy::kBoneDefaultPose, "bone_pose"},
                    {"b", legacy::kBoneArrayB, "bone_matrices"},     {"definitions", legacy::kBoneDefinitions, "bone_definitions"},
                    {"channels", legacy::kBoneChannels, "opaque"}, {"c", legacy::kBoneArrayC, "opaque"}};
      for (const auto& a : arrays) {
        const std::uint32_t ref = LoadLE32(p + a.at);
        // The per-bone arrays do not hold their own length, so the mesh's bone count is noted
        // under each array's handle.
        if (ref) m_BoneCounts[ref] = count;
        Ref(j, a.key, ref, a.role, blocks);
      }
      j.EndObject();
    } else if (type == kTypeLegacyMeshExtra) {
      Ref(j, "extra_a", LoadLE32(p + legacy::kExtraA), "opaque", blocks);
      Ref(j, "extra_b", LoadLE32(p + legacy::kExtraB), "opaque", blocks);
    }
  }

  // A model draws through its sub-prims: they are queued as prims of their own, while the array
  // that lists them is dumped as a block.
  void Model(const Record& r, JsonWriter& j, std::vector<std::pair<std::uint32_t, std::string>>& blocks,
             std::vector<std::uint32_t>& prims) {
    Need(r, model::kRecordSize, "a model");
    const std::uint8_t* p = At(r);
    const std::uint32_t flags = LoadLE32(p + model::kFlags);
    j.Key("flags").UInt(flags);
    const std::uint32_t link = LoadLE32(p + model::kBoneLink);
    if (link) {
      const Record& lr = Live(link, "the bone link");
      // The link block is longer when the reflector flag is set, as it then holds a reference to
      // the reflector settings as well.
      Need(lr, (flags & model::kFlagReflector) ? model::kLinkSizeWithReflector : model::kLinkSize, "the bone link");
      // What the link block holds depends on flags that are stored in the model, so they are kept
      // for Block.
      m_LinkFlags[link] = flags;
    }
    Ref(j, "bone_link", link, "bone_link", blocks);
    const std::uint32_t count = LoadLE32(p + model::kSubPrimCount);
    j.Key("sub_prim_count").UInt(count);
    const std::uint32_t array = LoadLE32(p + model::kSubPrims);
    // A count without an array is refused, while an array with a count of 0 is fine and gives no
    // sub-prims.
    if (count && !array) throw Refused{"a model with sub-prims names no sub-prim array"};
    if (array) {
      const Record& ar = Live(array, "the sub-prim array");
      // The block may be larger than the count needs; only the counted entries are read and
      // printed.
      Need(ar, 4ull * count, "the sub-prim array");
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t sub = LoadLE32(At(ar) + 4 * i);
        // An entry of 0 is refused here, so the array cannot have gaps.
        Live(sub, "a sub-prim");
        prims.push_back(sub);
      }
      m_SubPrimCounts[array] = count;
    }
    Ref(j, "sub_prim_array", array, "sub_prim_array", blocks);
    j.Key("min");
    Floats(j, p + model::kMin, 3);
    j.Key("max");
    Floats(j, p + model::kMax, 3);
    const std::uint32_t culling = LoadLE32(p + model::kCullingPlanes);
    // The size must be checked here, because Block prints the two planes without a check.
    if (culling) Need(Live(culling, "the culling planes"), model::kCullingPlanesSize, "the culling planes");
    Ref(j, "culling_planes", culling, "culling_planes", blocks);
  }

  // Writes a mesh record, then follows its sub-mesh table to the vertex and index data. The
  // material decides how the record is read, so the layout is looked up before anything beyond the
  // basic record.
  void Mesh(const Record& r, JsonWriter& j, std::vector<std::pair<std::uint32_t, std::string>>& blocks) {
    Need(r, mesh::kRecordSize, "a mesh");
    const std::uint8_t* p = At(r);
    const std::uint16_t material = LoadLE16(p + kMaterialId);
    const MeshLayout layout = LayoutOf(material);
    if (std::strcmp(layout.name, "weighted52") == 0) Need(r, mesh::kWeightedRecordSize, "a weighted mesh");
    // The fur values are read from bytes 72 and 80 further down, beyond what the check for a basic
    // mesh promises.
    if (layout.fur) Need(r, 84, "a fur mesh");
    j.Key("record_size").UInt(r.size).Key("mesh_class").UInt(p[mesh::kClass]).Key("mesh_flags").UInt(p[mesh::kMeshFlags]);
    j.Key("pass_mask").UInt(p[mesh::kPassMask]).Key("variant").UInt(p[mesh::kVariant]).Key("material_id").UInt(material);
    j.Key("decal_flags").UInt(LoadLE32(p + mesh::kDecalFlags)).Key("flags").UInt(LoadLE32(p + mesh::kFlags));
    j.Key("serial").UInt(LoadLE32(p + mesh::kSerial)).Key("layout").String(layout.name);
    // Scatter and water records hold their own fields in place of the sub-mesh table, so both
    // leave before that is read.
    if (std::strcmp(layout.name, "scatter") == 0) return ScatterRecord(r, j, blocks);
    if (std::strcmp(layout.name, "water") == 0) return WaterRecord(r, j);
    const std::uint32_t table = LoadLE32(p + mesh::kSubMeshTable);
    const std::uint32_t frameWord = LoadLE32(p + mesh::kAnimCount);
    // The frame word counts only for layouts that can hold frames: with a word of 5 a "mesh40"
    // mesh of sub-type 0 has 5 frames, a weighted one has 1. A word of 0 also gives 1.
    const std::uint32_t frames = layout.frames && frameWord ? frameWord : 1;
    if (table) {
      const Record& tr = Live(table, "the sub-mesh table");
      Need(tr, 4, "the sub-mesh table");
      // The table has no count of its own; its length is the block size divided by 4. Each entry
      // must be a live handle, so an entry of 0 refuses the mesh.
      for (std::uint32_t i = 0; i < tr.size / 4; ++i) {
        const std::uint32_t sub = LoadLE32(At(tr) + 4 * i);
        const Record& sr = Live(sub, "a sub-mesh");
        Need(sr, mesh::kSubMeshSize, "a sub-mesh record");
        const std::uint8_t* s = At(sr);
        const std::uint32_t count = LoadLE32(s + mesh::kSubVertexCount);
        const std::uint32_t vertices = LoadLE32(s + mesh::kSubVertices);
        const std::uint32_t indices = LoadLE32(s + mesh::kSubIndices);
        if (vertices) {
          const Record& vr = Live(vertices, "vertices");
          // With a stride of 0 there is nothing to check against, and Vertices will fit the stride
          // to the block instead.
          if (layout.stride) Need(vr, std::uint64_t(count) * frames * layout.stride, "the vertex data");
          m_VertexBlocks[vertices] = {layout.name, count, frames};
        }
        if (indices) CheckIndexBlocks(Live(indices, "an index block"), count);
        // Queued by hand rather than through Ref, since the mesh's own JSON names only the table
        // and the sub-mesh block names the other two.
        blocks.emplace_back(sub, "submesh");
        if (vertices) blocks.emplace_back(vertices, "vertices");
        if (indices) blocks.emplace_back(indices, "index_blocks");
      }
    }
    Ref(j, "submesh_table", table, "submesh_table", blocks);
    j.Key("anim").BeginArray().UInt(frameWord).UInt(LoadLE16(p + mesh::kAnim1)).UInt(LoadLE16(p + mesh::kAnim2)).EndArray();
    // These two values exist only in records of the longer size, so the record's size decides, not
    // the layout.
    if (r.size >= mesh::kWeightedRecordSize)
      j.Key("values").BeginArray().UInt(LoadLE32(p + mesh::kValue0)).UInt(LoadLE32(p + mesh::kValue1)).EndArray();
    if (layout.fur) j.Key("fur").BeginArray().UInt(p[72]).UInt(p[80]).EndArray();
  }

  // A scatter field: its grid of (R + 1) x (C + 1) points and the tables it names.
  void ScatterRecord(const Record& r, JsonWriter& j, std::vector<std::pair<std::uint32_t, std::string>>& blocks) {
    const std::uint8_t* p = At(r);
    // There is one more point than cells in each direction: 4 by 3 cells give 5 * 4 = 20 points.
    // Both numbers are single bytes, so the product is at most 65536.
    const std::uint32_t points = (p[scatter::kCells] + 1u) * (p[scatter::kRows] + 1u);
    Need(r, scatter::kGrid + std::uint64_t(points) * scatter::kGridPointSize, "a scatter record with its grid");
    j.Key("cells").BeginArray().UInt(p[scatter::kCells]).UInt(p[scatter::kRows]).EndArray();
    j.Key("billboards").UInt(p[scatter::kBillboards]);
    Ref(j, "patterns", LoadLE32(p + scatter::kPatterns), "scatter_patterns", blocks);
    Ref(j, "variants", LoadLE32(p + scatter::kVariants), "scatter_variants", blocks);
    j.Key("colour_scale_min");
    Floats(j, p + scatter::kColourScaleMin, 3);
    j.Key("colour_scale_max");
    Floats(j, p + scatter::kColourScaleMax, 3);
    j.Key("format").UInt(p[scatter::kFormat]);
    // Writes one array for each attribute instead of one object for each point, so entry i of
    // "flags", "argb" and "p" belongs to the same grid point.
    auto each = [&](const char* key, auto&& item) {
      j.Key(key).BeginArray();
      for (std::uint32_t i = 0; i < points; ++i) item(p + scatter::kGrid + std::size_t(i) * scatter::kGridPointSize);
      j.EndArray();
    };
    j.Key("grid").BeginObject();
    each("flags", [&](const std::uint8_t* q) { j.UInt(q[0]); });
    each("argb", [&](const std::uint8_t* q) { j.BeginArray().UInt(q[1]).UInt(q[2]).UInt(q[3]).UInt(q[4]).EndArray(); });
    each("p", [&](const std::uint8_t* q) { Floats(j, q + scatter::kGridPointPosition, 3); });
    j.EndObject();
  }

  // A water patch: its grid, waves and texture mapping.
  void WaterRecord(const Record& r, JsonWriter& j) {
    Need(r, water::kRecordSize, "a water record");
    const std::uint8_t* p = At(r);
    j.Key("cells").BeginArray().UInt(LoadLE32(p + water::kCellsX)).UInt(LoadLE32(p + water::kCellsZ)).EndArray();
    j.Key("size");
    Floats(j, p + water::kSize, 2);
    j.Key("origin");
    Floats(j, p + water::kOrigin, 3);
    j.Key("waves").BeginArray();
    // Each wave takes 20 bytes, which are the five floats written here.
    for (std::uint32_t w = 0; w < water::kWaveCount; ++w) Floats(j, p + water::kWaves + 20 * w, 5);
    j.EndArray().Key("uv_origin");
    Floats(j, p + water::kUvOrigin, 2);
    j.Key("uv_span");
    Floats(j, p + water::kUvSpan, 2);
  }

  // Checks the index data of one sub-mesh: a u16 number of blocks, then for each a u16 length and
  // its indices. One block of 3 indices takes 2 + 2 + 6 = 10 bytes. Bytes after the last block are
  // accepted, unlike in the strips of a legacy mesh, where the count must match exactly.
  void CheckIndexBlocks(const Record& r, std::uint32_t vertexCount) {
    Need(r, 2, "an index block");
    const std::uint8_t* d = At(r);
    const std::uint32_t blocks = LoadLE16(d);
    // Kept as a byte position in 64 bits, so the additions below cannot wrap.
    std::uint64_t at = 2;
    for (std::uint32_t b = 0; b < blocks; ++b) {
      if (at + 2 > r.size) throw Refused{"the index blocks run past their block"};
      const std::uint32_t n = LoadLE16(d + at);
      at += 2;
      if (at + 2ull * n > r.size) throw Refused{"the index blocks run past their block"};
      for (std::uint32_t i = 0; i < n; ++i)
        if (LoadLE16(d + at + 2 * i) >= vertexCount) throw Refused{"an index names a vertex past the vertex count"};
      at += 2ull * n;
    }
  }

  void Light(const Record& r, JsonWriter& j) {
    // The size common to the kinds comes first because the kind byte must be read before the exact
    // size is known.
    Need(r, light::kUnboundedSize, "a light");
    const std::uint8_t* p = At(r);
    const std::uint8_t kind = p[light::kKind];
    const std::uint32_t size = light::SizeOfKind(kind);
    if (!size) throw Refused{"the light kind " + std::to_string(kind) + " is unknown"};
    Need(r, size, "a light of its kind");
    // From the unbounded kind upwards, a range of 0 and the unbounded kind must go together: a
    // bounded light with range 0, or an unbounded one with a range, is refused.
    if (kind >= light::kKindUnbounded && (LoadLEFloat(p + light::kRange) == 0.0f) != (kind == light::kKindUnbounded))
      throw Refused{"the light kind does not match its range"};
    j.Key("kind").UInt(kind).Key("light_flags").UInt(LoadLE16(p + light::kLightFlags));
    j.Key("colour").UInt(LoadLE32(p + light::kColour)).Key("intensity").Float(LoadLEFloat(p + light::kIntensity));
    j.Key("texture").UInt(LoadLE32(p + light::kTexture)).Key("parameter").UInt(LoadLE32(p + light::kParameter));
    j.Key("near").Float(LoadLEFloat(p + light::kNear)).Key("range").Float(LoadLEFloat(p + light::kRange));
    // The comparison relies on the order of the kind constants: kinds after the projector have no
    // such field.
    if (kind <= light::kKindProjector) j.Key("recip").Float(LoadLEFloat(p + light::kRecip));
    if (kind == light::kKindCone || kind == light::kKindProjector) {
      j.Key("cone");
      Floats(j, p + light::kOuter, 5);
    }
    if (kind == light::kKindProjector) j.Key("projector").UInt(LoadLE32(p + light::kProjector));
  }

  // Decodes one block by the role it plays and returns its JSON. The handle must already have
  // passed Live. Some sizes are checked here, others while the prim was read, so a new way to
  // reach a role has to keep to the same checks.
  std::string Block(std::uint32_t h, const std::string& role) {
    const Record& r = m_Records[h];
    const std::uint8_t* p = At(r);
    JsonWriter j;
    j.BeginObject().Key("handle").UInt(h).Key("role").String(role);
    if (role == "bounds") {
      Need(r, bounds::kSize, "a bounds record");
      j.Key("max");
      Floats(j, p + bounds::kMax, 3);
      j.Key("min");
      Floats(j, p + bounds::kMin, 3);
    } else if (role == "planes") {
      Need(r, 4, "a plane list");
      const std::uint32_t n = LoadLE32(p);
      // The count must be read before the full size is known, hence two checks: 6 planes need 4 +
      // 6 * 16 = 100 bytes.
      Need(r, 4 + 16ull * n, "a plane list");
      j.Key("planes").BeginArray();
      for (std::uint32_t i = 0; i < n; ++i) Floats(j, p + 4 + 16 * i, 4);
      j.EndArray();
    } else if (role == "vertices") {
      Vertices(r, m_VertexBlocks[h], j);
    } else if (role == "strips" || role == "index_blocks") {
      // A u16 count of strips (or blocks), each a u16 count and that many u16 indices.
      j.Key(role == "strips" ? "strips" : "blocks").BeginArray();
      // Position in words, starting after the count in word 0. The lengths are trusted here
      // because LegacyMesh and CheckIndexBlocks have walked the same data.
      std::uint32_t at = 1;
      for (std::uint32_t s = 0, n = LoadLE16(p); s < n; ++s) {
        const std::uint32_t len = LoadLE16(p + 2 * at++);
        j.BeginArray();
        for (std::uint32_t i = 0; i < len; ++i) j.UInt(LoadLE16(p + 2 * at++));
        j.EndArray();
      }
      j.EndArray();
    } else if (role == "submesh_table" || role == "sub_prim_array") {
      // A sub-mesh table fills its block, while a sub-prim array may be shorter than its block and
      // needs the count noted by Model.
      const std::uint32_t n = role == "submesh_table" ? r.size / 4 : m_SubPrimCounts[h];
      j.Key("entries").BeginArray();
      for (std::uint32_t i = 0; i < n; ++i) j.UInt(LoadLE32(p + 4 * i));
      j.EndArray();
    } else if (role == "submesh") {
      j.Key("vertex_count").UInt(LoadLE32(p + mesh::kSubVertexCount)).Key("vertices").UInt(LoadLE32(p + mesh::kSubVertices));
      j.Key("value").UInt(LoadLE32(p + mesh::kSubValue)).Key("indices").UInt(LoadLE32(p + mesh::kSubIndices));
    } else if (role == "bone_link") {
      const std::uint32_t flags = m_LinkFlags[h];
      // With the bones flag set the bone record is required, so Live refuses a 0; the reflector
      // settings below may be 0.
      if (flags & model::kFlagBones) {
        const std::uint32_t bones = LoadLE32(p + model::kLinkBoneRecord);
        Live(bones, "the bone record");
        j.Key("bone_record").UInt(bones);
        // Blocks found inside a block are put aside and decoded at the end of this call, after its
        // own text is finished.
        m_Extra.emplace_back(bones, "bone_record");
      }
      if (flags & model::kFlagReflector) {
        const std::uint32_t settings = LoadLE32(p + model::kLinkReflector);
        if (settings) Need(Live(settings, "the reflector settings"), model::kReflectorSize, "the reflector settings");
        j.Key("reflector").UInt(settings);
        if (settings) m_Extra.emplace_back(settings, "reflector_settings");
      }
    } else if (role == "bone_record") {
      Need(r, bones::kRecordSize, "a bone record");
      const std::uint32_t count = LoadLE32(p + bones::kCount);
      j.Key("bone_count").UInt(count).Key("arrays").BeginObject();
      const struct {
        const char* key;
        std::uint32_t at;
        const char* role;
      } arrays[] = {{"definitions", bones::kDefinitions, "bone_definitions"}, {"default_pose", bones::kDefaultPose, "bone_pose"},
                    {"rest", bones::kRest, "opaque"},     {"b", bones::kArrayB, "bone_matrices"},
                    {"channels", bones::kChannels, "opaque"}, {"a", bones::kArrayA, "opaque"}, {"c", bones::kArrayC, "opaque"}};
      for (const auto& a : arrays) {
        const std::uint32_t ref = LoadLE32(p + a.at);
        // Live comes first in the chain, so a bad reference throws before it is queued. The count
        // is kept by handle, as the array blocks cannot tell their own length.
        if (ref) Live(ref, a.key), m_Extra.emplace_back(ref, a.role), m_BoneCounts[ref] = count;
        j.Key(a.key).UInt(ref);
      }
      j.EndObject().Key("values").BeginArray();
      for (int i = 0; i < 6; ++i) j.UInt(LoadLE32(p + bones::kValues + 4 * i));
      j.EndArray().Key("lod_counts").BeginArray();
      for (int i = 0; i < 8; ++i) j.UInt(LoadLE16(p + bones::kLodCounts + 2 * i));
      j.EndArray();
    } else if (role == "bone_definitions" || role == "bone_pose" || role == "bone_matrices") {
      // The per-bone arrays in the skeleton encoding the engine reads: 64-byte definitions, the
      // default pose as quaternion (x, y, z, w) and position, array B as ZMat3 rows.
      const std::uint32_t n = m_BoneCounts[h];
      if (role == "bone_definitions") {
        Need(r, ZSkeletonPrim::kDefinitionBytes * n, "the bone definitions");
        j.Key("bones").BeginArray();
        for (std::uint32_t b = 0; b < n; ++b) j.Hex(p + ZSkeletonPrim::kDefinitionBytes * b, ZSkeletonPrim::kDefinitionBytes);
      } else {
        const bool pose = role == "bone_pose";
        const std::size_t stride = pose ? ZSkeletonPrim::kPoseBytes : ZSkeletonPrim::kOrientationBytes;
        Need(r, stride * n, pose ? "the default pose" : "the bone matrices");
        j.Key(pose ? "pose" : "m").BeginArray();
        for (std::uint32_t b = 0; b < n; ++b) Floats(j, p + stride * b, int(stride / 4));
      }
      j.EndArray();
    } else if (role == "culling_planes") {
      // Two planes of four floats each, at bytes 0 and 16; Model has checked the size.
      j.Key("planes").BeginArray();
      Floats(j, p, 4);
      Floats(j, p + 16, 4);
      j.EndArray();
    } else if (role == "reflector_settings") {
      // The size was checked when the bone link that names these settings was read.
      j.Key("room_walk").UInt(LoadLE32(p)).Key("fog_colour").UInt(LoadLE32(p + 4));
      j.Key("fog_start").Float(LoadLEFloat(p + 8)).Key("fog_end").Float(LoadLEFloat(p + 12));
    } else if (role == "scatter_patterns") {
      // Checked with the prim: 8 patterns, then whole sample records.
      j.Key("patterns").BeginArray();
      for (std::uint32_t i = 0; i < scatter::kPatternCount; ++i) {
        const std::uint8_t* q = p + i * scatter::kPatternSize;
        j.BeginArray().Int(std::int32_t(LoadLE32(q))).Int(std::int32_t(LoadLE32(q + 4))).Int(std::int32_t(LoadLE32(q + 8))).EndArray();
      }
      j.EndArray().Key("samples").BeginArray();
      // The samples have no stored count: they fill whatever the patterns leave of the block.
      const std::uint32_t samples = (r.size - scatter::kPatternCount * scatter::kPatternSize) / scatter::kSampleSize;
      for (std::uint32_t i = 0; i < samples; ++i) {
        const std::uint8_t* q = p + scatter::kPatternCount * scatter::kPatternSize + i * scatter::kSampleSize;
        j.BeginArray().Float(LoadLEFloat(q)).Float(LoadLEFloat(q + 4)).Float(LoadLEFloat(q + scatter::kSampleSizeValue)).EndArray();
      }
      j.EndArray();
    } else if (role == "scatter_variants") {
      j.Key("bytes").BeginArray();
      for (std::uint32_t i = 0; i < r.size; ++i) j.UInt(p[i]);
      j.EndArray();
    } else if (role == "flat_area") {
      Need(r, flatarea::kAreaSize, "a flat area block");
      j.Key("max_x").Float(LoadLEFloat(p + flatarea::kMaxX)).Key("max_z").Float(LoadLEFloat(p + flatarea::kMaxZ));
      j.Key("min_x").Float(LoadLEFloat(p + flatarea::kMinX)).Key("min_z").Float(LoadLEFloat(p + flatarea::kMinZ));
    } else {
      // Covers the "opaque" role and any role without a branch above, so a mistyped role shows up
      // as hex and not as an error.
      j.Key("hex").Hex(p, r.size);
    }
    j.EndObject();
    std::string text = j.Text();
    // Blocks reached from blocks (bone records and their arrays, reflector settings).
    std::vector<std::pair<std::uint32_t, std::string>> extra;
    // The list is taken out of the member first, because the calls below add to that same member
    // and would disturb a loop over it. The nesting is short: a bone link leads to a bone record,
    // that leads to its arrays, and those lead nowhere.
    extra.swap(m_Extra);
    for (const auto& [block, blockRole] : extra)
      if (!m_Blocks.count(block)) m_Blocks[block] = Block(block, blockRole);
    return text;
  }

  // Describes a vertex block from the mesh that uses it, as the block itself is nothing but
  // vertices.
  struct VertexBlock {
    const char* layout = "raw";
    std::uint32_t count = 0, frames = 1;
  };

  // Writes the vertices as one array for each attribute. Frames lie one after another, so vertex v
  // of frame f is entry f * count + v of each array.
  void Vertices(const Record& r, const VertexBlock& v, JsonWriter& j) {
    const std::uint8_t* p = At(r);
    const std::string layout = v.layout;
    j.Key("layout").String(layout).Key("frames").UInt(v.frames).Key("count").UInt(v.count);
    const std::uint32_t n = v.count * v.frames;
    if (layout == "raw") {
      // For an unknown layout the stride is the block size shared out over the vertices: 1200
      // bytes for 30 vertices give 40. With no vertices it is 0, which avoids the division and
      // gives an empty list.
      const std::uint32_t stride = n ? r.size / n : 0;
      j.Key("stride").UInt(stride).Key("hex").BeginArray();
      for (std::uint32_t i = 0; i < n; ++i) j.Hex(p + std::size_t(i) * stride, stride);
      j.EndArray();
      return;
    }
    // The three layouts not named here, both weighted ones and the skinned one, have vertices of
    // 52 bytes.
    const std::uint32_t stride = layout == "mesh40" ? 40 : layout == "legacy36" ? 36 : layout == "shadow16" ? 16 : 52;
    auto list = [&](const char* key, auto&& item) {
      j.Key(key).BeginArray();
      for (std::uint32_t i = 0; i < n; ++i) item(p + std::size_t(i) * stride);
      j.EndArray();
    };
    // These helpers return a reader for a given offset. The offset must be captured by value,
    // since the parameter is gone once the helper has returned.
    auto f3 = [&](std::uint32_t at) { return [&, at](const std::uint8_t* q) { Floats(j, q + at, 3); }; };
    auto f2 = [&](std::uint32_t at) { return [&, at](const std::uint8_t* q) { Floats(j, q + at, 2); }; };
    auto u32 = [&](std::uint32_t at) { return [&, at](const std::uint8_t* q) { j.UInt(LoadLE32(q + at)); }; };
    // The position is the first 12 bytes in each of these layouts.
    list("p", f3(0));
    if (layout == "legacy36") {
      // Position 12, normal 12, colour 4 and texture coordinates 8 bytes make up the 36.
      list("n", f3(12)), list("c", u32(24)), list("uv", f2(28));
    } else if (layout == "mesh40") {
      // The normal is a packed word here, not three floats: 12 + 4 + 4 + 8 + 4 + 4 and the 4 bytes
      // of "uv2" below make 40.
      list("n", u32(12)), list("c", u32(16)), list("uv", f2(20)), list("t", u32(28)), list("b", u32(32));
      list("uv2", [&](const std::uint8_t* q) {
        j.BeginArray().Int(std::int16_t(LoadLE16(q + 36))).Int(std::int16_t(LoadLE16(q + 38))).EndArray();
      });
    } else if (layout == "weighted52" || layout == "oldweighted52") {
      list("w", f3(12));
      list("bi", [&](const std::uint8_t* q) { j.BeginArray().UInt(q[24]).UInt(q[25]).UInt(q[26]).UInt(q[27]).EndArray(); });
      // After 28 bytes of position, weights and bone indices the two weighted layouts part: packed
      // normal, tangent and binormal words in one, a normal of three floats in the other. Both end
      // at 52.
      if (layout == "weighted52") {
        list("n", u32(28)), list("c", u32(32)), list("uv", f2(36)), list("t", u32(44)), list("b", u32(48));
      } else {
        list("n", f3(28)), list("c", u32(40)), list("uv", f2(44));
      }
    } else if (layout == "skinned52") {
      // The 40 bytes after the position are written as hex, undecoded.
      list("rest", [&](const std::uint8_t* q) { j.Hex(q + 12, 40); });
    } else if (layout == "shadow16") {
      list("c", u32(12));
    }
  }

  // Refers to the caller's bytes, and every pointer from At points into them.
  const std::vector<std::uint8_t>& m_File;
  const ZMaterialTableD3D* m_Materials;
  ZPrimControlWintel m_Engine;
  // End of the used data; ReadHeader makes sure that it does not pass the end of the file.
  std::uint32_t m_End = 0;
  std::vector<Record> m_Records;
  std::set<std::uint32_t> m_Queue, m_Done;
  std::map<std::uint32_t, std::string> m_Prims, m_Blocks;
  std::vector<std::pair<std::uint32_t, std::string>> m_Errors, m_Extra;
  // Filled while a mesh is read and looked up by Block under the same handle, so the mesh has to
  // come first.
  std::map<std::uint32_t, VertexBlock> m_VertexBlocks;
  std::map<std::uint32_t, std::uint32_t> m_StripWords, m_SubPrimCounts, m_LinkFlags, m_BoneCounts;
};

int PrmDumpUsage() {
  std::fprintf(stderr, "usage: vqtool prm dump FILE.prm [--roots @ROOTS] [--mat FILE.mat]\n");
  return 1;
}

void PrintDumpRefused(const char* kind, const std::string& message) {
  JsonWriter j;
  j.BeginObject().Key("kind").String(kind).Key("refused").String(message).EndObject();
  std::printf("%s\n", j.Text().c_str());
}

}  // namespace

// The first argument is the data file, since the "dump" word has been taken off by the caller. The
// material data and the roots are read before the prim file, so their errors are reported first.
int PrmDumpMain(int argc, char** argv) {
  if (argc < 1) return PrmDumpUsage();
  std::string rootsFile, matFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The roots must be given as a file with a leading '@', which is dropped: "@roots.txt" opens
    // "roots.txt". Anything else after the option leads to the usage text.
    if (arg == "--roots" && i + 1 < argc && argv[i + 1][0] == '@') {
      rootsFile = argv[++i] + 1;
    } else if (arg == "--mat" && i + 1 < argc) {
      matFile = argv[++i];
    } else {
      return PrmDumpUsage();
    }
  }
  std::vector<std::uint32_t> roots;
  // Without a roots file the walk has nothing to start from: the dump then shows the records, and
  // lists the handles in use as unreached.
  if (!rootsFile.empty()) {
    std::vector<std::uint8_t> text;
    if (!os::ReadWholeFile(rootsFile.c_str(), text)) {
      std::fprintf(stderr, "vqtool prm: cannot read '%s'\n", rootsFile.c_str());
      return 1;
    }
    std::string word;
    // The added line end closes the last word, so a file that does not end in a line break keeps
    // its last handle.
    text.push_back('\n');
    for (std::uint8_t c : text) {
      if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
        if (word.empty()) continue;
        char* end = nullptr;
        // Base 0 takes the number's form from its prefix: "31" and "0x1F" both give 31, while
        // "010" is octal and gives 8.
        const unsigned long v = std::strtoul(word.c_str(), &end, 0);
        // Text left after the number refuses the whole list, so a typing error cannot quietly drop
        // a root.
        if (*end || v > 0xFFFFFFFFul) {
          std::fprintf(stderr, "vqtool prm: '%s' in '%s' is no handle\n", word.c_str(), rootsFile.c_str());
          return 1;
        }
        roots.push_back(std::uint32_t(v));
        word.clear();
      } else {
        word += char(c);
      }
    }
  }
  ZMaterialTableD3D materials;
  std::vector<std::uint8_t> mat;
  if (!matFile.empty()) {
    std::string refused;
    if (!os::ReadWholeFile(matFile.c_str(), mat)) {
      std::fprintf(stderr, "vqtool prm: cannot read '%s'\n", matFile.c_str());
      return 1;
    }
    // The size is tested first and leaves the message empty, which is how the next line tells that
    // case from a refusal by the table.
    if (mat.size() > 0xFFFFFFFFu || !materials.Read(mat.data(), std::uint32_t(mat.size()), refused)) {
      PrintDumpRefused("mat", refused.empty() ? "the material data is larger than 4 GB" : refused);
      return 1;
    }
  }
  const ZRenderMaterialData matData(mat.data(), std::uint32_t(mat.size()));
  ZPrimMaterialsD3D source(materials, matData, nullptr);
  std::vector<std::uint8_t> file;
  if (!os::ReadWholeFile(argv[0], file)) {
    std::fprintf(stderr, "vqtool prm: cannot read '%s'\n", argv[0]);
    return 1;
  }
  // The table, source and file are passed by pointer or reference, so they are declared before the
  // dump and outlive it. Without material data both pointers are null, and the meshes come out
  // raw.
  PrmDump dump(file, matFile.empty() ? nullptr : &materials, matFile.empty() ? nullptr : &source, argv[0]);
  std::string refused;
  if (!dump.ReadHeader(refused)) {
    PrintDumpRefused("prm", refused);
    return 1;
  }
  return dump.Dump(roots);
}

}  // namespace vq::tool
