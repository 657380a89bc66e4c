#include "engine/audio/soundengine/ZStructEvent.h"

#include "common/basic/ZLog.h"

namespace vq {

bool ZStructEvent::Find(const void* target, const void* function) const {
  for (int i = 0; i < m_iCount; ++i) {
    const IStructEventCall* call = m_apCalls[i];
    if (call && call->IsFor(target) && call->IsFunction(function)) return true;
  }
  return false;
}

IStructEventCall* ZStructEvent::Insert(std::unique_ptr<IStructEventCall> call, bool front) {
  // Entries must not move under a running walk; the walk compacts when it ends.
  if (m_iCount >= kCapacity && !m_bDispatching) Compact();
  if (m_iCount >= kCapacity) {
    // An updater left off the list never runs; say so once rather than fail in silence.
    if (!m_bFullLogged) Log("Call list: full at %d calls; further calls are not listed", kCapacity);
    m_bFullLogged = true;
    return nullptr;
  }
  IStructEventCall* raw = call.release();
  if (front) {
    raw->SetOneShot(true);
    m_bRestart = true;
    for (int i = m_iCount; i > 0; --i) m_apCalls[i] = m_apCalls[i - 1];
    m_apCalls[0] = raw;
  } else {
    m_apCalls[m_iCount] = raw;
  }
  ++m_iCount;
  return raw;
}

bool ZStructEvent::RemoveTarget(const void* target) {
  bool removed = false;
  for (int i = 0; i < m_iCount; ++i) {
    if (m_apCalls[i] && m_apCalls[i]->IsFor(target)) {
      delete m_apCalls[i];
      m_apCalls[i] = nullptr;
      removed = true;
    }
  }
  return removed;
}

void ZStructEvent::Compact() {
  int kept = 0;
  for (int i = 0; i < m_iCount; ++i) {
    if (m_apCalls[i]) m_apCalls[kept++] = m_apCalls[i];
  }
  for (int i = kept; i < m_iCount; ++i) m_apCalls[i] = nullptr;
  m_iCount = kept;
}

void ZStructEvent::Dispatch() {
  Compact();
  if (m_bEnabled) {
    m_bDispatching = true;
    m_bRestart = false;
    const int listed = m_iCount;
    for (int i = 0; i < listed; ++i) {
      if (m_bRestart || !m_bEnabled) {
        m_bRestart = false;
        break;
      }
      // A front insertion during the walk sets the restart flag and ends the walk before any
      // entry moves under it, so index i still names the entry that was listed there.
      IStructEventCall* call = m_apCalls[i];
      if (!call) continue;
      call->Invoke();
      if (m_apCalls[i] == call && call->IsOneShot()) {
        delete call;
        m_apCalls[i] = nullptr;
      }
    }
    m_bDispatching = false;
  }
  Compact();
}

void ZStructEvent::Clear() {
  for (int i = 0; i < m_iCount; ++i) {
    delete m_apCalls[i];
    m_apCalls[i] = nullptr;
  }
  m_iCount = 0;
  m_bFullLogged = false;
}

}  // namespace vq
