#include "platform/color/PixelTransforms.h"

#include <lcms2.h>

#include <algorithm>

namespace zr::color {
namespace {

void flatten(const Matrix3& matrix, float* out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out[i * 3 + j] = static_cast<float>(matrix.m[i][j]);
    }
}

}  // namespace

MatrixShaperToWorking::MatrixShaperToWorking(CurveTables curves, const Matrix3& matrix) : curves_(std::move(curves)) {
    flatten(matrix, m_);
}

void MatrixShaperToWorking::apply(float* p, std::size_t pixels) const {
    const CurveTable& cr = *curves_[0];
    const CurveTable& cg = *curves_[1];
    const CurveTable& cb = *curves_[2];
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        float r = cr(p[0]);
        float g = cg(p[1]);
        float b = cb(p[2]);
        p[0] = m_[0] * r + m_[1] * g + m_[2] * b;
        p[1] = m_[3] * r + m_[4] * g + m_[5] * b;
        p[2] = m_[6] * r + m_[7] * g + m_[8] * b;
    }
}

WorkingToMatrixShaper::WorkingToMatrixShaper(CurveTables inverseCurves, const Matrix3& matrix)
    : curves_(std::move(inverseCurves)) {
    flatten(matrix, m_);
}

void WorkingToMatrixShaper::apply(float* p, std::size_t pixels) const {
    const CurveTable& cr = *curves_[0];
    const CurveTable& cg = *curves_[1];
    const CurveTable& cb = *curves_[2];
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        float r = p[0];
        float g = p[1];
        float b = p[2];
        p[0] = cr(m_[0] * r + m_[1] * g + m_[2] * b);
        p[1] = cg(m_[3] * r + m_[4] * g + m_[5] * b);
        p[2] = cb(m_[6] * r + m_[7] * g + m_[8] * b);
    }
}

GrayToWorking::GrayToWorking(std::shared_ptr<const CurveTable> curve) : curve_(std::move(curve)) {}

void GrayToWorking::apply(float* p, std::size_t pixels) const {
    const CurveTable& curve = *curve_;
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        float y = curve(p[0]);
        p[0] = p[1] = p[2] = y;
    }
}

std::shared_ptr<const LcmsTransform> LcmsTransform::make(void* from, bool fromGray, void* to, bool toGray) {
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, fromGray ? TYPE_GRAY_FLT : TYPE_RGBA_FLT, to, toGray ? TYPE_GRAY_FLT : TYPE_RGBA_FLT,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (transform == nullptr) return nullptr;
    return std::make_shared<const LcmsTransform>(transform, fromGray, toGray);
}

LcmsTransform::LcmsTransform(void* transform, bool fromGray, bool toGray)
    : transform_(transform), fromGray_(fromGray), toGray_(toGray) {}

LcmsTransform::~LcmsTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void LcmsTransform::apply(float* rgba, std::size_t pixels) const {
    auto transform = static_cast<cmsHTRANSFORM>(transform_);
    if (!fromGray_ && !toGray_) {
        // Same layout on both sides: LittleCMS converts in place and leaves alpha as it is.
        cmsDoTransform(transform, rgba, rgba, cmsUInt32Number(pixels));
        return;
    }
    constexpr std::size_t kChunk = 1024;
    float gray[kChunk];
    float color[kChunk * 4];
    for (std::size_t start = 0; start < pixels; start += kChunk) {
        std::size_t count = std::min(kChunk, pixels - start);
        float* p = rgba + start * 4;
        if (fromGray_) {
            for (std::size_t i = 0; i < count; ++i) gray[i] = p[i * 4];
            for (std::size_t i = 0; i < count; ++i) color[i * 4 + 3] = p[i * 4 + 3];
            cmsDoTransform(transform, gray, color, cmsUInt32Number(count));
            std::copy(color, color + count * 4, p);
        } else {
            cmsDoTransform(transform, p, gray, cmsUInt32Number(count));
            for (std::size_t i = 0; i < count; ++i) p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = gray[i];
        }
    }
}

}  // namespace zr::color
