#pragma once
// A change made under a spring: while one lives, controls that redraw a new value from their
// model glide to it with this spring instead of jumping. The model itself changes at once; only
// the drawing follows. Nested changes take the innermost spring.
#include <optional>

#include "ui/design/Motion.h"

namespace zr::ui::design {

class SpringChange {
public:
    explicit SpringChange(Spring spring);
    ~SpringChange();
    SpringChange(const SpringChange&) = delete;
    SpringChange& operator=(const SpringChange&) = delete;

    // The spring of the innermost change alive on this thread, if any.
    static std::optional<Spring> current();

private:
    std::optional<Spring> outer_;
};

}  // namespace zr::ui::design
