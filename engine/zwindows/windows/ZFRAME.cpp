/*
 * Builds a frame from nine sprites that share prims where their textures are equal. Piece
 * references arrive through PiecesField or SetSceneArray, and both end in SetPieces; OnInitStage3
 * then checks the basics and calls Build. Build finds a direction and a texture for each piece,
 * and LayOut turns these cells into sprites and blocks. SetSize runs Build again. Build is
 * virtual, so a derived frame can fill its cells in another way and still use PieceDirection,
 * PieceTexture and LayOut.
 */
#include "engine/zwindows/windows/ZFRAME.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWinSprites.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/windows/ZWindowProperties.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZFRAME(::vq::ZFRAME::kClassConstant,
                       ZGeomClassInfo("ZFRAME", sizeof(::vq::ZFRAME), "ZWINOBJ", ::vq::ZFRAME::kClassConstant)
                           .WithSceneValues(::vq::ZFRAME::s_SceneValues),
                       &CreateGeomOfClass<::vq::ZFRAME>);
}  // namespace geomclass

ZGeomClassEntry& ZFRAME::StaticClassEntry() { return geomclass::ZFRAME; }

namespace {

// The pieces as a list of references: reading takes 1 to 9 of them.
void PiecesField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZFRAME* frame = winprops::As<ZFRAME>(object);
  REFTAB32 list;
  if (stream->IsWriting())
    for (ZGEOMREF piece : frame->m_Pieces) list.Add(piece);
  // One call serves both directions: it writes the list filled above, or fills the empty one when
  // reading.
  stream->SerializeRefList(stream->GetKeyId(p.name), list);
  if (stream->IsWriting()) return;
  ZGEOMREF pieces[ZFRAME::kPieces] = {};
  // The list is cut here to fit the local array, so SetPieces sees at most 9 and its own message
  // about extra pieces does not appear; hence the log below.
  const int count = std::min(list.GetCount(), ZFRAME::kPieces);
  for (int i = 0; i < count; ++i) pieces[i] = ZGEOMREF(list.GetAt(i));
  if (list.GetCount() > ZFRAME::kPieces)
    Log("Frame %s: %d pieces given, a frame has %d; the rest are left out", frame->GetName(), list.GetCount(),
        ZFRAME::kPieces);
  // An empty list leaves the pieces the frame already has.
  if (count > 0) frame->SetPieces(pieces, count);
}

}  // namespace

const RTP::cDescriptor* ZFRAME::GetPropertyDescriptor() const {
  using winprops::kSave;
  using winprops::kScene;
  constexpr auto kWidth = &winprops::IntField<ZFRAME, std::int32_t, &ZFRAME::m_nWidth>;
  constexpr auto kHeight = &winprops::IntField<ZFRAME, std::int32_t, &ZFRAME::m_nHeight>;
  static const RTP::cProperty kProperties[] = {
      {"m_nWidth", kScene | kSave, 0, kWidth, kWidth},
      {"m_nHeight", kScene | kSave, 0, kHeight, kHeight},
      {"Pieces", kScene, 0, &PiecesField, &PiecesField},
  };
  static const RTP::cDescriptor kDescriptor{ZWINOBJ::GetPropertyDescriptor(), kProperties,
                                            int(std::size(kProperties))};
  return &kDescriptor;
}

static constexpr ZSceneValue kZFRAMEValueRows[] = {
    {"Pieces", ZSceneValueType::kGeoms},
    {"m_nWidth", ZSceneValueType::kInt},
    {"m_nHeight", ZSceneValueType::kInt},
};
const ZSceneValues ZFRAME::s_SceneValues{kZFRAMEValueRows, std::size(kZFRAMEValueRows)};

// Takes single integers only; the piece list comes through SetSceneArray. The size is stored as
// given, without the clamping that SetSize does, so a negative one gets as far as the check in
// OnInitStage3.
bool ZFRAME::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  if (!sceneprop::AsInt(value, v)) return false;
  if (sceneprop::Is(stream, value.key, "m_nWidth")) m_nWidth = v;
  else if (sceneprop::Is(stream, value.key, "m_nHeight")) m_nHeight = v;
  else return false;
  return true;
}

bool ZFRAME::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "Pieces")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, GetName())) return false;
  // An empty array gives false here, as SetPieces needs at least one reference.
  return SetPieces(refs.data(), int(refs.size()));
}

bool ZFRAME::SetPieces(const ZGEOMREF* pieces, int count) {
  if (!pieces || count <= 0) return false;
  if (count > kPieces) {
    Log("Frame %s: %d pieces given, a frame has %d; the rest are left out", GetName(), count, kPieces);
    count = kPieces;
  }
  // Two references A and B fill the nine places as A followed by eight times B. Sprites are not
  // touched: the new pieces show after the next Build.
  for (int i = 0; i < kPieces; ++i) m_Pieces[i] = pieces[std::min(i, count - 1)];
  return true;
}

void ZFRAME::DescribeSelf(std::string& out) const {
  out += "size=" + std::to_string(m_nWidth) + "x" + std::to_string(m_nHeight) + " corner=" + std::to_string(m_nCorner) +
         " sprites=" + std::to_string(m_nSprites) + " textures=";
  // The textures come out in rising order, because LayOut sorts the pieces by texture before it
  // forms the blocks.
  for (int b = 0; b < m_nBlocks; ++b) out += (b ? "," : "") + std::to_string(GetPrimTexture(b));
}

void ZFRAME::OnInitStage3() {
  ZWINOBJ::OnInitStage3();
  // Only the first piece is checked here. A later piece that does not resolve is found by Build,
  // which logs its number.
  if (m_nWidth < 0 || m_nHeight < 0 || !GetGeomFromRef(m_Pieces[0])) {
    Log("Frame %s: inner size %d x %d or its first piece is not valid; the frame stays empty", GetName(), m_nWidth,
        m_nHeight);
    return;
  }
  ApplyDrawMode();
  Build();
}

// The corner size is copied along with the pieces, so SetOuterSize on the copy takes off the same
// borders as on the source.
void ZFRAME::CopyFrom(ZGEOM* other) {
  ZWINOBJ::CopyFrom(other);
  if (!other || other == this || !other->IsKindOf<ZFRAME>()) return;
  const auto* src = static_cast<const ZFRAME*>(other);
  std::copy(std::begin(src->m_Pieces), std::end(src->m_Pieces), std::begin(m_Pieces));
  m_nCorner = src->m_nCorner;
  m_nWidth = src->m_nWidth;
  m_nHeight = src->m_nHeight;
}

void ZFRAME::SetSize(std::int32_t width, std::int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The comparison comes after the clamping, so asking for -5 when the size is already 0 rebuilds
  // nothing. The new size must be stored before Build, which reads the members.
  if (width == m_nWidth && height == m_nHeight) return;
  m_nWidth = width;
  m_nHeight = height;
  Build();
}

// With a corner of 8, an outer size of 100 x 60 gives an inner size of 84 x 44. The corner used is
// the one known at the time of the call; Build may still replace it with one from a picture piece.
void ZFRAME::SetOuterSize(std::int32_t width, std::int32_t height) {
  SetSize(width - 2 * m_nCorner, height - 2 * m_nCorner);
}

// The order is fixed by the piece numbers: corners, then edges, then the centre. The index is not
// checked and must be 0 to 8.
void ZFRAME::PieceDirection(int piece, int& dx, int& dy) {
  static constexpr int kDirections[kPieces][2] = {{-1, -1}, {-1, 1}, {1, 1},  {1, -1}, {0, -1},
                                                  {-1, 0},  {0, 1},  {1, 0}, {0, 0}};
  dx = kDirections[piece][0];
  dy = kDirections[piece][1];
}

// The word is written for a ZWINPIC only and otherwise left alone, so the caller has to set it
// beforehand. A null pointer means the word is not wanted.
std::uint32_t ZFRAME::PieceTexture(int piece, std::uint32_t* firstWord) const {
  ZGEOM* geom = GetGeomFromRef(m_Pieces[piece]);
  if (!geom) return 0;
  if (geom->IsKindOf<ZWINOBJ>()) {
    if (firstWord && geom->IsKindOf<ZWINPIC>()) *firstWord = static_cast<const ZWINPIC*>(geom)->m_nPicWord0;
    return static_cast<const ZWINOBJ*>(geom)->GetPrimTexture(0);
  }
  // Any other geom lends the texture its own prim is drawn with.
  return geom->m_pBaseGeom ? winsprites::RecordTexture(*geom->m_pBaseGeom, "*") : 0;
}

// The manager is reached through the parent geom, so a frame that is not directly inside a
// ZWINGROUP is not scaled. A scale of 0 or less counts as 1 as well, which keeps the width from
// collapsing or turning negative.
float ZFRAME::WidthScale() {
  ZBaseGeom* parent = m_pBaseGeom ? m_pBaseGeom->GetParent() : nullptr;
  ZGEOM* group = parent ? parent->GetGeom() : nullptr;
  if (!group || !group->IsKindOf<ZWINGROUP>()) return 1.0f;
  ZWINDOWS* manager = static_cast<ZWINGROUP*>(group)->GetWindowManager();
  return manager && manager->m_fWidthScale > 0.0f ? manager->m_fWidthScale : 1.0f;
}

bool ZFRAME::Build() {
  FreeSprites();
  Cell cells[kPieces];
  for (int i = 0; i < kPieces; ++i) {
    std::uint32_t word = 0;
    PieceDirection(i, cells[i].dx, cells[i].dy);
    cells[i].texture = PieceTexture(i, &word);
    if (!cells[i].texture) {
      Log("Frame %s: piece %d gives no texture; the frame stays empty", GetName(), i + 1);
      return false;
    }
    // A word outside 1 to 65535 is passed over. If several pieces carry one, the last in piece
    // order decides; if none does, the corner size stays as it was.
    if (word > 0 && word <= 0xFFFF) m_nCorner = std::int32_t(word);
  }
  const float corner = float(m_nCorner);
  // Only the local width is scaled, so repeated builds do not scale it twice. The fraction is
  // dropped: 101 at a scale of 1.25 becomes 126.
  const std::int32_t width = std::int32_t(float(m_nWidth) * WidthScale());
  return LayOut(cells, corner, corner, corner, corner, width, m_nHeight, DrawModePrimFlags());
}

bool ZFRAME::LayOut(const Cell* cells, float left, float right, float top, float bottom, std::int32_t width,
                    std::int32_t height, std::uint32_t primFlags) {
  // Sprites one texture after the other, in piece order within a texture.
  int order[kPieces];
  for (int i = 0; i < kPieces; ++i) order[i] = i;
  // The order is sorted and not the cells, and the sort is stable, so pieces with equal textures
  // keep their piece order.
  std::stable_sort(order, order + kPieces, [&](int a, int b) { return cells[a].texture < cells[b].texture; });
  int blocks = 1;
  // Each change of texture along the sorted order adds 1: four pieces with texture 5 and five with
  // texture 7 make 2 blocks.
  for (int i = 1; i < kPieces; ++i) blocks += cells[order[i]].texture != cells[order[i - 1]].texture;

  m_nWinFlags &= std::uint8_t(~kWinObjStaticSprites);
  if (!AllocSprites(kPieces, blocks)) return false;
  const float w = float(width), h = float(height);
  // An inner width of 101 would run from -50.5 to 50.5; the shift makes it -50 to 51.
  const float shiftX = (width & 1) ? 0.5f : 0.0f;
  const float shiftY = (height & 1) ? 0.5f : 0.0f;
  int block = -1;
  for (int k = 0; k < kPieces; ++k) {
    const Cell& c = cells[order[k]];
    primsprite::ZSprite2DRecord& s = m_pSprites[k];
    // Positions are sprite centres. With w = 100 and left = 8 the left column is centred on -54
    // and covers -58 to -50, so it meets the inner area without gap or overlap.
    const float x = c.dx < 0 ? -(w + left) * 0.5f : c.dx > 0 ? (w + right) * 0.5f : 0.0f;
    const float y = c.dy < 0 ? -(h + bottom) * 0.5f : c.dy > 0 ? (h + top) * 0.5f : 0.0f;
    s.position = {x + shiftX, y + shiftY, 0.0f};
    s.width = c.dx < 0 ? left : c.dx > 0 ? right : w;
    s.height = c.dy < 0 ? bottom : c.dy > 0 ? top : h;
    s.uLeft = c.uLeft;
    s.uRight = c.uRight;
    s.vTop = c.vTop;
    s.vBottom = c.vBottom;
    s.colour = m_nColor;
    // The same comparison as in the block count above, so block stays below the number allocated.
    // Since sprites are filled in sorted order, a block's sprites lie side by side and a first
    // record with a count describes them.
    if (k == 0 || c.texture != cells[order[k - 1]].texture) {
      ++block;
      m_pPrims[block] = AcquireSpritePrim(c.texture, primFlags, kWinSpriteKind2D);
      m_pBlocks[block].count = 0;
      m_pBlocks[block].records = &s;
      if (!m_pPrims[block]) {
        Log("Frame %s: no sprite prim for texture %u; the frame stays empty", GetName(), c.texture);
        // Earlier blocks may already have their prims, so the whole layout is dropped and not just
        // this block.
        FreeSprites();
        return false;
      }
    }
    ++m_pBlocks[block].count;
  }
  // Reached only with the nine sprites and their prims in place; the failures above have already
  // returned.
  SetPrimFlags(primFlags, -1);
  MarkDirty();
  Realign();
  return true;
}

}  // namespace vq
