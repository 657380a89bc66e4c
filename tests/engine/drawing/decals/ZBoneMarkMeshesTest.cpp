// Bone marks drawn on a character: a skinned model of two weighted squares in front of the
// pelvis (one facing forward, one facing back), the Standard weighted mesh accessors, and the
// character's table entry, which turns the marks of the draw object's pool into skinned decal
// items.
#include "engine/drawing/decals/ZBoneMarkMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"
#include "engine/drawing/entry/ZRenderEntryBones.h"
#include "engine/drawing/entry/ZRenderItem.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/drawing/prim/ZPrimAccessMaterials.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/controller/ZChannelPose.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "tests/engine/drawing/draw/DrawTestSupport.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqCrouchAnimation.h"

namespace vq {
namespace {

constexpr std::uint16_t kMarkMaterial = 1;
constexpr std::uint32_t kMarkStride = kLayoutWeighted.size;
constexpr float kMarkSize = 8.0f;

template <class T>
void PutBytes(std::vector<std::uint8_t>& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}

// The draw object's side: an entry table that keeps the bone marks and tells a character's
// entry when its marks change.
class MarkTable final : public test::TestEntryTable, public IDecalEntryHost {
 public:
  MarkTable() { pool.SetHost(this); }
  ZBoneMarkPool* GetBoneMarkPool() override { return &pool; }
  void MarkDecalsChanged(ZBaseGeom* record) override {
    if (ZRenderEntry* entry = GetEntryOfRecord(record)) entry->SetStateBits(entrystate::kHasDecals);
  }
  ZBoneMarkPool pool;
};

class BoneMarkMeshTest : public test::LinkedTest {
 protected:
  BoneMarkMeshTest() {
    ZAnimResourceDesc d;
    d.animations.push_back(test::CrouchAnimation());
    LoadAnimations(d);
    m_Materials.Set(kMarkMaterial, ZPrimAccessMaterialsD3D::KindOf("Standard", 8, 3));
    SetPrimAccessMaterials(&m_Materials);
    RegisterRenderEntriesD3D();
    body = MakeCharacter();
    skeleton = body->GetSkeleton();
    pelvis = skeleton->ChannelBone(0);
    const float* rest = skeleton->DefaultRecords() + 12 * pelvis;
    restPelvis = ZVec3{rest[9], rest[10], rest[11]};
    // Both squares hang on the pelvis; the front one faces the shot (-z), the back one away.
    const PrimRef front = Square(restPelvis.z - 5.0f, {0, 1, 2, 0, 2, 3}, 0);
    const PrimRef back = Square(restPelvis.z - 3.0f, {0, 2, 1, 0, 3, 2}, 0);
    decalPrim = Square(0.0f, {0, 1, 2}, ZBoneMarkMeshes::kSkinnedClass);
    std::vector<std::uint8_t> list(8);
    PutBytes(list, 0, front);
    PutBytes(list, 4, back);
    const PrimRef listRef = Add(list);
    std::uint8_t* model = ResolvePrimRef(skeletonPrim);
    std::memcpy(model + primdata::model::kSubPrimCount, "\x02\0\0\0", 4);
    std::memcpy(model + primdata::model::kSubPrims, &listRef, 4);
    entry = dynamic_cast<ZRenderEntryBonesD3D*>(table.GetOrCreateEntry(body->GetBaseGeom(), nullptr));
  }
  ~BoneMarkMeshTest() override {
    table.pool.Reset();
    table.ReleaseAllEntries();
    SetPrimAccessMaterials(nullptr);
  }

  PrimRef Add(const std::vector<std::uint8_t>& bytes) {
    return render.prims.AddPrimData(bytes.data(), std::uint32_t(bytes.size()), true);
  }
  // A weighted mesh of a 40-unit square at depth z around the pelvis, every vertex on the pelvis.
  PrimRef Square(float z, const std::vector<std::uint16_t>& indices, std::uint8_t meshClass) {
    const ZVec3 corners[4] = {{restPelvis.x - 20, restPelvis.y - 20, z},
                              {restPelvis.x + 20, restPelvis.y - 20, z},
                              {restPelvis.x + 20, restPelvis.y + 20, z},
                              {restPelvis.x - 20, restPelvis.y + 20, z}};
    std::vector<std::uint8_t> vertices(4 * kMarkStride, 0);
    for (std::size_t i = 0; i < 4; ++i) {
      std::memcpy(&vertices[i * kMarkStride], &corners[i].x, 12);
      PutBytes(vertices, i * kMarkStride + 12, 1.0f);
      vertices[i * kMarkStride + 24] = std::uint8_t(pelvis);
      PutBytes(vertices, i * kMarkStride + kLayoutWeighted.colour, 0xFF808080u);
    }
    std::vector<std::uint8_t> index(4 + 2 * indices.size());
    PutBytes(index, 0, std::uint16_t(1));
    PutBytes(index, 2, std::uint16_t(indices.size()));
    std::memcpy(index.data() + 4, indices.data(), 2 * indices.size());
    std::vector<std::uint8_t> sub(primdata::mesh::kSubMeshSize, 0);
    PutBytes(sub, primdata::mesh::kSubVertexCount, std::uint32_t(4));
    PutBytes(sub, primdata::mesh::kSubVertices, Add(vertices));
    PutBytes(sub, primdata::mesh::kSubIndices, Add(index));
    std::vector<std::uint8_t> table(4);
    PutBytes(table, 0, Add(sub));
    std::vector<std::uint8_t> record(primdata::mesh::kWeightedRecordSize, 0);
    record[primdata::kLayerMask] = 1;
    PutBytes(record, primdata::kType, std::uint16_t(primdata::kTypeMesh));
    record[primdata::mesh::kClass] = meshClass;
    record[primdata::mesh::kPassMask] = 1;
    PutBytes(record, std::size_t(kMeshRecordMaterialId), kMarkMaterial);
    PutBytes(record, primdata::mesh::kSubMeshTable, Add(table));
    return Add(record);
  }
  // A shot along +z at the front square, `dx` to the side of the pelvis.
  ZBoneMarkPool::Mark* Shoot(float dx = 0.0f) {
    ZMat3 rotation;
    ZVec3 position, point, direction;
    body->GetWorldTransformOf(rotation, position);
    ZMat3::RotateVec(point, ZVec3{restPelvis.x + dx, restPelvis.y, restPelvis.z - 5.0f}, rotation);
    ZVec3::AddTo(point, position);
    ZMat3::RotateVec(direction, ZVec3{0, 0, 1}, rotation);
    return table.pool.AddBoneMark(*body, point, direction, kMarkSize, skeleton->ChannelOfBone(pelvis), decalPrim);
  }
  int DynamicItems() const {
    int n = 0;
    for (int i = 0; i < entry->GetItemCount(); ++i) n += entry->GetItem(i)->m_nDynamic;
    return n;
  }

  MarkTable table;
  ZLNKOBJ* body = nullptr;
  const ZSkeletonPrim* skeleton = nullptr;
  int pelvis = 0;
  ZVec3 restPelvis{0, 0, 0};
  PrimRef decalPrim = 0;
  ZRenderEntryBonesD3D* entry = nullptr;

 private:
  ZPrimAccessMaterialsD3D m_Materials;
};

// A mark cut from the skin in its default pose keeps the skin's vertices (bone weights and
// all) of the triangles facing the hit, so when the character moves and crouches, its draw
// call skins it with the character's matrices onto the pelvis where it now stands.
TEST_F(BoneMarkMeshTest, AMarkIsDrawnWhereItsBoneIsAfterTheCharacterMoves) {
  ASSERT_NE(entry, nullptr);
  ZBoneMarkPool::Mark* mark = Shoot();
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(body->GetBaseGeom()->GetFlags() & entryrecord::kHasDecals);
  ASSERT_TRUE(entry->GetState() & entrystate::kHasDecals) << "the entry is told to rebuild";
  entry->RebuildItems();
  EXPECT_FALSE(entry->GetState() & entrystate::kHasDecals);
  ASSERT_EQ(DynamicItems(), 1) << "one mesh: the back square faces away";
  ASSERT_NE(mark->meshes[0], nullptr);
  EXPECT_EQ(mark->meshes[1], nullptr);
  auto* mesh = dynamic_cast<ZPrimAccessMeshWeighted*>(mark->meshes[0]);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetTriangleCount(), 2);
  ASSERT_EQ(mesh->GetVertexCount(), 6);

  // The body moves 100 to the side and crouches; the frame poses it.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  body->GetBaseGeom()->GetParent()->GetGeom()->SetMatrixAndPosition(identity, ZVec3{100.0f, 0.0f, 0.0f});
  ASSERT_NE(body->PlayAnimationDefault(Anim(0), 0x4), nullptr);
  ASSERT_EQ(renderer->UpdateBones(0.04f, 41, 1), 1);
  const auto* skinned = static_cast<const ZRenderEntryBones*>(body->GetRenderEntry());
  ZMat3 worldRotation;
  ZVec3 worldPosition;
  body->GetWorldTransformOf(worldRotation, worldPosition);
  entry->SetTransform(worldRotation, worldPosition);

  const ZRenderItem* item = entry->GetItem(entry->GetItemCount() - 1);
  ASSERT_EQ(item->m_nDynamic, 1);
  ZEntryDrawCall call;
  call.m_lPrim = item->m_pInstance->GetObject()->GetPrim();
  EXPECT_EQ(call.m_lPrim, mesh->GetPrim());
  entry->FillDrawCall(call, ZLodRequest{});
  ASSERT_EQ(call.m_pBoneMatrices, skinned->GetBoneMatrices()) << "drawn with the character's matrices";

  // Where the pelvis now carries a default-pose point.
  const float* rest = skinned->GetDefaultPose() + 12 * pelvis;
  const float* posed = skinned->GetPoseMatrices() + 12 * pelvis;
  ZMat3 restRotation, posedRotation;
  std::memcpy(&restRotation, rest, sizeof restRotation);
  std::memcpy(&posedRotation, posed, sizeof posedRotation);
  auto onPelvis = [&](const ZVec3& p) {
    ZVec3 local{p.x - rest[9], p.y - rest[10], p.z - rest[11]}, out;
    ZMat3::InvRotateVec(local, local, restRotation);
    ZMat3::RotateVec(out, local, posedRotation);
    ZVec3::AddTo(out, ZVec3{posed[9], posed[10], posed[11]});
    ZMat3::RotateVec(out, out, worldRotation);
    ZVec3::AddTo(out, worldPosition);
    return out;
  };
  mesh->Lock(ZPrimAccess::kLockRead);
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    SCOPED_TRACE(v);
    std::uint8_t raw[kMarkStride];
    mesh->GetRawVertices(v, 1, raw);
    ZVec3 p;
    std::memcpy(&p.x, raw, 12);
    EXPECT_FLOAT_EQ(p.z, restPelvis.z - 5.0f) << "a vertex of the front square";
    float weight;
    std::memcpy(&weight, raw + 12, 4);
    EXPECT_EQ(weight, 1.0f);
    ASSERT_EQ(raw[24], std::uint8_t(pelvis)) << "the skin's bone";
    // The texture square: the mark's size maps to half the texture from its centre.
    float uv[2];
    mesh->GetTexCoords(v, 1, uv);
    const float dx = p.x - mark->position.x, dy = p.y - mark->position.y;
    EXPECT_NEAR(std::hypot(uv[0] - 0.5f, uv[1] - 0.5f), std::hypot(dx, dy) * 0.5f / kMarkSize, 1e-4f);
    // Skinned as the draw call skins it, then placed by its transform.
    const float* m = call.m_pBoneMatrices + 12 * raw[24];
    ZVec3 drawn{m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
    ZMat3::RotateVec(drawn, drawn, call.m_Transform.rot);
    ZVec3::AddTo(drawn, call.m_Transform.pos);
    const ZVec3 want = onPelvis(p);
    EXPECT_NEAR(drawn.x, want.x, 1e-2f);
    EXPECT_NEAR(drawn.y, want.y, 1e-2f);
    EXPECT_NEAR(drawn.z, want.z, 1e-2f);
  }
  mesh->Unlock();
  EXPECT_FLOAT_EQ(mark->position.z, restPelvis.z - 5.0f) << "kept in the default pose";
  const ZVec3 hitNow = onPelvis(mark->position);
  EXPECT_NEAR(hitNow.x, worldPosition.x + restPelvis.x, 1e-2f) << "moved with the body";
  EXPECT_LT(hitNow.y, worldPosition.y + restPelvis.y - 10.0f) << "lowered with the crouching pelvis";
}

// The pool holds 128 marks: the 129th takes the oldest one's record, and the entry then draws
// the meshes of the 128 live marks only. A character's marks removed leave its skin bare.
TEST_F(BoneMarkMeshTest, MarksBeyondThePoolEvictTheOldestAndRemovedMarksGo) {
  ASSERT_NE(entry, nullptr);
  std::vector<ZBoneMarkPool::Mark*> marks;
  for (int i = 0; i < ZBoneMarkPool::kMarks; ++i) marks.push_back(Shoot(float(i % 16) - 8.0f));
  entry->RebuildItems();
  EXPECT_EQ(DynamicItems(), ZBoneMarkPool::kMarks);

  auto drawnPrims = [&] {
    std::multiset<PrimRef> prims;
    for (int i = 0; i < entry->GetItemCount(); ++i)
      if (entry->GetItem(i)->m_nDynamic) prims.insert(entry->GetItem(i)->m_pInstance->GetObject()->GetPrim());
    return prims;
  };
  auto livePrims = [&] {
    std::multiset<PrimRef> prims;
    for (const ZBoneMarkPool::Mark* m = table.pool.GetNewest(); m; m = m->older)
      for (const ZPrimAccess* mesh : m->meshes)
        if (mesh) prims.insert(mesh->GetPrim());
    return prims;
  };
  ZBoneMarkPool::Mark* newest = Shoot(3.0f);
  EXPECT_EQ(newest, marks[0]) << "the oldest record is taken";
  EXPECT_EQ(table.pool.GetOldest(), marks[1]);
  EXPECT_EQ(table.pool.GetUsedCount(), ZBoneMarkPool::kMarks);
  EXPECT_EQ(newest->meshes[0], nullptr) << "the evicted mark's meshes went with it";
  ASSERT_TRUE(entry->GetState() & entrystate::kHasDecals);
  entry->RebuildItems();
  EXPECT_EQ(DynamicItems(), ZBoneMarkPool::kMarks);
  EXPECT_NE(newest->meshes[0], nullptr) << "the new mark is cut";
  EXPECT_EQ(drawnPrims(), livePrims());

  // The character's marks removed, its entry draws none; a mark whose template is no skinned
  // mesh is cut into nothing.
  table.pool.RemoveBoneMarksOfGeom(body->GetBaseGeom(), body->GetBones()->GetSerial());
  EXPECT_FALSE(body->GetBaseGeom()->GetFlags() & entryrecord::kHasDecals);
  ASSERT_TRUE(entry->GetState() & entrystate::kHasDecals);
  entry->RebuildItems();
  EXPECT_EQ(DynamicItems(), 0);
  EXPECT_EQ(table.pool.GetUsedCount(), 0);
  const PrimRef plain = Square(0.0f, {0, 1, 2}, 0);
  ZBoneMarkPool::Mark* untextured = table.pool.AddBoneMark(*body, ZVec3{0, 0, 0}, ZVec3{0, 0, 1}, kMarkSize,
                                                           skeleton->ChannelOfBone(pelvis), plain);
  ASSERT_NE(untextured, nullptr);
  entry->RebuildItems();
  EXPECT_EQ(DynamicItems(), 0);
  EXPECT_EQ(untextured->meshes[0], nullptr);
}

// The draw object's own entries take their marks from its decal controller's pool, and are told
// to rebuild when a mark of theirs comes or goes.
TEST_F(BoneMarkMeshTest, TheDrawObjectsEntriesCutTheMarksOfItsPool) {
  table.RemoveEntryOfGeom(body->GetBaseGeom());
  table.PurgeUncollectedEntries();
  test::TestDraw draw;
  ZRenderEntry* own = draw.GetOrCreateEntry(body->GetBaseGeom(), nullptr);
  ASSERT_NE(dynamic_cast<ZRenderEntryBonesD3D*>(own), nullptr);
  ZBoneMarkPool& pool = draw.GetDecals().BoneMarks();
  ZMat3 rotation;
  ZVec3 position, point;
  body->GetWorldTransformOf(rotation, position);
  ZMat3::RotateVec(point, ZVec3{restPelvis.x, restPelvis.y, restPelvis.z - 5.0f}, rotation);
  ZVec3::AddTo(point, position);
  ZBoneMarkPool::Mark* mark =
      pool.AddBoneMark(*body, point, ZVec3{0, 0, 1}, kMarkSize, skeleton->ChannelOfBone(pelvis), decalPrim);
  ASSERT_NE(mark, nullptr);
  ASSERT_TRUE(own->GetState() & entrystate::kHasDecals);
  own->RebuildItems();
  EXPECT_NE(mark->meshes[0], nullptr);
  draw.RemoveEntryOfGeom(body->GetBaseGeom(), true);
  EXPECT_EQ(pool.GetUsedCount(), 0) << "the character's marks go with its entry";
}

}  // namespace
}  // namespace vq
