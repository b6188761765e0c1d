#pragma once
// A two-way binding to a number that lives in the caller's model: the controls read it afresh
// and write changes through it, keeping no copy of their own.
#include <functional>

namespace zr::ui::design {

struct ValueBinding {
    std::function<double()> get;
    std::function<void(double)> set;
};

}  // namespace zr::ui::design
