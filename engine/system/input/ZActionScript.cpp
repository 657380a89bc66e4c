// The key-binding script parser of the action manager.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZSysInput.h"

namespace vq {
// Named rather than anonymous: the parser is a friend of the manager.
namespace action_script {

// Invalid has no case in the parser, so meeting it fails the statement.
enum class Tok {
  End,
  EndStatement,
  Assign,
  Separator,
  GroupOpen,
  GroupClose,
  ArgOpen,
  ArgClose,
  Negate,
  Operator,
  Number,
  Identifier,
  Keyword,
  Invalid,
};

struct Token {
  Tok type = Tok::End;
  int kind = 0;  // operator or keyword node kind; keyword true/false: kConstant with value
  float value = 0.0f;
  // Filled for words and numbers only; punctuation leaves it empty.
  std::string text;
};

struct Keyword {
  const char* text;
  int kind;
  float value = 0.0f;
};

// Matched as whole words with exact case. A word listed here cannot name an action, group, device
// or control, since the parser accepts only Identifier (or Number for the last two) in those
// places.
constexpr Keyword kKeywords[] = {
    {"tap", ZActionMapTree::kTap},           {"hold", ZActionMapTree::kHold},
    {"release", ZActionMapTree::kRelease},   {"downedge", ZActionMapTree::kDownEdge},
    {"fasttap", ZActionMapTree::kFastTap},   {"doubleclick", ZActionMapTree::kDoubleClick},
    {"holddown", ZActionMapTree::kHoldDown}, {"clickhold", ZActionMapTree::kClickHold},
    {"press", ZActionMapTree::kPress},       {"true", ZActionMapTree::kConstant, 1.0f},
    {"false", ZActionMapTree::kConstant, 0.0f}, {"ana", ZActionMapTree::kAna},
    {"rel", ZActionMapTree::kRel},           {"seq", ZActionMapTree::kSeq},
    {"get", ZActionMapTree::kGet},
};

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// Splits the text into tokens with one token of look-ahead. It keeps a pointer into the caller's
// text, which must outlive it.
class Lexer {
 public:
  explicit Lexer(const char* text) : m_p(text) {}

  Token Next() {
    if (m_bHavePeek) {
      m_bHavePeek = false;
      return m_peek;
    }
    return Scan();
  }

  // The reference holds until a later Peek scans again; Next hands out a copy and leaves m_peek as
  // it is.
  const Token& Peek() {
    if (!m_bHavePeek) {
      m_peek = Scan();
      m_bHavePeek = true;
    }
    return m_peek;
  }

 private:
  Token Scan() {
    for (;;) {
      while (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n') ++m_p;
      if (m_p[0] == '/' && m_p[1] == '/') {
        while (*m_p && *m_p != '\n') ++m_p;
        // Starts over because blanks or another comment line may follow.
        continue;
      }
      break;
    }
    Token t;
    const char c = *m_p;
    // The position stays on the terminator, so further calls keep returning End.
    if (!c) return t;
    ++m_p;
    switch (c) {
      case ';': t.type = Tok::EndStatement; return t;
      case '=': t.type = Tok::Assign; return t;
      case ',': t.type = Tok::Separator; return t;
      case '{': t.type = Tok::GroupOpen; return t;
      case '}': t.type = Tok::GroupClose; return t;
      case '(': t.type = Tok::ArgOpen; return t;
      case ')': t.type = Tok::ArgClose; return t;
      case '!':
      case '~': t.type = Tok::Negate; return t;
      case '&': t.type = Tok::Operator; t.kind = ZActionMapTree::kAnd; return t;
      case '|': t.type = Tok::Operator; t.kind = ZActionMapTree::kOr; return t;
      case '>': t.type = Tok::Operator; t.kind = ZActionMapTree::kGreater; return t;
      case '<': t.type = Tok::Operator; t.kind = ZActionMapTree::kLess; return t;
      case '+': t.type = Tok::Operator; t.kind = ZActionMapTree::kAdd; return t;
      // A minus is always the subtraction operator, so there are no negative literals: -5 is
      // written as - 0 5.
      case '-': t.type = Tok::Operator; t.kind = ZActionMapTree::kSub; return t;
      case '*': t.type = Tok::Operator; t.kind = ZActionMapTree::kMul; return t;
      default: break;
    }
    if (!IsWordChar(c)) {
      t.type = Tok::Invalid;
      return t;
    }
    // The first character was consumed above, so the word starts one back.
    const char* start = m_p - 1;
    while (IsWordChar(*m_p)) ++m_p;
    t.text.assign(start, m_p);
    // Refused rather than cut: SetName would shorten the name to 23 characters, and two long names
    // could then become one.
    if (t.text.size() >= ZActionMapTree::kNameSize) {
      t.type = Tok::Invalid;
      return t;
    }
    // The first character alone decides, so a control named by a digit, as in tap(kb,5), is a
    // Number; the parser uses its text, not its value.
    if ((c >= '0' && c <= '9') || c == '.') {
      t.type = Tok::Number;
      t.value = static_cast<float>(std::strtod(t.text.c_str(), nullptr));
      return t;
    }
    for (const Keyword& k : kKeywords) {
      if (t.text == k.text) {
        t.type = Tok::Keyword;
        t.kind = k.kind;
        t.value = k.value;
        return t;
      }
    }
    t.type = Tok::Identifier;
    return t;
  }

  const char* m_p;
  Token m_peek;
  bool m_bHavePeek = false;
};

using NodePtr = std::unique_ptr<ZActionMapTree>;

// Recursive descent over the tokens. An expression is built apart from the tree and held by
// NodePtr, so a failure at any point frees it; ownership passes to a parent only with release and
// AppendChild. Groups and finished actions go straight into the manager's tree, which is why
// statements before a failure stay.
class ZActionScriptParser {
 public:
  ZActionScriptParser(ZActionManager& manager, const char* text) : m_manager(manager), m_lexer(text) {}

  bool ParseAll() {
    m_manager.m_pCurrentGroup = &m_manager.m_root;
    while (m_lexer.Peek().type != Tok::End)
      if (!ParseStatement(0)) return false;
    return true;
  }

 private:
  // The depth passes on into ParseExpression, so nested groups and nested operators share one
  // limit of 64.
  bool ParseStatement(int depth) {
    if (depth > ZActionManager::kMaxParseDepth) return false;
    Token name = m_lexer.Next();
    if (name.type != Tok::Identifier) return false;
    if (m_lexer.Next().type != Tok::Assign) return false;
    ZActionMapTree* group = m_manager.m_pCurrentGroup;

    if (m_lexer.Peek().type == Tok::GroupOpen) {
      m_lexer.Next();
      // A group named again is reopened, not replaced, so several scripts can add members to the
      // same one.
      ZActionMapTree* inner = m_manager.FindMember(group, name.text.c_str());
      if (inner && inner->m_uKind != ZActionMapTree::kGroup) return false;  // an action, not a group
      if (!inner) {
        inner = new ZActionMapTree;
        inner->SetName(name.text.c_str());
        group->AppendChild(inner);
        // The node must already have its name and its place in the group, since the indexes key on
        // both.
        m_manager.IndexNode(inner);
        ++ZActionManager::s_iGeneration;
      }
      m_manager.m_pCurrentGroup = inner;
      bool ok = true;
      while (ok) {
        const Tok next = m_lexer.Peek().type;
        if (next == Tok::GroupClose) {
          m_lexer.Next();
          break;
        }
        // Text that ends inside an open group is an error; without this test the loop would go on
        // to ask for a statement that is not there.
        if (next == Tok::End) ok = false;
        else ok = ParseStatement(depth + 1);
      }
      // Restored on failure too, so the enclosing statement finds its own group again.
      m_manager.m_pCurrentGroup = group;
      return ok && m_lexer.Next().type == Tok::EndStatement;
    }

    // The whole expression and its semicolon are read before Install runs, so a faulty
    // redefinition leaves the old action as it was. It also means that an action can refer to
    // itself only if it was defined before.
    NodePtr expression = ParseExpression(depth);
    if (!expression || m_lexer.Next().type != Tok::EndStatement) return false;
    return Install(group, name.text.c_str(), std::move(expression));
  }

  // Defines the action in the group. An existing action of that name keeps its node (so
  // references and handles stay valid) and takes the new expression; it moves to the end.
  bool Install(ZActionMapTree* group, const char* name, NodePtr expression) {
    ZActionMapTree* node = m_manager.FindMember(group, name);
    if (node && node->m_uKind == ZActionMapTree::kGroup) return false;  // a group, not an action
    const bool added = !node;
    if (added) {
      // For a new action the root of the expression becomes the action node itself.
      node = expression.release();
      node->SetName(name);
    } else {
      node->Unlink();
      // The old operands can be freed because references point at named nodes, and operands have
      // no name.
      node->DeleteChildren();
      node->m_uKind = expression->m_uKind;
      // Keeps the debug flags that came from the name, takes the negation of the new expression
      // and drops the rebound mark, as the bindings are now freshly parsed ones.
      node->m_uFlags = static_cast<std::uint8_t>((node->m_uFlags & ~(ZActionMapTree::kFlagNegate | ZActionMapTree::kFlagRebound)) |
                                                 (expression->m_uFlags & ZActionMapTree::kFlagNegate));
      node->m_iLastDevice = -1;
      node->m_iDevice = expression->m_iDevice;
      node->m_iControl = expression->m_iControl;
      node->m_iDefaultDevice = expression->m_iDefaultDevice;
      node->m_iDefaultControl = expression->m_iDefaultControl;
      node->m_fValue = expression->m_fValue;
      // Clears the old firing time so that it cannot hold back edges of the new expression.
      node->m_lLastFired = 0;
      node->m_pTarget = expression->m_pTarget;
      // Unlink moves the head of the list on, which ends the loop. Taking the first child each
      // time keeps the operand order, which subtraction, comparison and seq depend on.
      while (ZActionMapTree* child = expression->m_pFirstChild) {
        child->Unlink();
        node->AppendChild(child);
      }
    }
    group->AppendChild(node);
    if (added) m_manager.IndexNode(node);
    ++ZActionManager::s_iGeneration;
    return true;
  }

  // Returns null on failure, with the tokens read so far used up. Operators come first and take
  // two operands: - 1 * 2 3 is 1 - (2 * 3), which gives -5.
  NodePtr ParseExpression(int depth) {
    if (depth > ZActionManager::kMaxParseDepth) return nullptr;
    Token t = m_lexer.Next();
    switch (t.type) {
      case Tok::Number: {
        NodePtr n = std::make_unique<ZActionMapTree>();
        n->m_uKind = ZActionMapTree::kConstant;
        n->m_fValue = t.value;
        return n;
      }
      case Tok::Negate: {
        NodePtr n = ParseExpression(depth + 1);
        // Toggled rather than set, so two negations cancel out.
        if (n) n->m_uFlags ^= ZActionMapTree::kFlagNegate;
        return n;
      }
      case Tok::Operator: {
        NodePtr n = std::make_unique<ZActionMapTree>();
        n->m_uKind = static_cast<std::uint8_t>(t.kind);
        NodePtr a = ParseExpression(depth + 1);
        if (!a) return nullptr;
        NodePtr b = ParseExpression(depth + 1);
        if (!b) return nullptr;
        // The first operand becomes the left side: > a b asks whether a is greater than b.
        n->AppendChild(a.release());
        n->AppendChild(b.release());
        return n;
      }
      case Tok::Keyword:
        return ParseKeyword(t, depth);
      default:
        return nullptr;
    }
  }

  NodePtr ParseKeyword(const Token& t, int depth) {
    NodePtr n = std::make_unique<ZActionMapTree>();
    n->m_uKind = static_cast<std::uint8_t>(t.kind);
    switch (t.kind) {
      case ZActionMapTree::kConstant:
        n->m_fValue = t.value;
        return n;
      // The name is looked up in the whole tree, not just the current group, and may be that of a
      // group. The target is a plain pointer that this node does not own.
      case ZActionMapTree::kGet: {
        if (m_lexer.Next().type != Tok::ArgOpen) return nullptr;
        Token name = m_lexer.Next();
        if (name.type != Tok::Identifier || m_lexer.Next().type != Tok::ArgClose) return nullptr;
        // A reference to an action that does not exist yet has no target: refused.
        n->m_pTarget = m_manager.FindAction(name.text.c_str());
        if (!n->m_pTarget) return nullptr;
        return n;
      }
      case ZActionMapTree::kSeq: {
        if (m_lexer.Next().type != Tok::ArgOpen) return nullptr;
        // Takes one or more operands; an empty seq() fails because ParseExpression finds no
        // operand at the closing bracket.
        for (;;) {
          NodePtr operand = ParseExpression(depth + 1);
          if (!operand) return nullptr;
          n->AppendChild(operand.release());
          const Tok next = m_lexer.Next().type;
          if (next == Tok::ArgClose) return n;
          if (next != Tok::Separator) return nullptr;
        }
      }
      default:
        break;
    }
    // trigger(device, control), ana(device, axis), rel(device, axis)
    if (m_lexer.Next().type != Tok::ArgOpen) return nullptr;
    Token device = m_lexer.Next();
    if (device.type != Tok::Identifier && device.type != Tok::Number) return nullptr;
    if (m_lexer.Next().type != Tok::Separator) return nullptr;
    Token control = m_lexer.Next();
    if (control.type != Tok::Identifier && control.type != Tok::Number) return nullptr;
    if (m_lexer.Next().type != Tok::ArgClose) return nullptr;
    // With no input system both indexes stay -1. The statement still parses, but its trigger can
    // never become active and its axis reads 0.
    int deviceIndex = -1, controlIndex = -1;
    if (ZSysInput* input = g_pSysInput) {
      const bool axis = t.kind == ZActionMapTree::kAna || t.kind == ZActionMapTree::kRel;
      if (axis) input->ResolveAxis(device.text.c_str(), control.text.c_str(), deviceIndex, controlIndex);
      else input->ResolveControl(device.text.c_str(), control.text.c_str(), deviceIndex, controlIndex);
    }
    // The parsed binding is stored twice: the default copy is what ResetBindings goes back to
    // after a rebind or remap.
    n->m_iDevice = n->m_iDefaultDevice = static_cast<std::int16_t>(deviceIndex);
    n->m_iControl = n->m_iDefaultControl = static_cast<std::int16_t>(controlIndex);
    return n;
  }

  ZActionManager& m_manager;
  Lexer m_lexer;
};

}  // namespace action_script

bool ZActionManager::ParseScript(const char* text) {
  if (!text) return false;
  action_script::ZActionScriptParser parser(*this, text);
  const bool ok = parser.ParseAll();
  m_pCurrentGroup = &m_root;
  // Raised even when the parse failed, because statements before the failing one may have changed
  // the tree.
  ++s_iGeneration;
  return ok;
}

}  // namespace vq
