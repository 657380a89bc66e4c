// The render-entry factory list: every kind of entry registers a create function; the draw
// object asks them in turn, newest registration first, until one makes an entry for the
// request. Registration is explicit (RegisterRenderEntryFactory from the module's start-up
// registration function), refuses a record that is already listed, and can be listed.
#pragma once

#include "engine/drawing/entry/ZRenderEntry.h"

namespace vq {

// Makes an entry for the request, or null when it does not accept it.
using ZRenderEntryCreateFn = ZRenderEntry* (*)(const ZRenderEntryRequest& request);

struct ZRenderEntryFactory {
  const char* m_pName;
  ZRenderEntryCreateFn m_pCreate;
  ZRenderEntryFactory* m_pNext = nullptr;
};

// Pushes the record at the head of the list; false (and a message) when it is listed already.
bool RegisterRenderEntryFactory(ZRenderEntryFactory& factory);
// Takes a record out of the list (for tests and module shut-down); false when absent.
bool UnregisterRenderEntryFactory(ZRenderEntryFactory& factory);
// The first record to ask (the newest), or null.
ZRenderEntryFactory* GetRenderEntryFactories();
// Asks every factory in walk order; the first entry made, or null.
ZRenderEntry* CreateRenderEntry(const ZRenderEntryRequest& request);

// Puts the framework's own factory (rooms) at the head of the list, so that it is asked
// first; calling it again only moves it back to the head.
void RegisterFrameworkRenderEntries();

}  // namespace vq
