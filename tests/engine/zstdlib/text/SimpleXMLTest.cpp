#include "engine/zstdlib/text/SimpleXML.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vq {
namespace {

// Records callbacks as "<name a=1 b=2>" for starts and "</name>" for ends, and counts the
// attribute names whose head handed over beside the list is not their NameHead.
class TraceReader final : public SimpleXML {
 public:
  void OnStartElement(const char* name, const char** attributes) override {
    std::string s = "<" + std::string(name);
    const std::uint64_t* heads = NameHeadsOf(attributes);
    for (int i = 0; attributes[i]; i += 2) {
      s += " " + std::string(attributes[i]) + "=" + attributes[i + 1];
      if (!heads || heads[i / 2] != NameHead(attributes[i])) ++wrongHeads;
    }
    trace += s + ">";
  }
  void OnEndElement(const char* name) override { trace += "</" + std::string(name) + ">"; }
  std::string trace;
  int wrongHeads = 0;
};

// One parse of `text` in a buffer of exactly its size.
struct Parsed {
  bool ok;
  std::string trace;
  int wrongHeads;
};
Parsed ParseExactly(const std::string& text) {
  std::vector<char> exact(text.begin(), text.end());
  TraceReader r;
  const bool ok = r.Parse(exact.data(), exact.size());
  return {ok, r.trace, r.wrongHeads};
}
// The text on its own and followed by 40 spaces: near its end the tokenizer reads byte by byte,
// with room after it it looks at many bytes at once. Both must come out the same.
std::vector<Parsed> ParseAlsoWithRoom(const std::string& text) {
  return {ParseExactly(text), ParseExactly(text + std::string(40, ' '))};
}

struct Case {
  const char* input;
  bool ok;
  const char* trace;
};

const Case kCases[] = {
    {"", true, ""},
    {"   \t\r\n ", true, ""},
    {"<a x=\"1\" y=\"2\"/>", true, "<a x=1 y=2></a>"},
    {"<a><b/></a>", true, "<a><b></b></a>"},
    {"<root>\n  <item id=\"7\" name=\"n\"></item>\n</root>", true, "<root><item id=7 name=n></item></root>"},
    {"<a>word</a>", false, "<a>"},
    {"<a>..--__::</a>", true, "<a></a>"},
    {"<?xml version=\"1.0\"?><a/>", false, ""},
    {"<!-- a > b -- c --><a/>", true, "<a></a>"},
    {"<a/><!-- never closed ->", false, "<a></a>"},
    {"<!---->", true, ""},
    {"<a t=\"&amp;&lt;\"/>", true, "<a t=&amp;&lt;></a>"},
    {"<a x=1>", true, "<a x=1>"},
    {"<a x=1/>", true, "<a x=1></a>"},
    {"<a k=v b=\"w\"/>", true, "<a k=v b=w></a>"},
    {"<a x =\"1\" >", true, "<a x=1>"},
    {"<\"quoted name\" k=\"v\"/>", true, "<quoted name k=v></quoted name>"},
    {"</a>", true, "</a>"},
    {"</a >", false, ""},
    {"<\"a b\"></\"a b\">", true, "<a b></a b>"},
    {"</a\">", false, ""},
    {"<a", false, ""},
    {"<a x", false, ""},
    {"<a x=", false, ""},
    {"<a x=\"1", false, ""},
    {"<a x=\"1\"", false, ""},
    {"<a 1=\"2\">", false, ""},
    {"<a/ >", false, ""},
    {"text", false, ""},
    {"<a x\"1\"/>", false, ""},
    {"<", false, ""},
    {"<!-", false, ""},
};

TEST(SimpleXML, TokenRules) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    for (const Parsed& r : ParseAlsoWithRoom(c.input)) {
      EXPECT_EQ(r.ok, c.ok);
      EXPECT_EQ(r.trace, c.trace);
      EXPECT_EQ(r.wrongHeads, 0);
    }
  }
}

TEST(SimpleXML, NameHeadsAreTheFirstEightBytesOfEachName) {
  const struct {
    const char* name;
    std::uint64_t head;
  } heads[] = {{"", 0},
               {"A", 0x41},
               {"Ab", 0x6241},
               {"Abcd", 0x64636241},
               {"Abcde", 0x6564636241},
               {"Abcdefg", 0x67666564636241},
               {"Abcdefgh", 0x6867666564636241},
               {"Abcdefghi", 0x6867666564636241},
               {"\xFF", 0xFF},
               {nullptr, 0}};
  for (const auto& c : heads) EXPECT_EQ(SimpleXML::NameHead(c.name), c.head) << (c.name ? c.name : "(null)");

  // Every name length up to past eight, with quoted, empty and bare values, the tag ending as
  // soon as it can, each text in a buffer of exactly its size (the heads are read there) and
  // with room after it.
  for (const char* value : {"\"v\"", "\"\"", "v"}) {
    for (const char* close : {">", "/>"}) {
      for (int length = 1; length <= 10; ++length) {
        const std::string name = std::string("Nmxyzwvuts").substr(0, static_cast<std::size_t>(length));
        const std::string in = "<a b=\"1\" " + name + "=" + value + close;
        SCOPED_TRACE(in);
        for (const Parsed& r : ParseAlsoWithRoom(in)) {
          EXPECT_TRUE(r.ok);
          EXPECT_NE(r.trace, "");
          EXPECT_EQ(r.wrongHeads, 0);
        }
      }
    }
  }
  const char* other[] = {"a", "1", nullptr};
  TraceReader r;
  EXPECT_EQ(r.NameHeadsOf(other), nullptr);
}

std::string TagWithAttributes(int n) {
  std::string s = "<a";
  for (int i = 0; i < n; ++i) s += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return s + "/>";
}

TEST(SimpleXML, AtMostFiftyAttributes) {
  std::string fifty = TagWithAttributes(50);
  TraceReader ok;
  EXPECT_TRUE(ok.Parse(fifty.data(), fifty.size()));
  std::string fiftyOne = TagWithAttributes(51);
  TraceReader bad;
  EXPECT_FALSE(bad.Parse(fiftyOne.data(), fiftyOne.size()));
  EXPECT_EQ(bad.trace, "");
}

TEST(SimpleXML, FindAttributeIsExactAndFirstWins) {
  class Finder final : public SimpleXML {
   public:
    void OnStartElement(const char*, const char** attributes) override {
      x = FindAttribute(attributes, "x") ? FindAttribute(attributes, "x") : "(none)";
      X = FindAttribute(attributes, "X") ? FindAttribute(attributes, "X") : "(none)";
      missing = FindAttribute(attributes, "z") == nullptr;
    }
    void OnEndElement(const char*) override {}
    std::string x, X;
    bool missing = false;
  } f;
  std::string text = "<a x=\"1\" X=\"2\" x=\"3\"/>";
  ASSERT_TRUE(f.Parse(text.data(), text.size()));
  EXPECT_EQ(f.x, "1");
  EXPECT_EQ(f.X, "2");
  EXPECT_TRUE(f.missing);
}

// The text is exactly the bytes given: nothing is read before or after it.
TEST(SimpleXML, StaysInsideTheText) {
  const char* inputs[] = {"<!-->", "<!--", "<a x=\"", "<\"abc", "<a/", "</", "<a b=c", "<!-- --"};
  for (const char* in : inputs) {
    SCOPED_TRACE(in);
    std::vector<char> exact(in, in + std::strlen(in));  // no terminator: ASan sees any overrun
    TraceReader r;
    r.Parse(exact.data(), exact.size());
  }
}

// Every prefix of a document with every kind of token, and copies with bytes changed, given
// as exact-size buffers: the parse stays inside them whatever point it stops at.
TEST(SimpleXML, TruncatedAndMutatedDocuments) {
  const std::string doc =
      "<!-- menu -- > -->\n<menu title=\"Main\" id=7 x.y:z_w=\"&amp;\">\n  <\"item one\" k=\"v\"/>\n"
      "  <item a=1 b=2/><sub/>\n  <!---->\n</menu>\n</\"item one\">";
  {
    std::string text = doc;
    TraceReader r;
    ASSERT_TRUE(r.Parse(text.data(), text.size()));
  }
  std::mt19937 rng(99);
  for (std::size_t len = 0; len <= doc.size(); ++len) {
    for (int variant = 0; variant < 4; ++variant) {
      std::vector<char> exact(doc.begin(), doc.begin() + static_cast<std::ptrdiff_t>(len));
      for (int flips = variant; flips > 0 && !exact.empty(); --flips)
        exact[rng() % exact.size()] = "<>/!-=\" \"a"[rng() % 10];
      TraceReader r;
      r.Parse(exact.data(), exact.size());
    }
  }
}

// Names and quoted values are scanned many bytes at a time where enough remain: every byte
// value after attribute names of 1 to 40 characters, and values of 0 to 40 bytes, each in an
// exact-size buffer so that the scans meet the end of the text at every offset, and with room
// after it so that a name and its value are also found in one look.
TEST(SimpleXML, NamesAndQuotedValuesEndAtTheRightByteAtAnyLength) {
  const std::string nameChars = "aZ09.-_:zA";
  for (int length = 1; length <= 40; ++length) {
    std::string name = "k";
    for (int i = 1; i < length; ++i) name += nameChars[static_cast<std::size_t>(i) % nameChars.size()];
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const bool nameChar = std::isalnum(b) != 0 || (b != 0 && std::strchr(".-_:", b) != nullptr);
      const bool separator = b <= 32 || b >= 128;
      const std::string in = "<a " + name + c + "=\"v\"/>";
      SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << b);
      for (const Parsed& r : ParseAlsoWithRoom(in)) {
        EXPECT_EQ(r.wrongHeads, 0);
        if (nameChar) {
          EXPECT_TRUE(r.ok);
          EXPECT_EQ(r.trace, "<a " + name + c + "=v></a>");
        } else if (separator) {
          EXPECT_TRUE(r.ok);
          EXPECT_EQ(r.trace, "<a " + name + "=v></a>");
        } else {
          EXPECT_FALSE(r.ok);
          EXPECT_EQ(r.trace, "");
        }
      }
    }
  }
  std::mt19937 rng(7);
  for (int length = 0; length <= 40; ++length) {
    for (int round = 0; round < 8; ++round) {
      std::string value;
      for (int i = 0; i < length; ++i) {
        char c;
        do c = static_cast<char>(rng()); while (c == '"' || c == '\0');
        value += c;
      }
      SCOPED_TRACE(testing::Message() << "value length " << length);
      for (const Parsed& r : ParseAlsoWithRoom("<a k=\"" + value + "\"/>")) {
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.trace, "<a k=" + value + "></a>");
      }
      for (const Parsed& unclosed : ParseAlsoWithRoom("<a k=\"" + value)) {
        EXPECT_FALSE(unclosed.ok);
        EXPECT_EQ(unclosed.trace, "");
      }
    }
  }
}

TEST(SimpleXML, RandomInputNeverCrashes) {
  std::mt19937 rng(1234);
  const char alphabet[] = "<>/!-=\"ab x_.:?\n";
  for (int round = 0; round < 20000; ++round) {
    std::vector<char> text(rng() % 64);
    for (char& c : text) c = (rng() % 8 == 0) ? static_cast<char>(rng()) : alphabet[rng() % (sizeof(alphabet) - 1)];
    TraceReader r;
    r.Parse(text.data(), text.size());
  }
}

}  // namespace
}  // namespace vq
