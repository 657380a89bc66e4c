// The static-shadow block: what the writer lays out reads back field by field, and a block
// with any offset, count or region number that leaves it is refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/enginedata/resources/ZStaticShadowWriter.h"

namespace vq {
namespace {

using namespace staticshadow;
using Bytes = std::vector<std::uint8_t>;

// Two shadow regions side by side and a light region over the first, with a 2 × 1 cell index.
ZStaticShadowSource ThreeRegions(bool indexed) {
  ZStaticShadowSource s;
  s.regions.push_back(ZStaticShadowSource::Region::Box({0, 0, 0}, {100, 50, 100}, 0, 2, 2));
  s.regions[0].cells = {1, 0, 0, 1};
  s.regions.push_back(ZStaticShadowSource::Region::Box({100, 0, 0}, {200, 50, 100}, kFlagConstantOn, 1, 1));
  s.regions.push_back(ZStaticShadowSource::Region::Box({0, 0, 0}, {100, 50, 100}, kFlagLight | kFlagPayload, 3, 5));
  s.regions[2].projector = MakeTopDownProjector(s.regions[2].min, s.regions[2].max);
  s.regions[2].projector.textureWord = 7;
  if (indexed) s.indexColumns = 2, s.indexRows = 1;
  return s;
}

Bytes Write(const ZStaticShadowSource& s) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(WriteStaticShadowBlock(s, out, error)) << error;
  return out;
}

std::uint32_t GridOffset(const Bytes& b, int region) { return LoadLE32(b.data() + kHeaderBytes + region * kRegionBytes + 24); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

TEST(StaticShadowBlock, WhatTheWriterLaysOutReadsBack) {
  const Bytes bytes = Write(ThreeRegions(true));
  ZStaticShadowBlock block;
  std::string what;
  ASSERT_TRUE(block.Attach(bytes, what)) << what;
  ASSERT_EQ(block.RegionCount(), 3u);
  const ZStaticShadowRegion r0 = block.Region(0), r2 = block.Region(2);
  EXPECT_EQ(r0.max.x, 100.0f);
  EXPECT_EQ(r0.intensity, 255);
  EXPECT_EQ(block.Region(1).flags, kFlagConstantOn);
  // Grid bits least significant first, row-major: cells (0,0) and (1,1) of the 2 × 2 grid.
  const ZStaticShadowGrid g = block.Grid(r0);
  EXPECT_EQ(g.width, 2);
  EXPECT_EQ(g.bits[0], 0b1001);
  // A 3 × 5 grid (15 bits) has J = 4: its projector lies 8 bytes after the grid's start.
  EXPECT_EQ(ZStaticShadowBlock::PayloadDistance(3, 5), 8u);
  EXPECT_EQ(block.PayloadOffset(r2), r2.gridOffset + 8);
  EXPECT_EQ(block.PayloadOffset(r0), 0u) << "a shadow region carries no projector";
  ZStaticShadowProjector p;
  ASSERT_TRUE(block.ReadProjector(block.PayloadOffset(r2), p));
  EXPECT_EQ(p.textureWord, 7u);
  EXPECT_EQ(p.position.x, 50.0f);
  EXPECT_EQ(p.projection[0], 0.01f);
  EXPECT_FALSE(block.ReadProjector(block.PayloadOffset(r2) + 4, p)) << "only a projector's own offset is a key";
  EXPECT_FALSE(block.ReadProjector(0, p));
  // The index: the left cell lists the two regions over it, the right one the second region
  // (which touches the left cell's edge as well).
  ASSERT_TRUE(block.HasCellIndex());
  EXPECT_EQ(block.CellIndex().columns, 2);
  std::uint32_t count = 0;
  const std::uint8_t* left = block.CellRegions(0, 0, count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(left[2], 2);
  const std::uint8_t* right = block.CellRegions(1, 0, count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(right[1], 1);
  EXPECT_EQ(block.CellRegions(2, 0, count), nullptr);
}

// A block given a key base names its projectors from there on, and only by those keys: the
// bare offsets (another block's keys) name nothing in it.
TEST(StaticShadowBlock, KeysStartAtTheBlocksKeyBase) {
  const Bytes bytes = Write(ThreeRegions(false));
  ZStaticShadowBlock block;
  std::string what;
  ASSERT_TRUE(block.Attach(bytes, what, 5000)) << what;
  const ZStaticShadowRegion light = block.Region(2);
  const std::uint32_t offset = block.PayloadOffset(light);
  EXPECT_EQ(block.PayloadKey(light), 5000 + offset);
  EXPECT_EQ(block.PayloadKey(block.Region(0)), 0u) << "a shadow region carries no projector";
  ZStaticShadowProjector p;
  EXPECT_TRUE(block.ReadProjector(5000 + offset, p));
  EXPECT_EQ(p.textureWord, 7u);
  EXPECT_FALSE(block.ReadProjector(offset, p));
  block.Clear();
  ASSERT_TRUE(block.Attach(bytes, what)) << what;
  EXPECT_EQ(block.PayloadKey(light), offset) << "the base goes with the block";
  // Keys that would pass 32 bits refuse the block.
  EXPECT_FALSE(block.Attach(bytes, what, 0xFFFFFFFFu - std::uint32_t(bytes.size()) + 1));
  EXPECT_NE(what.find("past 32 bits"), std::string::npos) << what;
  EXPECT_FALSE(block.IsAttached());
  EXPECT_TRUE(block.Attach(bytes, what, 0xFFFFFFFFu - std::uint32_t(bytes.size()))) << what;
}

TEST(StaticShadowBlock, ADamagedBlockIsRefusedWhole) {
  const Bytes sound = Write(ThreeRegions(true));
  const Bytes unindexed = Write(ThreeRegions(false));
  const std::uint32_t index = LoadLE32(sound.data() + 4);
  const std::size_t lists = index + kCellIndexHeaderBytes;
  struct Case {
    const char* name;
    const Bytes* base;
    std::function<void(Bytes&)> damage;
    const char* says;
  } cases[] = {
      {"shorter than its header", &sound, [](Bytes& b) { b.resize(6); }, "too short"},
      {"more regions than bytes", &sound, [](Bytes& b) { Put32(b, 0, 0x08000000u); }, "do not fit"},
      {"a grid offset past the end", &sound, [](Bytes& b) { Put32(b, kHeaderBytes + 24, std::uint32_t(b.size())); },
       "grid offset"},
      {"a grid wider than the block", &sound, [](Bytes& b) { b[GridOffset(b, 0)] = 0xFF, b[GridOffset(b, 0) + 1] = 0xFF; },
       "runs past the block"},
      {"a projector cut short", &unindexed, [](Bytes& b) { b.resize(b.size() - 4); }, "projector"},
      {"a cell index past the end", &sound, [](Bytes& b) { Put32(b, 4, std::uint32_t(b.size()) - 8); },
       "cell index offset"},
      {"a cell index without columns", &sound, [&](Bytes& b) { b[index + 24] = 0; }, "0 columns"},
      {"more cells than bytes", &sound, [&](Bytes& b) { b[index + 25] = 200; }, "cells run past"},
      {"a cell's list past the end", &sound, [&](Bytes& b) { b[lists] = 0xFF, b[lists + 1] = 0xFF; },
       "list runs past"},
      {"a region number beyond the count", &sound,
       [&](Bytes& b) { b[lists + LoadLE16(b.data() + lists)] = 3; }, "region 3 of 3"},
      {"a list without its end mark", &sound, [](Bytes& b) { b.back() = 0; }, "list runs past"},
  };
  for (const Case& c : cases) {
    Bytes bytes = *c.base;
    c.damage(bytes);
    ZStaticShadowBlock block;
    std::string what;
    EXPECT_FALSE(block.Attach(bytes, what)) << c.name;
    EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
    EXPECT_FALSE(block.IsAttached()) << c.name;
    EXPECT_EQ(block.RegionCount(), 0u) << c.name;
  }
}

TEST(StaticShadowBlock, TheWriterRefusesWhatItCannotLayOut) {
  ZStaticShadowSource s = ThreeRegions(false);
  s.regions[0].cells.pop_back();
  Bytes out;
  std::string error;
  EXPECT_FALSE(WriteStaticShadowBlock(s, out, error));
  EXPECT_NE(error.find("3 cells for a 2x2 grid"), std::string::npos) << error;
  ZStaticShadowSource many;
  many.regions.assign(255, ZStaticShadowSource::Region::Box({0, 0, 0}, {1, 1, 1}, 0));
  many.indexColumns = many.indexRows = 1;
  EXPECT_FALSE(WriteStaticShadowBlock(many, out, error));
  many.indexColumns = 0;
  EXPECT_TRUE(WriteStaticShadowBlock(many, out, error)) << "without an index any count will do";
}

}  // namespace
}  // namespace vq
