// The game data's text helpers: button texts of actions and the {token} texts built on them.
#include <cstring>
#include <string>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

// Controller button names: the binding's control name and the text shown for it (null: the
// control name itself).
struct PadName {
  const char* control;
  const char* text;
};
constexpr PadName kPadNames[] = {
    {"select", "SELECT"}, {"left2", "L2"},   {"left1", "L1"},    {"leftstick", "L3"},
    {"rightstick", "R3"}, {"left", nullptr}, {"right", nullptr}, {"up", nullptr},
    {"down", nullptr},    {"right1", "R1"},  {"Map", "L2"},
};

// Controller buttons drawn as glyphs of the game font.
struct PadGlyph {
  const char* control;
  std::uint32_t codePoint;
};
constexpr PadGlyph kPadGlyphs[] = {
    {"cross", 0xE007}, {"circle", 0xE004}, {"square", 0xE005}, {"triangle", 0xE006}, {"start", 0xE009},
};
constexpr std::uint32_t kBulletGlyph = 0xE008;

// A code point below U+10000 as UTF-8 into out (room for 4 bytes), terminated.
void EncodeUtf8(std::uint32_t cp, char* out) {
  // 0xE007 becomes the bytes EE 80 87; with the terminator that fills all four bytes of out.
  auto* o = reinterpret_cast<unsigned char*>(out);
  if (cp < 0x80) {
    *o++ = static_cast<unsigned char>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
    *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
    *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  }
  *o = 0;
}

bool UsesGameController() { return g_pSys && g_pSys->Options().useGameController; }

// Where the token starting at text[open] ('{') ends ('}'), or npos when it does not.
std::size_t TokenEnd(const std::string_view text, std::size_t open) { return text.find('}', open + 1); }

}  // namespace

// The result points into m_BindingText, m_LocalisedText, m_Glyph or constant text, and the next
// call may overwrite it, so use or copy it first. With a controller in use it is null when no name
// or glyph matches. The action must not be null.
const char* ZGameData::GetButtonText(const char* action, bool translate) {
  m_BindingText = g_pActionManager ? g_pActionManager->GetBindingControlName(action) : std::string();
  // An action without a binding stands for itself, so the key "cross" can still reach its glyph
  // below.
  if (m_BindingText.empty()) m_BindingText = action;
  const char* text = m_BindingText.c_str();
  if (translate && m_pHost) {
    const char* localised = m_pHost->LocaliseText(text);
    // One byte is kept for the terminator; a translation that is too long is dropped and the
    // untranslated text stays.
    if (localised && std::strlen(localised) < kLocalisedTextBytes) {
      std::strcpy(m_LocalisedText, localised);
      text = m_LocalisedText;
    }
  }
  // This action takes the controller path even without a controller, so it ends as a pad name or a
  // glyph.
  const bool bullet = std::strcmp(action, "bullet_square") == 0;
  if (!bullet && !UsesGameController()) {
    return CompareNoCase(text, "FireWeapon2") == 0 ? "Thumb Button or X" : text;
  }
  for (const PadName& name : kPadNames) {
    if (CompareNoCase(text, name.control) == 0) return name.text ? name.text : text;
  }
  std::uint32_t glyph = 0;
  for (const PadGlyph& g : kPadGlyphs) {
    if (CompareNoCase(text, g.control) == 0) glyph = g.codePoint;
  }
  if (!glyph && bullet) glyph = kBulletGlyph;
  if (!glyph) return nullptr;
  EncodeUtf8(glyph, m_Glyph);
  return m_Glyph;
}

void ZGameData::AppendText(MYSTR& out, const char* key) {
  if (const char* text = GetButtonText(key, true)) out.Append(text);
}

// Assigns out last, so text may point into out's own characters. In "Press {Use} now" open is 6
// and close 10: "Press " and the button text of Use are appended, and the scan goes on at 11.
void ZGameData::ExpandTextTokens(MYSTR& out, const char* text) {
  MYSTR result;
  const std::string_view view(text ? text : "");
  std::size_t at = 0;
  while (at < view.size()) {
    const std::size_t open = view.find('{', at);
    // Passes npos on, so a missing '{' and an unclosed one both reach the branch that copies the
    // rest unchanged.
    const std::size_t close = open == std::string_view::npos ? open : TokenEnd(view, open);
    if (close == std::string_view::npos) {
      result.Append(std::string(view.substr(at)).c_str());
      break;
    }
    result.Append(std::string(view.substr(at, open - at)).c_str());
    AppendText(result, std::string(view.substr(open + 1, close - open - 1)).c_str());
    at = close + 1;
  }
  out = result;
}

// Scans like ExpandTextTokens, but a token leaves nothing behind and the spaces on both sides of
// it stay.
void ZGameData::StripTextTokens(MYSTR& out, const char* text) {
  const std::string_view view(text ? text : "");
  std::string result;
  std::size_t at = 0;
  while (at < view.size()) {
    const std::size_t open = view.find('{', at);
    const std::size_t close = open == std::string_view::npos ? open : TokenEnd(view, open);
    if (close == std::string_view::npos) {
      result.append(view.substr(at));
      break;
    }
    result.append(view.substr(at, open - at));
    at = close + 1;
  }
  out = result.c_str();
}

void ZGameData::ToUpperUTF8(MYSTR& out, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  std::string result;
  while (*p) {
    // Two-byte sequences of U+0080 to U+00FF: the Latin-1 letters.
    if ((p[0] == 0xC2 || p[0] == 0xC3) && (p[1] & 0xC0) == 0x80) {
      // C3 A9 gives 3 × 64 + 41 = 233, which the switch lowers to 201, written back as C3 89.
      // Values not listed keep their bytes.
      std::uint32_t cp = (std::uint32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
      switch (cp) {
        case 224:
        case 225:
        case 228:
        case 231:
        case 233:
        case 241:
        case 243:
        case 244:
        case 246:
        case 252:
          cp -= 32;
          break;
        default:
          break;
      }
      char bytes[4];
      EncodeUtf8(cp, bytes);
      result += bytes;
      p += 2;
      continue;
    }
    if (*p >= 'a' && *p <= 'z') {
      result += static_cast<char>(*p - 'a' + 'A');
    } else {
      // Bytes of longer sequences are 0x80 or above, so they never match a letter and pass through
      // one by one.
      result += static_cast<char>(*p);
    }
    ++p;
  }
  out = result.c_str();
}

// Same bounds as IntensityLevel in ZGameStats.h: 34 gives 0, 35 and 74 give 1, 75 gives 2.
int ZGameData::ClassifyGlyphByte(std::uint8_t byte) {
  if (byte <= 34) return 0;
  if (byte <= 74) return 1;
  return 2;
}

}  // namespace vq
