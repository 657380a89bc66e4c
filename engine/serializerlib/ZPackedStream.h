// "IOPacked v0.1": the engine's binary format for serialised objects.
//
// Header: "IOPacked v0.1\0" (14) | swap byte (1: multi-byte values big-endian) | flags (4) |
// channel (4). Then, by flags: the key dictionary (packed trie), the string dictionary
// (string table), the object count (4), and the body — or the body goes to its own stream.
//
// Flags: 1 tagged (tag bytes, array counts, blob sizes, markers), 2 keyed (fields carry the
// 32-bit id of their member name), 4 named values (enums and flag sets stored as names),
// 8 string table (strings stored as 32-bit ids).
//
// Body items: [tag | 128 when keyed] [key id when keyed] value. Tags by field type are in
// kTypeTags; other items are array begin 1, array end 124, mark 125, object end 126, end of
// stream 127.
#pragma once

#include <cstdint>

namespace vq {

struct ZPackedStream {
  static constexpr char kMagic[14] = "IOPacked v0.1";
  static constexpr std::uint32_t kTagged = 1;
  static constexpr std::uint32_t kKeyed = 2;
  static constexpr std::uint32_t kNamedValues = 4;
  static constexpr std::uint32_t kStringTable = 8;

  static constexpr std::uint8_t kTagArrayBegin = 1;
  static constexpr std::uint8_t kTagObjectBegin = 2;
  static constexpr std::uint8_t kTagReserved = 3;
  static constexpr std::uint8_t kTagCount = 4;
  static constexpr std::uint8_t kTagByte = 5;
  static constexpr std::uint8_t kTagBool = 6;
  static constexpr std::uint8_t kTagChar = 7;
  static constexpr std::uint8_t kTagShort = 8;
  static constexpr std::uint8_t kTagInt = 9;
  static constexpr std::uint8_t kTagFloat = 10;
  static constexpr std::uint8_t kTagDouble = 11;
  static constexpr std::uint8_t kTagString = 12;
  static constexpr std::uint8_t kTagBlob = 13;
  static constexpr std::uint8_t kTagEnum = 14;
  static constexpr std::uint8_t kTagFlags = 15;
  static constexpr std::uint8_t kTagArrayEnd = 124;
  static constexpr std::uint8_t kTagMark = 125;
  static constexpr std::uint8_t kTagObjectEnd = 126;
  static constexpr std::uint8_t kTagEnd = 127;
  static constexpr std::uint8_t kKeyBit = 128;

  // Tag of each field type 0..16.
  static constexpr std::uint8_t kTypeTags[17] = {13, 5, 6, 7, 7, 8, 8, 9, 9, 10, 11, 12, 14, 15, 2, 3, 4};

  // Blobs and texts declared larger than this are refused as damaged data.
  static constexpr std::uint32_t kMaxBlob = 256u << 20;
  // Resolution passes before unresolved objects are given up as a damaged stream.
  static constexpr int kMaxResolvePasses = 42;

  static std::uint8_t TagOf(int type) { return (type >= 0 && type <= 16) ? kTypeTags[type] : 0; }
};

}  // namespace vq
