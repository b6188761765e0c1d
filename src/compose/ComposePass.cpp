// The compose pass: the retouched photograph from the source, its analysis and the correction layers.
namespace zr::compose {}
