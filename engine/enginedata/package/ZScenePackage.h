// A scene package read and checked before any of it is used: the files of every kind, the
// packed gms and zgf unpacked, the scene data block (buf) copied into an aligned block, the
// geom data validated against it (ZGmsView), and the property stream walked against the geom
// tree: "ZDefines" first, then per geom in list order the object field named after the geom
// (or "<NONAME>"), the array "Controllers" of {"ControllerName", object} and the count
// "Children", which must equal the geom's children in the list; then the boolean
// "SimpleRepack" and the end of the stream. A failure names the scene and the kind.
//
// The files come from a source that is asked for each kind when it is needed: memory
// (ZScenePackageFiles, so a checker over hostile bytes is one call of ZScenePackage::Open),
// the file services of the system layer (the game), or a package file read directly (the
// tools). The package reads and keeps only what it checks: buf, gms and zgf (unpacked) and
// prp; every other kind is read by the load at its own step.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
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

// Where the files of a scene come from, kind by kind.
class IScenePackageSource {
 public:
  virtual ~IScenePackageSource() = default;
  // The size of the kind's file, or -1 when the package holds none.
  virtual std::int64_t FileSize(ZSceneDataKind kind) const = 0;
  // The whole file into `bytes`; false with `error` (naming the file) when it is absent or
  // cannot be read whole.
  virtual bool ReadFile(ZSceneDataKind kind, std::vector<std::uint8_t>& bytes, std::string& error) const = 0;
};

// The files of one package in memory, by kind; a kind may be absent.
class ZScenePackageFiles final : public IScenePackageSource {
 public:
  std::int64_t FileSize(ZSceneDataKind kind) const override;
  bool ReadFile(ZSceneDataKind kind, std::vector<std::uint8_t>& bytes, std::string& error) const override;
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

// The files of an open archive named "<prefix>.<ext>" (the prefix holds the folder and the
// stem). The archive stays the caller's and must outlive the source.
class ZArchiveSceneSource final : public IScenePackageSource {
 public:
  ZArchiveSceneSource(IOFilesystem_t& archive, std::string prefix)
      : m_archive(archive), m_prefix(std::move(prefix)) {}
  std::int64_t FileSize(ZSceneDataKind kind) const override;
  bool ReadFile(ZSceneDataKind kind, std::vector<std::uint8_t>& bytes, std::string& error) const override;

 private:
  std::string Name(ZSceneDataKind kind) const;
  IOFilesystem_t& m_archive;
  std::string m_prefix;
};

// The entry prefix of a package file read directly, wherever it lies: the name of its geom
// file (`stem`.gms, letter case ignored) without the extension, in whichever folder of the
// archive holds it ("SCENES/Demo" as the tool writes it, or "Demo" at the top). False when
// the archive holds no geom file of that stem.
bool FindScenePackagePrefix(IOFilesystem_t& archive, const std::string& stem, std::string& prefix);
// Every kind but zip from `source` into memory; absent kinds stay absent. False with `error`
// when a file is present but cannot be read whole.
bool ReadScenePackageFiles(const IScenePackageSource& source, ZScenePackageFiles& files, std::string& error);
// Opens the package file at `zipPath` (a host path) and reads its files into memory, found
// with FindScenePackagePrefix under the stem of the path's file name.
bool LoadScenePackageFiles(const std::string& zipPath, ZScenePackageFiles& files, std::string& error);

class ZScenePackage {
 public:
  // Reads the kinds it checks from `source` and checks them. False with `error` set (and the
  // package empty) when a mandatory kind is missing or anything read does not hold.
  bool Open(const std::string& sceneName, const IScenePackageSource& source, std::string& error);
  void Close();
  // Lets go of what only the load reads once it has read it: the unpacked geom data with its
  // view, the unpacked geometry files and the property stream. The scene data block, which
  // the scene lives on, stays until Close.
  void ReleaseLoadData();

  const std::string& SceneName() const { return m_sceneName; }
  // The property stream (prp), until ReleaseLoadData.
  const std::vector<std::uint8_t>& Properties() const { return m_prp; }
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
  std::vector<std::uint8_t> m_prp;
  ZSceneBlock m_buf;
  ZSceneBlock m_gms;
  ZSceneBlock m_zgf;
  ZGmsView m_view;
  std::vector<ZSceneDefine> m_defines;
  std::vector<std::vector<std::string>> m_controllers;
};

}  // namespace vq
