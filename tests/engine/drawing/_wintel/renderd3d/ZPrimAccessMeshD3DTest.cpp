/*
 * Builds small meshes with the prim data writer, installs them in a prim control and checks what
 * the accessors opened on them read, write, copy, find, refuse and give back. Which accessor a
 * mesh gets depends on the material table that the fixture registers, so that table has to be set
 * before a mesh is opened. Vertex and index data are reached between Lock and Unlock, while the
 * record values of a copy are set when it is unlocked. Each test declares the installed prims
 * before its accessors, so the accessors are destroyed first, while the data they refer to still
 * exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Prim data made by the writer, installed in a prim control (the accessors' host) while the
// object lives.
class InstalledPrims {
 public:
  // The control gets room for the file plus the dynamic reserve. The check is an EXPECT because a
  // fatal gtest assertion cannot be used in a constructor, so a failed install shows up here and
  // the test goes on.
  explicit InstalledPrims(const std::vector<std::uint8_t>& file) {
    EXPECT_TRUE(m_Prims.InstallPrimData(file, file.size() + primdata::kDynamicReserve));
  }
  ZPrimControlWintel& Control() { return m_Prims; }

 private:
  ZPrimControlWintel m_Prims;
};

// The ids are the keys of the fixture's material table. The first three each lead to one vertex
// layout; the fourth is registered too, but its kind gets no accessor.
constexpr std::uint16_t kStandardMaterial = 1;
constexpr std::uint16_t kWeightedMaterial = 2;
constexpr std::uint16_t kOldMaterial = 3;
constexpr std::uint16_t kOldWeightedMaterial = 4;

// Owned accessors go back through Release.
struct ReleaseAccess {
  void operator()(ZPrimAccess* access) const {
    if (access) access->Release();
  }
};
using AccessPtr = std::unique_ptr<ZPrimAccessMesh, ReleaseAccess>;

// The factory gets the address of this function's own copy of the reference, which is valid for
// the duration of the call. The cast to the mesh accessor is unchecked; a null result stays null,
// which is how the tests see a refusal.
AccessPtr Open(PrimRef prim) { return AccessPtr(static_cast<ZPrimAccessMesh*>(CreatePrimAccess(&prim))); }

// Vertex i of a layout: position (i, 2i, 3i), normal along +x for even and -z for odd vertices,
// colour 0xFF000000 + i, uv (i / 8, 1 - i / 8), the rest of the bytes i.
std::vector<std::uint8_t> MakeVertices(const ZMeshVertexLayout& layout, int count) {
  std::vector<std::uint8_t> bytes(std::size_t(count) * layout.size);
  for (int i = 0; i < count; ++i) {
    std::uint8_t* v = bytes.data() + std::size_t(i) * layout.size;
    // The fill has to come before the fields: it leaves i in every byte that no field covers, so a
    // comparison of raw vertices also notices bytes taken from the wrong vertex.
    std::memset(v, i, layout.size);
    const float p[3] = {float(i), float(2 * i), float(3 * i)};
    std::memcpy(v, p, 12);
    const float n[3] = {i % 2 ? 0.0f : 1.0f, 0.0f, i % 2 ? -1.0f : 0.0f};
    // A packed layout keeps the whole normal in one 32-bit word, the others in three floats, so
    // writing 12 bytes into a packed layout would run over what follows the normal.
    if (layout.packedNormal) {
      StoreLE32(v + layout.normal, PackDirection(n[0], n[1], n[2]));
    } else {
      std::memcpy(v + layout.normal, n, 12);
    }
    StoreLE32(v + layout.colour, 0xFF000000u + std::uint32_t(i));
    // Eighths are exact in binary floating point, so the tests can compare texture coordinates for
    // equality. Vertex 3 gets (0.375, 0.625).
    const float uv[2] = {float(i) / 8, 1.0f - float(i) / 8};
    std::memcpy(v + layout.texCoords, uv, 8);
  }
  return bytes;
}

// A mesh description whose stride, record size and vertex bytes all come from the same layout, so
// it is consistent as built. Tests that need a broken mesh change single fields of desc before
// handing it to the writer.
struct MeshFixture {
  ZPrimDataWriter::MeshDesc desc;
  explicit MeshFixture(std::uint16_t material, const ZMeshVertexLayout& layout, int vertexCount,
                       std::vector<std::uint16_t> indices) {
    desc.materialId = material;
    desc.vertexStride = layout.size;
    desc.recordSize = layout.headerSize;
    desc.vertexCount = std::uint32_t(vertexCount);
    desc.vertices = MakeVertices(layout, vertexCount);
    desc.indices = std::move(indices);
    desc.variant = 3;
  }
};

// Registers the material table for the length of a test and checks that no direct prim reference
// outlives it. The accessors are locals of the test body, so they are already released when
// TearDown counts.
class PrimAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name alone does not settle the kind. Standard with 0 and Standard with 3 are read with
    // different layouts, and Old with 3 gets no accessor although Old with 2 does.
    m_Materials.Set(kStandardMaterial, ZPrimAccessMaterialsD3D::KindOf("Standard", 8, 0));
    m_Materials.Set(kWeightedMaterial, ZPrimAccessMaterialsD3D::KindOf("Standard", 8, 3));
    m_Materials.Set(kOldMaterial, ZPrimAccessMaterialsD3D::KindOf("Old", 8, 2));
    m_Materials.Set(kOldWeightedMaterial, ZPrimAccessMaterialsD3D::KindOf("Old", 8, 3));
    SetPrimAccessMaterials(&m_Materials);
    // The count is compared with its value at the start rather than with zero, so references held
    // from outside this test do not matter.
    m_DirectRefsBefore = DirectPrimRefCount();
  }
  void TearDown() override {
    // The registered table is a member of this fixture, so the global pointer has to be cleared
    // before the fixture is destroyed.
    SetPrimAccessMaterials(nullptr);
    EXPECT_EQ(DirectPrimRefCount(), m_DirectRefsBefore) << "an accessor kept a direct reference";
  }

  ZPrimAccessMaterialsD3D m_Materials;
  std::uint32_t m_DirectRefsBefore = 0;
};

// One row per layout that has an accessor. The name goes into the failure trace, since the same
// test body runs for every row.
struct LayoutCase {
  const char* name;
  std::uint16_t material;
  ZMeshVertexLayout layout;
};
const LayoutCase kLayouts[] = {
    {"standard", kStandardMaterial, kLayoutStandard},
    {"weighted", kWeightedMaterial, kLayoutWeighted},
    {"old", kOldMaterial, kLayoutOld},
};

TEST_F(PrimAccessTest, ReadsEveryFieldOfEachLayoutFromPrimData) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    ZPrimDataWriter writer;
    const PrimRef mesh = writer.AddMesh(MeshFixture(c.material, c.layout, 5, {0, 1, 2, 2, 3, 4}).desc);
    // Installed before the accessor is opened and declared before it, so the data is destroyed
    // after the accessor has been released.
    InstalledPrims prims(writer.Write());
    AccessPtr access = Open(mesh);
    ASSERT_TRUE(access);
    EXPECT_FALSE(access->IsEditable());
    EXPECT_EQ(access->GetVertexCount(), 5);
    EXPECT_EQ(access->GetTriangleCount(), 2);
    access->Lock(ZPrimAccess::kLockRead);

    float p[9], n[9], uv[6];
    std::uint32_t colours[3];
    // The ranges are a first vertex and a count: 2 and 3 read vertices 2, 3 and 4. Starting above
    // zero shows that the offset is applied, and result k belongs to vertex 2 + k.
    access->GetPositions(2, 3, p);
    access->GetNormals(2, 3, n);
    access->GetColours(2, 3, colours);
    access->GetTexCoords(2, 3, uv);
    for (int k = 0; k < 3; ++k) {
      const int i = 2 + k;
      EXPECT_EQ(p[3 * k], float(i));
      EXPECT_EQ(p[3 * k + 2], float(3 * i));
      // The tolerance is set by the packed layout: a component of 0 is stored as 127 and comes
      // back as about -0.0039, just inside 0.004.
      EXPECT_NEAR(n[3 * k], i % 2 ? 0.0f : 1.0f, 0.004f);
      EXPECT_NEAR(n[3 * k + 2], i % 2 ? -1.0f : 0.0f, 0.004f);
      EXPECT_EQ(colours[k], 0xFF000000u + std::uint32_t(i));
      EXPECT_EQ(uv[2 * k + 1], 1.0f - float(i) / 8);
    }
    std::vector<std::uint8_t> raw(2 * c.layout.size);
    access->GetRawVertices(3, 2, raw.data());
    const std::vector<std::uint8_t> expected = MakeVertices(c.layout, 5);
    // Compares whole vertices, filler bytes included, with a freshly made set. Vertices 3 and 4
    // begin 3 strides into it.
    EXPECT_EQ(0, std::memcmp(raw.data(), expected.data() + 3 * c.layout.size, raw.size()));

    std::uint16_t indices[3];
    // Triangle 1 begins at index 3 of {0, 1, 2, 2, 3, 4}, so its corners are vertices 2, 3 and 4.
    access->GetIndices(1, 1, indices);
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[2], 4);
    float corners[9];
    // Positions come back through the index data as nine floats per triangle, with axis a of
    // corner k at 3k + a.
    access->GetTrianglePositions(1, 1, corners);
    EXPECT_EQ(corners[0], 2.0f);  // vertex 2
    EXPECT_EQ(corners[4], 6.0f);  // vertex 3, y
    EXPECT_EQ(corners[8], 12.0f);  // vertex 4, z
    access->Unlock();
  }
}

TEST_F(PrimAccessTest, EditableCopyIsWrittenAndReadBackInEachLayout) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    ZPrimDataWriter writer;
    const PrimRef mesh = writer.AddMesh(MeshFixture(c.material, c.layout, 3, {0, 1, 2}).desc);
    InstalledPrims prims(writer.Write());
    AccessPtr source = Open(mesh);
    ASSERT_TRUE(source);
    // The arguments are the triangle count and then the vertex count. They are independent of the
    // source, which has one triangle and three vertices here.
    AccessPtr copy(source->CreateEditableCopy(2, 6));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsEditable());
    EXPECT_FALSE(source->IsEditable());
    EXPECT_EQ(copy->GetTriangleCount(), 2);
    EXPECT_EQ(copy->GetVertexCount(), 6);
    EXPECT_TRUE(primdata::IsDirectRef(copy->GetPrim()));

    // The copy's record keeps the source's material and variant and is marked editable; its
    // index block is 16 bytes with one block of 6 indices.
    const std::uint8_t* record = ResolvePrimRef(copy->GetPrim());
    EXPECT_EQ(LoadLE16(record + primdata::kMaterialId), c.material);
    EXPECT_EQ(record[primdata::mesh::kVariant], 3);
    EXPECT_NE(record[primdata::mesh::kMeshFlags] & primdata::mesh::kEditableBit, 0);
    copy->Lock(ZPrimAccess::kLockWrite);
    const std::uint8_t* block = copy->GetIndexBlock();
    EXPECT_EQ(LoadLE16(block), 1);
    EXPECT_EQ(LoadLE16(block + 2), 6);

    const float p[6] = {1, 2, 3, -4, -5, -6};
    const float n[6] = {0, 0, 1, 1, 0, 0};
    const std::uint32_t colours[2] = {0x80FF0000u, 0x1200FF00u};
    const float uv[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // The first triangle names vertex 5, the highest of the copy's six, so the indices cover its
    // whole vertex range.
    const std::uint16_t indices[6] = {5, 4, 3, 0, 1, 2};
    copy->SetPositions(4, 2, p);
    copy->SetNormals(4, 2, n);
    copy->SetColours(4, 2, colours);
    copy->SetTexCoords(4, 2, uv);
    copy->SetIndices(0, 2, indices);

    float p2[6], n2[6], uv2[4];
    std::uint32_t c2[2];
    std::uint16_t i2[6];
    // The values are read back under the same write lock, which permits reading as well.
    copy->GetPositions(4, 2, p2);
    copy->GetNormals(4, 2, n2);
    copy->GetColours(4, 2, c2);
    copy->GetTexCoords(4, 2, uv2);
    copy->GetIndices(0, 2, i2);
    EXPECT_EQ(0, std::memcmp(p, p2, sizeof p));
    EXPECT_EQ(0, std::memcmp(colours, c2, sizeof c2));
    EXPECT_EQ(0, std::memcmp(uv, uv2, sizeof uv));
    EXPECT_EQ(0, std::memcmp(indices, i2, sizeof i2));
    if (c.layout.packedNormal) {
      // Each component is stored as trunc((v + 1) x 127.5): 0 comes back as 127 x 2/255 - 1.
      EXPECT_NEAR(n2[0], -0.0039f, 0.0001f);
      EXPECT_NEAR(n2[1], -0.0039f, 0.0001f);
      // 1 is stored as trunc(2 x 127.5) = 255, which comes back as exactly 1, so no tolerance is
      // needed.
      EXPECT_EQ(n2[2], 1.0f);
      EXPECT_EQ(n2[3], 1.0f);
    } else {
      EXPECT_EQ(0, std::memcmp(n, n2, sizeof n));
    }
    copy->Unlock();

    // The source mesh in the prim data is untouched.
    source->Lock(ZPrimAccess::kLockRead);
    float sp[3];
    source->GetPositions(0, 1, sp);
    EXPECT_EQ(sp[0], 0.0f);
    source->Unlock();
  }
}

TEST_F(PrimAccessTest, CloneCopiesEveryVertexAndTheIndexBlock) {
  ZPrimDataWriter writer;
  const PrimRef mesh = writer.AddMesh(MeshFixture(kWeightedMaterial, kLayoutWeighted, 4, {0, 1, 2, 3, 2, 1}).desc);
  InstalledPrims prims(writer.Write());
  AccessPtr source = Open(mesh);
  ASSERT_TRUE(source);
  source->Lock(ZPrimAccess::kLockRead);
  // The source is locked while it is cloned, yet the clone starts out unlocked: the lock state is
  // not copied with the data.
  AccessPtr clone(source->Clone());
  ASSERT_TRUE(clone);
  EXPECT_FALSE(clone->IsLocked());
  EXPECT_EQ(clone->GetVertexCount(), 4);
  EXPECT_EQ(clone->GetTriangleCount(), 2);
  clone->Lock(ZPrimAccess::kLockRead);
  EXPECT_EQ(0, std::memcmp(clone->GetVertexData(), source->GetVertexData(), 4 * kLayoutWeighted.size));
  // The index block is a 4-byte head, holding the block count and the index count, followed by six
  // 16-bit indices: 16 bytes in all.
  EXPECT_EQ(0, std::memcmp(clone->GetIndexBlock(), source->GetIndexBlock(), 4 + 6 * 2));
  // Equal bytes at different addresses: the clone has storage of its own.
  EXPECT_NE(clone->GetVertexData(), source->GetVertexData());
  clone->Unlock();

  // A weighted copy takes whole vertices from another weighted mesh.
  AccessPtr blank(source->CreateEditableCopy(0, 2));
  blank->Lock(ZPrimAccess::kLockWrite);
  // The arguments are the destination vertex, the source mesh and the source vertex, so vertex 3
  // of the source lands in slot 1 of the copy. Both casts depend on the meshes having the weighted
  // material, and both accessors are locked during the copy.
  static_cast<ZPrimAccessMeshWeighted&>(*blank).CopyVertexFrom(1, static_cast<ZPrimAccessMeshWeighted&>(*source), 3);
  EXPECT_EQ(0, std::memcmp(blank->GetVertexData() + kLayoutWeighted.size,
                           source->GetVertexData() + 3 * kLayoutWeighted.size, kLayoutWeighted.size));
  blank->Unlock();
  source->Unlock();
}

TEST_F(PrimAccessTest, LegacyCopiesTakeConsecutiveSerials) {
  ZPrimDataWriter writer;
  const PrimRef mesh = writer.AddMesh(MeshFixture(kOldMaterial, kLayoutOld, 3, {0, 1, 2}).desc);
  InstalledPrims prims(writer.Write());
  AccessPtr source = Open(mesh);
  ASSERT_TRUE(source);
  AccessPtr a(source->CreateEditableCopy(1, 3));
  AccessPtr b(source->CreateEditableCopy(1, 3));
  const std::uint32_t serialA = LoadLE32(ResolvePrimRef(a->GetPrim()) + primdata::mesh::kSerial);
  const std::uint32_t serialB = LoadLE32(ResolvePrimRef(b->GetPrim()) + primdata::mesh::kSerial);
  // Only the difference is checked, because the first serial may depend on copies made earlier in
  // the same process.
  EXPECT_EQ(serialB, serialA + 1);
}

TEST_F(PrimAccessTest, MeshValuesAreSetOnCopiesOnly) {
  // While this object lives, a failed engine assertion throws, which is what EXPECT_THROW catches
  // below.
  test::ScopedAssertThrow asserts;
  ZPrimDataWriter writer;
  const PrimRef mesh = writer.AddMesh(MeshFixture(kStandardMaterial, kLayoutStandard, 3, {0, 1, 2}).desc);
  InstalledPrims prims(writer.Write());
  AccessPtr source = Open(mesh);
  ASSERT_TRUE(source);
  AccessPtr copy(source->CreateEditableCopy(1, 3));
  copy->SetVariant(7);
  copy->SetLevelMask(0x21);
  // A Standard copy takes a 56-byte header, yet the values at 56 and 60 land inside its record.
  copy->SetMeshValues(0x11223344u, 9);
  const std::uint8_t* record = ResolvePrimRef(copy->GetPrim());
  EXPECT_EQ(record[primdata::mesh::kVariant], 7);
  // The value given to SetLevelMask is found in the record's pass mask byte.
  EXPECT_EQ(record[primdata::mesh::kPassMask], 0x21);
  EXPECT_EQ(LoadLE32(record + primdata::mesh::kValue0), 0x11223344u);
  EXPECT_EQ(LoadLE32(record + primdata::mesh::kValue1), 9u);
  // The setters are called on an unlocked copy and leave it unlocked.
  EXPECT_FALSE(copy->IsLocked());

  // The source is the mesh in the prim data and not an editable copy, so its record values cannot
  // be set even while it is unlocked.
  EXPECT_THROW(source->SetVariant(1), test::AssertionFailure);
  copy->Lock(ZPrimAccess::kLockWrite);
  EXPECT_THROW(copy->SetVariant(1), test::AssertionFailure);  // must be unlocked
  copy->Unlock();
}

TEST_F(PrimAccessTest, ContractViolationsAreAssertions) {
  test::ScopedAssertThrow asserts;
  ZPrimDataWriter writer;
  const PrimRef mesh = writer.AddMesh(MeshFixture(kStandardMaterial, kLayoutStandard, 3, {0, 1, 2}).desc);
  InstalledPrims prims(writer.Write());
  AccessPtr access = Open(mesh);
  ASSERT_TRUE(access);
  float p[12] = {};
  EXPECT_THROW(access->GetPositions(0, 1, p), test::AssertionFailure);  // not locked
  EXPECT_THROW(access->Unlock(), test::AssertionFailure);
  // A write lock on a mesh that is not editable is itself accepted; it is the setter below that
  // refuses.
  access->Lock(ZPrimAccess::kLockWrite);
  // Locks do not nest: a second one is refused whatever its mode, until Unlock.
  EXPECT_THROW(access->Lock(ZPrimAccess::kLockRead), test::AssertionFailure);
  EXPECT_THROW(access->SetPositions(0, 1, p), test::AssertionFailure);  // the scene's mesh
  EXPECT_THROW(access->GetPositions(2, 2, p), test::AssertionFailure);  // past the vertex count
  EXPECT_THROW(access->GetPositions(-1, 1, p), test::AssertionFailure);
  std::uint16_t indices[6];
  EXPECT_THROW(access->GetIndices(1, 1, indices), test::AssertionFailure);  // one triangle only
  access->Unlock();

  // A copy with room for more triangles than vertices fills every index with 0, and a copy
  // without vertices has no vertex a triangle may read.
  AccessPtr empty(access->CreateEditableCopy(1, 0));
  empty->Lock(ZPrimAccess::kLockRead);
  EXPECT_THROW(empty->GetTrianglePositions(0, 1, p), test::AssertionFailure);
  empty->Unlock();
  // The index count is kept in 16 bits. 21846 triangles need 65538 indices, above the limit of
  // 65535, while 21845 would need exactly 65535.
  EXPECT_THROW(access->CreateEditableCopy(21846, 3), test::AssertionFailure);
}

TEST_F(PrimAccessTest, TrianglesTouchingABox) {
  // Four triangles along x: triangle t spans x = 2t .. 2t + 1 at y 0 .. 1, z 0.
  ZMeshVertexLayout layout = kLayoutStandard;
  // The fixture supplies twelve vertices with their other fields; the loop below replaces the
  // positions and adds the indices. No vertex is shared, so triangle t has the corners 3t, 3t + 1
  // and 3t + 2.
  MeshFixture fixture(kStandardMaterial, layout, 12, {});
  for (int t = 0; t < 4; ++t) {
    const float corners[3][3] = {{2.0f * t, 0, 0}, {2.0f * t + 1, 0, 0}, {2.0f * t, 1, 0}};
    for (int c = 0; c < 3; ++c) {
      std::memcpy(fixture.desc.vertices.data() + std::size_t(3 * t + c) * layout.size, corners[c], 12);
      fixture.desc.indices.push_back(std::uint16_t(3 * t + c));
    }
  }
  ZPrimDataWriter writer;
  const PrimRef mesh = writer.AddMesh(fixture.desc);
  InstalledPrims prims(writer.Write());
  AccessPtr access = Open(mesh);
  ASSERT_TRUE(access);
  access->Lock(ZPrimAccess::kLockRead);

  // Box faces count as inside. For x from 3 to 4, triangle 1 (x 2 to 3) touches the minimum face
  // and triangle 2 (x 4 to 5) the maximum face, so both are reported. Moving the maximum from 0 to
  // -0.001 loses triangle 0, whose smallest x is 0.
  struct Case {
    const char* what;
    float min[3], max[3];
    int capacity;
    std::vector<int> hits;  // triangles reported, in order
  } cases[] = {
      {"a corner on the box's maximum x face", {-5, -1, -1}, {0, 2, 1}, 8, {0}},
      {"every corner beyond the maximum x", {-5, -1, -1}, {-0.001f, 2, 1}, 8, {}},
      {"corners on the minimum face", {3, -1, -1}, {4, 2, 1}, 8, {1, 2}},
      {"capacity stops the search", {-10, -10, -10}, {10, 10, 10}, 2, {0, 1}},
      {"above in y", {-10, 1.5f, -1}, {10, 3, 1}, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The capacity is counted in triangles and each takes three entries, so the array fits the
    // largest capacity in the table, 8.
    std::uint32_t found[3 * 8];
    const int count = access->FindTrianglesInBox(found, c.capacity, c.min, c.max);
    ASSERT_EQ(count, int(c.hits.size()));
    // The first of a triangle's three entries is its first vertex index, which is 3t because no
    // vertices are shared. Triangle 2 gives 6.
    for (int i = 0; i < count; ++i) EXPECT_EQ(found[3 * i], std::uint32_t(3 * c.hits[i]));
  }
  // The ranged form reports the corners of the range's triangles only.
  float corners[9 * 4];
  const float all[3] = {-10, -10, -10}, allMax[3] = {10, 10, 10};
  // The box holds all four triangles and the capacity is 4, so only the range, two triangles from
  // triangle 2 on, limits the result. Each fills nine floats: corners[0] is the x of triangle 2
  // and corners[9] that of triangle 3.
  ASSERT_EQ(access->GetTrianglesInBox(2, 2, corners, 4, all, allMax), 2);
  EXPECT_EQ(corners[0], 4.0f);
  EXPECT_EQ(corners[9], 6.0f);
  access->Unlock();
}

TEST_F(PrimAccessTest, MeshesItCannotReadGetNoAccessor) {
  struct Case {
    const char* what;
    // Changes the description before the writer sees it, so the fault is in the installed data.
    // The first two cases change nothing and are refused for their material alone.
    void (*damage)(ZPrimDataWriter::MeshDesc&);
    std::uint16_t material;
  } cases[] = {
      {"the material makes no accessor (legacy weighted)", [](ZPrimDataWriter::MeshDesc&) {}, kOldWeightedMaterial},
      {"the material id names no material", [](ZPrimDataWriter::MeshDesc&) {}, 99},
      {"an index past the vertex count", [](ZPrimDataWriter::MeshDesc& d) { d.indices[1] = 3; }, kStandardMaterial},
      {"vertex data shorter than its count", [](ZPrimDataWriter::MeshDesc& d) { d.vertexCount = 4; },
       kStandardMaterial},
      {"a weighted record shorter than the 64 bytes its copies take",
       [](ZPrimDataWriter::MeshDesc& d) { d.recordSize = primdata::mesh::kRecordSize; }, kWeightedMaterial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The two material cases use the sound standard layout, so the data itself gives no reason for
    // a refusal.
    const ZMeshVertexLayout& layout = c.material == kWeightedMaterial ? kLayoutWeighted : kLayoutStandard;
    MeshFixture fixture(c.material, layout, 3, {0, 1, 2});
    c.damage(fixture.desc);
    ZPrimDataWriter writer;
    const PrimRef mesh = writer.AddMesh(fixture.desc);
    InstalledPrims prims(writer.Write());
    EXPECT_FALSE(Open(mesh));
  }

  // Index data of two blocks (which the material draws, but accessors do not read), an index
  // count past its block, and a prim that is no mesh.
  ZPrimDataWriter writer;
  const PrimRef twoBlocks = writer.AddMesh(MeshFixture(kStandardMaterial, kLayoutStandard, 3, {0, 1, 2}).desc);
  const PrimRef longCount = writer.AddMesh(MeshFixture(kStandardMaterial, kLayoutStandard, 3, {0, 1, 2}).desc);
  const PrimRef light = writer.AddLight({});
  // Follows the references from the mesh record through the sub-mesh table and the sub-mesh to the
  // index block. It returns the writer's own bytes, so changes have to be made before Write is
  // called.
  auto indexBlockOf = [&](PrimRef mesh) -> std::vector<std::uint8_t>& {
    const PrimRef table = LoadLE32(writer.Block(mesh).data() + primdata::mesh::kSubMeshTable);
    const PrimRef sub = LoadLE32(writer.Block(table).data());
    return writer.Block(LoadLE32(writer.Block(sub).data() + primdata::mesh::kSubIndices));
  };
  StoreLE16(indexBlockOf(twoBlocks).data(), 2);
  // The block now claims six indices but holds only three.
  StoreLE16(indexBlockOf(longCount).data() + 2, 6);
  InstalledPrims prims(writer.Write());
  EXPECT_FALSE(Open(twoBlocks));
  EXPECT_FALSE(Open(longCount));
  EXPECT_FALSE(Open(light));
  // Reference 0 names no prim and gets a null accessor like the others.
  EXPECT_FALSE(Open(0));
}

// Records the handles the accessor gives back, then lets the prim control queue them.
class RecordingHost final : public IPrimAccessHost {
 public:
  // The inner host is borrowed and has to outlive this object.
  explicit RecordingHost(IPrimAccessHost* inner) : m_pInner(inner) {}
  std::uint32_t PrimBlockSize(std::uint32_t handle) const override { return m_pInner->PrimBlockSize(handle); }
  void ReleasePrimHandle(std::uint32_t handle) override {
    released.push_back(handle);
    m_pInner->ReleasePrimHandle(handle);
  }
  std::vector<std::uint32_t> released;

 private:
  IPrimAccessHost* m_pInner;
};

TEST_F(PrimAccessTest, ReleasingAMeshsDataGivesBackItsFiveHandlesInOrder) {
  ZPrimDataWriter writer;
  const PrimRef mesh = writer.AddMesh(MeshFixture(kStandardMaterial, kLayoutStandard, 3, {0, 1, 2}).desc);
  InstalledPrims prims(writer.Write());
  AccessPtr access = Open(mesh);
  ASSERT_TRUE(access);
  RecordingHost host(&prims.Control());
  // Swapped in only after the mesh is open, so the recording covers just the release that follows.
  SetPrimAccessHost(&host);
  access->ReleasePrimData();
  // The recording host is declared last and so is destroyed first. Putting the control back keeps
  // the host pointer valid when the accessor is released after it.
  SetPrimAccessHost(&prims.Control());
  // The writer adds a mesh's vertex data, index block, sub-mesh record, table and record in turn.
  const std::vector<std::uint32_t> expected = {mesh - 3, mesh - 4, mesh - 2, mesh - 1, mesh};
  // The writer's order makes the vertex data mesh - 4 and the index block mesh - 3. The index
  // block therefore goes back first, then the vertex data, and the record that leads to the other
  // four goes last.
  EXPECT_EQ(host.released, expected);
  // The control only queues the five handles at this point; they are still pending.
  EXPECT_EQ(prims.Control().Data().PendingReleases(), 5u);
}

}  // namespace
}  // namespace vq
