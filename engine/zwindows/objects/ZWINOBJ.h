// ZWINOBJ: a drawable 2D leaf of the window system, a standard object that owns a set of
// screen-space sprite quads (the renderer's 40-byte 2D sprite records, kind 5), grouped in
// blocks of one sprite prim (one texture) each.
//
// Placement is in pixels: x grows to the right, y downwards on the screen. The geom's y axis
// is flipped against the sprites: sprite y coordinates grow upwards, so the record's box has
// them negated. The alignment byte places the box against the object's position: low nibble
// 1 left, 2 right, 4 centre; high nibble 0x10 top, 0x20 bottom, 0x40 centre; a nibble of 0
// leaves that axis where the sprites put it. The integral shift it takes is m_vAlignOffset.
//
// Invariants: the colour's top byte is always m_nAlpha; bit 0 of the draw word is set exactly
// while the alpha is not 255 (once set through SetAlpha); the layer lies in 1..16 when drawn.
// Colour changes go straight into every sprite record; a change of position, rotation, scale,
// alignment or bounds marks the cached transform dirty and the next Draw rebuilds it.
//
// Sprite prims come from the scene's ZWINOBJSPRITEHOLDER pool ("rWINOBJSPRITEHOLDER") and go
// back to it; static sprites (m_bStaticSprites) belong to the scene data and are never freed
// (a copy of a static object shares them, with prims and blocks of its own).
#pragma once

#include <cstdint>

#include "engine/drawing/prim/ZPrimSprites.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

class ZDrawBufferSimple;
class ZWINOBJSPRITEHOLDER;
struct ZCameraView;

// What a hit test fills: the nearest window object under a screen point.
struct ZWinPickRecord {
  ZGEOMREF ref = 0;        // the object hit; 0 while none
  float x = 0.0f;          // the hit object's screen position (pixels)
  float y = 0.0f;
  float depth = 1e38f;     // the hit object's depth; only a smaller one replaces it
  ZGEOMREF camera = 0;     // the camera whose view is picked through (kept for the caller)
};

// Window object flag bits (m_nWinFlags).
constexpr std::uint8_t kWinObjDirty = 0x01;          // the cached transform must be rebuilt
constexpr std::uint8_t kWinObjStaticSprites = 0x02;  // m_bStaticSprites
constexpr std::uint8_t kWinObjPulses = 0x04;         // pulses while its control has the focus
constexpr std::uint8_t kWinObjConstructed = 0x08;

// The state mask of an object that no control state touches and no hit test finds.
constexpr std::uint8_t kWinStateIndependent = 0x80;
// Sprite prim kind of the 2D sprite records.
constexpr std::uint32_t kWinSpriteKind2D = 5;
// The largest layer a window object draws in.
constexpr std::uint8_t kWinMaxLayer = 16;

class ZWINOBJ : public ZSTDOBJ {
  VQ_GEOM_CLASS(ZWINOBJ)

 public:
  static constexpr std::int32_t kClassConstant = 0x20002C;

  ZWINOBJ();
  // Frees the sprites (not static ones).
  ~ZWINOBJ() override;

  // Save channel: colour, draw word, scale, shift, alignment, state mask; both channels: alpha,
  // layer; scene channel: the alignment index, the draw word and the state index.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // The geom's fields, then (saved games) "m_bStaticSprites".
  void Exchange(ISerializerStream* stream, bool writing) override;
  // Clamps the layer to 16.
  bool PostLoad(ISerializerStream* stream) override;

  // Bounds from the sprites (scaled, y negated), then the alignment shift; marks dirty.
  void UpdateBounds() override;
  // Both mark the object dirty when the value changes.
  bool SetMatrix(const ZMat3& matrix) override;
  void SetPosition(const ZVec3& position) override;
  // The change applies at once, even while the scene defers updates.
  void SetHidden(bool on) override;
  bool HasCustomDraw() const override { return true; }
  // Draw with the object's own layer, placed by its transform relative to the view.
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) override;
  // The standard stage, rotation to identity, then ApplyDrawMode.
  void OnInitStage0() override;
  // Another window object's colour, scale, state mask, draw word, alpha, alignment and
  // shift; its sprites (shared when static, else copied) with prims of the same textures.
  void CopyFrom(ZGEOM* other) override;

  // --- The window object's own operations (in their slot order)
  // A sprite prim for the texture: a free one of the scene's pool reinitialised, else a new
  // one; 0 when neither can be had (no renderer). Texture 0 and 2048 are not allowed.
  virtual std::uint32_t AcquireSpritePrim(std::uint32_t texture, std::uint32_t flags, std::uint32_t kind);
  // Back into the pool; releasing a prim the pool holds already is a programming error.
  virtual void ReleaseSpritePrim(std::uint32_t prim);
  // Every block to the drawer with the object's layer; the number of blocks handed over.
  virtual int SubmitBlocks(ZDrawBufferSimple* draw, const ZMat3& matrix, const ZVec3& position);
  virtual bool DrawAtLayer(ZDrawBufferSimple* draw, const ZCameraView* view, const ZMat3& matrix,
                           const ZVec3& position);
  // `matrix` and `position` are the object's transform relative to the view (pixels, y down).
  // Rebuilds the cached transform when dirty or moved, then submits the blocks. False when
  // there is nothing to draw. Layer 0 is not allowed.
  virtual bool Draw(ZDrawBufferSimple* draw, const ZCameraView* view, const ZMat3& matrix, const ZVec3& position,
                    int layer);
  // Recomputes the bounds (the alignment shift too) and lets a parent window group realign;
  // the record is queued for re-placing as a moved one is (while the scene tracks moves).
  virtual void Realign();
  // `point` is a screen point in the parent group's frame (pixels, y down). Hit when the point
  // lies strictly inside the aligned box and the object's depth (its z) is smaller than the
  // pick's best depth; the pick then takes the object. Objects of state mask 0x80 never hit.
  virtual bool HitTest(ZWinPickRecord& pick, const ZVec3& point, const ZMat3& matrix);
  // Returns sprites, prims and blocks to the renderer (not static ones); clears the dirty bit.
  virtual void FreeSprites();
  // After a stream exchange: when not loading, forgets the sprite arrays (the stream's data
  // owns them). Static sprites are a programming error here.
  virtual void ResetAfterLoad(ISerializerStream* stream, bool loading);
  // Stores the draw word (force != -1 adds bit 0) and copies it into every prim.
  virtual void SetPrimFlags(std::uint32_t flags, int force);
  // Draw mode 0..6 (2 and 4 not allowed) to prim flags; above 6 the mode-0 flags.
  virtual std::uint32_t GetDrawModeFlags(std::uint32_t mode, std::uint8_t alpha) const;
  virtual void ApplyDrawMode();
  // The colour's low 24 bits (the alpha kept), into every sprite.
  virtual void SetRGB(std::uint32_t argb);
  virtual void SetColor(std::uint32_t argb, bool withAlpha);
  // Floats 0..1 per channel (x red, y green, z blue), times 255, truncated.
  virtual void SetColorFromVector(const ZVec3& rgb);
  virtual void SetAlpha(std::uint8_t alpha);
  virtual void SetScale(float x, float y);
  virtual void SetAlignment(std::uint8_t alignment);
  virtual std::uint8_t GetAlignment() const { return m_nAlignment; }
  // Pixels.
  virtual void SetPosition(float x, float y, float z);
  virtual void SetStateMask(std::uint8_t mask) { m_nStateMask = mask; }
  // The prim flags of a stored draw mode (the word while below 7), else the word itself.
  virtual std::uint32_t DrawModePrimFlags() const;
  virtual void SetLayer(std::uint8_t layer) { m_nLayer = layer; }

  // What a group's SetChildrenText and SetChildrenLineSpacing hand a child: the text classes
  // take them (SetText, the extra line spacing); a plain window object takes neither (false).
  virtual bool TakeText(const char* /*text*/) { return false; }
  virtual bool TakeLineSpacing(int /*pixels*/) { return false; }

  // One prim in every block slot; marks dirty and realigns.
  void SetAllPrims(std::uint32_t prim);
  // The texture of prim i; 0 when there is no such prim.
  std::uint32_t GetPrimTexture(int i) const;

  // Replaces the sprite arrays with new ones of `sprites` records and `blocks` blocks (zeroed,
  // prims 0) from the renderer's allocator; false (nothing allocated) for counts out of range
  // (sprites 0..65535, blocks 0..sprites) or static sprites.
  bool AllocSprites(int sprites, int blocks);
  bool HasStaticSprites() const { return (m_nWinFlags & kWinObjStaticSprites) != 0; }
  bool IsDirty() const { return (m_nWinFlags & kWinObjDirty) != 0; }
  void MarkDirty() { m_nWinFlags |= kWinObjDirty; }

  // The scene's sprite holder, or null while none is registered.
  static ZWINOBJSPRITEHOLDER* FindSpriteHolder();
  // The accessor properties' alignment table: index 0..15 to the alignment byte and back (-1
  // for a byte the table does not hold).
  static std::uint8_t AlignmentFromIndex(int index);
  static int IndexFromAlignment(std::uint8_t alignment);

  std::uint32_t m_nColor = 0xFFFFFFFFu;  // ARGB; top byte = m_nAlpha
  std::uint32_t m_nPrimFlags = 0;        // a draw mode 0..6 until init, then prim flags
  ZVec2 m_vScale{1.0f, 1.0f};            // pixels per sprite unit
  primsprite::ZSprite2DRecord* m_pSprites = nullptr;
  std::uint16_t m_nSprites = 0;
  std::uint16_t m_nBlocks = 0;
  std::uint32_t* m_pPrims = nullptr;               // m_nBlocks prim handles
  primsprite::ZSpriteBlock* m_pBlocks = nullptr;   // m_nBlocks blocks into m_pSprites
  ZVec2 m_vAlignOffset{0.0f, 0.0f};                // integral pixels
  ZVec3 m_vLastPos{1e38f, 1e38f, 1e38f};           // screen position of the cached transform
  ZMat3 m_mCachedMatrix;
  ZVec3 m_vCachedPos{0.0f, 0.0f, 0.0f};
  ZVec3 m_vCachedScale{1.0f, 1.0f, 1.0f};
  std::uint8_t m_nAlignment = 0x11;
  std::uint8_t m_nStateMask = kWinStateIndependent;
  std::uint8_t m_nAlpha = 255;
  std::uint8_t m_nLayer = kWinMaxLayer;  // 1..16
  std::uint8_t m_nWinFlags = kWinObjConstructed;

 private:
  // Writes the colour into every sprite record.
  void PushColour();
  // Stores the alignment shift of the box and adds it to the centre.
  void ComputeAlignShift(ZVec3& center, const ZVec3& halfSize);
  // Returns the arrays this object allocated to the renderer; nulls them.
  void ReleaseArrays();
  // Whether the prims and blocks are the object's own: always without static sprites; with
  // them, when the object made its blocks itself (a copy of a static object).
  bool OwnsBlocks() const;

  bool m_bOwnBlocks = false;  // static sprites: the object allocated its prims and blocks
};

}  // namespace vq
