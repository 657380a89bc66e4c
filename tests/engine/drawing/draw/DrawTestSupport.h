// Test support of the draw-object tests: a renderer with a screen, a draw object whose views are
// framework views, and a material whose sub-class and instances record the drawing calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/draw/ZRenderViewBase.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialSubClass.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/renderer/ZRender.h"

namespace vq::test {

class ScreenRender final : public ZRender {
 public:
  ScreenRender(int width, int height) { SetScreenSize(width, height); }
  void Present() override {}
};

class TestDraw final : public ZRenderDraw {
 public:
  ~TestDraw() override { Shutdown(); }
  IView* CreateViewObject(ZRender* render, int index, int key) override {
    return ZNEW ZRenderViewBase(render, this, index, key);
  }
  void BeforeInstanceDeletes() override { ++batches; }
  int batches = 0;
};

// Every drawing call as one line of text, in call order.
using CallLog = std::vector<std::string>;

class RecordingSubClass final : public ZRenderMaterialSubClass {
 public:
  RecordingSubClass(const char* name, int passes, CallLog& log)
      : ZRenderMaterialSubClass(name, nullptr, kObjectMesh, 0, 0, 0), m_iPasses(passes), m_Log(log) {}
  int BeginLayer(int index, std::uint32_t argument) override {
    m_Log.push_back(std::string(GetName()) + ".BeginLayer " + std::to_string(index) + " " + std::to_string(argument));
    return m_iPasses;
  }
  void EndLayer() override { m_Log.push_back(std::string(GetName()) + ".EndLayer"); }
  void BeginPass(int pass, std::uint32_t) override {
    m_Log.push_back(std::string(GetName()) + ".BeginPass " + std::to_string(pass));
  }
  void EndPass() override { m_Log.push_back(std::string(GetName()) + ".EndPass"); }
  void DrawObjects(ZRenderObject**, int, ZMaterialDrawContext&) override {}
  ZRenderMaterialInstance* CreateInstance() override { return nullptr; }
  ZRenderObject* CreateRenderObject(std::uint32_t) override { return nullptr; }

 private:
  int m_iPasses;
  CallLog& m_Log;
};

class RecordingMaterial final : public ZRenderMaterialInstance {
 public:
  RecordingMaterial(const char* name, ZRenderMaterialSubClass* subClass, std::uint16_t rank, CallLog& log)
      : ZRenderMaterialInstance(name, subClass, 0, ZRenderMaterialParam(), rank), m_Log(log) {
    SetRank(rank);
  }
  void ApplyMaterialBinders(std::uint32_t) override { m_Log.push_back(std::string(GetName()) + ".Apply"); }
  void DrawObjects(ZRenderObjectInstance** objects, int count, ZMaterialDrawContext&) override {
    std::string line = std::string(GetName()) + ".Draw";
    for (int i = 0; i < count; ++i) line += " " + std::to_string(objects[i]->GetOwner());
    m_Log.push_back(line);
  }
  void InstanceHook() override { m_Log.push_back(std::string(GetName()) + ".Hook"); }
  ZRenderObject* CreateRenderObject(std::uint32_t prim) override;
  void DestroyObject(ZRenderObject* object) override { delete object; }

  int objectsMade = 0;

 private:
  CallLog& m_Log;
};

class RecordingObject final : public ZRenderObject {
 public:
  RecordingObject(RecordingMaterial* material, std::uint32_t prim) : ZRenderObject(material, prim) {}
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
};

class RecordingInstance final : public ZRenderObjectInstance {
 public:
  RecordingInstance(ZRenderObject& object, std::uint32_t owner) : ZRenderObjectInstance(object, owner) {}
  void Draw(ZMaterialDrawContext&) override {}
};

inline ZRenderObject* RecordingMaterial::CreateRenderObject(std::uint32_t prim) {
  ++objectsMade;
  return new RecordingObject(this, prim);
}

inline ZRenderObjectInstance* RecordingObject::CreateInstance(std::uint32_t owner) {
  return new RecordingInstance(*this, owner);
}

}  // namespace vq::test
