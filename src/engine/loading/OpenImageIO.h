#pragma once
// OpenImageIO's module (see openimageio/OpenImageIOModule.h), loaded on first need.
#include <filesystem>

#include "engine/loading/ImageDecoder.h"
#include "engine/loading/openimageio/OpenImageIOModule.h"

namespace zr::engine {

// The module cannot be loaded: missing beside the executable, from another build, or one of
// the libraries it needs is not installed. The text names the file and the loader's reason.
class DecoderUnavailable : public DecodeFailure {
public:
    using DecodeFailure::DecodeFailure;
};

// The module beside the running executable, loaded once per process (later calls return the
// same table, or throw the same failure). Throws DecoderUnavailable.
const openimageio::ModuleTable& openImageIO();
// Loads the module from `file` (a second load of one file is the same module). Throws
// DecoderUnavailable.
const openimageio::ModuleTable& loadOpenImageIOModule(const std::filesystem::path& file);
// Where openImageIO() looks for the module.
std::filesystem::path openImageIOModulePath();

}  // namespace zr::engine
