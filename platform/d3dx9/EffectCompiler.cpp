// The effect compiler: line preprocessor, lexer and parser (see EffectCompiler.h).
#include "platform/d3dx9/EffectCompiler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/d3d9/D3d9Types.h"
#include "platform/d3dx9/EffectBinary.h"

namespace vq::d3dx9 {
namespace {

namespace rs = d3d9::rs;
namespace samp = d3d9::samp;

// Compares byte by byte after folding ASCII case. The casts to unsigned char are needed because
// tolower is undefined for negative char values.
bool EqualNoCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// ---- state names ---------------------------------------------------------------------------
struct EnumWord {
  const char* word;
  std::uint32_t value;
};
// The numbers in these tables are Direct3D 9's own enumeration values and go into the effect
// unchanged, so an entry's value must not be renumbered to suit its position.
constexpr EnumWord kCompare[] = {{"NEVER", 1}, {"LESS", 2}, {"EQUAL", 3}, {"LESSEQUAL", 4}, {"GREATER", 5},
                                 {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8}, {nullptr, 0}};
// Follows D3DBLEND, which is why the numbers jump from 11 to 14: 12 and 13 have no word here.
constexpr EnumWord kBlend[] = {{"ZERO", 1}, {"ONE", 2}, {"SRCCOLOR", 3}, {"INVSRCCOLOR", 4}, {"SRCALPHA", 5},
                               {"INVSRCALPHA", 6}, {"DESTALPHA", 7}, {"INVDESTALPHA", 8}, {"DESTCOLOR", 9},
                               {"INVDESTCOLOR", 10}, {"SRCALPHASAT", 11}, {"BLENDFACTOR", 14},
                               {"INVBLENDFACTOR", 15}, {nullptr, 0}};
constexpr EnumWord kBlendOp[] = {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}, {nullptr, 0}};
constexpr EnumWord kCull[] = {{"NONE", 1}, {"CW", 2}, {"CCW", 3}, {nullptr, 0}};
constexpr EnumWord kFill[] = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}, {nullptr, 0}};
constexpr EnumWord kStencilOp[] = {{"KEEP", 1}, {"ZERO", 2}, {"REPLACE", 3}, {"INCRSAT", 4}, {"DECRSAT", 5},
                                   {"INVERT", 6}, {"INCR", 7}, {"DECR", 8}, {nullptr, 0}};
constexpr EnumWord kAddress[] = {{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5}, {nullptr, 0}};
// Unlike the other enumerations, filters start at 0, so NONE is a real value and cannot double as
// "not found". The null word marks the end, not the zero.
constexpr EnumWord kFilter[] = {{"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3}, {nullptr, 0}};
constexpr EnumWord kBool[] = {{"FALSE", 0}, {"TRUE", 1}, {nullptr, 0}};

// Only Float changes how a number is read and sets isFloat. For the other kinds a number is read
// as an integer, and the word table decides which names are accepted.
enum class ValueKind { Bool, Int, Float, Enum };

// Ties a state's name in the effect text to its kind, its number and the way its value is written.
// The number is unique only within a kind, so lookups by number must compare the kind as well.
struct StateName {
  const char* name;
  StateKind kind;
  std::uint32_t state;
  ValueKind value;
  const EnumWord* words;  // Enum (and Bool)
};

// Searched from the top by name in FindState and by kind and number in IsEffectState. A new state
// needs only a row here, with a word table if it takes names. Texture is no real device state, so
// its number is 0 and its kind alone identifies it.
constexpr StateName kStates[] = {
    {"ZEnable", StateKind::Render, rs::kZEnable, ValueKind::Bool, kBool},
    {"ZWriteEnable", StateKind::Render, rs::kZWriteEnable, ValueKind::Bool, kBool},
    {"ZFunc", StateKind::Render, rs::kZFunc, ValueKind::Enum, kCompare},
    {"AlphaTestEnable", StateKind::Render, rs::kAlphaTestEnable, ValueKind::Bool, kBool},
    {"AlphaRef", StateKind::Render, rs::kAlphaRef, ValueKind::Int, nullptr},
    {"AlphaFunc", StateKind::Render, rs::kAlphaFunc, ValueKind::Enum, kCompare},
    {"AlphaBlendEnable", StateKind::Render, rs::kAlphaBlendEnable, ValueKind::Bool, kBool},
    {"SrcBlend", StateKind::Render, rs::kSrcBlend, ValueKind::Enum, kBlend},
    {"DestBlend", StateKind::Render, rs::kDestBlend, ValueKind::Enum, kBlend},
    {"BlendOp", StateKind::Render, rs::kBlendOp, ValueKind::Enum, kBlendOp},
    {"CullMode", StateKind::Render, rs::kCullMode, ValueKind::Enum, kCull},
    {"FillMode", StateKind::Render, rs::kFillMode, ValueKind::Enum, kFill},
    {"FogEnable", StateKind::Render, rs::kFogEnable, ValueKind::Bool, kBool},
    {"FogColor", StateKind::Render, rs::kFogColor, ValueKind::Int, nullptr},
    {"FogStart", StateKind::Render, rs::kFogStart, ValueKind::Float, nullptr},
    {"FogEnd", StateKind::Render, rs::kFogEnd, ValueKind::Float, nullptr},
    {"ColorWriteEnable", StateKind::Render, rs::kColorWriteEnable, ValueKind::Int, nullptr},
    {"StencilEnable", StateKind::Render, rs::kStencilEnable, ValueKind::Bool, kBool},
    {"StencilFunc", StateKind::Render, rs::kStencilFunc, ValueKind::Enum, kCompare},
    {"StencilRef", StateKind::Render, rs::kStencilRef, ValueKind::Int, nullptr},
    {"StencilMask", StateKind::Render, rs::kStencilMask, ValueKind::Int, nullptr},
    {"StencilWriteMask", StateKind::Render, rs::kStencilWriteMask, ValueKind::Int, nullptr},
    {"StencilPass", StateKind::Render, rs::kStencilPass, ValueKind::Enum, kStencilOp},
    {"StencilFail", StateKind::Render, rs::kStencilFail, ValueKind::Enum, kStencilOp},
    {"StencilZFail", StateKind::Render, rs::kStencilZFail, ValueKind::Enum, kStencilOp},
    {"ScissorTestEnable", StateKind::Render, rs::kScissorTestEnable, ValueKind::Bool, kBool},
    {"DepthBias", StateKind::Render, rs::kDepthBias, ValueKind::Float, nullptr},
    {"TextureFactor", StateKind::Render, rs::kTextureFactor, ValueKind::Int, nullptr},
    {"AddressU", StateKind::Sampler, samp::kAddressU, ValueKind::Enum, kAddress},
    {"AddressV", StateKind::Sampler, samp::kAddressV, ValueKind::Enum, kAddress},
    {"AddressW", StateKind::Sampler, samp::kAddressW, ValueKind::Enum, kAddress},
    {"BorderColor", StateKind::Sampler, samp::kBorderColor, ValueKind::Int, nullptr},
    {"MagFilter", StateKind::Sampler, samp::kMagFilter, ValueKind::Enum, kFilter},
    {"MinFilter", StateKind::Sampler, samp::kMinFilter, ValueKind::Enum, kFilter},
    {"MipFilter", StateKind::Sampler, samp::kMipFilter, ValueKind::Enum, kFilter},
    {"MipMapLodBias", StateKind::Sampler, samp::kMipMapLodBias, ValueKind::Float, nullptr},
    {"MaxMipLevel", StateKind::Sampler, samp::kMaxMipLevel, ValueKind::Int, nullptr},
    {"MaxAnisotropy", StateKind::Sampler, samp::kMaxAnisotropy, ValueKind::Int, nullptr},
    {"Texture", StateKind::Texture, 0, ValueKind::Int, nullptr},
};

// Ignores case, so "zenable" finds ZEnable. The result points into the static table and stays
// valid; null means the name is unknown.
const StateName* FindState(const std::string& name) {
  for (const StateName& s : kStates)
    if (EqualNoCase(name, s.name)) return &s;
  return nullptr;
}

// ---- preprocessor --------------------------------------------------------------------------
struct SourceLine {
  std::string text;
  std::uint32_t file = 0;  // index into the file names
  std::uint32_t line = 0;  // 1-based
};

// Thrown from any depth of the preprocessor, lexer or parser and caught in CompileEffect. The
// message already holds the "file(line): " prefix, so the catcher passes it on as it is.
struct Failure {
  std::string message;
};

// Resolves conditionals and includes into one flat list of lines. Macros are only names that are
// defined or not: nothing is substituted, and a #define in the text passes through as an ordinary
// line without affecting #ifdef.
class Preprocessor {
 public:
  Preprocessor(const std::vector<Macro>& macros, EffectInclude* include) : m_include(include) {
    for (const Macro& m : macros) m_defined.insert(m.name);
  }

  // Gets one entry per Run call, so a file included twice is listed twice. Entries are only
  // appended, which keeps the indexes held in the lines valid.
  std::vector<std::string> files;
  std::vector<SourceLine> lines;

  // Handles one file and calls itself for each include, so included lines land between the lines
  // around the #include. The condition stack is local to the call: each file must close its own
  // #ifdefs and cannot close those of the file that includes it.
  void Run(const std::string& name, const std::string& text, int depth) {
    const std::uint32_t file = std::uint32_t(files.size());
    files.push_back(name);
    // `active` says whether this condition's own branch is chosen, regardless of its surroundings.
    // `parentActive` keeps the state outside it, so that #else and #endif can restore it without
    // looking down the stack.
    struct Condition {
      bool parentActive, active, seenElse;
      std::uint32_t line;
    };
    std::vector<Condition> conditions;
    bool active = true;
    std::size_t pos = 0;
    std::uint32_t lineNumber = 0;
    // With <= the loop also runs once at the very end: empty text gives one empty line, and "a\n"
    // gives "a" and then an empty line. The step to end + 1 then passes the size and stops it.
    while (pos <= text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++lineNumber;
      const std::size_t first = line.find_first_not_of(" \t");
      std::string directive, rest;
      if (first != std::string::npos && line[first] == '#') {
        // Allows blanks between '#' and the word, as in "#  ifdef". A lone '#' leaves the
        // directive empty, and the line is treated as ordinary text.
        std::size_t d = line.find_first_not_of(" \t", first + 1);
        if (d == std::string::npos) d = line.size();
        std::size_t e = d;
        while (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) || line[e] == '_')) ++e;
        directive = line.substr(d, e - d);
        rest = line.substr(e);
      }
      auto where = [&] { return name + "(" + std::to_string(lineNumber) + "): "; };
      if (directive == "ifdef" || directive == "ifndef") {
        const std::string macro = Word(rest);
        if (macro.empty()) throw Failure{where() + "#" + directive + " without a macro name"};
        const bool defined = m_defined.count(macro) != 0;
        // Pushed even inside a skipped region, so that the nested #else and #endif find their own
        // entry and not the outer one.
        conditions.push_back({active, directive == "ifdef" ? defined : !defined, false, lineNumber});
        active = active && conditions.back().active;
      } else if (directive == "else") {
        if (conditions.empty() || conditions.back().seenElse) throw Failure{where() + "#else without #ifdef"};
        conditions.back().seenElse = true;
        conditions.back().active = !conditions.back().active;
        // Both must hold. Inside a skipped #ifdef, a nested #else may flip its own branch to true,
        // but parentActive is false and the lines stay skipped.
        active = conditions.back().parentActive && conditions.back().active;
      } else if (directive == "endif") {
        if (conditions.empty()) throw Failure{where() + "#endif without #ifdef"};
        active = conditions.back().parentActive;
        conditions.pop_back();
      } else if (directive == "include" && active) {
        const std::size_t q1 = rest.find('"');
        // When there is no first quote, q2 also becomes npos, so the single test below covers a
        // missing opening quote, a missing closing quote and, with q1 + 1, an empty name.
        const std::size_t q2 = q1 == std::string::npos ? q1 : rest.find('"', q1 + 1);
        if (q2 == std::string::npos || q2 == q1 + 1) throw Failure{where() + "#include needs a quoted file name"};
        const std::string included = rest.substr(q1 + 1, q2 - q1 - 1);
        // The top file has depth 0, so a chain holds at most kMaxIncludeDepth files. This is also
        // what ends a file that includes itself, directly or through others.
        if (depth + 1 >= kMaxIncludeDepth) throw Failure{where() + "includes nested too deeply at \"" + included + "\""};
        std::string includedText;
        // Open is given the name of the including file next to the requested one. Without an
        // include handler, every active #include fails here.
        if (!m_include || !m_include->Open(included, name, &includedText))
          throw Failure{where() + "cannot open include \"" + included + "\""};
        // The #include line itself leaves an empty line that belongs to this file, ahead of the
        // included text.
        lines.push_back({std::string(), file, lineNumber});
        Run(included, includedText, depth + 1);
      } else if (active) {
        lines.push_back({line, file, lineNumber});
      } else {
        lines.push_back({std::string(), file, lineNumber});  // keeps line numbers of what follows
      }
      pos = end + 1;
    }
    // Reports the innermost condition still open, at the line of its #ifdef or #ifndef, since the
    // end of the file would not help to find it.
    if (!conditions.empty())
      throw Failure{name + "(" + std::to_string(conditions.back().line) + "): #ifdef without #endif"};
  }

 private:
  static std::string Word(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = b;
    while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '_')) ++e;
    return s.substr(b, e - b);
  }

  // Not owned, and may be null when the effect has no includes.
  EffectInclude* m_include;
  std::set<std::string> m_defined;
};

// ---- lexer ---------------------------------------------------------------------------------
enum class Tok { End, Ident, Number, String, Punct };

// `line` indexes the preprocessed list, not the file. Where turns it into a file name and line
// number when a message is needed.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  std::size_t line = 0;  // index into the preprocessed lines
};

// Reads tokens on demand and keeps its position directly behind the last one. The parser relies on
// that to switch to RawBlock in the middle of a line. It only refers to the preprocessor, which
// must outlive it.
class Lexer {
 public:
  Lexer(const Preprocessor& source) : m_src(source) {}

  std::string Where(std::size_t line) const {
    if (m_src.lines.empty()) return "(0): ";
    // The end token's line lies one past the list, so it is clamped and errors at the end of the
    // text are reported on the last line.
    const SourceLine& l = m_src.lines[std::min(line, m_src.lines.size() - 1)];
    return m_src.files[l.file] + "(" + std::to_string(l.line) + "): ";
  }
  // Needs at least one line, with no fallback such as Where has. The parser calls it only after
  // reading a program's '{', so a line exists by then.
  const SourceLine& LineAt(std::size_t line) const { return m_src.lines[std::min(line, m_src.lines.size() - 1)]; }
  const std::string& FileOf(std::size_t line) const { return m_src.files[LineAt(line).file]; }

  Token Next() {
    SkipSpace();
    Token t;
    t.line = m_line;
    // Running out of lines yields the default End token, and every later call does the same, so
    // the parser may ask again.
    if (m_line >= m_src.lines.size()) return t;
    const std::string& s = m_src.lines[m_line].text;
    const char c = s[m_col];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t e = m_col;
      while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '_')) ++e;
      t.kind = Tok::Ident;
      t.text = s.substr(m_col, e - m_col);
      m_col = e;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && m_col + 1 < s.size() &&
                                                                std::isdigit(static_cast<unsigned char>(s[m_col + 1])))) {
      std::size_t e = m_col;
      // Takes letters, digits and dots greedily and leaves judgement to ParseNumber, so "12abc" is
      // one bad number rather than a number and a name. A sign is taken only after e or E: "1e-5"
      // is one token, while "1-5" splits at the minus.
      while (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '.' ||
                              ((s[e] == '+' || s[e] == '-') && (s[e - 1] == 'e' || s[e - 1] == 'E'))))
        ++e;
      t.kind = Tok::Number;
      t.text = s.substr(m_col, e - m_col);
      m_col = e;
    } else if (c == '"') {
      // Searches the current line only, so a string cannot span lines. There are no escapes: a
      // backslash is kept as text and the next quote closes the string.
      const std::size_t e = s.find('"', m_col + 1);
      if (e == std::string::npos) throw Failure{Where(m_line) + "string without its closing quote"};
      t.kind = Tok::String;
      t.text = s.substr(m_col + 1, e - m_col - 1);
      m_col = e + 1;
    } else {
      t.kind = Tok::Punct;
      // One character per token, with no check of which one. The parser rejects what it does not
      // expect.
      t.text = std::string(1, c);
      ++m_col;
    }
    return t;
  }

  // The raw text after an opening brace up to its matching closing brace (consumed), with
  // GLSL comments skipped when counting; the line the text starts on.
  std::string RawBlock(std::size_t* startLine) {
    std::string out;
    int depth = 1;
    *startLine = m_line;
    // Kept because m_line will be at the end of the text if the brace is never closed, and the
    // message should point at the opening.
    const std::size_t opened = m_line;
    bool inBlockComment = false;
    while (m_line < m_src.lines.size()) {
      const std::string& s = m_src.lines[m_line].text;
      while (m_col < s.size()) {
        const char c = s[m_col];
        if (inBlockComment) {
          if (c == '*' && m_col + 1 < s.size() && s[m_col + 1] == '/') {
            out += "*/";
            m_col += 2;
            inBlockComment = false;
            continue;
          }
        } else if (c == '/' && m_col + 1 < s.size() && s[m_col + 1] == '/') {
          out += s.substr(m_col);
          m_col = s.size();
          break;
        } else if (c == '/' && m_col + 1 < s.size() && s[m_col + 1] == '*') {
          inBlockComment = true;
          out += "/*";
          m_col += 2;
          continue;
        } else if (c == '{') {
          ++depth;
        } else if (c == '}' && --depth == 0) {
          // Only the outermost brace gets here and it is left out of the text. Inner ones have
          // lowered the depth but are copied below.
          ++m_col;
          return out;
        }
        out += c;
        ++m_col;
      }
      out += '\n';
      ++m_line;
      m_col = 0;
    }
    throw Failure{Where(opened) + "program body without its closing brace"};
  }

 private:
  // Leaves the position on the first character of a token, or past the last line. Next depends on
  // this when it reads s[m_col] without a range check.
  void SkipSpace() {
    bool inComment = false;
    while (m_line < m_src.lines.size()) {
      const std::string& s = m_src.lines[m_line].text;
      while (m_col < s.size()) {
        const char c = s[m_col];
        if (inComment) {
          if (c == '*' && m_col + 1 < s.size() && s[m_col + 1] == '/') {
            inComment = false;
            m_col += 2;
          } else {
            ++m_col;
          }
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
          ++m_col;
        } else if (c == '/' && m_col + 1 < s.size() && s[m_col + 1] == '/') {
          m_col = s.size();
        } else if (c == '/' && m_col + 1 < s.size() && s[m_col + 1] == '*') {
          inComment = true;
          m_col += 2;
        } else {
          return;
        }
      }
      ++m_line;
      m_col = 0;
    }
  }

  const Preprocessor& m_src;
  std::size_t m_line = 0, m_col = 0;
};

// ---- parser --------------------------------------------------------------------------------
struct TypeName {
  const char* name;
  ParamType type;
  std::uint8_t rows, columns;
};
// Matched with exact case by ParameterDecl, unlike state names, so "Float4" is an unknown type.
constexpr TypeName kTypes[] = {
    {"float", ParamType::Float, 1, 1},   {"float2", ParamType::Float, 1, 2}, {"float3", ParamType::Float, 1, 3},
    {"float4", ParamType::Float, 1, 4},  {"float4x4", ParamType::Float, 4, 4}, {"int", ParamType::Int, 1, 1},
    {"int2", ParamType::Int, 1, 2},      {"int3", ParamType::Int, 1, 3},     {"int4", ParamType::Int, 1, 4},
    {"bool", ParamType::Bool, 1, 1},     {"texture", ParamType::Texture, 1, 1},
    {"textureCUBE", ParamType::TextureCube, 1, 1},
};

// Recursive descent with a single token of lookahead, m_tok. It writes into the caller's
// EffectData as it goes, so a failure leaves that half filled. Parameters must be declared before
// the techniques that name them, while programs may follow, because their names are joined at the
// end.
class Parser {
 public:
  // Loads the first token, since each parsing method expects m_tok to be the one it should look
  // at. This can already throw, for instance on an unclosed string.
  Parser(const Preprocessor& source, EffectData* out) : m_lex(source), m_out(out) { Advance(); }

  void Run() {
    while (m_tok.kind != Tok::End) {
      if (IsWord("technique")) {
        Technique();
      } else if (IsWord("vertexprogram") || IsWord("pixelprogram")) {
        ProgramDecl();
      } else if (m_tok.kind == Tok::Ident) {
        ParameterDecl();
      } else if (m_tok.text == "#") {
        // Directives the preprocessor does not act on, such as #define, stay in the lines. In a
        // program body RawBlock carries them along; between declarations they have no meaning.
        Fail("preprocessor line outside a program body");
      } else {
        Fail("unexpected '" + m_tok.text + "'");
      }
    }
    // Has to wait for the end of the text, when every program is known.
    ResolvePrograms();
  }

 private:
  [[noreturn]] void Fail(const std::string& what) { throw Failure{m_lex.Where(m_tok.line) + what}; }
  [[noreturn]] void FailAt(std::size_t line, const std::string& what) { throw Failure{m_lex.Where(line) + what}; }
  void Advance() { m_tok = m_lex.Next(); }
  bool IsWord(const char* w) const { return m_tok.kind == Tok::Ident && m_tok.text == w; }
  bool IsPunct(char c) const { return m_tok.kind == Tok::Punct && m_tok.text[0] == c; }
  void Expect(char c) {
    if (!IsPunct(c)) Fail(std::string("expected '") + c + "'" + (m_tok.kind == Tok::End ? " at the end" : " before '" + m_tok.text + "'"));
    Advance();
  }
  // `what` only words the error message, as in "expected a pass name". Returns a copy because
  // Advance replaces the token.
  std::string Ident(const char* what) {
    if (m_tok.kind != Tok::Ident) Fail(std::string("expected ") + what);
    std::string s = m_tok.text;
    Advance();
    return s;
  }

  // A number with an optional sign, as float bits or an integer.
  bool ParseNumber(bool wantFloat, std::uint32_t* out) {
    // The lexer delivers a minus as its own token, so the sign is picked up here and applied after
    // conversion.
    bool negative = false;
    if (IsPunct('-')) {
      negative = true;
      Advance();
    }
    if (m_tok.kind != Tok::Number) return false;
    const std::string text = m_tok.text;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    errno = 0;
    // A hexadecimal number skips the float path even for a float, and its integer value is stored
    // as the raw bits: 0x3F800000 gives 1.0.
    if (wantFloat && !hex) {
      std::string t = text;
      // strtof does not accept the f suffix and would stop at it, so "0.5f" is cut to "0.5" first.
      // Whatever else remains unread makes the number invalid.
      if (!t.empty() && (t.back() == 'f' || t.back() == 'F')) t.pop_back();
      const float f = std::strtof(t.c_str(), &end);
      if (*end != '\0' || !std::isfinite(f)) Fail("'" + text + "' is not a number");
      *out = FloatBits(negative ? -f : f);
    } else {
      // Base 0 follows C: 0x1F is 31, 010 is 8 and 10 is 10. The wide type allows the whole
      // unsigned range up to 0xFFFFFFFF, and a negative value is stored in two's complement, so -1
      // becomes 0xFFFFFFFF.
      const long long v = std::strtoll(text.c_str(), &end, 0);
      if (*end != '\0' || errno == ERANGE || v > 0xFFFFFFFFll) Fail("'" + text + "' is not an integer");
      *out = std::uint32_t(negative ? -v : v);
    }
    Advance();
    return true;
  }

  // Optional: without '<' it returns an empty list and consumes nothing. Each entry ends with its
  // own semicolon, the last one too, as in < string a = "x"; int b = 3; >.
  std::vector<Annotation> Annotations() {
    std::vector<Annotation> list;
    if (!IsPunct('<')) return list;
    Advance();
    while (!IsPunct('>')) {
      Annotation a;
      const std::string type = Ident("an annotation type");
      if (type == "string") a.type = AnnotationType::String;
      else if (type == "float") a.type = AnnotationType::Float;
      else if (type == "int") a.type = AnnotationType::Int;
      else if (type == "bool") a.type = AnnotationType::Bool;
      else Fail("annotation type '" + type + "' is none of string, float, int, bool");
      a.name = Ident("an annotation name");
      for (const Annotation& other : list)
        if (other.name == a.name) Fail("annotation '" + a.name + "' given twice");
      Expect('=');
      if (a.type == AnnotationType::String) {
        if (m_tok.kind != Tok::String) Fail("annotation '" + a.name + "' needs a quoted string");
        a.text = m_tok.text;
        Advance();
      } else if (a.type == AnnotationType::Bool) {
        // Takes only the two words. A bool parameter's initial value, in contrast, may also be a
        // number.
        if (IsWord("true")) a.bits = 1;
        else if (IsWord("false")) a.bits = 0;
        else Fail("annotation '" + a.name + "' needs true or false");
        Advance();
      } else if (!ParseNumber(a.type == AnnotationType::Float, &a.bits)) {
        Fail("annotation '" + a.name + "' needs a number");
      }
      Expect(';');
      list.push_back(std::move(a));
    }
    Advance();
    return list;
  }

  void ParameterDecl() {
    const TypeName* type = nullptr;
    for (const TypeName& t : kTypes)
      if (m_tok.text == t.name) type = &t;
    if (!type) Fail("unknown type '" + m_tok.text + "'");
    Advance();
    Parameter p;
    p.type = type->type;
    p.rows = type->rows;
    p.columns = type->columns;
    // Saved before Ident moves on, so that later errors about the whole declaration point at the
    // name and not at the token reached by then.
    const std::size_t line = m_tok.line;
    p.name = Ident("a parameter name");
    if (m_parameters.count(p.name)) FailAt(line, "parameter '" + p.name + "' declared twice");
    if (IsPunct('[')) {
      Advance();
      std::uint32_t n = 0;
      // The token is checked first because ParseNumber would accept a minus and wrap the result
      // into an unsigned number.
      if (m_tok.kind != Tok::Number || !ParseNumber(false, &n) || n == 0 || n > kMaxArrayElements)
        Fail("array length must be 1 to " + std::to_string(kMaxArrayElements));
      Expect(']');
      if (p.IsTexture()) FailAt(line, "texture parameters cannot be arrays");
      p.elements = n;
    }
    p.annotations = Annotations();
    if (IsPunct('=')) {
      Advance();
      if (p.IsTexture()) Fail("texture parameters take no initial value");
      std::vector<std::uint32_t> values;
      const bool braced = IsPunct('{');
      if (braced) Advance();
      // Without braces exactly one value is read. With braces the list goes on while commas
      // follow, and a comma before '}' fails because a value must come after it.
      for (;;) {
        std::uint32_t v = 0;
        if (p.type == ParamType::Bool && (IsWord("true") || IsWord("false"))) {
          v = IsWord("true");
          Advance();
        } else if (!ParseNumber(p.type == ParamType::Float, &v)) {
          Fail("initial value of '" + p.name + "' must be numbers");
        } else if (p.type == ParamType::Bool) {
          // Any nonzero number becomes 1, so a bool given as 5 is stored the same as true.
          v = v != 0;
        }
        values.push_back(v);
        if (!braced || !IsPunct(',')) break;
        Advance();
      }
      if (braced) Expect('}');
      // No padding and no repetition of a single value: the count must match the slots exactly.
      // With no initial value at all, every slot is zero.
      if (values.size() != p.Slots())
        FailAt(line, "'" + p.name + "' takes " + std::to_string(p.Slots()) + " initial values, " +
                         std::to_string(values.size()) + " given");
      p.defaults = std::move(values);
    } else {
      p.defaults.assign(p.Slots(), 0);
    }
    Expect(';');
    // The index is the size before the push, and the name must be used before the parameter is
    // moved away.
    m_parameters[p.name] = std::uint32_t(m_out->parameters.size());
    m_out->parameters.push_back(std::move(p));
  }

  // A program name met in a pass, to be looked up later. Technique and pass are held as indexes
  // because the vectors still grow, and `line` is a preprocessed line for the error message.
  struct PendingProgram {
    std::size_t technique, pass, line;
    bool vertex;
    std::string name;
  };

  void Technique() {
    Advance();
    const std::size_t line = m_tok.line;
    // The keyword `struct` is needed because inside this class the plain name means the method.
    struct Technique t;
    t.name = Ident("a technique name");
    for (const auto& other : m_out->techniques)
      if (other.name == t.name) FailAt(line, "technique '" + t.name + "' declared twice");
    t.annotations = Annotations();
    Expect('{');
    const std::size_t index = m_out->techniques.size();
    // Stored before its passes are parsed, since PassDecl appends to it by index. `t` is moved
    // from here on, so messages read the name from the stored copy.
    m_out->techniques.push_back(std::move(t));
    while (!IsPunct('}')) {
      // Also ends the loop when the text runs out, because the end token is neither '}' nor
      // 'pass'.
      if (!IsWord("pass")) Fail("expected 'pass' or '}' in technique '" + m_out->techniques[index].name + "'");
      PassDecl(index);
    }
    Advance();
    if (m_out->techniques[index].passes.empty()) FailAt(line, "technique '" + m_out->techniques[index].name + "' has no pass");
  }

  void PassDecl(std::size_t technique) {
    Advance();
    Pass p;
    if (m_tok.kind == Tok::Ident) {
      p.name = m_tok.text;
      Advance();
    }
    p.annotations = Annotations();
    Expect('{');
    // The index this pass will have once it is pushed at the end. The pending program entries use
    // it before the pass exists in the vector.
    const std::size_t passIndex = m_out->techniques[technique].passes.size();
    // Finds repeats within one pass. The first part is the state kind, or one of two large marker
    // numbers for the program assignments, which keeps those apart from the real kinds.
    std::set<std::pair<std::uint32_t, std::uint64_t>> seen;
    while (!IsPunct('}')) {
      const std::size_t line = m_tok.line;
      const std::string stateName = Ident("a state name");
      if (stateName == "VertexProgram" || stateName == "PixelProgram") {
        Expect('=');
        const std::string program = Ident("a program name");
        Expect(';');
        const bool vertex = stateName == "VertexProgram";
        if (!seen.insert({vertex ? 0xFFFFFFF0u : 0xFFFFFFF1u, 0}).second) FailAt(line, stateName + " given twice");
        // Only the name is noted. ResolvePrograms fills in the pass's program index and checks the
        // stage.
        m_pending.push_back({technique, passIndex, line, vertex, program});
        continue;
      }
      const StateName* state = FindState(stateName);
      if (!state) FailAt(line, "unknown state '" + stateName + "'");
      Assignment a;
      a.kind = state->kind;
      a.state = state->state;
      a.isFloat = state->value == ValueKind::Float;
      if (IsPunct('[')) {
        if (state->kind == StateKind::Render) Fail("render state '" + stateName + "' takes no index");
        Advance();
        // Only a plain number is accepted, so a minus sign is refused before ParseNumber could
        // wrap it.
        if (m_tok.kind != Tok::Number || !ParseNumber(false, &a.index) || a.index >= kMaxSamplers)
          Fail("sampler index must be 0 to " + std::to_string(kMaxSamplers - 1));
        Expect(']');
      } else if (state->kind != StateKind::Render) {
        Fail("'" + stateName + "' needs a sampler index, as " + stateName + "[0]");
      }
      // Packs state and sampler index into one key: state 6 on index 2 gives 6 * 256 + 2 = 1538.
      // The same state on two samplers is thus no repeat. This needs indexes below 256.
      const std::uint64_t key = (std::uint64_t(a.state) << 8) | a.index;
      if (!seen.insert({std::uint32_t(a.kind), key}).second) FailAt(line, "'" + stateName + "' given twice in one pass");
      Expect('=');
      StateValue(*state, &a);
      Expect(';');
      p.assignments.push_back(a);
    }
    bool vertex = false, pixel = false;
    // This pass's entries in the pending list show which programs it named, since its own program
    // fields are not set until ResolvePrograms runs.
    for (const PendingProgram& pending : m_pending)
      if (pending.technique == technique && pending.pass == passIndex) (pending.vertex ? vertex : pixel) = true;
    if (vertex != pixel) Fail("pass '" + p.name + "' needs both a VertexProgram and a PixelProgram, or neither");
    Advance();
    m_out->techniques[technique].passes.push_back(std::move(p));
  }

  // Fills the value and the fromParameter mark. When the mark is set, the value is an index into
  // the parameters; otherwise it holds the bits of the state's value.
  void StateValue(const StateName& state, Assignment* a) {
    if (state.kind == StateKind::Texture) {
      const std::string name = Ident("a texture parameter");
      // Looked up at once, so the texture must be declared above the technique.
      auto it = m_parameters.find(name);
      if (it == m_parameters.end() || !m_out->parameters[it->second].IsTexture())
        Fail("'" + name + "' is not a texture parameter");
      a->fromParameter = true;
      a->value = it->second;
      return;
    }
    if (m_tok.kind == Tok::Ident) {
      const std::string word = m_tok.text;
      // The state's own words win over parameters: in SrcBlend, "One" means the blend factor even
      // if a parameter has that name. Other identifiers must name a parameter with a single slot.
      if (state.words)
        for (const EnumWord* w = state.words; w->word; ++w)
          if (EqualNoCase(word, w->word)) {
            a->value = w->value;
            Advance();
            return;
          }
      auto it = m_parameters.find(word);
      if (it == m_parameters.end()) Fail("'" + word + "' is neither a value of " + state.name + " nor a parameter");
      const Parameter& p = m_out->parameters[it->second];
      if (p.IsTexture() || p.Slots() != 1) Fail("parameter '" + word + "' is not a scalar");
      a->fromParameter = true;
      a->value = it->second;
      Advance();
      return;
    }
    // Plain numbers work for enumerations and bools as well, so ZFunc = 4 is the same as ZFunc =
    // LessEqual. The number is not checked against the word table.
    if (!ParseNumber(a->isFloat, &a->value)) Fail(std::string("expected a value for ") + state.name);
  }

  void ProgramDecl() {
    Program p;
    p.stage = IsWord("vertexprogram") ? ProgramStage::Vertex : ProgramStage::Pixel;
    Advance();
    const std::size_t line = m_tok.line;
    p.name = Ident("a program name");
    if (m_programs.count(p.name)) FailAt(line, "program '" + p.name + "' declared twice");
    // Tested without Expect on purpose: Expect would advance and lex the first token of the body,
    // and RawBlock would then start behind it.
    if (!IsPunct('{')) Fail("expected '{' to open the body of program '" + p.name + "'");
    std::size_t start = 0;
    p.body = m_lex.RawBlock(&start);
    p.file = m_lex.FileOf(start);
    p.line = m_lex.LineAt(start).line;
    // Sees only the parameters declared so far, so a parameter declared below the program is not
    // among its uses.
    p.uses = Uses(p.body);
    m_programs[p.name] = std::uint32_t(m_out->programs.size());
    m_out->programs.push_back(std::move(p));
    // RawBlock moved the lexer past the closing brace, but m_tok still holds the '{'. This loads
    // the token after the body.
    Advance();
  }

  // Parameters whose names occur as identifiers in a GLSL body (comments skipped).
  std::vector<std::uint32_t> Uses(const std::string& body) const {
    // The set drops repeated names and keeps the indexes in ascending order, as the binary form
    // lists them.
    std::set<std::uint32_t> uses;
    std::size_t i = 0;
    while (i < body.size()) {
      const char c = body[i];
      if (c == '/' && i + 1 < body.size() && body[i + 1] == '/') {
        // Stops on the newline itself, which the next round skips as an ordinary character.
        i = body.find('\n', i);
        if (i == std::string::npos) break;
      } else if (c == '/' && i + 1 < body.size() && body[i + 1] == '*') {
        i = body.find("*/", i + 2);
        if (i == std::string::npos) break;
        i += 2;
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        std::size_t e = i;
        while (e < body.size() && (std::isalnum(static_cast<unsigned char>(body[e])) || body[e] == '_')) ++e;
        auto it = m_parameters.find(body.substr(i, e - i));
        if (it != m_parameters.end()) uses.insert(it->second);
        // Continues behind the whole word, so a parameter "color" is not found inside "color2" or
        // "mycolor".
        i = e;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        while (i < body.size() && (std::isalnum(static_cast<unsigned char>(body[i])) || body[i] == '.')) ++i;
      } else {
        ++i;
      }
    }
    return {uses.begin(), uses.end()};
  }

  // Programs may be declared after the passes that name them; they are joined here, and a
  // texture a program reads must be bound to a sampler of the pass.
  void ResolvePrograms() {
    for (const PendingProgram& pending : m_pending) {
      auto it = m_programs.find(pending.name);
      // Errors point at the assignment in the pass, because that is where the name was written.
      if (it == m_programs.end()) FailAt(pending.line, "no program '" + pending.name + "'");
      const Program& program = m_out->programs[it->second];
      const ProgramStage want = pending.vertex ? ProgramStage::Vertex : ProgramStage::Pixel;
      if (program.stage != want)
        FailAt(pending.line, "'" + pending.name + "' is a " + (pending.vertex ? "pixel" : "vertex") + " program");
      Pass& pass = m_out->techniques[pending.technique].passes[pending.pass];
      (pending.vertex ? pass.vertexProgram : pass.pixelProgram) = std::int32_t(it->second);
    }
    // Runs after all joins, as it needs each pass's final program indexes. Both stages are
    // checked, and a pass without programs has nothing to check.
    for (const auto& technique : m_out->techniques)
      for (const Pass& pass : technique.passes) {
        for (std::int32_t index : {pass.vertexProgram, pass.pixelProgram}) {
          if (index == kNoProgram) continue;
          const Program& program = m_out->programs[std::size_t(index)];
          for (std::uint32_t use : program.uses) {
            if (!m_out->parameters[use].IsTexture()) continue;
            bool bound = false;
            // For a Texture assignment the value is always a parameter index, so it can be
            // compared with the use directly. Any sampler index will do.
            for (const Assignment& a : pass.assignments) bound |= a.kind == StateKind::Texture && a.value == use;
            if (!bound)
              throw Failure{program.file + "(" + std::to_string(program.line) + "): texture '" +
                            m_out->parameters[use].name + "' read by program '" + program.name + "' has no Texture[n] in pass '" +
                            pass.name + "' of technique '" + technique.name + "'"};
          }
        }
      }
  }

  Lexer m_lex;
  EffectData* m_out;
  Token m_tok;
  // Name to index in the effect's parameter and program lists. The two maps are separate, so a
  // program and a parameter may share a name.
  std::map<std::string, std::uint32_t> m_parameters, m_programs;
  std::vector<PendingProgram> m_pending;
};

}  // namespace

// Looks up by number what FindState looks up by name. `isFloat` may be null and is left untouched
// when the state is unknown.
bool IsEffectState(StateKind kind, std::uint32_t state, bool* isFloat) {
  for (const StateName& s : kStates)
    if (s.kind == kind && s.state == state) {
      if (isFloat) *isFloat = s.value == ValueKind::Float;
      return true;
    }
  return false;
}

bool CompileEffect(const std::string& fileName, const std::string& text, const std::vector<Macro>& macros,
                   EffectInclude* include, EffectData* out, std::string* error) {
  // Everything is built in a local and moved to `out` only at the end, so a failed compile leaves
  // the caller's data as it was.
  EffectData data;
  // The parser's constructor is inside the block as well, since reading the first token can fail.
  // Only Failure is caught; other exceptions, such as running out of memory, reach the caller.
  try {
    Preprocessor pre(macros, include);
    pre.Run(fileName, text, 0);
    Parser parser(pre, &data);
    parser.Run();
  } catch (const Failure& failure) {
    // `error` may be null when only the result matters, and it is not touched on success.
    if (error) *error = failure.message;
    return false;
  }
  *out = std::move(data);
  return true;
}

// Compiles and then serializes. `bytes` is replaced only after a successful compile, and the error
// text comes from CompileEffect.
bool CompileEffectToBinary(const std::string& fileName, const std::string& text, const std::vector<Macro>& macros,
                           EffectInclude* include, std::vector<std::uint8_t>* bytes, std::string* error) {
  EffectData data;
  if (!CompileEffect(fileName, text, macros, include, &data, error)) return false;
  *bytes = WriteEffectBinary(data);
  return true;
}

}  // namespace vq::d3dx9
