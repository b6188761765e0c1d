#pragma once
// Where the colour libraries' complaints go. Nothing reaches standard error: the program
// points this at its diagnostics log; until then warnings are dropped.
#include <functional>
#include <string>

namespace zr::color {

void setColorWarningHandler(std::function<void(const std::string&)> handler);
void reportColorWarning(const std::string& text);

}  // namespace zr::color
