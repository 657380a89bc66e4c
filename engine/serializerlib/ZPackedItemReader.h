// Reads a tagged packed stream one item at a time, with the item's kind, key and value, so a
// reader of file data can check the shape of what it meets (keys, kinds, counts) before it
// uses anything. Wraps ZPackedInput::VisitNext; once the stream is damaged or ended every
// further item is kError or kEnd.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

class ZPackedInput;

struct ZPackedItem {
  enum Kind {
    kError,  // damaged or cut data, or an untagged stream
    kEnd,    // the end-of-stream marker
    kString,
    kFloat,
    kDouble,
    kInt,  // 32-bit integers, 16- and 8-bit ones widened
    kBool,
    kBlob,
    kNames,
    kReserved,
    kCount,
    kObjectBegin,
    kObjectEnd,
    kArrayBegin,  // `integer` holds the stored element count
    kArrayEnd,
    kMark,
  };
  Kind kind = kError;
  std::int32_t key = -1;  // stored key id, -1 for none
  std::int32_t integer = 0;
  float real = 0;
  double real64 = 0;
  bool boolean = false;
  std::string text;  // a string's text, or a blob's bytes
};

class ZPackedItemReader {
 public:
  explicit ZPackedItemReader(ZPackedInput& input) : m_input(input) {}

  // The next item.
  const ZPackedItem& Next();
  // Skips the rest of an object whose begin was just read (nested objects included); false
  // when the stream ends or breaks first.
  bool SkipObjectBody();
  // The same for an array whose begin was just read.
  bool SkipArrayBody();

  ZPackedInput& Input() { return m_input; }

 private:
  bool SkipBody(ZPackedItem::Kind begin, ZPackedItem::Kind end);

  ZPackedInput& m_input;
  ZPackedItem m_item;
  bool m_done = false;
};

}  // namespace vq
