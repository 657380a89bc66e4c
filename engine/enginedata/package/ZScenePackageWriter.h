// Writes a scene package from a scene described in memory: the geom tree, each geom's typed
// properties and controllers, the scene's named values and its localised texts. Used by the
// content tool, the tests and the benchmarks; the engine reads what it writes through
// ZScenePackage.
//
// What goes where:
//   sup  the scene's name and a line break (the load reads it and uses nothing of it)
//   tex  empty: no textures (a sequence of zero bitmaps)
//   prm  the given primitives, or empty: no primitives (the render module uses 0 bytes of it)
//   mat  the given material data, or not written when there is none (optional; no material
//        load)
//   buf  the material table at offset 0 (the given one, or one with every table empty),
//        then the geom names, then (each at a multiple of 4) the geoms' stored event data,
//        the rooms' portals and static-shadow blocks, the geoms' own data blocks, and the
//        weapon tables, game-data block
//        and dynamics block when given
//   gms  packed (raw deflate, or stored): header, class table, record-kind tables, static
//        table A (empty), geom list depth-first, descriptions of 14 words (ZGmsView.h), then
//        the light-list, navigation and static-shadow blocks when given; no static table B
//   prp  the property stream (ZScenePackage.h): "ZDefines", then per geom its object field
//        holding its properties in the given order, "Controllers", "Children"; "SimpleRepack"
//   loc  the text tree, only when the scene has texts
//   rmc, rmi, oct  the given collision payloads, only when given
//   snd, sgp, whd, wav  the given sound files, only when given
// Geom ids are 1..N in list order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZResourceTreeWriter.h"
#include "engine/enginedata/package/ZSceneDefines.h"

namespace vq {

class ZScenePackageFiles;
struct ZGeomClassRegistry;

// A typed property: a field of the geom's (or controller's) object, keyed by its name.
struct ZSceneProperty {
  enum Type { kInt, kFloat, kBool, kString, kVec3, kInts, kFloats, kBlob, kGeomPaths };
  std::string name;
  Type type = kInt;
  std::int32_t integer = 0;
  float vec[3] = {0, 0, 0};  // kFloat uses vec[0]
  bool boolean = false;
  std::string text;                // kString's text, kBlob's bytes
  std::vector<std::int32_t> ints;  // kInts: an array of integer fields
  std::vector<float> floats;       // kFloats: an array of float fields
  std::vector<std::string> paths;  // kGeomPaths: an array of string fields, geom paths below the root
};

struct ZSceneControllerDesc {
  std::string className;  // routine class name, written as "ControllerName"
  std::vector<ZSceneProperty> properties;
};

// A portal of a room: its four corners in the room's frame, the room it leads into (a geom
// path below the root) and its flag byte (bit 0 closed; the writer sets bit 1, "has a target").
struct ZScenePortalDesc {
  float corners[4][3] = {};
  std::string target;
  std::uint8_t flags = 0;
};

// A volume of a room for the collision payloads (not written by the package writer: the scene
// compiler turns the volumes into the "rmc" and "rmi" payloads): a box in world space, turned
// about the vertical axis by `turn` degrees (0: axis-aligned).
struct ZSceneRoomVolumeDesc {
  float centre[3] = {};
  float half[3] = {};
  float turn = 0.0f;
};

// A block of a geom's own data (a crowd's grid): written into the scene data block and placed
// through the geom's int value `property`, which holds the block's offset.
struct ZSceneDataBlockDesc {
  std::string property;
  std::vector<std::uint8_t> bytes;
};

struct ZSceneGeomDesc {
  std::string name;  // empty: a geom without a name
  std::int32_t classConstant = 0;
  std::uint32_t flags = 0;      // record flags, bits 0-19
  std::uint8_t groupFlags = 0;  // bits 24-31 of description word 7
  std::uint8_t row = 0;         // record row 0-2
  std::vector<ZSceneProperty> properties;
  std::vector<ZSceneControllerDesc> controllers;
  std::vector<ZSceneGeomDesc> children;  // only for group classes
  std::uint32_t lightListId = 0;         // the entry's second word (bits 0-23)
  std::uint32_t renderPrim = 0;          // description word 9: a prim handle of `primitives`, 0 = none
  // Stored event data: a serialised chunk (its second word holds its length); empty for none.
  std::vector<std::uint8_t> eventData;
  // Byte positions in eventData of 32-bit words that count from the start of eventData; the
  // writer adds the offset at which it places eventData in the scene data block, so that they
  // count from the block (as the offsets of key tracks do).
  std::vector<std::uint32_t> eventDataRelocations;
  // A room's portals: written into the scene data block (56-byte records) and placed through
  // the room's values "m_lPortalOffset" and "m_lPortalCount".
  std::vector<ZScenePortalDesc> portals;
  // A room's volumes (see ZSceneRoomVolumeDesc).
  std::vector<ZSceneRoomVolumeDesc> volumes;
  // A room's own static-shadow block (ZStaticShadowBlock.h), empty for none: written into the
  // scene data block and placed through the room's values "m_lStaticShadowOffset" and
  // "m_lStaticShadowSize".
  std::vector<std::uint8_t> staticShadows;
  // The geom's own data blocks (see ZSceneDataBlockDesc).
  std::vector<ZSceneDataBlockDesc> dataBlocks;
};

struct ZSceneDesc {
  std::vector<ZSceneGeomDesc> geoms;  // the root's children
  std::vector<ZSceneDefine> defines;
  std::vector<ZResourceDesc> texts;  // empty: no loc file
  bool deflateGeoms = true;          // gms payload raw-deflated, else stored
  // Raw blocks, each written only when not empty (see above for where).
  std::vector<std::uint8_t> materialTable;  // buf offset 0; offsets in it count from the block
  std::vector<std::uint8_t> lightLists;     // gms word 6 (the bytes after the size word)
  std::vector<std::uint8_t> navigation;     // gms word 13 (the bytes after the length word)
  std::vector<std::uint8_t> staticShadows;  // gms word 10 (the bytes after the length word)
  std::vector<std::uint8_t> weaponTables;   // buf, gms word 16: three {u32 count; count × 12}
  std::vector<std::uint8_t> gameDataBlock;  // buf, gms word 17
  std::vector<std::uint8_t> dynamicsBlock;  // buf, gms word 14
  std::vector<std::uint8_t> animations;     // the "anm" file as it is; empty: none
  std::vector<std::uint8_t> primitives;     // the "prm" file as it is; empty: none
  std::vector<std::uint8_t> textures;       // the "tex" file as it is; empty: no textures
  // The collision payloads as they are, each written only when not empty: room collision
  // volumes ("rmc"), room membership volumes ("rmi") and the octree data ("oct").
  std::vector<std::uint8_t> roomCollision;
  std::vector<std::uint8_t> roomMembership;
  std::vector<std::uint8_t> octree;
  std::vector<std::uint8_t> materials;      // the "mat" file as it is; empty: not written
  // The level's sound files as they are, each written only when not empty: the sound
  // definitions ("snd"), the sound graph ("sgp"), the header bank ("whd"), the sample bank ("wav").
  std::vector<std::uint8_t> soundDefinitions;
  std::vector<std::uint8_t> soundGraph;
  std::vector<std::uint8_t> waveHeaders;
  std::vector<std::uint8_t> waveSamples;
};

// Fills `files` with every kind the scene needs. `sceneName` goes into the setup file. False
// with `error` naming the geom or value at fault (an unregistered class, children below a
// class that is no group, flags beyond bit 19, a row above 2, an unknown define type, too
// many geoms for 24-bit word indices, a text tree the loc format cannot hold).
bool WriteScenePackageFiles(const std::string& sceneName, const ZSceneDesc& scene, ZScenePackageFiles& files,
                            const ZGeomClassRegistry& classes, std::string& error);
bool WriteScenePackageFiles(const std::string& sceneName, const ZSceneDesc& scene, ZScenePackageFiles& files,
                            std::string& error);

// The folder a package's entries are named under by default: the scenes folder below the
// project path, where the game looks a scene up ("SCENES\Demo.zip" holds "SCENES/Demo.gms").
constexpr const char* kDefaultSceneEntryFolder = "SCENES";

// Writes the files as entries "<entryPrefix>.<ext>" of a new zip archive at `zipPath`
// (replaced only when everything was written). The prefix is the package's path below the
// project folder without its extension ("SCENES/Demo"): the names the file services ask the
// mounted package for. Entries carry a fixed time, so the same scene gives the same bytes.
bool WriteScenePackageZip(const ZScenePackageFiles& files, const std::string& entryPrefix,
                          const std::string& zipPath, std::string& error);

}  // namespace vq
