// A stand-in for the renderer's resource table: meshes with the animation data a test gives
// them, the frames set per record, in order, and data resources by id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/system/modules/ZRenderResourceTable.h"

namespace vq::test {

class RecordingResourceTable final : public ZRenderResourceTable {
 public:
  struct VertexInfo {
    std::int32_t first, perKey, keys;
  };
  RecordingResourceTable() { m_pPrevious = SetRenderResourceTable(this); }
  ~RecordingResourceTable() override { SetRenderResourceTable(m_pPrevious); }

  bool GetTextureAnimFrameCount(std::uint32_t mesh, std::int32_t& count) override {
    const auto it = textureFrames.find(mesh);
    if (it == textureFrames.end()) return false;
    count = it->second;
    return true;
  }
  void SetTextureAnimFrame(std::uint32_t record, float frame) override { textureSet[record].push_back(frame); }
  bool GetVertexAnimInfo(std::uint32_t mesh, std::int32_t& first, std::int32_t& perKey, std::int32_t& keys) override {
    const auto it = vertexInfo.find(mesh);
    if (it == vertexInfo.end()) return false;
    first = it->second.first;
    perKey = it->second.perKey;
    keys = it->second.keys;
    return true;
  }
  void SetVertexAnimFrame(std::uint32_t record, float frame) override { vertexSet[record].push_back(frame); }
  const std::uint8_t* GetResource(std::uint32_t id, std::size_t& size) override {
    const auto it = resources.find(id);
    size = it == resources.end() ? 0 : it->second.size();
    return it == resources.end() ? nullptr : it->second.data();
  }

  std::map<std::uint32_t, std::int32_t> textureFrames;  // by mesh
  std::map<std::uint32_t, VertexInfo> vertexInfo;       // by mesh
  std::map<std::uint32_t, std::vector<float>> textureSet;  // by record
  std::map<std::uint32_t, std::vector<float>> vertexSet;   // by record
  std::map<std::uint32_t, std::vector<std::uint8_t>> resources;  // by id

 private:
  ZRenderResourceTable* m_pPrevious = nullptr;
};

}  // namespace vq::test
