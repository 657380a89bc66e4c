// ZRenderPassContext: what the frame hands to the passes it starts and a pass to the passes
// it starts in turn. The frame's entry lists gather every entry any pass of the frame collected
// (a pass's own lists take them as parent), so that the frame updates the light links, the
// custom draws and the skinned entries of all of them after recording; a running pass hangs
// its own lists here for the passes it starts and takes them off when it ends.
#pragma once

namespace vq {

class ZRenderEntryLists;

class ZRenderPassContext {
 public:
  ZRenderEntryLists* m_pFrameLists = nullptr;  // the frame's, for the whole DrawFrame
  ZRenderEntryLists* m_pLists = nullptr;       // the running pass's; null outside a pass
};

}  // namespace vq
