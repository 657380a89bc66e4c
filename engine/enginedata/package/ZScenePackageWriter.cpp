/*
 * Turns a scene description held in memory into the byte arrays of a scene package, and those into
 * a zip archive. The tree is first checked and flattened depth-first; a geom's position in that
 * list gives its id and its places in the geom data. Blocks are appended to the scene data next,
 * because their offsets feed both the geom descriptions and the extra properties. The geom data is
 * then sized in full before it is filled, and the property stream walks the same tree in the same
 * order. The output files are replaced only after those steps have succeeded.
 */
#include "engine/enginedata/package/ZScenePackageWriter.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/package/ZGmsView.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZScenePackedFile.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/zstdlib/files/ZFileZip.h"

namespace vq {

namespace {

// Appends to a vector that it borrows, so the vector must outlive the sink. Bytes already in it
// stay in front of the new ones.
class BytesOutput final : public IOutputStream {
 public:
  explicit BytesOutput(std::vector<std::uint8_t>& out) : m_out(out) {}
  void Write(const void* data, std::size_t size) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_out.insert(m_out.end(), p, p + size);
  }

 private:
  std::vector<std::uint8_t>& m_out;
};

// The object field of a geom or controller: its properties in order.
class PropertyObject final : public ZSerializable {
 public:
  // Keeps a reference, not a copy: the property list must live until the serializer has finished
  // with this object.
  explicit PropertyObject(const std::vector<ZSceneProperty>& properties) : m_properties(properties) {}
  void Save(ISerializerStream* s) override {
    for (const ZSceneProperty& p : m_properties) {
      const std::int32_t key = s->GetKeyId(p.name.c_str());
      switch (p.type) {
        case ZSceneProperty::kInt: {
          // Here and in the cases below the serializer is handed a local copy, so the const scene
          // description stays untouched whatever a call does with its argument.
          std::int32_t v = p.integer;
          s->BeginField(key, kFieldInt);
          s->SerializeInt(v);
          s->EndField(kFieldInt);
          break;
        }
        case ZSceneProperty::kFloat: {
          float v = p.vec[0];
          s->BeginField(key, kFieldFloat);
          s->SerializeFloat(v);
          s->EndField(kFieldFloat);
          break;
        }
        case ZSceneProperty::kBool: {
          bool v = p.boolean;
          s->BeginField(key, kFieldBool);
          s->SerializeBool(v);
          s->EndField(kFieldBool);
          break;
        }
        case ZSceneProperty::kString: {
          std::string v = p.text;
          s->BeginField(key, kFieldString);
          s->SerializeString(v);
          s->EndField(kFieldString);
          break;
        }
        case ZSceneProperty::kVec3: {
          float v[3] = {p.vec[0], p.vec[1], p.vec[2]};
          s->SerializeFloatArray(key, v, 3);
          break;
        }
        case ZSceneProperty::kInts: {
          // The count is written ahead of the elements, and each element is a field under the
          // array's own key. An empty list still gives an array, with count 0.
          s->BeginArray(key, std::int32_t(p.ints.size()));
          for (std::int32_t v : p.ints) {
            s->BeginField(key, kFieldInt);
            s->SerializeInt(v);
            s->EndField(kFieldInt);
          }
          s->EndArray();
          break;
        }
        case ZSceneProperty::kFloats: {
          std::vector<float> v = p.floats;
          s->SerializeFloatArray(key, v.data(), int(v.size()));
          break;
        }
        case ZSceneProperty::kBlob: {
          std::string bytes = p.text;
          s->SerializeBlob(key, bytes.data(), std::uint32_t(bytes.size()));
          break;
        }
        case ZSceneProperty::kGeomPaths: {
          s->BeginArray(key, std::int32_t(p.paths.size()));
          for (std::string v : p.paths) {
            s->BeginField(key, kFieldString);
            s->SerializeString(v);
            s->EndField(kFieldString);
          }
          s->EndArray();
          break;
        }
      }
    }
  }

 private:
  const std::vector<ZSceneProperty>& m_properties;
};

// A geom in list order with what its entry and description need.
struct Flat {
  const ZSceneGeomDesc* geom;
  std::string path;
  // How many open parents end before this geom. For a root group A holding B, which holds D,
  // followed by a root geom C, the values are 0, 0, 0 and 2.
  std::uint32_t climb;
  std::uint8_t drawKind;
  bool isGroup;
};

// Checks and flattens the tree. The flat entries point into the caller's scene, so the scene must
// neither move nor change while they are in use. Errors go straight into the caller's string.
struct Builder {
  const ZGeomClassRegistry& classes;
  std::string& error;
  std::vector<Flat> flat;
  std::uint32_t depth = 0;  // depth of the current parent below the root

  // Appends each geom before its children, which gives the depth-first list. On entry `depth`
  // equals `parentDepth`, and coming back from a subtree can only leave it larger, so the unsigned
  // subtraction for the climb cannot wrap.
  bool Walk(const std::vector<ZSceneGeomDesc>& geoms, std::uint32_t parentDepth,
            const std::string& parentPath) {
    for (const ZSceneGeomDesc& g : geoms) {
      // The climb is later stored in the 7 bits from 25 to 31 of a list entry. Stopping at parent
      // depth 127 keeps the largest climb at 127, which just fits. The test sits inside the loop,
      // so an empty child list is not an error.
      if (parentDepth > 127) {
        error = "geom \"" + parentPath + "\": the tree is nested deeper than 128 levels";
        return false;
      }
      // Portal targets are compared with these paths: B below A becomes "A/B", while a geom
      // directly below the root has just its own name.
      const std::string path = parentPath.empty() ? g.name : parentPath + "/" + g.name;
      const ZGeomClassEntry* entry = FindGeomClass(classes, g.classConstant);
      if (!entry) {
        error =
            "geom \"" + path + "\": class 0x" + Hex(std::uint32_t(g.classConstant)) + " is not registered";
        return false;
      }
      const bool isGroup = entry->IsKindOf(&geomclass::ZGROUP);
      if (!g.children.empty() && !isGroup) {
        error = "geom \"" + path + "\": class " + entry->Name() + " is no group and cannot hold children";
        return false;
      }
      // The flags share a description word with the group flags, which are shifted to bits 24-31.
      // A flag above bit 19 could otherwise end up among them.
      if (g.flags > 0xFFFFFu) {
        error = "geom \"" + path + "\": flags 0x" + Hex(g.flags) + " use bits above 19";
        return false;
      }
      if (g.row > 2) {
        error = "geom \"" + path + "\": record row " + std::to_string(g.row) + " is not 0 to 2";
        return false;
      }
      // `depth` still holds the level where the previous geom, or its subtree, ended. After a geom
      // at depth 2, one whose parent is at depth 0 gets climb 2.
      flat.push_back(Flat{&g, path, depth - parentDepth,
                          static_cast<std::uint8_t>(ZBaseGeom::GetClassDrawKind(entry)), isGroup});
      depth = parentDepth;
      if (!g.children.empty()) {
        depth = parentDepth + 1;
        if (!Walk(g.children, parentDepth + 1, path)) return false;
      }
    }
    return true;
  }

  // Eight hex digits and the terminator are the most a 32-bit value needs, so 16 characters
  // suffice.
  static std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }
};

// Overwrites four bytes in little-endian order and never grows the vector, so `at + 4` must not
// exceed its size.
void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  StoreLE32(out.data() + at, value);
}

// Values the writer adds to a geom's own (where a room's portals and static-shadow block lie).
using ExtraProperties = std::map<const ZSceneGeomDesc*, std::vector<ZSceneProperty>>;

bool WriteProperties(const ZSceneDesc& scene, const ExtraProperties& extra, std::vector<std::uint8_t>& prp) {
  BytesOutput sink(prp);
  ZPackedOutput out(&sink, nullptr, kScenePropertyFlags, kScenePropertyChannel, 0);
  WriteSceneDefines(out, scene.defines);
  const std::int32_t kControllers = out.GetKeyId("Controllers");
  const std::int32_t kControllerName = out.GetKeyId("ControllerName");
  const std::int32_t kChildren = out.GetKeyId("Children");
  // Depth-first, the order of the geom list.
  struct Writer {
    ZPackedOutput& out;
    std::int32_t kControllers, kControllerName, kChildren;
    const ExtraProperties& extra;
    // Writes one geom: its object, its controllers, its child count, then the children themselves
    // by recursion. Children follow the count directly with no closing mark, so the count is what
    // delimits them.
    void Geom(const ZSceneGeomDesc& g) {
      // The added values go behind the geom's own in a merged copy. The copy is a local of this
      // call because the property object only refers to it.
      std::vector<ZSceneProperty> properties = g.properties;
      const auto more = extra.find(&g);
      if (more != extra.end()) properties.insert(properties.end(), more->second.begin(), more->second.end());
      PropertyObject object(properties);
      out.BeginField(out.GetKeyId(g.name.empty() ? kNoNameField : g.name.c_str()), kFieldObject);
      out.SerializeObject(object);
      out.EndField(kFieldObject);
      // The count is the number of controllers, although each one contributes two fields: its
      // class name and then a keyless object with its properties.
      out.BeginArray(kControllers, static_cast<std::int32_t>(g.controllers.size()));
      for (const ZSceneControllerDesc& c : g.controllers) {
        std::string name = c.className;
        out.BeginField(kControllerName, kFieldString);
        out.SerializeString(name);
        out.EndField(kFieldString);
        PropertyObject properties(c.properties);
        out.BeginField(kNoKey, kFieldObject);
        out.SerializeObject(properties);
        out.EndField(kFieldObject);
      }
      out.EndArray();
      std::int32_t children = static_cast<std::int32_t>(g.children.size());
      out.SerializeCount(kChildren, children);
      for (const ZSceneGeomDesc& c : g.children) Geom(c);
    }
  } writer{out, kControllers, kControllerName, kChildren, extra};
  for (const ZSceneGeomDesc& g : scene.geoms) writer.Geom(g);
  bool repack = false;
  out.BeginField(out.GetKeyId("SimpleRepack"), kFieldBool);
  out.SerializeBool(repack);
  out.EndField(kFieldBool);
  return out.Finish();
}

}  // namespace

bool WriteScenePackageFiles(const std::string& sceneName, const ZSceneDesc& scene, ZScenePackageFiles& files,
                            std::string& error) {
  return WriteScenePackageFiles(sceneName, scene, files, GetGeomClassRegistry(), error);
}

bool WriteScenePackageFiles(const std::string& sceneName, const ZSceneDesc& scene, ZScenePackageFiles& files,
                            const ZGeomClassRegistry& classes, std::string& error) {
  // The empty list leaves `depth` at its default of 0, which is the parent depth the first walk
  // starts with.
  Builder builder{classes, error, {}};
  if (!builder.Walk(scene.geoms, 0, "")) return false;
  // Done before any output is built, so that the message can name the define; a failure inside the
  // property stream yields only a general one.
  for (const ZSceneDefine& d : scene.defines) {
    if (!IsSceneDefineType(d.type)) {
      error = "define \"" + d.name + "\": unknown type " + std::to_string(d.type);
      return false;
    }
  }
  const std::vector<Flat>& flat = builder.flat;
  // Comes before the count is narrowed to 32 bits and before any table is sized by it.
  if (flat.size() > kGmsMaxGeoms) {
    error = std::to_string(flat.size()) + " geoms are more than the " + std::to_string(kGmsMaxGeoms) +
            " a scene may hold (its geom buffer has " + std::to_string(kMaxGeomRecords) + " records, " +
            std::to_string(kSpareGeomRecords) + " of them kept for the root and the geoms made while it runs)";
    return false;
  }
  const std::uint32_t n = static_cast<std::uint32_t>(flat.size());

  // buf: the material table, the names, then the blocks at multiples of 4.
  std::vector<std::uint8_t> buf;
  if (scene.materialTable.empty()) {
    // Stands in for a missing table: six header words, then zero words at 24, 28, 32 and 36. The
    // last header word, 40, is the first byte after the table.
    buf.assign(40, 0);
    const std::uint32_t materialHeader[6] = {24, 28, 32, 0, 36, 40};
    for (int i = 0; i < 6; ++i) Put(buf, std::size_t(i) * 4, materialHeader[i]);
  } else {
    buf = scene.materialTable;
  }
  // Unnamed geoms share this single zero byte. It also means `buf` is not empty when blocks are
  // appended, so no real block can get offset 0, the value that stands for an empty one.
  const std::uint32_t emptyName = static_cast<std::uint32_t>(buf.size());
  buf.push_back(0);
  std::vector<std::uint32_t> nameOffsets(n, emptyName);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string& name = flat[i].geom->name;
    if (name.empty()) continue;
    nameOffsets[i] = static_cast<std::uint32_t>(buf.size());
    buf.insert(buf.end(), name.begin(), name.end());
    buf.push_back(0);
  }
  // Appends a block at the next multiple of 4; its offset (0 for an empty block).
  auto appendBlock = [&buf](const std::vector<std::uint8_t>& block) -> std::uint32_t {
    if (block.empty()) return 0;
    buf.resize((buf.size() + 3) & ~std::size_t(3), 0);
    const std::uint32_t at = static_cast<std::uint32_t>(buf.size());
    buf.insert(buf.end(), block.begin(), block.end());
    return at;
  };
  std::vector<std::uint32_t> eventOffsets(n, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    eventOffsets[i] = appendBlock(flat[i].geom->eventData);
    for (std::uint32_t word : flat[i].geom->eventDataRelocations) {
      // A word that does not lie wholly inside the event data is skipped. This also covers a geom
      // without event data, where every listed position is out of range.
      if (std::size_t(word) + 4 > flat[i].geom->eventData.size()) continue;
      const std::size_t at = std::size_t(eventOffsets[i]) + word;
      // Turns a position within the event data into one within `buf`. If the data is placed at 64,
      // the word at position 8 holding 20 is found at 72 and becomes 84.
      Put(buf, at, LoadLE32(buf.data() + at) + eventOffsets[i]);
    }
  }
  // Rooms' portals: records of 56 bytes {4 corners, u32 target id, u16 0, u8 flags, u8 0}.
  ExtraProperties extra;
  for (std::uint32_t i = 0; i < n; ++i) {
    const ZSceneGeomDesc& g = *flat[i].geom;
    if (g.portals.empty()) continue;
    std::vector<std::uint8_t> records(g.portals.size() * 56, 0);
    for (std::size_t k = 0; k < g.portals.size(); ++k) {
      const ZScenePortalDesc& portal = g.portals[k];
      std::uint32_t target = 0;
      // The whole list exists by now, so a portal may lead to a geom that comes later than its
      // room. The search stops at the first match, so with duplicate paths the earliest geom wins.
      // Ids start at 1, which leaves 0 to mean not found.
      for (std::uint32_t j = 0; j < n && !target; ++j) {
        if (flat[j].path == portal.target) target = j + 1;
      }
      if (!target) {
        error = "geom \"" + flat[i].path + "\": portal " + std::to_string(k) + " leads into \"" + portal.target +
                "\", which names no geom";
        return false;
      }
      const std::size_t at = k * 56;
      for (int c = 0; c < 4; ++c) {
        for (int a = 0; a < 3; ++a) {
          std::uint32_t bits;
          std::memcpy(&bits, &portal.corners[c][a], 4);
          // Corners are stored one after another, three floats each, copied bit for bit: corner 2,
          // axis 1 goes to byte 2 * 12 + 1 * 4 = 28 of the record.
          Put(records, at + std::size_t(c * 12 + a * 4), bits);
        }
      }
      Put(records, at + 48, target);
      records[at + 54] = std::uint8_t(portal.flags | 0x2);
    }
    const std::uint32_t offset = appendBlock(records);
    ZSceneProperty place;
    place.name = "m_lPortalOffset";
    place.type = ZSceneProperty::kInt;
    place.integer = std::int32_t(offset);
    ZSceneProperty count = place;
    count.name = "m_lPortalCount";
    count.integer = std::int32_t(g.portals.size());
    // This assignment replaces whatever the geom had in the map. The portal loop must therefore
    // run before the two loops below, which append to the same entry.
    extra[&g] = {place, count};
  }
  // Rooms' own static-shadow blocks, as they are.
  for (std::uint32_t i = 0; i < n; ++i) {
    const ZSceneGeomDesc& g = *flat[i].geom;
    if (g.staticShadows.empty()) continue;
    ZSceneProperty place;
    place.name = "m_lStaticShadowOffset";
    place.type = ZSceneProperty::kInt;
    place.integer = std::int32_t(appendBlock(g.staticShadows));
    ZSceneProperty size = place;
    size.name = "m_lStaticShadowSize";
    size.integer = std::int32_t(g.staticShadows.size());
    extra[&g].push_back(place);
    extra[&g].push_back(size);
  }
  // Geoms' own data blocks, as they are, each placed through an int value of the geom.
  for (std::uint32_t i = 0; i < n; ++i) {
    const ZSceneGeomDesc& g = *flat[i].geom;
    for (const ZSceneDataBlockDesc& data : g.dataBlocks) {
      ZSceneProperty place;
      place.name = data.property;
      place.type = ZSceneProperty::kInt;
      // An empty block still produces its property, with the value 0, whereas rooms without
      // portals or shadows get no added property at all.
      place.integer = std::int32_t(appendBlock(data.bytes));
      extra[&g].push_back(place);
    }
  }
  const std::uint32_t weaponAt = appendBlock(scene.weaponTables);
  const std::uint32_t gameDataAt = appendBlock(scene.gameDataBlock);
  // Unlike the weapon tables and the game data, a missing dynamics block is marked with its own
  // constant and not with 0.
  const std::uint32_t dynamicsAt =
      scene.dynamicsBlock.empty() ? kGmsNoBufOffset : appendBlock(scene.dynamicsBlock);
  std::uint32_t eventBytes = 0;
  for (std::uint32_t i = 0; i < n; ++i)
    eventBytes += static_cast<std::uint32_t>(flat[i].geom->eventData.size());

  // gms: header, class table, record-kind tables, static table A, geom list, descriptions.
  std::map<std::int32_t, std::uint32_t> perClass;
  std::uint32_t groups = 0;
  // The group count must use the same class bit as the loop that hands out the record-kind tables.
  // The last table number then equals `groups`, within the `groups + 1` tables reserved.
  for (const Flat& f : flat) {
    ++perClass[f.geom->classConstant];
    if (std::uint32_t(f.geom->classConstant) & kGmsGroupClassBit) ++groups;
  }
  // Every section's position is fixed here, each from the end of the one before. Anything ahead of
  // the descriptions must stay a multiple of 4 long, because the list refers to descriptions by
  // word index.
  const std::size_t classAt = kGmsHeaderWords * 4;
  const std::size_t kindAt = classAt + 4 + perClass.size() * 12;
  const std::size_t staticAt = kindAt + std::size_t(groups + 1) * kGmsKindSlots * 4;
  const std::size_t listAt = staticAt + 4;
  const std::size_t descAt = listAt + 4 + std::size_t(n) * 8;
  const std::size_t lightAt = descAt + std::size_t(n) * kGmsDescriptionWords * 4;
  // The list bytes are padded to a word boundary, so 5 bytes occupy 8 after their size word. The
  // size word itself keeps the unpadded 5.
  const std::size_t navigationAt =
      lightAt + (scene.lightLists.empty() ? 0 : 4 + ((scene.lightLists.size() + 3) & ~std::size_t(3)));
  const std::size_t shadowsAt = navigationAt + (scene.navigation.empty() ? 0 : 4 + scene.navigation.size());
  const std::size_t gmsSize = shadowsAt + (scene.staticShadows.empty() ? 0 : 4 + scene.staticShadows.size());
  // A list entry has 24 bits for the description's word index, with the child flag and the climb
  // directly above them.
  if ((gmsSize / 4) > 0xFFFFFF) {
    error = std::to_string(n) + " geoms are more than the geom data's 24-bit word indices reach";
    return false;
  }
  // Starts out as zeros, so a field that is not set below reads as 0, such as the word of the
  // empty static table and the offsets of absent blocks.
  std::vector<std::uint8_t> gms(gmsSize, 0);
  Put(gms, kGmsGeomList * 4, std::uint32_t(listAt));
  Put(gms, kGmsClassTable * 4, std::uint32_t(classAt));
  Put(gms, kGmsKindTables * 4, std::uint32_t(kindAt));
  Put(gms, kGmsStaticTableA * 4, std::uint32_t(staticAt));
  Put(gms, kGmsMaterialTable * 4, 0);
  Put(gms, kGmsDynamicsBlock * 4, dynamicsAt);
  Put(gms, kGmsEventBytes * 4, eventBytes);
  Put(gms, kGmsWeaponTables * 4, weaponAt);
  Put(gms, kGmsGameData * 4, gameDataAt);
  if (!scene.lightLists.empty()) {
    Put(gms, kGmsLightLists * 4, std::uint32_t(lightAt));
    Put(gms, lightAt, std::uint32_t(scene.lightLists.size()));
    std::copy(scene.lightLists.begin(), scene.lightLists.end(), gms.begin() + std::ptrdiff_t(lightAt + 4));
  }
  if (!scene.navigation.empty()) {
    Put(gms, kGmsNavigation * 4, std::uint32_t(navigationAt));
    Put(gms, navigationAt, std::uint32_t(scene.navigation.size()));
    std::copy(scene.navigation.begin(), scene.navigation.end(),
              gms.begin() + std::ptrdiff_t(navigationAt + 4));
  }
  if (!scene.staticShadows.empty()) {
    Put(gms, kGmsStaticShadows * 4, std::uint32_t(shadowsAt));
    Put(gms, shadowsAt, std::uint32_t(scene.staticShadows.size()));
    std::copy(scene.staticShadows.begin(), scene.staticShadows.end(), gms.begin() + std::ptrdiff_t(shadowsAt + 4));
  }
  Put(gms, kGmsHighestGeomId * 4, n);
  Put(gms, classAt, std::uint32_t(perClass.size()));
  std::size_t at = classAt + 4;
  // The map yields the classes in ascending order of their signed constant, one row per class. A
  // row takes 12 bytes, of which the third word stays zero.
  for (const auto& [constant, count] : perClass) {
    Put(gms, at, std::uint32_t(constant));
    Put(gms, at + 4, count);
    at += 12;
  }
  Put(gms, listAt, n);

  // Record-kind tables: table 0 counts the root's children; every group geom in list order
  // takes the next table for its own children.
  std::vector<std::uint32_t> tableOf;  // per open group, innermost last
  tableOf.push_back(0);
  std::uint32_t nextTable = 1;
  std::vector<std::uint32_t> groupTable(n, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Flat& f = flat[i];
    // Closes the groups that ended before this geom, so that the innermost remaining table is its
    // parent's. Take A holding B holding C, then D at the root: they are counted in tables 0, 1, 2
    // and, after D's climb of 2, in 0 again.
    tableOf.resize(tableOf.size() - f.climb);
    const std::uint32_t table = tableOf.back();
    // Eight draw kinds per row: row 2 with draw kind 3 counts in slot 19.
    const std::size_t slot = std::size_t(f.geom->row) * 8 + f.drawKind;
    const std::size_t cell = kindAt + (std::size_t(table) * kGmsKindSlots + slot) * 4;
    Put(gms, cell, LoadLE32(gms.data() + cell) + 1);
    // A group without children takes a table too, but it is not pushed, since no later climb will
    // count it as a level to leave.
    if (std::uint32_t(f.geom->classConstant) & kGmsGroupClassBit) groupTable[i] = nextTable++;
    if (!f.geom->children.empty()) tableOf.push_back(groupTable[i]);

    const std::uint32_t descWord =
        static_cast<std::uint32_t>((descAt + std::size_t(i) * kGmsDescriptionWords * 4) / 4);
    // Description word 0x100 with children and climb 2 gives 0x100 | 0x1000000 | 0x4000000 =
    // 0x5000100.
    const std::uint32_t entry = descWord | (f.geom->children.empty() ? 0u : 1u << 24) | (f.climb << 25);
    Put(gms, listAt + 4 + std::size_t(i) * 8, entry);
    Put(gms, listAt + 8 + std::size_t(i) * 8, f.geom->lightListId & 0xFFFFFFu);
    const std::size_t d = std::size_t(descWord) * 4;
    Put(gms, d, nameOffsets[i]);
    Put(gms, d + 20, std::uint32_t(f.geom->classConstant));
    Put(gms, d + 28, f.geom->flags | std::uint32_t(f.geom->groupFlags) << 24);
    Put(gms, d + 32, eventOffsets[i]);
    Put(gms, d + 36, f.geom->renderPrim);
    // The id is the list position plus 1, the same numbering the portal targets were given.
    Put(gms, d + 48, i + 1);
    gms[d + 53] = f.geom->row;
  }

  std::vector<std::uint8_t> prp;
  // Has to come after all blocks are placed, because the added properties carry their offsets.
  if (!WriteProperties(scene, extra, prp)) {
    error = "the property stream could not be written";
    return false;
  }
  std::vector<std::uint8_t> loc;
  if (!scene.texts.empty() && !WriteResourceTree(scene.texts, loc, error)) {
    error = "texts: " + error;
    return false;
  }

  // Drops any kinds left from an earlier use. The error returns all come before this point, so a
  // failed call leaves the caller's files as they were.
  files = ZScenePackageFiles();
  files.Set(ZSceneDataKind::kSup, std::vector<std::uint8_t>(sceneName.begin(), sceneName.end()));
  files.Mutable(ZSceneDataKind::kSup).push_back('\n');
  files.Set(ZSceneDataKind::kTex, scene.textures);
  files.Set(ZSceneDataKind::kPrm, scene.primitives);
  files.Set(ZSceneDataKind::kBuf, std::move(buf));
  files.Set(ZSceneDataKind::kGms, PackSceneFile(gms.data(), gms.size(), scene.deflateGeoms));
  files.Set(ZSceneDataKind::kPrp, std::move(prp));
  if (!scene.texts.empty()) files.Set(ZSceneDataKind::kLoc, std::move(loc));
  if (!scene.animations.empty()) files.Set(ZSceneDataKind::kAnm, scene.animations);
  if (!scene.roomCollision.empty()) files.Set(ZSceneDataKind::kRmc, scene.roomCollision);
  if (!scene.roomMembership.empty()) files.Set(ZSceneDataKind::kRmi, scene.roomMembership);
  if (!scene.octree.empty()) files.Set(ZSceneDataKind::kOct, scene.octree);
  if (!scene.materials.empty()) files.Set(ZSceneDataKind::kMat, scene.materials);
  if (!scene.soundDefinitions.empty()) files.Set(ZSceneDataKind::kSnd, scene.soundDefinitions);
  if (!scene.soundGraph.empty()) files.Set(ZSceneDataKind::kSgp, scene.soundGraph);
  if (!scene.waveHeaders.empty()) files.Set(ZSceneDataKind::kWhd, scene.waveHeaders);
  if (!scene.waveSamples.empty()) files.Set(ZSceneDataKind::kWav, scene.waveSamples);
  return true;
}

bool WriteScenePackageZip(const ZScenePackageFiles& files, const std::string& entryPrefix,
                          const std::string& zipPath, std::string& error) {
  FsZip_t zip;
  if (!zip.Open(zipPath.c_str(), 1)) {
    error = "\"" + zipPath + "\" cannot be created";
    return false;
  }
  // 2000-01-01 00:00:00 UTC: a fixed time keeps the archive's bytes reproducible.
  const ZFileTime when = FileTimeFromUnix(946684800);
  // An empty vector may have a null data pointer; such an entry is added with the address of this
  // byte and size 0.
  const std::uint8_t none = 0;
  for (int k = 0; k < static_cast<int>(ZSceneDataKind::kCount); ++k) {
    const ZSceneDataKind kind = static_cast<ZSceneDataKind>(k);
    if (kind == ZSceneDataKind::kZip || !files.Has(kind)) continue;
    const std::vector<std::uint8_t>& bytes = files.Get(kind);
    const std::string name = entryPrefix + "." + GetSceneDataKindInfo(kind).extension;
    if (zip.AddFile(name.c_str(), &when, bytes.empty() ? &none : bytes.data(),
                    static_cast<std::uint32_t>(bytes.size())) != 0) {
      error = "\"" + name + "\" cannot be added to \"" + zipPath + "\"";
      zip.Release();
      return false;
    }
  }
  zip.Close();
  // Asked after closing, so that an error raised while the archive is being finished is reported
  // as well.
  if (zip.HasError()) {
    error = "\"" + zipPath + "\" could not be written";
    return false;
  }
  return true;
}

}  // namespace vq
