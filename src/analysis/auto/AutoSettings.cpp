// Automatic settings: measurement of a photograph and the settings derived from it.
namespace zr::analysis {}
