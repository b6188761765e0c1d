#pragma once
// How many helper threads Qt's painting may wake: one, kept alive.

namespace zr::ui::design {

// Before the first widget paints.
void limitPaintingThreads();

}  // namespace zr::ui::design
