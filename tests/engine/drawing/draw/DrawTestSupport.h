// Test support of the draw-object tests: a renderer with a screen, a draw object whose views are
// framework views, a material whose sub-class and instances record the drawing calls, a
// material buffer of two materials and a post filter that holds nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/draw/ZRenderViewBase.h"
#include "engine/drawing/material/ZRenderMaterialBuffer.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialSubClass.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/renderer/ZRender.h"
#include "engine/system/modules/ZPostFilter.h"

namespace vq::test {

// Lets draw code run without a device and turns its calls into text and counters a test can
// compare. The sub-class and material doubles hold a reference to one CallLog, so their lines
// interleave in true call order, and that log must outlive them. Render objects come through a
// chain: the material makes an object, the object makes an instance, and the instance's owner
// number is what a Draw line prints. The remaining doubles give fixed answers or expose plain
// fields for the test to set and read.
class ScreenRender final : public ZRender {
 public:
  ScreenRender(int width, int height) { SetScreenSize(width, height); }
  void Present() override {}
};

class TestDraw final : public ZRenderDraw {
 public:
  // Shutdown has to run here, while the object is still a TestDraw: a virtual call made from a
  // base destructor would no longer reach the overrides below.
  ~TestDraw() override { Shutdown(); }
  IView* CreateViewObject(ZRender* render, int index, int key) override {
    return ZNEW ZRenderViewBase(render, this, index, key);
  }
  // Counts calls, not instances: one call adds one, however many deletes follow it.
  void BeforeInstanceDeletes() override { ++batches; }
  int batches = 0;
};

// Every drawing call as one line of text, in call order.
using CallLog = std::vector<std::string>;

class RecordingSubClass final : public ZRenderMaterialSubClass {
 public:
  RecordingSubClass(const char* name, int passes, CallLog& log)
      : ZRenderMaterialSubClass(name, nullptr, kObjectMesh, 0, 0, 0), m_iPasses(passes), m_Log(log) {}
  // With the name "s", index 0 and argument 5 the line is "s.BeginLayer 0 5". The pass count
  // returned is the constructor's, whatever the layer.
  int BeginLayer(int index, std::uint32_t argument) override {
    m_Log.push_back(std::string(GetName()) + ".BeginLayer " + std::to_string(index) + " " + std::to_string(argument));
    return m_iPasses;
  }
  void EndLayer() override { m_Log.push_back(std::string(GetName()) + ".EndLayer"); }
  // The second argument is left out of the log, so passes that differ only in it read the same.
  void BeginPass(int pass, std::uint32_t) override {
    m_Log.push_back(std::string(GetName()) + ".BeginPass " + std::to_string(pass));
  }
  void EndPass() override { m_Log.push_back(std::string(GetName()) + ".EndPass"); }
  // Logs nothing and reports no items drawn; only draws that reach RecordingMaterial::DrawObjects
  // show in the log.
  int DrawObjects(ZRenderMaterialInstance&, ZRenderObjectInstance* const*, int, ZMaterialDrawContext&) override {
    return 0;
  }
  ZRenderMaterialInstance* CreateInstance(const ZRenderMaterialRecord&, std::string&) override { return nullptr; }
  ZRenderObject* CreateRenderObject(PrimRef, ZRenderMaterialInstance&) override { return nullptr; }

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
  void ApplyMaterialBinders(ZMaterialDrawContext&) override { m_Log.push_back(std::string(GetName()) + ".Apply"); }
  // For a material "m" and owners 4 and 7 the line is "m.Draw 4 7"; a count of 0 leaves just
  // "m.Draw". Returning count reports each item as drawn.
  int DrawObjects(ZRenderObjectInstance* const* objects, int count, ZMaterialDrawContext&) override {
    std::string line = std::string(GetName()) + ".Draw";
    for (int i = 0; i < count; ++i) line += " " + std::to_string(objects[i]->GetOwner());
    m_Log.push_back(line);
    // Runs after the line is logged, so the callback finds this draw last in the log. The test is
    // needed because calling an empty std::function throws.
    if (onDraw) onDraw();
    return count;
  }
  void InstanceHook() override { m_Log.push_back(std::string(GetName()) + ".Hook"); }
  ZRenderObject* CreateRenderObject(PrimRef prim) override;
  // Pairs with the plain new in CreateRenderObject. An object the test owns itself, say in a
  // unique_ptr, must not come here too, or it is deleted twice.
  void DestroyObject(ZRenderObject* object) override { delete object; }

  // Counts objects made through CreateRenderObject only; constructing one directly does not raise
  // it, and destroying one does not lower it.
  int objectsMade = 0;
  // Called at each draw, for a test that reads what the device holds then.
  std::function<void()> onDraw;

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

// Defined down here because it needs the complete RecordingObject, and inline because several test
// sources may include this header.
inline ZRenderObject* RecordingMaterial::CreateRenderObject(PrimRef prim) {
  ++objectsMade;
  return new RecordingObject(this, prim);
}

// The caller takes over the new instance; nothing here keeps a pointer to it.
inline ZRenderObjectInstance* RecordingObject::CreateInstance(std::uint32_t owner) {
  return new RecordingInstance(*this, owner);
}

// Materials by id: meshes draw with material 1, sprites with material 2; the draw-group
// boundaries are the test's.
class TwoMaterials final : public ZRenderMaterialBuffer {
 public:
  // Ids 1 and 2 also give null until the test has set mesh and sprite, which this buffer does not
  // own.
  ZRenderMaterialInstance* GetMaterial(std::uint32_t id) const override {
    return id == 1 ? mesh : id == 2 ? sprite : nullptr;
  }
  std::uint32_t FindSpriteMaterial(std::uint32_t) const override { return 2; }
  const std::uint8_t* Resolve(std::uint32_t) const override { return nullptr; }
  void SetData(const std::uint8_t*, std::uint32_t, std::uint32_t) override {}
  void Release() override {}
  bool Build() override { return true; }
  void Unload() override {}
  std::uint32_t FindTextureBinderValue(std::uint32_t, const char*) const override { return 0; }
  int GetTextureIds(std::uint32_t, std::int32_t*, int) const override { return 0; }
  int GetMaxAnimationFrames(std::uint32_t) const override { return 0; }
  int GetMaterialCount() const override { return 2; }
  // Read afresh at each call, so a test can move the boundary between draws.
  std::uint32_t GetBoundary1() const override { return boundary1; }
  std::uint32_t GetBoundary2() const override { return boundary2; }
  ZRenderMaterialInstance* mesh = nullptr;
  ZRenderMaterialInstance* sprite = nullptr;
  std::uint32_t boundary1 = 0;
  std::uint32_t boundary2 = 0;
};

// A post filter with no tables; tests override what they watch.
class EmptyPostFilter : public ZPostFilter {
 public:
  std::uint32_t* LockGroupTable(int, int) override { return nullptr; }
  void UnlockGroupTable(int, int) override {}
  std::uint8_t* LockMaskTable() override { return nullptr; }
  void UnlockMaskTable() override {}
  void SetMaskLevel(float) override {}
  // Hands out the public member itself, so what the code under test writes can be read back from
  // fields.
  ZPostFilterFields& Fields() override { return fields; }
  void Commit() override {}
  bool IsSuspended() const override { return false; }
  ZPostFilterFields fields;
};

}  // namespace vq::test
