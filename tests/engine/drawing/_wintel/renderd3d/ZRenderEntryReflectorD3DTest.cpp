/*
 * Checks mirror reflections in two ways: by the commands a recorded camera pass holds, and by the
 * reflected view that BuildReflectionView computes directly from a camera view. The fixture hangs
 * mirrors and crates under one root, with the camera at the origin looking along +z unless a test
 * moves it, so a mirror at z = 100 puts the reflected camera at z = 200. Tests that loop over
 * cases release the draw entries and then delete their geoms, so one case's reflectors do not get
 * counted in the next. The last test needs no scene and feeds hand-made planes to the frustum area
 * and oblique clip functions.
 */
#include "engine/drawing/_wintel/renderd3d/environment/ZRenderEntryReflectorD3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryCameraD3D.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/drawing/visibility/ZDrawItemFilter.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScenePassTest.h"

namespace vq {
namespace {

// A 90° field of view has a half-angle tangent of 1, which keeps the expected numbers simple: the
// frustum reaches as far to the side as it does ahead.
constexpr float kHalfPi = 1.5707963f;

// The default is a sheet 100 by 100 and 2 thick. Its thin axis is local z, which row0 lays on the
// world's z, so its normal points away from a camera at the origin; that is the side from which a
// one-sided mirror reflects.
struct Mirror {
  ZVec3 position{0.0f, 0.0f, 100.0f};
  ZVec3 half{50.0f, 50.0f, 1.0f};
  ZMat3 rotation{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  std::uint32_t flags = reflection::kFlagPlanar;
  // Room walk, fog colour, fog start and end factors; no settings record when empty.
  std::vector<std::uint32_t> settings;
};

// Settings are raw 32-bit words, so a float goes in by its bit pattern; a plain conversion would
// turn 0.25 into 0.
std::uint32_t FloatWord(float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Row vector [p, 1] times the view and projection: the depth z / w (w returned too).
float DepthOf(const ZSetViewPayload& payload, const ZVec3& p, float* w = nullptr) {
  // Vectors are rows here: b = p × view, then c = b × projection, so the translation sits in row 3
  // of each matrix. The division needs c[3] other than 0, and a point behind the eye gives a
  // negative w, which is why some callers look at w before they trust the sign of the depth.
  const d3d9::Matrix v = reflection::ViewMatrix(payload.view);
  float a[4] = {p.x, p.y, p.z, 1.0f}, b[4] = {}, c[4] = {};
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) b[j] += a[k] * v.m[k][j];
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k) c[j] += b[k] * payload.projection.m[k][j];
  if (w) *w = c[3];
  return c[2] / c[3];
}

class ReflectorTest : public test::ScenePassTest {
 protected:
  // The material draws the ZFill (stencil mark), ambient and illuminate layers.
  ReflectorTest() : ScenePassTest(geomclass::ZGROUP, {0, 1, 8}) {}

  void SetUp() override {
    ScenePassTest::SetUp();
    camera->m_lCameraFlags = kCameraActive | test::kSeeTheWholeGroup;
    ASSERT_TRUE(camera->SetupProjection(kHalfPi, 10.0f, 1000.0f, 320.0f, 240.0f, 1.0f));
  }

  // A plain object at `position` whose one mesh draws in `viewLayers`.
  ZGEOM* AddObject(const char* name, const ZVec3& position, std::uint8_t viewLayers, std::uint32_t modelFlags = 0) {
    const PrimRef mesh = prims.AddMesh({.levels = 0xFF, .layers = viewLayers});
    ResolvePrimRef(mesh)[primdata::kMaterialId] = 1;
    ZGEOM* geom = root->CreateChildGeom(name, geomclass::ZSTDOBJ.classConstant, 0);
    geom->GetBaseGeom()->m_RenderPrim = prims.AddModel({mesh}, nullptr, modelFlags);
    geom->GetBaseGeom()->m_vPosition = position;
    return geom;
  }
  // A mirror: drawn in the main scene only, so that no reflection shows it.
  ZGEOM* AddMirror(const char* name, const Mirror& m) {
    ZGEOM* geom = AddObject(name, m.position, viewlayer::kMain, m.flags);
    ZBaseGeom* record = geom->GetBaseGeom();
    record->m_mRotation = m.rotation;
    record->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
    record->SetSize(m.half);
    // The settings are reached through two hops: the model's bone link field refers to a 12-byte
    // link record, whose reflector field refers to the 16-byte settings. Without settings the
    // model's link field stays as AddModel left it.
    if (!m.settings.empty()) {
      std::vector<std::uint8_t>& settings = m_Extra.emplace_back(16, 0);
      // Sixteen bytes are read whatever the vector's size, so a test that gives settings must give
      // all four words.
      std::memcpy(settings.data(), m.settings.data(), 16);
      const PrimRef settingsRef = AddDirectPrimRef(settings.data(), 16);
      // Growing m_Extra may move the inner vectors, but a moved vector keeps its heap buffer, so
      // the address already registered for the settings stays valid. The reference named settings
      // may dangle from here on and must not be used again.
      std::vector<std::uint8_t>& link = m_Extra.emplace_back(12, 0);
      std::memcpy(link.data() + primdata::model::kLinkReflector, &settingsRef, 4);
      const PrimRef linkRef = AddDirectPrimRef(link.data(), 12);
      m_Refs.push_back(settingsRef), m_Refs.push_back(linkRef);
      std::memcpy(ResolvePrimRef(record->m_RenderPrim) + primdata::model::kBoneLink, &linkRef, 4);
    }
    return geom;
  }
  void TearDown() override {
    ScenePassTest::TearDown();
    // Released newest first, so a link record's reference goes before that of the settings it
    // names. The bytes behind them belong to m_Extra, which lives until the fixture is destroyed.
    for (auto it = m_Refs.rbegin(); it != m_Refs.rend(); ++it) ReleaseDirectPrimRef(*it);
  }

  ZRenderEntryReflectorD3D* EntryOf(ZGEOM* mirror) {
    // The cast gives null when the draw made some other kind of entry for this model, so tests
    // check it before use.
    return dynamic_cast<ZRenderEntryReflectorD3D*>(draw->GetOrCreateEntry(mirror->GetBaseGeom(), nullptr));
  }
  ZCameraView CameraView() const {
    // Built from the camera itself, not from a recorded pass, so a test can call
    // BuildReflectionView without recording anything.
    ZCameraSource source;
    camera->FillCameraSource(source);
    ZCameraView view;
    view.SetFromCamera(source);
    return view;
  }
  void PlaceCamera(const ZVec3& position, const ZVec3& forward) {
    camera->GetBaseGeom()->m_vPosition = position;
    ZMat3& r = camera->GetBaseGeom()->m_mRotation;
    // The world's y is taken as up, so forward must be a unit vector at right angles to it or the
    // rotation is not orthonormal. For forward (0, 0, -1) the cross product makes row2 (-1, 0, 0).
    r.row0 = forward;
    r.row1 = ZVec3{0.0f, 1.0f, 0.0f};
    ZVec3::Cross(r.row2, r.row1, r.row0);
  }

  std::vector<std::string> RecordPass() { return RecordPassLines(); }
  // The environment stage: from the first push of a target to its pop.
  std::vector<std::string> RecordStage() {
    // Empty when the pass pushes no target. The end of the first stage stops the loop, so later
    // pushes are not collected.
    std::vector<std::string> lines = RecordPass(), stage;
    bool in = false;
    for (const std::string& line : lines) {
      in = in || line == "PushTarget";
      if (in) stage.push_back(line);
      if (line == "PopTarget") break;
    }
    return stage;
  }
  // The SetView payloads of the reflections (those right before a stencil test).
  std::vector<ZSetViewPayload> ReflectionViews() {
    std::vector<ZSetViewPayload> views;
    const ZRenderCommandHeader* previous = nullptr;
    // Looking at the neighbour before the stencil test leaves out the main view and the stage's
    // own first view, which are not followed by one.
    for (const ZRenderCommandHeader* c = list.First(); c; previous = c, c = list.Next(c))
      if (ZRenderOp(c->opcode) == ZRenderOp::TestStencilRef && previous &&
          ZRenderOp(previous->opcode) == ZRenderOp::SetView)
        views.push_back(ZRenderCommandList::ReadPayload<ZSetViewPayload>(previous));
    return views;
  }

  std::vector<std::vector<std::uint8_t>> m_Extra;
  std::vector<PrimRef> m_Refs;
};

using Lines = std::vector<std::string>;

// Marking comes first for both mirrors, each writing its own number to the stencil, then depth is
// cleared so that the mirrors' surfaces do not hide what is drawn in them. Mirroring reverses the
// winding of triangles, hence the inverted culling around the reflections. A mirror that gets no
// reflection still uses up its number.
TEST_F(ReflectorTest, TheStageMarksEveryReflectorAndDrawsTheReflectionsOfPlanarOnes) {
  const Lines head = {"PushTarget",   "Target",       "Clear 3 ff000000", "Viewport 0 0 320 240",
                      "View",         "StencilMark",  "StencilRef 1",     "DrawList 0 1",
                      "StencilRef 2", "DrawList 0 1", "ClearDepth",       "InvertCulling 1"};
  const Lines tail = {"InvertCulling 0", "EndStencil", "PopTarget"};
  // The crate shows in reflections, the mirrors do not.
  const Lines reflection1 = {"View", "TestStencil 1", "DrawList 1 1", "DrawList 8 1"};
  const Lines reflection2 = {"View", "TestStencil 2", "DrawList 1 1", "DrawList 8 1"};
  Mirror left, right, notPlanar, seenFromBehind;
  left.position = ZVec3{-60.0f, 0.0f, 100.0f};
  right.position = ZVec3{60.0f, 0.0f, 100.0f};
  notPlanar = right;
  notPlanar.flags = reflection::kFlagRefractive;
  seenFromBehind = right;
  seenFromBehind.rotation = ZMat3{{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}};  // its normal points at the camera
  const struct {
    const char* name;
    Mirror second;
    Lines reflections;
  } cases[] = {
      {"two planar mirrors, each drawn where its own number is", right, [&] {
         // The first case expects both blocks in the order of the stencil numbers; the other two
         // cases expect only the left mirror's.
         Lines l = reflection1;
         l.insert(l.end(), reflection2.begin(), reflection2.end());
         return l;
       }()},
      {"a refractive entry without the planar bit: marked, no reflection", notPlanar, reflection1},
      {"a one-sided mirror seen from behind: marked, no reflection", seenFromBehind, reflection1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    draw->ReleaseAllEntries();
    // The group lists its newest child first: the left mirror is reflector 1.
    ZGEOM* b = AddMirror("right", c.second);
    ZGEOM* a = AddMirror("left", left);
    ZGEOM* crate = AddObject("crate", ZVec3{0.0f, 0.0f, 50.0f}, viewlayer::kMain | viewlayer::kReflection);
    Lines expected = head;
    expected.insert(expected.end(), c.reflections.begin(), c.reflections.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(RecordStage(), expected);
    // Entries are made for the geoms' records, so they go before the records are deleted.
    draw->ReleaseAllEntries();
    for (ZGEOM* geom : {a, b, crate}) geom->GetBaseGeom()->Delete();
  }
}

TEST_F(ReflectorTest, AnEmptyListThreeRecordsNoStage) {
  AddObject("crate", ZVec3{0.0f, 0.0f, 50.0f}, viewlayer::kMain);
  for (const std::string& line : RecordPass()) EXPECT_NE(line, "PushTarget") << "no reflector, no stage";
}

TEST_F(ReflectorTest, TheReflectionUsesTheCamerasFogUnlessTheReflectorHasItsOwn) {
  camera->m_lClearColor = 0x00102030u;
  const ZCameraView cameraView = CameraView();
  const struct {
    const char* name;
    std::vector<std::uint32_t> settings;
    float start, end;
    std::uint32_t colour;
  } cases[] = {
      {"no settings record", {}, cameraView.distances[0], cameraView.distances[1], 0x00102030u},
      {"an end factor of 0 keeps the camera's fog",
       {0, 0xFF00FF00u, FloatWord(0.25f), FloatWord(0.0f)},
       cameraView.distances[0],
       cameraView.distances[1],
       0x00102030u},
      {"the reflector's own fog over the camera's far distance",
       {0, 0xFF00FF00u, FloatWord(0.25f), FloatWord(0.5f)},
       cameraView.farClip * 0.25f,
       cameraView.farClip * 0.5f,
       0xFF00FF00u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    draw->ReleaseAllEntries();
    Mirror m;
    m.settings = c.settings;
    ZGEOM* mirror = AddMirror("mirror", m);
    RecordPass();
    const std::vector<ZSetViewPayload> views = ReflectionViews();
    ASSERT_EQ(views.size(), 1u);
    EXPECT_FLOAT_EQ(views[0].fogStart, c.start);
    EXPECT_FLOAT_EQ(views[0].fogEnd, c.end);
    EXPECT_EQ(views[0].fogColour, c.colour);
    draw->ReleaseAllEntries();
    mirror->GetBaseGeom()->Delete();
  }
}

// The mirror plane is the reflected view's near plane: what lies on it has depth 0, what lies
// on the camera's side in front of it is drawn, what lies behind the mirror is clipped.
TEST_F(ReflectorTest, TheMirrorPlaneIsTheReflectionsNearPlane) {
  AddMirror("mirror", Mirror{});
  RecordPass();
  const std::vector<ZSetViewPayload> views = ReflectionViews();
  ASSERT_EQ(views.size(), 1u);
  const float onPlane = 100.0f - reflection::kClipOffset;
  for (const ZVec3& p : {ZVec3{0.0f, 0.0f, onPlane}, ZVec3{20.0f, -10.0f, onPlane}, ZVec3{-30.0f, 25.0f, onPlane}})
    EXPECT_NEAR(DepthOf(views[0], p), 0.0f, 1e-4f);
  float w = 0.0f;
  // The reflected camera stands at z = 200 looking back, so this point is 160 ahead of it and 60
  // on the near side of the mirror.
  const float inFront = DepthOf(views[0], ZVec3{5.0f, 5.0f, 40.0f}, &w);
  EXPECT_GT(w, 0.0f);
  EXPECT_GT(inFront, 0.0f);
  EXPECT_LT(inFront, 1.0f);
  // At z = 150 the point is 50 ahead of the reflected camera but has not yet reached the mirror.
  // The positive w shows that the negative depth comes from the clip plane, not from a point
  // behind the eye.
  const float behind = DepthOf(views[0], ZVec3{0.0f, 0.0f, 150.0f}, &w);
  EXPECT_GT(w, 0.0f) << "in front of the reflected camera";
  EXPECT_LT(behind, 0.0f) << "behind the mirror";
}

// Ties go to x before y before z. A wrong choice would show: the other two axes lie across the
// view, so their planes would pass through the camera at the origin and leave it at z = 0 instead
// of 200.
TEST_F(ReflectorTest, TheThinnestAxisIsTheMirrorNormal) {
  // Each rotation turns the named local axis onto the world's z, towards the camera's view.
  const ZMat3 xOnZ{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The rows of a rotation are the local axes in the order z, y, x, so row2 is where local x
  // points and the identity has (0, 0, 1) in row0.
  const ZMat3 yOnZ{{0, -1, 0}, {0, 0, 1}, {1, 0, 0}};
  const ZMat3 identity{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  const struct {
    const char* name;
    ZMat3 rotation;
    ZVec3 half;
  } cases[] = {
      {"thinnest along x", xOnZ, {1.0f, 50.0f, 40.0f}},
      {"thinnest along y", yOnZ, {50.0f, 1.0f, 40.0f}},
      {"thinnest along z", identity, {50.0f, 40.0f, 1.0f}},
      {"x and z equal and thinnest: x", xOnZ, {5.0f, 50.0f, 5.0f}},
      {"all equal: x", xOnZ, {30.0f, 30.0f, 30.0f}},
      {"y and z equal and thinnest: y", yOnZ, {50.0f, 5.0f, 5.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mirror m;
    m.rotation = c.rotation;
    m.half = c.half;
    ZGEOM* mirror = AddMirror("mirror", m);
    ZRenderEntryReflectorD3D* entry = EntryOf(mirror);
    ASSERT_NE(entry, nullptr);
    ZReflectionView out;
    ASSERT_TRUE(entry->BuildReflectionView(out, CameraView()));
    // The plane runs through the mirror's centre, not its face: even with half sizes of 30 the
    // camera goes from 0 to 2 × 100 - 0 = 200.
    EXPECT_NEAR(out.view.position.z, 200.0f, 1e-3f);
    EXPECT_NEAR(out.view.position.x, 0.0f, 1e-3f);
    EXPECT_NEAR(out.view.rotation.row0.z, -1.0f, 1e-5f) << "the reflected camera looks back";
    EXPECT_NEAR(std::fabs(out.normal.z), 1.0f, 1e-5f);
    draw->ReleaseAllEntries();
    mirror->GetBaseGeom()->Delete();
  }
}

// The camera at z = 150 now has the normal pointing at it. A two-sided mirror turns its plane
// round and reflects to 2 × 100 - 150 = 50; a one-sided one returns false, and the view is then
// not read.
TEST_F(ReflectorTest, AMirrorSeenFromBehindReflectsOnlyWhenTwoSided) {
  PlaceCamera(ZVec3{0.0f, 0.0f, 150.0f}, ZVec3{0.0f, 0.0f, -1.0f});
  for (const bool twoSided : {true, false}) {
    SCOPED_TRACE(twoSided ? "two-sided" : "one-sided");
    Mirror m;
    m.flags = reflection::kFlagPlanar | (twoSided ? reflection::kFlagTwoSided : 0);
    ZGEOM* mirror = AddMirror("mirror", m);
    ZRenderEntryReflectorD3D* entry = EntryOf(mirror);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->IsTwoSided(), twoSided);
    ZReflectionView out;
    ASSERT_EQ(entry->BuildReflectionView(out, CameraView()), twoSided);
    if (twoSided) {
      EXPECT_NEAR(out.view.position.z, 50.0f, 1e-3f) << "mirrored about the turned plane";
      EXPECT_NEAR(out.normal.z, -1.0f, 1e-5f);
      // The clip plane keeps its positive side: z - 100.1 > 0, the camera's side, moved 0.1
      // towards the camera.
      EXPECT_NEAR(out.clipPlane.normal.z, 1.0f, 1e-5f);
      EXPECT_NEAR(out.clipPlane.d, -(100.0f + reflection::kClipOffset), 1e-3f);
    }
    draw->ReleaseAllEntries();
    mirror->GetBaseGeom()->Delete();
  }
}

// The third mirror spans x from 990 to 1010, while at 100 from the reflected camera the view
// reaches only from -100 to 100, so no view is built.
TEST_F(ReflectorTest, TheReflectedFrustumClosesInOnTheMirror) {
  const ZCameraView cameraView = CameraView();
  const struct {
    const char* name;
    ZVec3 position, half;
    bool built;
    float crossSection;  // at unit distance from the reflected camera
  } cases[] = {
      // 90° by 90°: the camera's own frustum is 2 across; a mirror 20 across at 100 is 0.2.
      {"a small mirror straight ahead", {0.0f, 0.0f, 100.0f}, {10.0f, 10.0f, 1.0f}, true, 0.2f * 0.2f},
      {"a mirror larger than the view keeps the camera's sides", {0.0f, 0.0f, 100.0f}, {500.0f, 500.0f, 1.0f}, true,
       reflection::FrustumCrossSection(cameraView.planes + 2)},
      {"a mirror outside the reflected frustum", {1000.0f, 0.0f, 100.0f}, {10.0f, 10.0f, 1.0f}, false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mirror m;
    m.position = c.position;
    m.half = c.half;
    ZGEOM* mirror = AddMirror("mirror", m);
    ZReflectionView out;
    ASSERT_EQ(EntryOf(mirror)->BuildReflectionView(out, cameraView), c.built);
    if (c.built) {
      // Planes 0 and 1 are near and far, so the sides start at 2. The tolerance of 0.1% ties them
      // to the mirror's centre plane: measured at its face, 99 away, the area would be about
      // 0.0408 instead of 0.04.
      EXPECT_NEAR(reflection::FrustumCrossSection(out.view.planes + 2), c.crossSection, c.crossSection * 1e-3f);
      // The near plane is the mirror plane 0.1 towards the camera, 100.1 in front of the
      // reflected camera (view planes keep their negative side).
      EXPECT_NEAR(out.view.planes[0].normal.z, -1.0f, 1e-5f);
      EXPECT_NEAR(out.view.planes[0].d, 100.0f + reflection::kClipOffset, 1e-3f);
    }
    draw->ReleaseAllEntries();
    mirror->GetBaseGeom()->Delete();
  }
}

TEST(ReflectionGeometryTest, CrossSectionAndObliqueClip) {
  // A 90° frustum (planes keep x <= z, x >= -z, y <= z, y >= -z) is 2 by 2 at unit distance.
  const float s = std::sqrt(0.5f);
  const ZPlane square[4] = {{{s, 0, -s}, 0}, {{-s, 0, -s}, 0}, {{0, s, -s}, 0}, {{0, -s, -s}, 0}};
  EXPECT_NEAR(reflection::FrustumCrossSection(square), 4.0f, 1e-5f);
  // x from -0.5 to 1, y from -0.25 to 0.25.
  const ZPlane slanted[4] = {{{1, 0, -1}, 0}, {{-1, 0, -0.5f}, 0}, {{0, 1, -0.25f}, 0}, {{0, -1, -0.25f}, 0}};
  // These normals are not of unit length, which must not matter, since only the ratio of a plane's
  // components sets where it cuts unit distance.
  EXPECT_NEAR(reflection::FrustumCrossSection(slanted), 1.5f * 0.5f, 1e-5f);

  // A plane whose clip-space form has no fourth component leaves the projection alone: with
  // the identity view that is the first column of the projection taken as a plane.
  d3d9::Matrix projection;
  ZRenderWintelD3D::BuildFovProjection(projection, kHalfPi, 1.0f, 5.0f, 1000.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  d3d9::Matrix identity{};
  for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
  const d3d9::Matrix before = projection;
  // With row vectors a clip coordinate is the point times one column, so the plane of column 0
  // becomes (1, 0, 0, 0) in clip space. The call must refuse it and leave every byte of the matrix
  // as it was.
  const ZPlane degenerate{{projection.m[0][0], projection.m[1][0], projection.m[2][0]}, projection.m[3][0]};
  EXPECT_FALSE(reflection::ApplyObliqueClip(projection, identity, degenerate));
  EXPECT_EQ(std::memcmp(&before, &projection, sizeof before), 0);
  // A slanted plane in front of the eye: its points get depth 0, the side it keeps 0..1.
  const ZPlane slantedPlane{{0.0f, 0.6f, 0.8f}, -40.0f};  // 0.6y + 0.8z = 40
  ASSERT_TRUE(reflection::ApplyObliqueClip(projection, identity, slantedPlane));
  ZSetViewPayload payload{};
  // DepthOf rebuilds the view from the payload, so it has to be the same identity view that the
  // clip was applied with.
  ZMat3::SetIdentity(payload.view.rot);
  payload.projection = projection;
  EXPECT_NEAR(DepthOf(payload, ZVec3{0.0f, 0.0f, 50.0f}), 0.0f, 1e-5f);
  // On the plane, as 0.6 × 20 + 0.8 × 35 = 40; x plays no part. The points at z = 80 and z = 20
  // below lie 24 to either side of it, since 0.8 × 80 = 64 and 0.8 × 20 = 16.
  EXPECT_NEAR(DepthOf(payload, ZVec3{10.0f, 20.0f, 35.0f}), 0.0f, 1e-5f);
  const float kept = DepthOf(payload, ZVec3{0.0f, 0.0f, 80.0f});
  EXPECT_GT(kept, 0.0f);
  EXPECT_LT(kept, 1.0f);
  EXPECT_LT(DepthOf(payload, ZVec3{0.0f, 0.0f, 20.0f}), 0.0f);
}

}  // namespace
}  // namespace vq
