// Builders and helpers shared by the scene database tests: geom and property descriptions for
// generated scenes, the small scene most tests load, package files made from a description,
// game frames of 1/30 s, and a scenes folder that scenes opened by request are found in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {

inline ZSceneGeomDesc Geom(const char* name, std::int32_t cls, std::vector<ZSceneGeomDesc> children = {}) {
  ZSceneGeomDesc g;
  g.name = name;
  g.classConstant = cls;
  g.children = std::move(children);
  return g;
}

inline ZSceneGeomDesc Geom(const char* name, std::int32_t cls, std::vector<ZSceneProperty> properties,
                           std::vector<ZSceneGeomDesc> children) {
  ZSceneGeomDesc g = Geom(name, cls, std::move(children));
  g.properties = std::move(properties);
  return g;
}

inline ZSceneGeomDesc Geom(const char* name, const ZGeomClassEntry& cls,
                           std::vector<ZSceneProperty> properties = {}) {
  return Geom(name, cls.classConstant, std::move(properties), {});
}

inline ZSceneProperty Prop(const char* name, ZSceneProperty::Type type) {
  ZSceneProperty p;
  p.name = name;
  p.type = type;
  return p;
}

inline ZSceneProperty IntProp(const char* name, std::int32_t v) {
  ZSceneProperty p = Prop(name, ZSceneProperty::kInt);
  p.integer = v;
  return p;
}

inline ZSceneProperty FloatProp(const char* name, float v) {
  ZSceneProperty p = Prop(name, ZSceneProperty::kFloat);
  p.vec[0] = v;
  return p;
}

inline ZSceneProperty VecProp(const char* name, float x, float y, float z) {
  ZSceneProperty p = Prop(name, ZSceneProperty::kVec3);
  p.vec[0] = x;
  p.vec[1] = y;
  p.vec[2] = z;
  return p;
}

inline ZSceneProperty TextProp(const char* name, const std::string& text,
                               ZSceneProperty::Type type = ZSceneProperty::kString) {
  ZSceneProperty p = Prop(name, type);
  p.text = text;
  return p;
}

// Room01 (a group) { Crate (an object), Lamp (an omni light) }.
inline ZSceneDesc SmallScene() {
  ZSceneDesc s;
  s.geoms = {Geom("Room01", 0x100001, {Geom("Crate", 0x200002), Geom("Lamp", 0x800024)})};
  return s;
}

// The package files of a scene ("t" unless named); a refused description fails the test.
inline ZScenePackageFiles Files(const ZSceneDesc& scene, const std::string& sceneName = "t") {
  ZScenePackageFiles files;
  std::string error;
  EXPECT_TRUE(WriteScenePackageFiles(sceneName, scene, files, error)) << error;
  return files;
}

// Game frame `frame` of 1/30 s: both clocks at its time, then one tick of the database.
inline void TickFrame(ZSysInterface& sys, ZEngineDataBase& db, int frame, int draw = 1) {
  const std::int32_t ticks = std::int32_t(std::int64_t(frame) * 1024 / 30);
  sys.Timer().m_lFrameTime = ticks;
  sys.Timer().m_lGameTicks = ticks;
  db.Tick(draw);
}

// A fresh folder with an empty "SCENES" below it, the working folder while the object lives
// (scenes opened by name are looked up there); the previous working folder comes back after.
class ScopedScenesFolder {
 public:
  ScopedScenesFolder() : m_previous(std::filesystem::current_path()) {
    std::filesystem::create_directories(m_dir.File("SCENES"));
    std::filesystem::current_path(m_dir.Path());
  }
  ~ScopedScenesFolder() { std::filesystem::current_path(m_previous); }
  ScopedScenesFolder(const ScopedScenesFolder&) = delete;
  ScopedScenesFolder& operator=(const ScopedScenesFolder&) = delete;

  // Writes the package as SCENES/<stem>.zip, its entries named SCENES/<stem>.<ext> as the file
  // services ask for them; false, with `error`, when it cannot.
  bool Add(const ZScenePackageFiles& files, const std::string& stem, std::string& error) const {
    return WriteScenePackageZip(files, "SCENES/" + stem, m_dir.File("SCENES/" + stem + ".zip"), error);
  }

 private:
  TempDir m_dir;
  std::filesystem::path m_previous;
};

// A scene database over recording subsystems that loads one scene description at a time, by
// the name the fixture is given; Find resolves a path below the root and checks the class.
class SceneLoadTest : public ::testing::Test {
 protected:
  explicit SceneLoadTest(const char* sceneName) : m_SceneName(sceneName) {}
  void SetUp() override {
    sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    ZSceneSubsystems parts = recorder.All(false);
    db = std::make_unique<ZEngineDataBase>(m_SceneName, &parts);
  }
  void TearDown() override {
    db.reset();
    sys.reset();
  }
  bool Load(const ZSceneDesc& scene) { return db->LoadScene(m_SceneName, Files(scene, m_SceneName)); }
  template <class T>
  T* Find(const char* path) {
    ZGEOM* g = db->GetRoot() ? db->GetRoot()->FindByPath(path) : nullptr;
    EXPECT_NE(g, nullptr) << path;
    EXPECT_TRUE(!g || g->IsKindOf<T>()) << path;
    return static_cast<T*>(g);
  }

  ZRecordingSubsystems recorder;
  std::unique_ptr<ZSysInterface> sys;
  std::unique_ptr<ZEngineDataBase> db;

 private:
  const char* m_SceneName;
};

}  // namespace vq::test
