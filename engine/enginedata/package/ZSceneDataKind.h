// The scene-data kinds: one file per kind inside a scene package, all named like the package
// with the kind's three-letter extension ("levels\m01.zip" holds "levels\m01.gms", ...).
//
// The path of a kind's file comes from the scene path: a file part without '.' gets ".gms";
// a path ending neither in ".gms" nor in ".zip" (letter case ignored) names no file (the
// empty path); otherwise the three characters after the last '.' become the kind's extension.
#pragma once

#include <string>

namespace vq {

enum class ZSceneDataKind : int {
  kZip,  // the package itself
  kSup,  // setup file, read whole and not used
  kTex,  // textures (render module)
  kMat,  // materials (render module)
  kBuf,  // scene data block: names, event data, tables
  kPrm,  // primitives (render module)
  kLoc,  // localised texts
  kSnd,  // sound definitions
  kAnm,  // animations, a chunk tree
  kRmc,  // collision meshes
  kRmi,  // collision mesh index
  kOct,  // octree
  kSgp,  // sound graph
  kSgd,  // static level data
  kGms,  // geoms, packed
  kZgf,  // geometry files, packed
  kWhd,  // wave header (size and path only)
  kWav,  // wave data (size and path only)
  kPrp,  // properties, a packed stream
  kCol,  // collision data, not read by the load
  kGst,  // not read by the load
  kCount
};

struct ZSceneDataKindInfo {
  ZSceneDataKind kind;
  const char* extension;  // three lower-case letters
  bool mandatory;         // a package without it does not load
};

// The row of a kind (kZip .. kGst).
const ZSceneDataKindInfo& GetSceneDataKindInfo(ZSceneDataKind kind);
// The kind of an extension (letter case ignored); false when none has it.
bool FindSceneDataKind(const char* extension, ZSceneDataKind& kind);

// The path of a kind's file for a scene path, or "" when the scene path names no such file.
std::string MakeSceneDataPath(const std::string& scenePath, ZSceneDataKind kind);

}  // namespace vq
