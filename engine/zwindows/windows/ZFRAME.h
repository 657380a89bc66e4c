// ZFRAME: a frame of nine pieces around an inner area of m_nWidth x m_nHeight pixels: four
// corners, four edges and the centre, each drawn with the texture of one picture (m_Pieces).
//
// The pieces are given as a list of 1 to 9 references; missing entries repeat the last one
// given, and a longer list is cut to 9 (logged). Piece i takes direction (x, y) on a 3 x 3 grid
// around the object's origin, in sprite coordinates (y up): 1 (-1,-1), 2 (-1,1), 3 (1,1),
// 4 (1,-1) the corners; 5 (0,-1), 6 (-1,0), 7 (0,1), 8 (1,0) the edges; 9 (0,0) the centre.
// On each axis -1 and +1 place a sprite of the corner size beside the inner area and 0 gives
// the sprite the inner size, centred; with an odd inner size the axis moves by half a pixel so
// that edges stay on whole pixels. The inner width is scaled by the window manager's width
// scale (wide screens). A picture piece whose first word is not 0 gives the corner size.
//
// The frame is built at its third init stage (inner size not negative and a first piece that
// resolves; else it stays empty, logged) and again whenever its size changes.
#pragma once

#include <cstdint>

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zwindows/objects/ZWINOBJ.h"

namespace vq {

class ZFRAME : public ZWINOBJ, public IScenePropertyTarget, public IGeomDescription {
  VQ_GEOM_CLASS(ZFRAME)

 public:
  static constexpr std::int32_t kClassConstant = 0x200045;
  static constexpr int kPieces = 9;
  static constexpr std::int32_t kDefaultCorner = 8;

  // Both channels: the inner size; scene channel: the pieces ("Pieces", a list of references).
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // Scene values: "Pieces" (1 to 9 geoms), "m_nWidth", "m_nHeight" (the inner size).
  static const ZSceneValues s_SceneValues;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  // "size=WxH corner=C sprites=S textures=T,..." (the texture of each block).
  void DescribeSelf(std::string& out) const override;
  // ApplyDrawMode, then Build.
  void OnInitStage3() override;
  // Another frame's pieces and size, then Build.
  void CopyFrom(ZGEOM* other) override;

  // --- The frame's own operations (in their slot order)
  // The inner size in pixels; rebuilds when it changes. A negative size counts as 0.
  virtual void SetSize(std::int32_t width, std::int32_t height);
  // The outer size: the inner size with the borders (two corners) taken off, at least 0.
  virtual void SetOuterSize(std::int32_t width, std::int32_t height);
  // Builds the nine sprites; false (the frame then empty) when a piece gives no texture.
  virtual bool Build();

  // 1 to 9 references; missing ones repeat the last. False (nothing changed) for none; more
  // than 9 are cut to 9 (logged).
  bool SetPieces(const ZGEOMREF* pieces, int count);

  ZGEOMREF m_Pieces[kPieces] = {};
  std::int32_t m_nCorner = kDefaultCorner;  // pixels
  std::int32_t m_nWidth = 0;                // inner size, pixels
  std::int32_t m_nHeight = 0;

 protected:
  // One sprite of the grid: its direction, screen size and texture coordinates.
  struct Cell {
    int dx = 0, dy = 0;
    float width = 0.0f, height = 0.0f;
    float uLeft = 0.0f, uRight = 1.0f, vTop = 1.0f, vBottom = 0.0f;
    std::uint32_t texture = 0;
  };
  // The unit direction of piece i (0-based).
  static void PieceDirection(int piece, int& dx, int& dy);
  // The window manager's width scale (1 without one).
  float WidthScale();
  // The texture of piece i (0 when it gives none) and, for a picture piece, its first word.
  std::uint32_t PieceTexture(int piece, std::uint32_t* firstWord) const;
  // Lays the nine cells out around the origin (borders left, right, top, bottom in pixels,
  // inner size) and gives them sprites grouped in blocks by texture, drawn with `primFlags`.
  bool LayOut(const Cell* cells, float left, float right, float top, float bottom, std::int32_t width,
              std::int32_t height, std::uint32_t primFlags);
};

}  // namespace vq
