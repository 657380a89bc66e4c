// What the scene's geoms ask of the renderer's prim control: the parameter blocks of light
// prims, the scene's shared static prims and how a record gets its own copy of one, and the
// words of a prim's data record. Prims are 32-bit handles the renderer hands out; the scene
// never looks inside them.
//
// A light block is an array of 32-bit words whose length depends on the light kind (omni 11,
// spot 16, square spot 17, environment 10). Reading copies the block out; writing copies the
// whole block back and applies it to the light. The render module hands its prim control out
// through ZRenderModule::GetPrimControl; without one the scene's lights keep their values to
// themselves.
//
// Spline prims hold the knots of a shape; mesh records hold the bounding box of a mesh (the
// mesh of a shadow mesh is named by its prim handle, that of a scatter field by the first data
// word of the prim that the scatter prim's first data word names). Both answer "nothing" by
// default, for a renderer that has neither.
//
// Skinned, convex and light prims answer the skeleton and geometry queries below from the
// header fields a prim control describes (DescribePrim); triangle meshes are read through a
// mesh access (CreatePrimAccess). A prim control that describes nothing answers every query
// with "outside", "none" or 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/system/modules/ZPrimCollision.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

struct ZSplineKnot;
struct ZSkeletonPrim;
class IAnimBoneResources;

// Prim types the queries read.
constexpr int kPrimTypePlanes = 0;
constexpr int kPrimTypePlanesAlt = 6;
constexpr int kPrimTypeSkinned = 7;
constexpr int kPrimTypeTriangles = 8;
constexpr int kPrimTypeLight = 12;
constexpr std::uint8_t kPrimFlagHasBones = 0x01;  // on a skinned prim

// The header fields of one prim that the queries read; arrays are the prim control's, valid
// while the prim lives.
struct ZPrimHeaderView {
  int type = -1;
  std::uint8_t flags = 0;
  std::uint32_t next = 0;  // next prim of a chain, 0 = end
  // Skinned prims: the sub-prim handles.
  const std::uint32_t* subPrims = nullptr;
  int subPrimCount = 0;
  // Sub-prims: the bone the sub-prim belongs to.
  std::uint8_t boneIndex = 0;
  // Plane sets: planeCount planes of four floats (nx, ny, nz, d).
  const float* planes = nullptr;
  int planeCount = 0;
  // Lights.
  std::uint8_t lightKind = 0;
  float strength = 0.0f;
  float reachStart = 0.0f;
  float reachFactor = 0.0f;
  std::uint8_t colour[3] = {0, 0, 0};
};

// Reads a triangle mesh prim's triangles in batches (the collision queries' reading of a mesh).
class ZPrimTriangleAccess {
 public:
  static constexpr int kBatch = 32;
  virtual ~ZPrimTriangleAccess() = default;
  virtual int GetTriangleCount() = 0;
  // Writes the corners (a, b, c) of triangles first .. first + count - 1 into `corners`
  // (3 x count); returns how many it wrote.
  virtual int GetTriangles(int first, int count, ZVec3* corners) = 0;
};

constexpr int kLightBlockWordsOmni = 11;
constexpr int kLightBlockWordsSpot = 16;
constexpr int kLightBlockWordsSquareSpot = 17;
constexpr int kLightBlockWordsEnvironment = 10;
constexpr int kLightBlockMaxWords = 17;

class ZPrimControlBase {
 public:
  virtual ~ZPrimControlBase() = default;

  // Copies the prim's light block (`count` words); false when the prim has no light block of
  // that length (words untouched).
  virtual bool GetLightBlock(std::uint32_t prim, std::uint32_t* words, int count) = 0;
  // Writes the whole block back; false when the prim has no light block of that length.
  virtual bool SetLightBlock(std::uint32_t prim, const std::uint32_t* words, int count) = 0;
  // True for one of the scene's shared static prims (a handle below the static-prim count).
  virtual bool IsSharedStaticPrim(std::uint32_t prim) const = 0;
  // A new prim that copies `prim`, for one record to own; 0 when none could be made.
  virtual std::uint32_t MakePrimUnique(std::uint32_t prim) = 0;
  // A 32-bit word of the prim's data record; false when there is no such word.
  virtual bool GetPrimDataWord(std::uint32_t prim, int index, std::uint32_t& value) = 0;
  virtual bool SetPrimDataWord(std::uint32_t prim, int index, std::uint32_t value) = 0;
  // Red, green, blue and alpha (0 to 1, clamped) packed in the device's colour format; the
  // canonical pixel (red in bits 0-7, alpha in 24-31) unless the device has another.
  virtual std::uint32_t PackColour(float red, float green, float blue, float alpha) {
    return PackCanonicalColour(red, green, blue, alpha);
  }
  static std::uint32_t PackCanonicalColour(float red, float green, float blue, float alpha) {
    auto byte = [](float v) -> std::uint32_t {
      if (!(v > 0.0f)) return 0;
      if (v >= 1.0f) return 255;
      return std::uint32_t(v * 255.0f + 0.5f);
    };
    return byte(red) | (byte(green) << 8) | (byte(blue) << 16) | (byte(alpha) << 24);
  }
  // A spline prim's knots (the renderer's array, valid while the prim lives) and their count;
  // null and 0 when the prim is no spline.
  virtual const ZSplineKnot* GetSplineKnots(std::uint32_t prim, int& count) {
    (void)prim;
    count = 0;
    return nullptr;
  }
  // The prim's box in its own space (centre and half size); false when the prim has no bounds
  // the control knows of.
  virtual bool GetPrimBounds(std::uint32_t prim, ZVec3& center, ZVec3& halfSize) {
    (void)prim, (void)center, (void)halfSize;
    return false;
  }
  // The prim's type, from its record's common header (11 is a flat area: a horizontal
  // rectangle); -1 for a prim the renderer does not know.
  virtual int GetPrimType(std::uint32_t prim) {
    (void)prim;
    return -1;
  }
  // A mesh record's bounding box in the mesh's own space; false when there is no such mesh.
  virtual bool GetMeshBox(std::uint32_t mesh, ZVec3& center, ZVec3& halfSize) {
    (void)mesh, (void)center, (void)halfSize;
    return false;
  }

  // Checks a prim a scene object is about to take, and everything it reaches, against the
  // prim data; false with `error` saying what is wrong (the object then goes without it).
  virtual bool CheckPrim(std::uint32_t prim, std::string& error) {
    (void)prim, (void)error;
    return true;
  }
  // The header fields of a prim; false for a prim the control does not know (handle 0 too).
  virtual bool DescribePrim(std::uint32_t prim, ZPrimHeaderView& out) {
    (void)prim, (void)out;
    return false;
  }
  // The data block of a prim (a cloth prim's cloth block, a bend prim's bend records), writable
  // in place, and its size in bytes; null (size 0) for prim 0 and a prim the control does not
  // know (and by default).
  virtual std::uint8_t* GetPrimData(std::uint32_t prim, std::uint32_t& size) {
    (void)prim;
    size = 0;
    return nullptr;
  }
  // A triangle mesh prim's triangles; null when the prim has none.
  virtual std::unique_ptr<ZPrimTriangleAccess> CreatePrimAccess(std::uint32_t prim) {
    (void)prim;
    return nullptr;
  }
  // The collision fields of a prim (ZPrimCollision.h): its collision flag word, collision
  // octree field, strip mesh arrays, sub-prims and material; false for a prim the control does
  // not know (handle 0 too) and by default.
  virtual bool DescribeCollisionPrim(std::uint32_t prim, ZCollisionPrim& out) {
    (void)prim, (void)out;
    return false;
  }
  // The surface id that a material's collision entry gives the prims drawn with it; 1 for a
  // material the renderer does not know (and by default).
  virtual std::int32_t GetMaterialSurface(std::uint16_t materialId) {
    (void)materialId;
    return 1;
  }
  // The bone data of a skinned prim whose header has the bone-data flag; null for any other
  // prim, and for a flagged prim whose bone data is damaged (the prim control says so).
  virtual const ZSkeletonPrim* GetBonePrim(std::uint32_t prim);
  // The skinned-mesh resources a render entry of the prim binds an animation controller to;
  // null for a prim without bone data (and by default).
  virtual const IAnimBoneResources* GetBoneResources(std::uint32_t prim) const {
    (void)prim;
    return nullptr;
  }
  // Whether a sub-prim of the skinned prim belongs to `bone`; false for other prims.
  virtual bool HasBoneSubPrim(std::uint32_t prim, int bone);
  // The largest bone index among the skinned prim's sub-prims; 0 for other prims.
  virtual int GetMaxSubPrimBone(std::uint32_t prim);
  // Walks the prim chain from `first`: false when the sphere pokes out of a plane set
  // (n . centre + d > -r) or lies more than r in front of a triangle of a skinned prim's
  // triangle sub-prims. Other prim types are skipped.
  virtual bool IsSphereInside(std::uint32_t first, const ZVec3& centre, float radius);
  // As IsSphereInside for an oriented box (rows of `rotation`, half extents `half`): with r the
  // smallest half extent and R the box's radius along the plane normal, false when the signed
  // distance s exceeds r or R < s.
  virtual bool IsBoxInside(std::uint32_t first, const ZMat3& rotation, const ZVec3& centre, const ZVec3& half);
  // The prim control's own ray test in the prim's frame (none by default).
  virtual bool RayTest(std::uint32_t prim, const ZVec3& start, const ZVec3& delta, ZVec3& hit, ZVec3& normal) {
    (void)prim, (void)start, (void)delta, (void)hit, (void)normal;
    return false;
  }
  // RayTest, with the hit point and normal taken from the prim's frame into `frame`.
  virtual bool RayTestTransformed(std::uint32_t prim, const ZVec3& start, const ZVec3& delta, ZVec3& hit,
                                  ZVec3& normal, const ZMatPos& frame);
  // A light prim's strength at `distance` times the sum of its colour bytes; the prim must be
  // a light.
  virtual float GetLightStrength(std::uint32_t prim, float distance);
  // A new light prim of the kind (1: a point light) for a light made at run time; 0 when the
  // renderer makes none.
  virtual std::uint32_t CreateLightPrim(int kind) {
    (void)kind;
    return 0;
  }
  // The detail levels of a model prim (level 1 is the full model); 1 for a prim that has no
  // others.
  virtual int GetDetailLevelCount(std::uint32_t prim) {
    (void)prim;
    return 1;
  }
  // The bones a skinned model animates at the levels of detail of `levelMask` (bit k: level
  // k): the largest count its bone record gives those levels; 0 for a prim without one (and
  // by default).
  virtual int GetBoneLodCount(std::uint32_t prim, std::uint8_t levelMask) const {
    (void)prim, (void)levelMask;
    return 0;
  }

 protected:
  // The bone data a flagged skinned prim leads to (through its skeleton record); null when it
  // cannot be resolved.
  virtual const ZSkeletonPrim* ResolveBoneData(std::uint32_t prim) {
    (void)prim;
    return nullptr;
  }
};

}  // namespace vq
