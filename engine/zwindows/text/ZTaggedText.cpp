/*
 * Reads tagged UTF-8 text one character at a time and places glyphs with a pen that moves right
 * and down. Run pulls characters from NextCode, which collapses blanks and lets ReadTag apply
 * tags, and gives them to Char and Glyph. Glyphs are placed first and corrected afterwards: when a
 * word crosses the right edge, Wrap justifies the line before it and moves the word down. Tag
 * values live on stacks whose tops apply from that point on. Errors leave by an exception that
 * LayoutTaggedText turns into false. TaggedGlyphsToSprites then makes sprite records of the
 * result.
 */
#include "engine/zwindows/text/ZTaggedText.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

constexpr std::uint32_t kTabCode = 9;
constexpr std::uint32_t kBreakCode = 10;  // only the BR tag yields it: line feeds collapse
constexpr std::uint32_t kSpaceCode = 32;
// Lies above the highest Unicode code point, 0x10FFFF, so it cannot be confused with a character.
constexpr std::uint32_t kNothing = 0xFFFFFFFEu;  // a tag without a character
constexpr int kMaxTagWord = 126;
constexpr float kMinRoomBeside = 30.0f;
// Laid out as tagged text itself, so its LT tag comes out as a literal "<" and does not open a
// comment again.
constexpr char kUnterminatedComment[] = "Non-terminated <lt>!--";

// A markup error: the message is already in the layout's error buffer.
struct ZTaggedError {};

// Indexes m_stacks, m_depth and the two tables below, which must keep the same order. The first
// table holds the values in force before any tag: opaque black, width 450, line spacing -10,
// gutter 10, tab stops 50. AUTO is named twice because a column block pushes both its height and
// its top.
enum Stack : int {
  kColour, kWidth, kIndent, kJustify, kColumnHeight, kColumnTop, kFont, kLine, kKern, kGutter, kCaps, kTabs,
  kStackCount
};
constexpr std::int32_t kStackBottoms[kStackCount] = {
    std::int32_t(0xFF000000u), 450, 0, 1, 0, 0, 0, -10, 0, 10, 0, 50};
constexpr const char* kStackTags[kStackCount] = {"COLO", "WIDT", "INDE", "JUST", "AUTO", "AUTO",
                                                 "FONT", "LINE", "KERN", "GUTT", "CAPS", "TABS"};

// One word of the current line. The index counts from the start of the whole glyph list, not from
// the start of the line.
struct ZWordRecord {
  int first = 0;           // index of its first placement
  std::int32_t height = 0; // tallest line height of its glyphs
  bool joined = false;     // began without a blank before it (after a hyphen, comma, stop)
};

bool IsBlank(std::uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Characters that Justify lets stick out a little past the right edge when they end a line.
bool IsHanging(std::uint32_t c) {
  return c == ' ' || c == '\'' || c == ',' || c == '-' || c == '.' || c == ':' || c == ';';
}
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
// Case-blind comparison of n ASCII bytes (no locale).
int CompareNoCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const char x = UpperAscii(a[i]), y = UpperAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
    // Equal bytes that are both zero end the comparison, so neither string is read past its
    // terminator even when n is larger.
    if (x == 0) return 0;
  }
  return 0;
}

// Holds the state of one layout run; a new object is made for each text. Glyphs from m_lineFirst
// on belong to the current line and may still move, and m_words describes that line alone. Once a
// line has a glyph it also has a word, which Glyph and Wrap rely on when they take the last one.
// Margins and edges are relative to the current column, so m_columnMargin is added wherever a real
// x is needed.
class ZTaggedLayouter {
 public:
  ZTaggedLayouter(const ZTextFontSource* const* fonts, int fontCount, ZTaggedPictureSource* pictures,
                  ZTaggedTextLayout& out)
      : m_fonts(fonts), m_fontCount(fontCount), m_pictures(pictures), m_out(out) {
    // With a value at the bottom of each stack, Top never meets an empty one and needs no check.
    for (int s = 0; s < kStackCount; ++s) {
      m_stacks[s][0] = kStackBottoms[s];
      m_depth[s] = 1;
    }
  }

  void Run(const char* text);

 private:
  [[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Push(int s, std::int32_t v);
  std::int32_t Pop(int s);
  std::int32_t Top(int s) const { return m_stacks[s][m_depth[s] - 1]; }

  std::uint32_t NextCode();
  std::uint32_t ReadTag();
  std::int32_t ReadNumber(const char* from, int base, const char* tag, bool required, int* consumed = nullptr);
  void ApplyJustify(const char* from);
  void ApplyCaps(const char* from);
  void PlacePicture(const char* from, const char* end);

  void Char(std::uint32_t c);
  void Glyph(std::uint32_t c);
  void Wrap();
  void Break();
  void NextLine(std::int32_t advance);
  void Justify(int first, int end, bool fill);
  void OpenColumn(std::int32_t height);
  // A line without glyphs yet starts at the current margin.
  void StartLineAtMargin() {
    // In the middle of a line the new margin waits for the next line.
    if (int(m_out.glyphs.size()) == m_lineFirst) m_penX = LeftMargin() + m_columnMargin;
  }
  void CloseColumn();

  const ZTextFontSource& Font() const { return *m_fonts[Top(kFont)]; }
  std::int32_t SpaceLineHeight() const;
  float RightEdge() const;
  float LeftMargin() const;
  bool BesidePicture() const { return m_pictureActive && m_penY < m_pictureBottom; }

  const ZTextFontSource* const* m_fonts;
  int m_fontCount;
  ZTaggedPictureSource* m_pictures;
  ZTaggedTextLayout& m_out;

  std::int32_t m_stacks[kStackCount][kTaggedStackDepth];
  int m_depth[kStackCount];

  const char* m_cursor = nullptr;
  float m_penX = 0.0f;
  float m_penY = 0.0f;
  // The x offset of the current column; 0 outside a column block and in its first column.
  float m_columnMargin = 0.0f;
  // Counts BR tags from 1; lines made by wrapping do not raise it. The BEFORE condition and the
  // reported line count use it.
  int m_lineCounter = 1;
  // How many hiding conditions are open; characters are dropped while it is above 0.
  int m_suppress = 0;
  bool m_noRoom = false;        // less than 30 pixels beside the picture: lines go below it
  bool m_pictureActive = false;
  bool m_pictureLeft = false;
  float m_pictureTop = 0.0f;    // the band of lines beside the picture, borders included
  float m_pictureBottom = 0.0f;
  float m_pictureLeftMargin = 0.0f;
  float m_pictureRightMargin = 0.0f;

  std::vector<ZWordRecord> m_words;
  int m_lineFirst = 0;
  bool m_newWord = true;
  bool m_nextJoined = false;
  bool m_capsArmed = false;
  bool m_lastWasBlank = false;
  std::uint32_t m_previous = 0;  // previous character of the word, 0 after a blank
  float m_lastEnd = 0.0f;        // just behind the previous glyph
};

// Stores the message, cut to 255 characters, and throws, so callers need no return path after it.
void ZTaggedLayouter::Fail(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  m_out.error = buffer;
  throw ZTaggedError{};
}

void ZTaggedLayouter::Push(int s, std::int32_t v) {
  if (m_depth[s] == kTaggedStackDepth) Fail("Too many nested <%s> tags (at most %d)", kStackTags[s], kTaggedStackDepth);
  m_stacks[s][m_depth[s]++] = v;
}

// The bottom value stays, so a closing tag without an opening one has no effect.
std::int32_t ZTaggedLayouter::Pop(int s) {
  if (m_depth[s] > 1) --m_depth[s];
  return Top(s);
}

// A line base of 21 gives 31.5, truncated to 31.
std::int32_t ZTaggedLayouter::SpaceLineHeight() const {
  const ZFontGlyph* space = Font().Glyph(kSpaceCode);
  return space ? std::int32_t(1.5f * float(space->lineBase)) : 0;
}

// Relative to the current column. With width 450 and gutter 10 this is 440 inside a column block
// and 450 outside. A picture on the right narrows it while the pen is still above the picture's
// lower edge.
float ZTaggedLayouter::RightEdge() const {
  float edge = float(Top(kWidth) - (Top(kColumnHeight) != 0 ? Top(kGutter) : 0));
  if (BesidePicture() && !m_pictureLeft && m_pictureRightMargin < edge) edge = m_pictureRightMargin;
  return edge;
}

float ZTaggedLayouter::LeftMargin() const {
  if (BesidePicture() && m_pictureLeft) return m_pictureLeftMargin;
  return float(Top(kIndent));
}

// Reads a number right behind the tag word; a number that is missing (when required) or does
// not fit 32 bits is an error rather than a silent 0 or a clamped value.
std::int32_t ZTaggedLayouter::ReadNumber(const char* from, int base, const char* tag, bool required,
                                         int* consumed) {
  errno = 0;
  char* end = nullptr;
  const long long v = base == 16 ? (long long)std::strtoull(from, &end, 16) : std::strtoll(from, &end, 10);
  if (consumed) *consumed = int(end - from);
  if (end == from) {
    if (required) Fail("Tag <%s> needs a number", tag);
    return 0;
  }
  // Hexadecimal values may use all 32 bits. A hexadecimal -1 wraps to all ones in strtoull, turns
  // negative as a long long and is refused here.
  const bool fits = base == 16 ? (v >= 0 && v <= 0xFFFFFFFFll) : (v >= INT32_MIN && v <= INT32_MAX);
  if (errno == ERANGE || !fits) Fail("Tag <%s> has a damaged number", tag);
  return std::int32_t(std::uint32_t(v));
}

static const char* SkipBlanksAndEquals(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '=') ++p;
  return p;
}

// An opening quote is skipped, and a letter right behind the word means it is a longer one: "left"
// matches left and "left", but not leftover.
static bool WordIs(const char* p, const char* word, std::size_t n) {
  if (*p == '"') ++p;
  if (CompareNoCase(p, word, n) != 0) return false;
  const char after = p[n];
  return !((after >= 'a' && after <= 'z') || (after >= 'A' && after <= 'Z'));
}

void ZTaggedLayouter::ApplyJustify(const char* from) {
  const char* p = SkipBlanksAndEquals(from);
  if (WordIs(p, "left", 4)) Push(kJustify, std::int32_t(kJustifyLeft));
  else if (WordIs(p, "right", 5)) Push(kJustify, std::int32_t(kJustifyRight));
  else if (WordIs(p, "center", 6)) Push(kJustify, std::int32_t(kJustifyCentre));
  else if (WordIs(p, "fill", 4)) Push(kJustify, std::int32_t(kJustifyFill));
}

// The modes are 1 for all letters, 2 for the first of a line, 3 for the first of each word and 4
// for the next letter alone. Modes 2 and 4 work through m_capsArmed, which Glyph clears when it
// uses it; Break sets it again for mode 2. An unknown word pushes nothing.
void ZTaggedLayouter::ApplyCaps(const char* from) {
  const char* p = SkipBlanksAndEquals(from);
  std::int32_t mode = 0;
  if (WordIs(p, "all", 3)) mode = 1;
  else if (WordIs(p, "line", 4)) mode = 2;
  else if (WordIs(p, "word", 4)) mode = 3;
  else if (WordIs(p, "next", 4)) mode = 4;
  if (mode == 0) return;
  Push(kCaps, mode);
  m_capsArmed = mode == 2 || mode == 4;
}

// The value of attribute `name` inside [from, end): a word or a double-quoted string. False
// when the tag has no such attribute.
static bool FindAttribute(const char* from, const char* end, const char* name, std::string& value, bool& quoted) {
  const std::size_t n = std::strlen(name);
  for (const char* p = from; p + n <= end; ++p) {
    if (CompareNoCase(p, name, n) != 0) continue;
    // Keeps ALIGN from being found inside VALIGN; the test on the following character does the
    // same for longer names such as ALIGNED.
    const bool alone = (p == from || !std::isalnum(static_cast<unsigned char>(p[-1])));
    const char after = p + n < end ? p[n] : '>';
    if (!alone || !(after == ' ' || after == '\t' || after == '=' || after == '>' || after == '\n' || after == '\r')) {
      continue;
    }
    const char* v = p + n;
    while (v < end && (*v == ' ' || *v == '\t' || *v == '=' || *v == '\n' || *v == '\r')) ++v;
    quoted = v < end && *v == '"';
    if (quoted) {
      const char* close = static_cast<const char*>(std::memchr(v + 1, '"', std::size_t(end - v - 1)));
      // Without a closing quote the value runs to the end of the tag.
      value.assign(v + 1, close ? close : end);
    } else {
      const char* w = v;
      while (w < end && *w != ' ' && *w != '\t' && *w != '\n' && *w != '\r') ++w;
      value.assign(v, w);
    }
    return true;
  }
  return false;
}

void ZTaggedLayouter::PlacePicture(const char* from, const char* end) {
  std::string src, align, border;
  bool quoted = false;
  if (!FindAttribute(from, end, "SRC", src, quoted) || src.empty()) return;
  float width = 0.0f, height = 0.0f;
  if (!m_pictures || !m_pictures->Find(src.c_str(), width, height)) {
    Log("Tagged text: no picture \"%s\"", src.c_str());
    return;
  }
  // The borders are left, right, above and below. Missing numbers repeat the last one given: "5"
  // means 5,5,5,5 and "5,3" means 5,3,3,3. An attribute without a readable number means 8 on all
  // sides, while an empty quoted value means 0.
  int b[4] = {0, 0, 0, 0};
  if (FindAttribute(from, end, "BORDER", border, quoted)) {
    const int n = border.empty() && quoted ? -1 : std::sscanf(border.c_str(), "%d,%d,%d,%d", &b[0], &b[1], &b[2], &b[3]);
    if (n <= 0 && !(border.empty() && quoted)) b[0] = b[1] = b[2] = b[3] = 8;
    if (n == 1) b[1] = b[2] = b[3] = b[0];
    if (n == 2) b[2] = b[3] = b[1];
    if (n == 3) b[3] = b[2];
    // Negative borders would put the picture's band before its top: clamp them.
    for (int& v : b) v = v < 0 ? 0 : (v > 4096 ? 4096 : v);
  }
  bool left = false, column = false;
  if (FindAttribute(from, end, "ALIGN", align, quoted)) {
    left = align.size() == 4 && CompareNoCase(align.c_str(), "Left", 4) == 0;
    column = align.size() == 6 && CompareNoCase(align.c_str(), "Column", 6) == 0;
  }
  // These two are real x positions, column offset included, because the picture is placed by them.
  // The margins kept for the text leave the offset out again, as RightEdge and LeftMargin are
  // relative to the column.
  const float margin = float(Top(kIndent)) + m_columnMargin;
  const float edge = float(Top(kWidth) - (Top(kColumnHeight) != 0 ? Top(kGutter) : 0)) + m_columnMargin;
  const float top = m_penY + float(b[2]);
  float x = 0.0f;
  float room = 0.0f;
  if (column) {
    x = margin + (edge - margin - width) * 0.5f;
  } else if (left) {
    x = margin + float(b[0]);
    m_pictureLeftMargin = float(Top(kIndent)) + float(b[0] + b[1]) + width;
    room = edge - m_columnMargin - m_pictureLeftMargin;
  } else {
    // With width 450, a picture 100 wide and borders of 8, x is 342 and the text beside it ends at
    // 334.
    x = edge - float(b[1]) - width;
    m_pictureRightMargin = x - m_columnMargin - float(b[0]);
    room = m_pictureRightMargin - float(Top(kIndent));
  }
  m_pictures->Place(src.c_str(), x, top);
  // One picture is remembered at a time: a new one replaces the band of the one before it.
  m_pictureActive = true;
  m_pictureLeft = left;
  m_pictureTop = top - float(b[2]);
  m_pictureBottom = top + height + float(b[3]);
  // A centred picture or a gap below 30 pixels leaves no text beside the picture. The jump below
  // it is made by NextLine, not here.
  m_noRoom = column || room < kMinRoomBeside;
  if (!m_noRoom) StartLineAtMargin();
}

// A missing number reads as 0 and so gives a block 200 high. Height and top are pushed together
// and must be popped together, as CloseColumn does.
void ZTaggedLayouter::OpenColumn(std::int32_t height) {
  if (height == 0) height = 200;
  if (height < 0) Fail("Column height %d is not allowed", height);
  Push(kColumnHeight, height);
  Push(kColumnTop, std::int32_t(m_penY));
}

void ZTaggedLayouter::CloseColumn() {
  if (Top(kColumnHeight) == 0) return;
  // Text goes on below the whole block, however little of it was filled: a block 200 high that
  // began at 40 ends at 240. Both values are read before the pops take them away.
  m_penY = float(Top(kColumnTop) + Top(kColumnHeight));
  Pop(kColumnHeight);
  Pop(kColumnTop);
  m_columnMargin = 0.0f;
  m_penX = LeftMargin();
}

// The tag at the cursor (just behind its "<"): applies it and gives the character it yields
// (kNothing for none). Leaves the cursor behind the tag, or right behind the "<" when the tag
// does not end.
std::uint32_t ZTaggedLayouter::ReadTag() {
  const char* start = m_cursor;
  if (std::strncmp(start, "!--", 3) == 0) {
    const char* close = std::strstr(start + 3, "-->");
    if (!close) {
      // The rest of the text is given up: reading goes on in the error string, which has static
      // storage and so outlives the run.
      m_cursor = kUnterminatedComment;
      return kNothing;
    }
    m_cursor = close + 3;
    return kNothing;
  }
  char word[kMaxTagWord + 2];
  int length = 0;
  const char* p = start;
  // Kept apart from p, which decoding moves past that character: the ending character may itself
  // be the ">" searched for below.
  const char* enderAt = p;  // the character that ends the word
  for (;;) {
    enderAt = p;
    const std::uint32_t c = Utf8DecodeNext(&p);
    const bool part = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '!' || c == '-' || c == '/';
    if (!part) break;
    if (length == kMaxTagWord) Fail("Internal error: tag word longer than %d characters", kMaxTagWord);
    word[length++] = UpperAscii(char(c));
  }
  word[length] = 0;
  // The tag ends at the next ">", searched from the character that ended the word.
  const char* close = std::strchr(enderAt, '>');
  if (!close) {
    Log("Tagged text: a tag \"<%s\" has no \">\"", word);
    return kTaggedBadTag;
  }
  // If the word ended right at the ">", p already stands behind it and the arguments are empty.
  // Otherwise the one ending character is dropped, so FONT=2 and FONT 2 both leave "2".
  m_cursor = close + 1;
  // Arguments start directly behind the word's ending character and stop at the ">".
  const std::string argText(p <= close ? p : close, close);
  const char* args = argText.c_str();
  // Four characters decide, so COLOR and COLOUR are the same tag, and /COLOR becomes /COL. Shorter
  // names must match whole: TAB is a tab character, TABS sets the stops.
  char key[5] = {0, 0, 0, 0, 0};
  std::memcpy(key, word, std::size_t(length < 4 ? length : 4));
  auto is = [&](const char* k) { return std::strcmp(key, k) == 0; };

  if (is("COLO")) {
    int consumed = 0;
    std::uint32_t colour = std::uint32_t(ReadNumber(args, 16, "COLO", true, &consumed));
    // Six digits carry no alpha and are made opaque: FF0000 becomes 0xFFFF0000, whereas 80FF0000
    // keeps its alpha of 0x80.
    if (consumed <= 6) colour |= 0xFF000000u;
    Push(kColour, std::int32_t(colour));
  } else if (is("/COL")) {
    Pop(kColour);
  } else if (is("WIDT")) {
    Push(kWidth, ReadNumber(args, 10, "WIDT", true));
  } else if (is("/WID")) {
    Pop(kWidth);
  } else if (is("INDE")) {
    Push(kIndent, ReadNumber(args, 10, "INDE", true));
    StartLineAtMargin();
  } else if (is("/IND")) {
    Pop(kIndent);
    StartLineAtMargin();
  } else if (is("FONT")) {
    const std::int32_t n = ReadNumber(args, 10, "FONT", true);
    // Tags count fonts from 1, the stack holds the index from 0. Checking here is what lets Font()
    // index the array without a test.
    if (n < 1 || n > kTaggedMaxFonts || n > m_fontCount) Fail("Trying to use font no. %d, which doesn't exist", n);
    Push(kFont, n - 1);
  } else if (is("/FON")) {
    Pop(kFont);
  } else if (is("LINE")) {
    Push(kLine, ReadNumber(args, 10, "LINE", true));
  } else if (is("/LIN")) {
    Pop(kLine);
  } else if (is("KERN")) {
    Push(kKern, ReadNumber(args, 10, "KERN", true));
  } else if (is("/KER")) {
    Pop(kKern);
  } else if (is("JUST")) {
    ApplyJustify(args);
  } else if (is("/JUS")) {
    Pop(kJustify);
  } else if (is("GUTT")) {
    Push(kGutter, ReadNumber(args, 10, "GUTT", true));
  } else if (is("/GUT")) {
    Pop(kGutter);
  } else if (is("CAPS")) {
    ApplyCaps(args);
  } else if (is("/CAP")) {
    Pop(kCaps);
    m_capsArmed = false;
  } else if (is("TABS")) {
    const std::int32_t spacing = ReadNumber(args, 10, "TABS", true);
    if (spacing <= 0) Fail("Tab spacing %d is not allowed", spacing);
    Push(kTabs, spacing);
  } else if (is("/TAB")) {
    Pop(kTabs);
  } else if (is("AUTO")) {
    OpenColumn(ReadNumber(args, 10, "AUTO", false));
  } else if (is("/AUT")) {
    CloseColumn();
  } else if (is("BEFO")) {
    if (ReadNumber(args, 10, "BEFO", true) < m_lineCounter) ++m_suppress;
  } else if (is("/BEF")) {
    if (m_suppress > 0) --m_suppress;
  } else if (is("TAB")) {
    return kTabCode;
  } else if (is("BR")) {
    return kBreakCode;
  } else if (is("LT")) {
    // Handed straight to the caller, so this "<" is laid out and does not begin a tag.
    return '<';
  } else if (is("GT")) {
    return '>';
  } else if (is("IMG")) {
    PlacePicture(args, args + argText.size());
  } else {
    Log("Tagged text: unknown tag <%s>", word);
    return kTaggedBadTag;
  }
  return kNothing;
}

// The next character to lay out: blanks collapsed, tags applied; 0 at the end.
std::uint32_t ZTaggedLayouter::NextCode() {
  for (;;) {
    const std::uint32_t c = Utf8DecodeNext(&m_cursor);
    if (c == 0) return 0;
    if (IsBlank(c)) {
      // Tabs, line feeds and spaces in a row give one space. A tag ends the row, so blanks on both
      // sides of it count separately.
      if (m_lastWasBlank) continue;
      m_lastWasBlank = true;
      return kSpaceCode;
    }
    m_lastWasBlank = false;
    if (c != '<') return c;
    const std::uint32_t r = ReadTag();
    if (r != kNothing) return r;
  }
}

void ZTaggedLayouter::Run(const char* text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // A UTF-16 byte order mark is refused, a UTF-8 one skipped. The tests run left to right and stop
  // at the first mismatch, so a short text is not read past its terminator.
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) Fail("Text is unicode (must be UTF-8)");
  if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) text += 3;
  m_out.glyphs.reserve(std::strlen(text) + sizeof kUnterminatedComment);
  m_cursor = text;
  while (const std::uint32_t c = NextCode()) {
    // Tags in hidden text were already applied by NextCode, which is how the closing tag is
    // reached; hidden BR tags, however, do not count as lines.
    if (m_suppress > 0) continue;
    Char(c);
  }
  // The last line has no BR to close it. Like a line ended by BR, it is not filled out to the
  // edge.
  if (m_out.glyphs.size() > std::size_t(m_lineFirst)) Justify(m_lineFirst, int(m_out.glyphs.size()), false);
  m_out.lines = m_lineCounter;
}

void ZTaggedLayouter::Char(std::uint32_t c) {
  if (c == kTabCode) {
    const float spacing = float(Top(kTabs));
    // Moves to the next stop and never stays put: with stops every 50, a pen at 120 goes to 150
    // and one at 150 to 200.
    m_penX = (std::floor(m_penX / spacing) + 1.0f) * spacing;
    m_previous = 0;
    m_newWord = true;
    m_nextJoined = false;
    return;
  }
  if (c == kBreakCode) {
    Break();
    return;
  }
  if (c == kSpaceCode) {
    // A space moves the pen but adds no glyph, so a line's content ends at its last visible glyph
    // when Justify measures it.
    if (const ZFontGlyph* space = Font().Glyph(kSpaceCode)) m_penX += float(space->advance);
    m_previous = 0;
    m_newWord = true;
    m_nextJoined = false;
    return;
  }
  if ((c == ',' || c == '.') && int(m_out.glyphs.size()) > m_lineFirst) {
    // The pen returns behind the previous glyph: a blank before the mark takes no room.
    m_penX = m_lastEnd;
    // The mark joins the word before it, so Wrap moves both together and no line begins with a
    // lone comma or stop.
    m_newWord = false;
  }
  Glyph(c);
  if (c == ',' || c == '.' || c == '-') {
    // A line may also break behind these marks. In "well-known" the part "known" is a word of its
    // own, marked as joined so that Justify opens no gap before it.
    m_newWord = true;
    m_nextJoined = true;
  }
}

void ZTaggedLayouter::Glyph(std::uint32_t c) {
  const std::int32_t caps = Top(kCaps);
  if (caps == 1 || (caps == 3 && m_newWord) || ((caps == 2 || caps == 4) && m_capsArmed)) {
    c = TaggedUpperCase(c);
    m_capsArmed = false;
  }
  const ZTextFontSource& font = Font();
  const ZFontGlyph* glyph = font.Glyph(c);
  // A character the font lacks is skipped without moving the pen.
  if (!glyph) return;
  const std::int32_t height = SpaceLineHeight();
  if (m_newWord) {
    if (int(m_words.size()) == kTaggedMaxLineWords) Fail("Too many words on a line (at most %d)", kTaggedMaxLineWords);
    // The first word of a line is never joined, as there is nothing before it on that line.
    m_words.push_back(ZWordRecord{int(m_out.glyphs.size()), height, m_nextJoined && !m_words.empty()});
    m_newWord = false;
    m_previous = 0;
  } else if (height > m_words.back().height) {
    m_words.back().height = height;
  }
  if (int(m_out.glyphs.size()) - m_lineFirst >= kTaggedMaxLineGlyphs) {
    Fail("Line longer than %d characters", kTaggedMaxLineGlyphs);
  }
  if (m_previous != 0) {
    // Kerning applies between two glyphs of the same word. The KERN value is in tenths of a pixel:
    // 15 adds 1.5.
    m_penX -= float(font.Kerning(m_previous, c));
    m_penX += float(Top(kKern)) * 0.1f;
  }
  ZTaggedGlyph placed;
  placed.colour = std::uint32_t(Top(kColour));
  placed.glyph = glyph;
  placed.codePoint = c;
  placed.font = std::uint8_t(Top(kFont));
  placed.x = m_penX;
  placed.y = m_penY;
  m_out.glyphs.push_back(placed);
  m_penX += float(glyph->advance);
  m_lastEnd = m_penX;
  m_previous = c;
  // Tested after placing, so the word that crossed the edge is the last one. A word alone on its
  // line is left to run over, since moving it down would gain nothing.
  if (m_penX > RightEdge() + m_columnMargin && m_words.size() > 1) Wrap();
}

void ZTaggedLayouter::NextLine(std::int32_t advance) {
  const std::int32_t blockHeight = Top(kColumnHeight);
  if (blockHeight != 0) {
    const float top = float(Top(kColumnTop));
    // The new line starts one advance lower and needs another for itself. In a block 100 high with
    // an advance of 30, lines fit at 0, 30 and 60; after the third, 60 + 60 exceeds 100 and the
    // next column begins.
    if ((m_penY - top) + 2.0f * float(advance) > float(blockHeight)) {
      m_columnMargin += RightEdge() + float(Top(kGutter));
      m_penY = top;
      // The new column starts at the first whole line below the picture: with top 0, picture
      // bottom 70 and advance 30 that is 90, which keeps its lines level with the other columns.
      if (m_pictureActive && m_pictureBottom > top && advance > 0) {
        m_penY = top + std::ceil((m_pictureBottom - top) / float(advance)) * float(advance);
      }
      m_noRoom = false;
      return;
    }
  }
  m_penY += float(advance);
  // Carries out the jump that PlacePicture asked for when there was no room beside the picture.
  if (m_noRoom && m_pictureActive && m_penY < m_pictureBottom) m_penY = m_pictureBottom;
  if (m_penY >= m_pictureBottom) m_noRoom = false;
}

// Moves the last word to a new line. The finished line must be justified before NextLine, because
// its margins depend on the pen's old height; the new left margin is read after it for the same
// reason.
void ZTaggedLayouter::Wrap() {
  const ZWordRecord word = m_words.back();
  m_words.pop_back();
  Justify(m_lineFirst, word.first, true);
  NextLine(word.height + Top(kLine));
  const float left = LeftMargin() + m_columnMargin;
  // The word moves as a whole and keeps its inner spacing: from x 430 to a left margin of 0 the
  // shift is -430, and a pen at 470 ends at 40.
  const float dx = left - m_out.glyphs[std::size_t(word.first)].x;
  for (std::size_t i = std::size_t(word.first); i < m_out.glyphs.size(); ++i) {
    m_out.glyphs[i].x += dx;
    m_out.glyphs[i].y = m_penY;
  }
  m_penX += dx;
  m_lastEnd += dx;
  m_lineFirst = word.first;
  m_words.clear();
  m_words.push_back(ZWordRecord{word.first, word.height, false});
}

void ZTaggedLayouter::Break() {
  std::int32_t height = 0;
  // The tallest word sets the advance, to which the line spacing is added: 30 with the starting
  // value of -10 gives 20. An empty line takes the height of the current font's space.
  for (const ZWordRecord& w : m_words) height = w.height > height ? w.height : height;
  if (m_words.empty()) height = SpaceLineHeight();
  const int end = int(m_out.glyphs.size());
  if (end > m_lineFirst) Justify(m_lineFirst, end, false);
  NextLine(height + Top(kLine));
  m_penX = LeftMargin() + m_columnMargin;
  ++m_lineCounter;
  // First-of-line capitals are armed again by BR, not by a wrapped line.
  if (Top(kCaps) == 2) m_capsArmed = true;
  m_lineFirst = end;
  m_words.clear();
  m_newWord = true;
  m_nextJoined = false;
  m_previous = 0;
}

// Shifts the glyphs of one finished line according to the current mode; left-aligned text stays as
// placed. Fill applies when Wrap passes true, so the last line of a paragraph keeps its natural
// width.
void ZTaggedLayouter::Justify(int first, int end, bool fill) {
  if (end <= first) return;
  const std::uint32_t mode = std::uint32_t(Top(kJustify));
  if (mode != kJustifyRight && mode != kJustifyCentre && !(fill && mode == kJustifyFill)) return;
  const float left = LeftMargin() + m_columnMargin;
  const ZTaggedGlyph& last = m_out.glyphs[std::size_t(end - 1)];
  const float content = last.x + float(last.glyph->advance) - left;
  float room = RightEdge() + m_columnMargin - left - content;
  // A final stop 5 pixels wide gets 2 extra pixels, so it ends slightly past the edge and the
  // margin looks straighter.
  if (IsHanging(last.codePoint)) room += 0.4f * float(last.glyph->width);
  if (mode == kJustifyRight || mode == kJustifyCentre) {
    const float shift = mode == kJustifyRight ? room : room * 0.5f;
    for (int i = first; i < end; ++i) m_out.glyphs[std::size_t(i)].x += shift;
    return;
  }
  // A line that is already full has nothing to spread, and a content of 0 could not be divided by.
  if (room <= 0.0f || content <= 0.0f) return;
  int gaps = 0;
  for (std::size_t w = 1; w < m_words.size(); ++w) {
    if (m_words[w].first < end && !m_words[w].joined) ++gaps;
  }
  // A fifth of the room spreads all glyph positions, the rest goes into the gaps between words.
  // With content 400, room 40 and 4 gaps, the stretch is 0.02 and each gap grows by 8: 408 + 32
  // reaches the edge at 440. Without gaps the stretch takes all of it.
  const float stretch = (gaps > 0 ? 0.2f * room : room) / content;
  const float perGap = gaps > 0 ? 0.8f * room / float(gaps) : 0.0f;
  float gapShift = 0.0f;
  std::size_t w = 1;
  for (int i = first; i < end; ++i) {
    while (w < m_words.size() && m_words[w].first == i) {
      if (!m_words[w].joined) gapShift += perGap;
      ++w;
    }
    ZTaggedGlyph& g = m_out.glyphs[std::size_t(i)];
    g.x = left + (g.x - left) * (1.0f + stretch) + gapShift;
  }
}

}  // namespace

std::uint32_t TaggedUpperCase(std::uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // The accented Latin-1 letters also lie 32 above their capitals: 0xE9 becomes 0xC9. 0xF7 is the
  // division sign and stays; 0xFF has its capital outside Latin-1, at 0x178.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  return c;
}

bool LayoutTaggedText(const ZTextFontSource* const* fonts, int fontCount, const char* text,
                      ZTaggedPictureSource* pictures, ZTaggedTextLayout& out) {
  out.glyphs.clear();
  out.error.clear();
  out.lines = 0;
  // Unusable arguments give false with an empty error, a markup error gives false with a message.
  if (!fonts || fontCount <= 0 || fontCount > kTaggedMaxFonts || !text) return false;
  ZTaggedLayouter layouter(fonts, fontCount, pictures, out);
  try {
    layouter.Run(text);
  } catch (const ZTaggedError&) {
    // Glyphs placed before the error are dropped, so a failed layout never shows half a text.
    out.glyphs.clear();
    return false;
  }
  return true;
}

// Both arrays need room for all glyphs of the layout. Each glyph's font data must still exist, as
// the layout holds pointers to it.
void TaggedGlyphsToSprites(const ZTaggedTextLayout& layout, primsprite::ZSprite2DRecord* sprites,
                           std::uint32_t* textures, std::int64_t& iconTexture) {
  iconTexture = -1;
  for (std::size_t i = 0; i < layout.glyphs.size(); ++i) {
    const ZTaggedGlyph& placed = layout.glyphs[i];
    const ZFontGlyph& glyph = *placed.glyph;
    primsprite::ZSprite2DRecord& s = sprites[i];
    const float width = float(glyph.width);
    const float height = float(glyph.height);
    // Layout positions are left edges with y growing downwards, sprite positions are centres with
    // y growing upwards. A glyph at x 100 with offset 2 and width 10 is centred at 107; one at y
    // 40 with offset 3 and height 12 at -49.
    s.position = ZVec3{placed.x + float(glyph.xOffset) + width * 0.5f,
                       -(float(glyph.yOffset) + placed.y + height * 0.5f), 0.0f};
    // Texture coordinates are stored in 128ths: 64 means 0.5.
    s.uLeft = float(glyph.uLeft) / 128.0f;
    s.uRight = float(glyph.uRight) / 128.0f;
    s.vTop = float(glyph.vTop) / 128.0f;
    s.vBottom = float(glyph.vBottom) / 128.0f;
    s.width = width;
    s.height = height;
    if (glyph.icon) {
      // Icons ignore the COLOR tag and are drawn in plain white, which leaves their own colours as
      // they are.
      s.colour = 0xFFFFFFFFu;
      iconTexture = glyph.texture;
    } else {
      s.colour = placed.colour;
    }
    textures[i] = glyph.texture;
  }
}

}  // namespace vq
