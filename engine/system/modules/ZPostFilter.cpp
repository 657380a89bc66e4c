/*
 * Holds the process-wide pointer to the installed draw side; the setter returns the previous one
 * so a caller can restore it.
 */
#include "engine/system/modules/ZPostFilter.h"

namespace vq {

namespace post_filter_seam {
ZPostFilterDraw* s_installed = nullptr;
}  // namespace post_filter_seam

ZPostFilterDraw* SetPostFilterDraw(ZPostFilterDraw* draw) {
  ZPostFilterDraw* previous = post_filter_seam::s_installed;
  post_filter_seam::s_installed = draw;
  return previous;
}

ZPostFilterDraw* FindPostFilterDraw() { return post_filter_seam::s_installed; }

}  // namespace vq
