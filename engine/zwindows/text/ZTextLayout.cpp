/*
 * Turns UTF-8 text into positioned glyph sprites, and measures text without making any.
 * CountVisibleGlyphs gives enough room for the arrays, LayoutText fills sprites and textures in
 * parallel, and SortSpritesByTexture then reorders both together and lists one run per page
 * texture. Sorting has to come last, because line alignment shifts an index range that must still
 * be in text order. Nothing is kept between calls: the font is read through ZTextFontSource and
 * the caller owns the arrays.
 */
#include "engine/zwindows/text/ZTextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/zstdlib/text/ZString.h"

namespace vq {

using primsprite::ZSprite2DRecord;

namespace {

constexpr std::uint32_t kTab = 9;
constexpr std::uint32_t kLineFeed = 10;
constexpr std::uint32_t kCarriageReturn = 13;
constexpr std::uint32_t kSpace = 32;

// Must name the same code points that LayoutText handles without making a sprite, or the count and
// the layout disagree.
bool IsLayoutControl(std::uint32_t cp) {
  return cp == kTab || cp == kLineFeed || cp == kCarriageReturn || cp == kSpace;
}

// Returns the top of the next line, not just a height. With lineBase 15, lineTop 10 and
// lineSpacing 2, 22.5 + 10 truncates to 32 and the result is 34.
std::int32_t LineAdvance(const ZFontGlyph& space, std::int32_t lineTop, std::int32_t lineSpacing) {
  return std::int32_t(1.5f * float(space.lineBase) + float(lineTop)) + lineSpacing;
}

// Moves the sprites of the finished line left by its width (right alignment) or half of it
// (centre alignment); left alignment wins over both.
void AlignLine(ZSprite2DRecord* sprites, int first, int end, std::int32_t width, std::uint8_t alignment) {
  const std::uint8_t horizontal = alignment & 0x0F;
  if ((horizontal & 1) || !(horizontal & (2 | 4))) return;
  // Right is tested before centre, so it wins when both bits are set. Halving drops the odd pixel:
  // a width of 101 shifts by 50.
  const std::int32_t shift = (horizontal & 2) ? width : (width >> 1);
  for (int i = first; i < end; ++i) sprites[i].position.x -= float(shift);
}

}  // namespace

int CountVisibleGlyphs(const char* utf8) {
  if (!utf8) return 0;
  int count = 0;
  const char* cursor = utf8;
  while (std::uint32_t cp = Utf8DecodeNext(&cursor)) {
    if (IsLayoutControl(cp)) continue;
    if (++count == kMaxTextGlyphs) break;
  }
  return count;
}

ZTextLayoutResult LayoutText(const ZTextFontSource& font, const char* utf8, const ZTextStyle& style,
                             ZSprite2DRecord* sprites, std::uint32_t* textures, int capacity) {
  ZTextLayoutResult result;
  const ZFontGlyph* space = font.Glyph(kSpace);
  // The space glyph is dereferenced below for line advances and blanks, so a font without one
  // yields the empty result.
  if (!utf8 || !space || capacity <= 0) return result;
  const bool proportional = style.fixedAdvance == kProportionalAdvance;
  std::int32_t x = 0;
  std::int32_t lineTop = 0;
  std::uint32_t previous = 0;
  int lineFirst = 0;
  int n = 0;
  const char* cursor = utf8;
  while (std::uint32_t cp = Utf8DecodeNext(&cursor)) {
    if (cp == kTab) {
      // The pen goes to the next stop strictly to its right: with tabWidth 64, x = 70 becomes 128,
      // and x = 64 also becomes 128.
      previous = 0;
      // A tab width of 0 has no stops: the pen stays.
      if (style.tabWidth != 0) x += style.tabWidth - (x % style.tabWidth);
    } else if (cp == kLineFeed) {
      // The pen position serves as the line width, so trailing spaces and letter spacing count in
      // the alignment. This must run before x and lineFirst are reset.
      AlignLine(sprites, lineFirst, n, x, style.alignment);
      lineTop = LineAdvance(*space, lineTop, style.lineSpacing);
      x = 0;
      previous = 0;
      lineFirst = n;
    } else if (cp == kSpace) {
      x += proportional ? space->advance : style.fixedAdvance;
      previous = 0;
    } else if (cp == kCarriageReturn) {
      previous = 0;
    } else {
      // Tested only for code points that need a sprite, so blanks after the last one that fits
      // still move the pen. The break still reaches the final alignment.
      if (n == capacity) break;
      if (proportional && previous != 0) x -= font.Kerning(previous, cp);
      previous = cp;
      const ZFontGlyph* glyph = font.Glyph(cp);
      if (!glyph) continue;
      ZSprite2DRecord& s = sprites[n];
      const float width = float(glyph->width);
      const float height = float(glyph->height);
      float centreX = float(x + glyph->xOffset) + width * 0.5f;
      // Centres the glyph's advance in its cell: a cell of 20 and an advance of 12 move it right
      // by 4.
      if (!proportional) centreX += float(std::int32_t(style.fixedAdvance) - glyph->advance) * 0.5f;
      s.position = ZVec3{centreX, -(float(glyph->yOffset + lineTop) + height * 0.5f), 0.0f};
      s.uLeft = float(glyph->uLeft) / 128.0f;
      s.uRight = float(glyph->uRight) / 128.0f;
      s.vTop = float(glyph->vTop) / 128.0f;
      s.vBottom = float(glyph->vBottom) / 128.0f;
      s.width = width;
      s.height = height;
      if (glyph->icon) {
        s.colour = 0xFFFFFFFF;
        result.iconTexture = glyph->texture;
      } else {
        s.colour = style.colour;
      }
      textures[n] = glyph->texture;
      ++n;
      x += proportional ? glyph->advance + style.letterSpacing : style.fixedAdvance;
    }
  }
  // The last line has no line feed to align it, so it is done here.
  AlignLine(sprites, lineFirst, n, x, style.alignment);
  result.glyphs = n;
  return result;
}

void SortSpritesByTexture(ZSprite2DRecord* sprites, std::uint32_t* textures, int count,
                          std::vector<ZTextRun>& runs) {
  runs.clear();
  if (count <= 0) return;
  // Nearly every text uses one page: skip the sort when the textures already come in order.
  if (!std::is_sorted(textures, textures + count)) {
    // A counting sort over the few distinct pages: each record's place, then the records moved
    // there in place by following the permutation's cycles.
    std::vector<std::uint32_t> pages;
    std::uint32_t last = textures[0];
    pages.push_back(last);
    for (int i = 1; i < count; ++i) {
      if (textures[i] != last) {
        last = textures[i];
        if (std::find(pages.begin(), pages.end(), last) == pages.end()) pages.push_back(last);
      }
    }
    std::sort(pages.begin(), pages.end());
    // Counts are stored one slot up, so the running sum leaves in next[b] the first index of
    // bucket b. Textures 7, 3, 7 give pages 3, 7, then next 0, 1, 3 and place 1, 0, 2.
    std::vector<int> next(pages.size() + 1, 0);
    std::vector<int> place(std::size_t(count), 0);
    auto bucket = [&](std::uint32_t texture) {
      return std::size_t(std::lower_bound(pages.begin(), pages.end(), texture) - pages.begin());
    };
    for (int i = 0; i < count; ++i) ++next[bucket(textures[i]) + 1];
    for (std::size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
    // Going through the records in text order keeps the sort stable.
    for (int i = 0; i < count; ++i) place[std::size_t(i)] = next[bucket(textures[i])]++;
    for (int i = 0; i < count; ++i) {
      // Each swap puts the record at i into its final slot j, so the loop ends once i holds its
      // own record.
      while (place[std::size_t(i)] != i) {
        const int j = place[std::size_t(i)];
        std::swap(sprites[i], sprites[j]);
        std::swap(textures[i], textures[j]);
        std::swap(place[std::size_t(i)], place[std::size_t(j)]);
      }
    }
  }
  int first = 0;
  // Runs one step past the end to close the last run; testing i == count first keeps
  // textures[count] from being read.
  for (int i = 1; i <= count; ++i) {
    if (i == count || textures[i] != textures[first]) {
      runs.push_back(ZTextRun{textures[first], first, i - first});
      first = i;
    }
  }
}

std::int32_t TextLineHeight(const ZTextFontSource& font, std::int32_t lineSpacing) {
  const ZFontGlyph* space = font.Glyph(kSpace);
  return space ? LineAdvance(*space, 0, lineSpacing) : lineSpacing;
}

// Here n counts code points, not bytes. Tabs and line feeds are looked up like letters, and a null
// glyph adds nothing.
std::int32_t MeasureChars(const ZTextFontSource& font, const char* utf8, int n) {
  if (!utf8) return 0;
  std::int32_t width = 0;
  const char* cursor = utf8;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t cp = Utf8DecodeNext(&cursor);
    if (cp == 0) break;
    if (const ZFontGlyph* glyph = font.Glyph(cp)) width += glyph->advance;
  }
  return width;
}

std::int32_t MeasurePrefix(const ZTextFontSource& font, const char* utf8, int n) {
  if (!utf8) return 0;
  std::int32_t width = 0;
  std::uint32_t previous = 0;
  const char* cursor = utf8;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t cp = Utf8DecodeNext(&cursor);
    if (cp == 0) break;
    const ZFontGlyph* glyph = font.Glyph(cp);
    if (!glyph) break;
    width += glyph->advance;
    if (cp == kSpace) {
      previous = 0;
      continue;
    }
    // A pair's kerning counts only once its second glyph is within the prefix: advances 10 and 8
    // with kerning 2 measure 10 for n = 1 and 16 for n = 2.
    if (previous != 0) width -= font.Kerning(previous, cp);
    previous = cp;
  }
  return width;
}

}  // namespace vq
