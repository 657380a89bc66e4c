// A static-shadow block written from a source description and attached, as a scene load would
// attach it; the test fails where either step refuses it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/enginedata/resources/ZStaticShadowWriter.h"

namespace vq::test {

inline ZStaticShadowBlock AttachStaticShadows(const ZStaticShadowSource& source) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(WriteStaticShadowBlock(source, bytes, error)) << error;
  ZStaticShadowBlock block;
  EXPECT_TRUE(block.Attach(bytes, error)) << error;
  return block;
}

}  // namespace vq::test
