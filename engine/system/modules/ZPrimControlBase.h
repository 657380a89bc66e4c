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
#pragma once

#include <cstdint>

namespace vq {

struct ZSplineKnot;
struct ZVec3;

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
};

}  // namespace vq
