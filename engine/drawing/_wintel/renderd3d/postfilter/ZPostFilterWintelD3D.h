// ZPostFilterWintelD3D: the post filter of a view on the graphics device. After a camera has
// drawn its scene, Run takes the finished picture through a fixed chain of full-screen passes
// (glow, palette grading with depth of field, heat distortion, bloom, motion trail, colour-
// channel offsets, film grain) on a ping-pong pair of targets A and B the size of the view, and
// copies the result back over the scene. Each pass that draws writes the destination and then
// swaps, so the next pass reads what this one wrote; the chain always ends in the source.
//
// Parameters come from the post-filter events of the view's cameras through the ZPostFilter
// interface: the scalar fields (ZPostFilterFields, read through the named accessors below), the
// four palettes (three 256-entry ARGB tables each: red 1 × 256, green 256 × 1, blue 1 × 256,
// the identity when made), the 256-byte depth curve and the depth-of-field blur. A palette maps
// a colour (r, g, b) to red[r] + green[g] + blue[b]: palette 0 grades the picture, 1 the
// out-of-focus image, 2 the trail image, 3 the bloom highlights.
//
// Every pass is one program of the effect in ZPostFilterProgramsD3D.cpp, drawn as a quad whose
// corners sample texel centres. Blurs run on a pyramid of half-size targets (H0, H1 and H2 for
// the turns); the trail image is kept at quarter size between frames.
//
// The level "PostFilterLOD" gates it: 0 turns it off (no device objects outside the front end),
// 2 enables everything, any other value everything but depth of field and heat distortion.
//
// Device objects are made by RestoreDeviceObjects (SetViewRect with a changed rectangle makes
// them again) and released around device resets; restoring resets the palettes to identity, the
// curve to empty and the channel offsets to zero. Device results are not checked: a missing
// object makes its pass draw nothing, and Run does nothing without target A. Main thread only.
//
// One post filter is current at a time: a new one becomes current; destroying the current one
// leaves none.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterTables.h"
#include "engine/system/modules/ZPostFilter.h"
#include "platform/d3d9/D3d9Device.h"

namespace vq {

class ZD3DScreenQuads;
class ZDirect3DDevice;
class ZRenderWintelD3D;
namespace d3dx9 {
class Effect;
}  // namespace d3dx9

class ZPostFilterWintelD3D final : public ZPostFilter {
 public:
  static constexpr int kPalettes = 4;
  static constexpr int kBlurLevels = postfilter::kMaxBlurLevel + 1;
  // The grain grid's cells, in pixels.
  static constexpr int kGrainCell = 64;

  // The programs of the effect, by technique.
  enum class Program {
    Add, AlphaLerp, DepthLerpCurve, DepthLerp, PaletteVertexAlpha, PaletteTextureAlpha, ChannelSelect,
    HalfAlphaToGrey, Luminance, FourTap, Grain, Copy, Distort, Count
  };

  // `render` may be null (tests): then the renderer's debug mode, reset and shader checks are
  // not made and the depth-factor image is the one SetDepthImage gives. `level` is the value of
  // "PostFilterLOD"; `frontEnd` whether the front-end scene is loaded.
  ZPostFilterWintelD3D(ZDirect3DDevice& device, ZRenderWintelD3D* render, float level, bool frontEnd);
  ~ZPostFilterWintelD3D() override;
  ZPostFilterWintelD3D(const ZPostFilterWintelD3D&) = delete;
  ZPostFilterWintelD3D& operator=(const ZPostFilterWintelD3D&) = delete;

  // The current post filter, or null.
  static ZPostFilterWintelD3D* Current();

  // Bump-mapping support (heat distortion needs it): the device state's answer.
  void Init();
  // Stores a changed rectangle and makes the device objects again; an empty rectangle or one
  // beyond the target size the renderer draws is a programming error.
  void SetViewRect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void ReleaseDeviceObjects() override;
  void RestoreDeviceObjects() override;
  // The chain over render target 0 (see the file comment). `depthImage`: whether the camera
  // pass drew the depth-factor image for this run. Without one every pixel is in focus and
  // nothing is distorted: the renderer's scene texture then holds whatever another pass left
  // there (the shadow buffer), not depth factors.
  void Run(bool depthImage = true);

  // Palette tables of palette 0..3 (level 0, 256 ARGB words) and the depth curve (256 bytes);
  // null when there is none or it does not lock. Every lock that answered is unlocked.
  std::uint32_t* LockPaletteRed(int palette) { return LockTable(palette, 0); }
  std::uint32_t* LockPaletteGreen(int palette) { return LockTable(palette, 1); }
  std::uint32_t* LockPaletteBlue(int palette) { return LockTable(palette, 2); }
  bool UnlockPaletteRed(int palette) { return UnlockTable(palette, 0); }
  bool UnlockPaletteGreen(int palette) { return UnlockTable(palette, 1); }
  bool UnlockPaletteBlue(int palette) { return UnlockTable(palette, 2); }
  // Whether palette `palette` maps every level to itself (its tables as made, or written back
  // so): applying it changes no colour.
  bool IsPaletteIdentity(int palette) const;
  std::uint8_t* LockDepthCurve();
  bool UnlockDepthCurve();
  // Notes whether any curve byte is non-zero; then the depth-pass flag.
  void CommitDepthCurve();
  bool NeedsDepthPass() const { return m_bNeedsDepthPass; }
  // Stored unchanged (the writers cut small values).
  void SetDepthBlur(float value) { m_fDepthBlur = value; }
  void SetDistortionSpeed(float value);
  void SetDistortionStrength(float value) { m_fDistortionStrength = value; }
  void SetDistortionTiling(float value) { m_fDistortionTiling = value; }
  // Level 2 and (the curve has a non-zero byte, or bump mapping and a positive distortion speed).
  bool UpdateDepthPassFlag();

  // --- ZPostFilter: what the post-filter events write. Group g's tables 0, 1, 2 are palette
  // g's red, green and blue tables; the mask table is the depth curve and its level the depth
  // of field's blur; a commit commits the curve.
  std::uint32_t* LockGroupTable(int group, int table) override { return LockTable(group, table); }
  void UnlockGroupTable(int group, int table) override { UnlockTable(group, table); }
  std::uint8_t* LockMaskTable() override { return LockDepthCurve(); }
  void UnlockMaskTable() override { UnlockDepthCurve(); }
  void SetMaskLevel(float level) override { SetDepthBlur(level < kPostFilterCut ? 0.0f : level); }
  ZPostFilterFields& Fields() override { return m_Fields; }
  void Commit() override { CommitDepthCurve(); }
  bool IsSuspended() const override { return false; }
  void SetRect(int x, int y, int width, int height) override;
  float GetGlowBrightness() const override { return m_Fields.LevelC0; }
  float GetGlowBlur() const override { return m_Fields.LevelC1; }
  d3d9::Surface* GetGlowSurface() const override { return m_pGlowSurface; }
  bool WantsOpaqueDepthPass() const override { return m_bNeedsDepthPass; }

  // --- what tests and tools read
  // The depth-factor image when no renderer gives one (borrowed, null: none).
  void SetDepthImage(d3d9::Texture* texture) { m_pDepthImage = texture; }
  // Engine time (1/1024 s) the distortion scrolls by when no system interface gives one.
  void SetTicks(std::int32_t ticks) { m_lTicks = ticks; }
  d3d9::Texture* GetTargetA() const { return m_pTargetA; }
  d3d9::Texture* GetTrailTarget() const { return m_pTrail; }
  d3d9::Texture* GetGlowTarget() const { return m_pGlow; }
  bool IsBumpSupported() const { return m_bBump; }
  int GetGrainColumns() const { return m_iGrainColumns; }
  int GetGrainRows() const { return m_iGrainRows; }
  bool HasDeviceObjects() const { return m_pTargetA != nullptr; }

  // The parameter block by name (the events' fields in the filter's order).
  float TrailBlur() const { return m_Fields.LevelA2; }
  float TrailStrength() const { return m_Fields.LevelA0; }
  float TrailMix() const { return m_Fields.LevelA1; }
  float TrailAngle(int i) const { return m_Fields.Colour[i]; }
  float TrailScale(int i) const { return m_Fields.Colour[2 + i]; }
  float BloomRange() const { return m_Fields.LevelB0; }
  float BloomFloor() const { return m_Fields.LevelB2; }
  float BloomBlur() const { return m_Fields.LevelB1; }
  // Red x, red y, green x, green y, blue x, blue y (pixels).
  float ChannelOffset(int i) const { return m_Fields.Values5[i]; }
  float GrainScale() const { return m_Fields.Values6[0]; }
  float GrainVariation() const { return m_Fields.Values6[1]; }
  float GrainIntensity() const { return m_Fields.Values6[2]; }
  float GrainColour(int i) const { return m_Fields.Vector6[i]; }
  float GlowBrightness() const { return m_Fields.LevelC0; }
  float GlowBlur() const { return m_Fields.LevelC1; }
  float DepthBlur() const { return m_fDepthBlur; }
  float DistortionSpeed() const { return m_fDistortionSpeed; }

 private:
  struct Vertex;
  // Texture coordinates of one set over a quad: (s0, t0) at its top left, (s1, t1) bottom right.
  struct Span {
    float s0 = 0.0f, t0 = 0.0f, s1 = 1.0f, t1 = 1.0f;
  };

  std::uint32_t* LockTable(int palette, int table);
  bool UnlockTable(int palette, int table);
  void ResetPalettes();
  bool Gate() const;

  // --- passes (ZPostFilterWintelD3DPasses.cpp)
  void Begin();
  void End();
  void Swap();
  void Glow();
  void GradeAndFocus();
  void Distortion();
  void Bloom();
  void Trail();
  void ChannelOffsets();
  void Grain();
  // The blur of `source` with radius R (pyramid levels 0..6); returns the level holding it.
  d3d9::Texture* Blur(d3d9::Texture* source, float radius);
  d3d9::Texture* BlurLevel(d3d9::Texture* source, float radius, int level);
  // One four-tap pass from level `sourceLevel` of `source` (−1: all of it) into level `level`.
  void BlurPass(d3d9::Texture* source, int sourceLevel, d3d9::Texture* target, int level, float radius,
                float firstRadius);
  // Palette `palette` applied to `texture` into `target` over (x, y, w, h); blended or opaque.
  void ApplyPalette(d3d9::Texture* texture, int palette, d3d9::Texture* target, const float rect[4], bool blended);
  // Draws `program` into `target` over the pixel rectangle (x, y, w, h) with the given textures
  // (t0..t3, null: none) and coordinate sets, or with every set's coordinates given per corner
  // (top left, bottom left, top right, bottom right); colour is a packed ARGB.
  void Draw(Program program, d3d9::Texture* target, const float rect[4], std::uint32_t colour,
            d3d9::Texture* const textures[4], const Span spans[4], const float (*corners)[2] = nullptr);
  void DrawOn(Program program, d3d9::Surface* target, const float rect[4], std::uint32_t colour,
              d3d9::Texture* const textures[4], const Span spans[4], const float (*corners)[2] = nullptr);
  static void QuadCorners(const d3d9::SurfaceDesc& desc, const float rect[4], std::uint32_t colour,
                          const Span spans[4], const float (*corners)[2], Vertex out[4]);
  void RunEffect(Program program, d3d9::Texture* const textures[4], const void* vertices, int vertexCount,
                 const std::uint16_t* indices, int indexCount);
  void Copy(d3d9::Texture* from, d3d9::Texture* to);
  void Sampling(std::uint32_t stage, bool linear, std::uint32_t address);
  d3d9::Texture* DepthImage() const;
  void UpdateGrainGrid(int columns, int rows);

  ZDirect3DDevice* m_pDevice;
  ZRenderWintelD3D* m_pRender;
  float m_fLevel;
  bool m_bFrontEnd;

  ZPostFilterFields m_Fields;
  float m_fDepthBlur = 0.0f;
  float m_fDistortionSpeed = 0.0f;
  float m_fDistortionStrength = 0.0f;
  float m_fDistortionTiling = 0.0f;

  // Taken at the start of a run (no reference kept past the run).
  d3d9::Surface* m_pSavedTarget = nullptr;
  d3d9::Surface* m_pSavedDepth = nullptr;
  d3d9::SurfaceDesc m_SceneDesc{};
  int m_iPingPong = 0;
  d3d9::Texture* m_pTargetA = nullptr;
  d3d9::Texture* m_pTargetB = nullptr;
  d3d9::Texture* m_pDest = nullptr;
  d3d9::Texture* m_pSource = nullptr;
  d3d9::Texture* m_pHalf[3] = {};
  d3d9::Texture* m_pGrainDistribution = nullptr;
  d3d9::Texture* m_pPalettes[kPalettes][3] = {};
  // Per table: whether its words are the identity's, as its last unlock found them; the words
  // of a table while it is locked.
  bool m_bIdentityTable[kPalettes][3] = {};
  std::uint32_t* m_pLockedTable[kPalettes][3] = {};
  d3d9::Texture* m_pDepthCurve = nullptr;
  d3d9::Texture* m_pBloomRamp = nullptr;
  d3d9::Texture* m_pTrail = nullptr;
  d3d9::Texture* m_pGrainNoise = nullptr;
  d3d9::Texture* m_pDistortionOffsets = nullptr;
  d3d9::Texture* m_pGlow = nullptr;
  d3d9::Surface* m_pGlowSurface = nullptr;
  d3d9::Texture* m_pDepthImage = nullptr;  // borrowed
  d3d9::VertexDeclaration* m_pDeclaration = nullptr;
  std::unique_ptr<d3dx9::Effect> m_pEffect;
  std::uint32_t m_Techniques[int(Program::Count)] = {};
  std::uint32_t m_Params[4] = {};   // t0..t3
  std::uint32_t m_BumpParam = 0;    // the distortion's bump matrix
  bool m_bObjects = false;
  std::unique_ptr<ZD3DScreenQuads> m_pStates;  // the device states a run saves and restores
  std::int32_t m_lTicks = 0;  // engine time of the run (1/1024 s)
  bool m_bDepthImage = true;  // the run has a depth-factor image

  // The grain grid: four vertices and six indices per cell.
  int m_iGrainColumns = 0;
  int m_iGrainRows = 0;
  std::vector<std::uint16_t> m_GrainIndices;
  std::vector<std::uint8_t> m_GrainVertices;
  postfilter::ZGrainGenerator m_Generator;
  std::uint32_t m_lGrainRandom = 0x2545F491u;

  bool m_bCurveNonZero = false;
  bool m_bNeedsDepthPass = false;
  bool m_bSkipTrail = true;
  bool m_bBump = false;
  float m_fCachedStrength = -1.0f;
  std::int8_t m_cBlurBrightness = 0;
  std::uint32_t m_lRect[4] = {};
  float m_fCachedBloomFloor = -12345678.0f;
  float m_fCachedBloomRange = -12345678.0f;
};

}  // namespace vq
