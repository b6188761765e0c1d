#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

namespace zr::imaging {

// Pixel memory could not be had. Derives from std::bad_alloc so that every memory failure
// of a render is caught the same way (the engine maps it to its texture-allocation error).
class AllocationError : public std::bad_alloc {
public:
    explicit AllocationError(std::size_t bytes);
    const char* what() const noexcept override { return message_.c_str(); }
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_;
    std::string message_;
};

// A render or materialisation that cannot be done as asked: an empty or infinite region, a
// destination too small for the region, arguments that do not fit.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A render stopped because its stop token was requested, between bands or tiles. Not a
// RenderError: nothing was wrong with what was asked. Layers above translate it into their
// own cancellation error.
class RenderCancelled : public std::runtime_error {
public:
    RenderCancelled() : std::runtime_error("render cancelled") {}
};

}  // namespace zr::imaging
