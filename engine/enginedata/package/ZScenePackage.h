// A scene package read and checked before any of it is used: the files of every kind, the
// packed gms and zgf unpacked, the scene data block (buf) copied into an aligned block, the
// geom data validated against it (ZGmsView), and the property stream walked against the geom
// tree: "ZDefines" first, then per geom in list order the object field named after the geom
// (or "<NONAME>"), the array "Controllers" of {"ControllerName", object} and the count
// "Children", which must equal the geom's children in the list; then the boolean
// "SimpleRepack" and the end of the stream. A failure names the scene and the kind.
//
// The files come from memory (ZScenePackageFiles), so a checker over hostile bytes is one
// call of ZScenePackage::Open, or from a mounted archive or a package file on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginedata/package/ZGmsView.h"
#include "engine/enginedata/package/ZSceneDataKind.h"
#include "engine/enginedata/package/ZSceneDefines.h"
#include "engine/enginedata/package/ZScenePackedFile.h"

namespace vq {

class IOFilesystem_t;

// The properties of a scene's geoms are stored for this serializer channel (the scene-state
// channel of saved games is 1).
constexpr std::int32_t kScenePropertyChannel = 0;
// The packed-stream flags of the property file: tagged and keyed, so it can be walked and
// checked without knowing the geoms' classes.
constexpr std::uint32_t kScenePropertyFlags = 3;
// The field name of a geom without a name.
constexpr const char* kNoNameField = "<NONAME>";

// The files of one package in memory, by kind; a kind may be absent.
class ZScenePackageFiles {
 public:
  void Set(ZSceneDataKind kind, std::vector<std::uint8_t> bytes);
  void Remove(ZSceneDataKind kind);
  bool Has(ZSceneDataKind kind) const { return m_present[Index(kind)]; }
  // Empty for an absent kind.
  const std::vector<std::uint8_t>& Get(ZSceneDataKind kind) const { return m_bytes[Index(kind)]; }
  std::vector<std::uint8_t>& Mutable(ZSceneDataKind kind) { return m_bytes[Index(kind)]; }

 private:
  static std::size_t Index(ZSceneDataKind kind) { return static_cast<std::size_t>(kind); }
  std::vector<std::uint8_t> m_bytes[static_cast<int>(ZSceneDataKind::kCount)];
  bool m_present[static_cast<int>(ZSceneDataKind::kCount)] = {};
};

// Reads "<stem>.<ext>" of every kind but zip from an open archive; absent kinds stay absent.
// False with `error` when an entry is present but cannot be read whole.
bool ReadScenePackageFiles(IOFilesystem_t& archive, const std::string& stem, ZScenePackageFiles& files,
                           std::string& error);
// Opens the package at `zipPath` and reads its files under the stem of the path's file name.
bool LoadScenePackageFiles(const std::string& zipPath, ZScenePackageFiles& files, std::string& error);

class ZScenePackage {
 public:
  // Takes the files and checks them. False with `error` set (and the package empty) when a
  // mandatory kind is missing or anything read does not hold.
  bool Open(const std::string& sceneName, ZScenePackageFiles files, std::string& error);
  void Close();

  const std::string& SceneName() const { return m_sceneName; }
  const ZScenePackageFiles& Files() const { return m_files; }
  const ZSceneBlock& SceneData() const { return m_buf; }      // buf
  // The scene data block for the tables that take their resolved handles in place (the
  // material description table's geom ids; 32-bit handles, never pointers).
  ZSceneBlock& MutableSceneData() { return m_buf; }
  const ZSceneBlock& Geoms() const { return m_gms; }          // unpacked gms
  const ZSceneBlock& GeometryFiles() const { return m_zgf; }  // unpacked zgf, empty when absent
  const ZGmsView& View() const { return m_view; }
  const std::vector<ZSceneDefine>& Defines() const { return m_defines; }
  // Controller class names per geom (list order), as the property stream names them.
  const std::vector<std::vector<std::string>>& Controllers() const { return m_controllers; }

 private:
  bool CheckProperties(std::string& what);

  std::string m_sceneName;
  ZScenePackageFiles m_files;
  ZSceneBlock m_buf;
  ZSceneBlock m_gms;
  ZSceneBlock m_zgf;
  ZGmsView m_view;
  std::vector<ZSceneDefine> m_defines;
  std::vector<std::vector<std::string>> m_controllers;
};

}  // namespace vq
