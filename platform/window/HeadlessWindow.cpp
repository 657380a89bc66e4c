/*
 * Stands in for a real window by keeping its state in members and its messages in a first-in,
 * first-out queue. Calls that would act on a host only record what was asked, for tests to
 * inspect.
 */
#include "platform/window/PlatformWindow.h"

#include <cstdio>

namespace vq::window {

bool HeadlessWindow::Create(const char* caption, int width, int height) {
  m_caption = caption ? caption : "";
  m_width = width;
  m_height = height;
  m_bOpen = true;
  return true;
}

void HeadlessWindow::Destroy() {
  // A repeated call posts nothing, so each opening yields at most one Destroy message from here.
  if (!m_bOpen) return;
  m_bOpen = false;
  PostMessage({MessageType::Destroy, 0});
}

bool HeadlessWindow::GetPosition(int& x, int& y) const {
  x = m_x;
  y = m_y;
  return m_bOpen;
}

bool HeadlessWindow::GetCursorPosition(int& x, int& y) const {
  if (!m_bOpen || !m_bCursorPlaced) return false;
  x = m_cursorX;
  y = m_cursorY;
  return true;
}

void HeadlessWindow::PlaceCursor(int x, int y) {
  m_cursorX = x;
  m_cursorY = y;
  m_bCursorPlaced = true;
}

bool HeadlessWindow::GetMessage(Message& message) {
  if (m_queue.empty()) return false;
  message = m_queue.front();
  m_queue.pop_front();
  return true;
}

// Ignores the timeout and returns at once, even for -1.
bool HeadlessWindow::WaitMessage(int) {
  // Nothing can arrive from outside; waiting would never end.
  return !m_queue.empty();
}

void HeadlessWindow::SetPlacement(int x, int y, int width, int height, bool fullScreen) {
  m_x = fullScreen ? 0 : x;
  m_y = fullScreen ? 0 : y;
  m_width = width;
  m_height = height;
  m_bFullScreen = fullScreen;
  // Counts every call, including one that changes nothing.
  ++m_placements;
}

bool HeadlessWindow::GetClientSize(int& width, int& height) const {
  if (!m_bOpen) return false;
  width = m_width;
  height = m_height;
  return true;
}

int HeadlessWindow::DefaultProcedure(const Message& message) {
  m_defaults.push_back(message);
  // The qualified name calls the base version; an unqualified call would recurse.
  return Window::DefaultProcedure(message);
}

// Converts screen to client coordinates: with the window at (100, 50), warping to (130, 70) stores
// (30, 20).
void HeadlessWindow::WarpCursor(int x, int y) { PlaceCursor(x - m_x, y - m_y); }

void HeadlessWindow::ShowMessageBox(const char* caption, const char* text) {
  ++m_messageBoxes;
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
}

}  // namespace vq::window
