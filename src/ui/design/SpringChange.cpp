/*
 * Keeps the current spring per thread and puts the outer one back on destruction, so nested
 * changes must end in reverse order.
 */
#include "ui/design/SpringChange.h"

namespace zr::ui::design {
namespace {

thread_local std::optional<Spring> currentSpringChange;

}  // namespace

SpringChange::SpringChange(Spring spring) : outer_(currentSpringChange) { currentSpringChange = spring; }

SpringChange::~SpringChange() { currentSpringChange = outer_; }

std::optional<Spring> SpringChange::current() { return currentSpringChange; }

}  // namespace zr::ui::design
