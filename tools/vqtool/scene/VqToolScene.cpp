// vqtool scene build DESCRIPTION OUT.zip [--stored] [--folder FOLDER]: writes a scene package
// from a scene description (SceneDescription.txt). The scene is named after OUT's file name;
// its entries are named FOLDER/NAME.ext (FOLDER is SCENES unless given: the package's folder
// below the project path, as the game's file services ask for its files). OUT's folder is
// made when missing. The package is read back through the engine's checked reader before it
// is written. --stored keeps the geom data unpacked in its packed file (the default is raw
// deflate).
// When the scene's sound streams sounds, their stream file is written where the game opens it:
// by the name the sound definitions give, from the project folder (the folder FOLDER is in
// when OUT lies in FOLDER), else beside the package, when that name is FOLDER/FILE.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/VqTool.h"
#include "tools/vqtool/render/VqLightLists.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

namespace vq::tool {
namespace {

int SceneUsage() {
  std::fprintf(
      stderr,
      "usage: vqtool scene build DESCRIPTION OUT.zip [--stored] [--folder FOLDER]\n"
      "       vqtool scene dump PACKAGE [--frames N] [--save-load] [--bones] [--visible CAMERA]\n"
      "       vqtool scene render PACKAGE --frames N --size WxH --out FILE.bmp|.tga|.jpg [--camera PATH]\n"
      "       vqtool scene listen PACKAGE --seconds S --out FILE.wav [--from-camera PATH] [--keys FILE]\n"
      "         (a package without sound gives silence, with a warning)\n");
  return 2;
}

std::string StemOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  return stem;
}

std::size_t CountGeoms(const std::vector<ZSceneGeomDesc>& geoms) {
  std::size_t n = geoms.size();
  for (const ZSceneGeomDesc& g : geoms) n += CountGeoms(g.children);
  return n;
}

int Build(const std::string& description, const std::string& out, bool stored, const std::string& folder) {
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(description.c_str(), bytes)) {
    std::fprintf(stderr, "vqtool scene: cannot read '%s'\n", description.c_str());
    return 1;
  }
  if (!FinaliseSceneClassRegistries()) {
    std::fprintf(stderr, "vqtool scene: the geom class registry refused a class\n");
    return 1;
  }
  ZSceneDesc scene;
  SceneStreamFile stream;
  std::string error;
  if (!ParseSceneDescription(std::string(bytes.begin(), bytes.end()), description, scene, error, &stream)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  scene.deflateGeoms = !stored;
  // The light lists name records as the package places them: made last, from the scene as it
  // is written.
  if (!CompileLightLists(scene, error)) {
    std::fprintf(stderr, "%s: %s\n", description.c_str(), error.c_str());
    return 1;
  }
  const std::string stem = StemOf(out);
  std::string packageFolder = folder.empty() ? std::string("SCENES") : folder;
  while (!packageFolder.empty() && packageFolder.back() == '/') packageFolder.pop_back();
  const std::size_t slash = out.find_last_of('/');
  const std::string outFolder = slash == std::string::npos ? std::string() : out.substr(0, slash);
  std::string streamPath;
  if (!stream.name.empty()) {
    // The game opens the stream file by its name from the project folder, the folder the
    // package's own folder is in: the file goes there when the package is written into its
    // folder, else beside the package when the name is in the package's folder.
    const std::size_t cut = stream.name.find_last_of('/');
    const bool endsInFolder = outFolder == packageFolder ||
                              (outFolder.size() > packageFolder.size() &&
                               outFolder.compare(outFolder.size() - packageFolder.size(), std::string::npos,
                                                 packageFolder) == 0 &&
                               outFolder[outFolder.size() - packageFolder.size() - 1] == '/');
    if (endsInFolder) {
      streamPath = outFolder.substr(0, outFolder.size() - packageFolder.size()) + stream.name;
    } else if (cut != std::string::npos && stream.name.substr(0, cut) == packageFolder) {
      streamPath = (outFolder.empty() ? std::string() : outFolder + "/") + stream.name.substr(cut + 1);
    } else {
      std::fprintf(stderr, "%s: the stream file \"%s\" is not in the package's folder \"%s\"\n",
                   description.c_str(), stream.name.c_str(), packageFolder.c_str());
      return 1;
    }
  }
  ZScenePackageFiles files;
  if (!WriteScenePackageFiles(stem, scene, files, error)) {
    std::fprintf(stderr, "%s: %s\n", description.c_str(), error.c_str());
    return 1;
  }
  ZScenePackage check;
  if (!check.Open(stem, files, error)) {
    std::fprintf(stderr, "vqtool scene: the package does not read back: %s\n", error.c_str());
    return 1;
  }
  if (slash != std::string::npos && slash > 0 && !os::CreateDirectories(out.substr(0, slash).c_str())) {
    std::fprintf(stderr, "vqtool scene: the folder of '%s' cannot be made\n", out.c_str());
    return 1;
  }
  const std::size_t streamSlash = streamPath.find_last_of('/');
  if (streamSlash != std::string::npos && streamSlash > 0 &&
      !os::CreateDirectories(streamPath.substr(0, streamSlash).c_str())) {
    std::fprintf(stderr, "vqtool scene: the folder of '%s' cannot be made\n", streamPath.c_str());
    return 1;
  }
  if (!streamPath.empty() &&
      !os::WriteFileAtomically(streamPath.c_str(), stream.bytes.data(), stream.bytes.size())) {
    std::fprintf(stderr, "vqtool scene: the stream file '%s' cannot be written\n", streamPath.c_str());
    return 1;
  }
  if (!WriteScenePackageZip(files, folder.empty() ? stem : folder + "/" + stem, out, error)) {
    std::fprintf(stderr, "vqtool scene: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: scene \"%s\", %zu geoms, %zu values, %s\n", out.c_str(), stem.c_str(),
              CountGeoms(scene.geoms), scene.defines.size(), scene.texts.empty() ? "no texts" : "texts");
  return 0;
}

int SceneMain(int argc, char** argv) {
  if (argc >= 1 && std::string(argv[0]) == "dump") return SceneDumpMain(argc - 1, argv + 1);
  if (argc >= 1 && std::string(argv[0]) == "render") return SceneRenderMain(argc - 1, argv + 1);
  if (argc >= 1 && std::string(argv[0]) == "listen") return SceneListenMain(argc - 1, argv + 1);
  if (argc < 3 || std::string(argv[0]) != "build") return SceneUsage();
  bool stored = false;
  std::string folder = kDefaultSceneEntryFolder;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stored") {
      stored = true;
    } else if (arg == "--folder" && i + 1 < argc) {
      folder = argv[++i];
      std::replace(folder.begin(), folder.end(), '\\', '/');
      while (!folder.empty() && folder.back() == '/') folder.pop_back();
    } else {
      return SceneUsage();
    }
  }
  return Build(argv[1], argv[2], stored, folder);
}

Command s_scene("scene",
                "build DESCRIPTION OUT.zip [--stored] [--folder FOLDER] | dump PACKAGE [--frames N] "
                "[--save-load] [--bones] | "
                "render PACKAGE --frames N --size WxH --out FILE [--camera PATH] | "
                "listen PACKAGE --seconds S --out FILE.wav [--from-camera PATH] [--keys FILE]",
                &SceneMain);

}  // namespace
}  // namespace vq::tool
