// Test support of the render-entry tests: prims built in memory behind direct references, and
// an entry table whose render objects count their instances and deletions.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/drawing/entry/ZRenderEntryTable.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace vq::test {

// Prim records in memory; every reference is released when the builder goes.
class EntryPrims {
 public:
  // The defaults give a visible mesh in level 0 and the first layer, so a test names just the
  // fields it cares about.
  struct Mesh {
    std::uint8_t levels = 1;   // level mask
    std::uint8_t layers = 1;   // layer mask
    std::uint8_t variant = 0;
    std::uint32_t flags = 0;   // hidden 1 << 23, late pass 1 << 13
    std::uint8_t orientation = 0;
  };

  // Newest first, so that the lowest slots are handed out again first.
  ~EntryPrims() {
    // Runs in the destructor body, while m_Blocks still holds the bytes behind the references.
    for (auto it = m_Refs.rbegin(); it != m_Refs.rend(); ++it) ReleaseDirectPrimRef(*it);
  }

  // The block starts as zeros, so a field not written here reads as 0.
  PrimRef AddMesh(const Mesh& m) {
    std::vector<std::uint8_t>& b = Block(primdata::mesh::kWeightedRecordSize);
    b[primdata::kLayerMask] = m.layers;
    Put16(b, primdata::kType, primdata::kTypeMesh);
    b[primdata::mesh::kMeshFlags] = m.orientation;
    b[primdata::mesh::kPassMask] = m.levels;
    b[primdata::mesh::kVariant] = m.variant;
    Put32(b, primdata::mesh::kFlags, m.flags);
    return Publish();
  }

  // A model of the given meshes; `cullPlanes` (eight floats) when given.
  PrimRef AddModel(const std::vector<PrimRef>& meshes, const float* cullPlanes = nullptr, std::uint32_t flags = 0) {
    // One 32-bit reference per mesh and four spare zero bytes: two meshes give 12 bytes, and an
    // empty model still has a block of 4.
    std::vector<std::uint8_t>& list = Block(std::uint32_t(4 * meshes.size() + 4));
    for (std::size_t i = 0; i < meshes.size(); ++i) Put32(list, std::uint32_t(4 * i), meshes[i]);
    // The list is published before the planes or the model start a new block, since Publish looks
    // at the last block alone.
    const PrimRef listRef = Publish();
    PrimRef planesRef = 0;
    if (cullPlanes) {
      std::vector<std::uint8_t>& p = Block(32);
      // Copies exactly eight floats of four bytes, so the caller's array must hold at least that
      // many.
      std::memcpy(p.data(), cullPlanes, 32);
      planesRef = Publish();
    }
    std::vector<std::uint8_t>& b = Block(primdata::model::kRecordSize);
    Put16(b, primdata::kType, primdata::kTypeModel);
    Put32(b, primdata::model::kFlags, flags);
    Put32(b, primdata::model::kSubPrimCount, std::uint32_t(meshes.size()));
    Put32(b, primdata::model::kSubPrims, listRef);
    Put32(b, primdata::model::kCullingPlanes, planesRef);
    return Publish();
  }

  PrimRef AddSprite() {
    std::vector<std::uint8_t>& b = Block(primdata::sprite::kRecordSize);
    b[0] = 1, b[1] = 1;
    Put16(b, primdata::kType, primdata::kTypeSprite);
    return Publish();
  }

 private:
  std::vector<std::uint8_t>& Block(std::uint32_t size) {
    m_Blocks.push_back(std::make_unique<std::vector<std::uint8_t>>(size, 0));
    return *m_Blocks.back();
  }
  // Registers the newest block and remembers the reference for release in the destructor.
  PrimRef Publish() {
    std::vector<std::uint8_t>& b = *m_Blocks.back();
    const PrimRef ref = AddDirectPrimRef(b.data(), std::uint32_t(b.size()));
    m_Refs.push_back(ref);
    return ref;
  }
  static void Put16(std::vector<std::uint8_t>& b, std::uint32_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
  }
  // Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
  static void Put32(std::vector<std::uint8_t>& b, std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
  }

  // Each block is held by pointer, so growth of the outer vector moves no block and data handed to
  // AddDirectPrimRef keeps its address.
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_Blocks;
  std::vector<PrimRef> m_Refs;
};

// An entry table whose render objects are plain counted objects, with per-prim material
// flags and texture values, settable detail thresholds and level-of-detail table.
class TestEntryTable : public ZRenderEntryTable {
 public:
  class Object : public ZRenderObject {
   public:
    Object(PrimRef prim, TestEntryTable& table) : ZRenderObject(nullptr, prim), m_Table(table) {
      ++m_Table.objectsMade;
    }
    ~Object() override { ++m_Table.objectsDeleted; }
    ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override { return new Instance(*this, owner); }
    // A reference, so the table must outlive its objects and instances, whose destructors count
    // into it.
    TestEntryTable& m_Table;
  };
  class Instance : public ZRenderObjectInstance {
   public:
    Instance(Object& object, std::uint32_t owner) : ZRenderObjectInstance(object, owner), m_Table(object.m_Table) {}
    ~Instance() override { ++m_Table.instancesDeleted; }
    void Draw(ZMaterialDrawContext&) override {}
    // Relights nothing; it records the arguments and reports success.
    bool UpdateColours(const void* lights, int count) override {
      relit.push_back({lights, count});
      return true;
    }
    TestEntryTable& m_Table;
    std::vector<std::pair<const void*, int>> relit;  // the light blocks UpdateColours was given
  };

  // The arrays have no initialiser, so they are filled here; with all entries 0, a lookup gives
  // level 0 until a test sets other values.
  TestEntryTable() {
    for (int i = 0; i < 256; ++i) lod[i] = characterLod[i] = 0;
  }
  // Releasing here, and not in the base destructor, lets BeforeInstanceDeletes still reach this
  // class and the counters still exist while objects and instances go.
  ~TestEntryTable() override { ReleaseAllEntries(); }

  // Refusal goes by the key alone; the bool stored with it is not read.
  ZRenderObject* MakeRenderObject(PrimRef prim) override {
    if (refusePrims.count(prim)) return nullptr;
    return new Object(prim, *this);
  }
  void BeforeInstanceDeletes() override { ++batches; }
  // A prim that is not in the map gets all eight low flag bits and texture value 0.
  void GetMaterialInfo(const ZRenderObjectInstance* instance, std::uint32_t& flags, float& texture) const override {
    const auto found = materials.find(instance->GetObject()->GetPrim());
    flags = found != materials.end() ? found->second.first : 0xFFu;
    texture = found != materials.end() ? found->second.second : 0.0f;
  }
  void GetDetailThresholds(float& first, float& second) const override { first = t1, second = t2; }
  const std::uint8_t* GetObjectLodTable() const override { return lod; }
  const std::uint8_t* GetCharacterLodTable() const override { return characterLod; }
  // Fills at most capacity slots and returns the number written, so a longer list is cut short
  // without notice.
  int ListGeomDecalPrims(ZBaseGeom*, PrimRef* out, int capacity) override {
    int n = 0;
    for (PrimRef p : decals)
      if (n < capacity) out[n++] = p;
    return n;
  }

  // Notes who was asked about, then hands out the same block and count whatever the record.
  int GatherGeomLights(ZBaseGeom* record, ZBaseGeom* environment, const void*& block) override {
    gathered.push_back({record, environment});
    block = lights;
    return lightCount;
  }

  std::map<PrimRef, std::pair<std::uint32_t, float>> materials;  // render flags, texture value
  std::vector<std::pair<ZBaseGeom*, ZBaseGeom*>> gathered;       // record and environment asked
  const void* lights = nullptr;
  int lightCount = 0;
  std::map<PrimRef, bool> refusePrims;
  std::vector<PrimRef> decals;
  float t1 = 1.0f, t2 = 2.0f;
  std::uint8_t lod[256];
  std::uint8_t characterLod[256];
  int objectsMade = 0;
  int objectsDeleted = 0;
  int instancesDeleted = 0;
  int batches = 0;
};

}  // namespace vq::test
