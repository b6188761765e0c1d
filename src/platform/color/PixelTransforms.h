#pragma once
// The per-pixel conversions behind ColorSpace::toWorkingSpace and fromWorkingSpace: our own
// table-and-matrix code for matrix-and-curve profiles, LittleCMS float transforms for the rest.
#include <array>
#include <memory>

#include "platform/color/CurveTable.h"
#include "platform/color/Matrix3.h"
#include "platform/imaging/Image.h"

namespace zr::color {

using CurveTables = std::array<std::shared_ptr<const CurveTable>, 3>;

// Decode each channel's curve, then one matrix into the working space.
class MatrixShaperToWorking final : public imaging::PixelTransform {
public:
    MatrixShaperToWorking(CurveTables curves, const Matrix3& matrix);
    void apply(float* rgba, std::size_t pixels) const override;
    bool curvesThenMatrix(const float* levels, std::size_t n, float* curves, float* matrix) const override;

private:
    CurveTables curves_;
    float m_[9];
};

// One matrix out of the working space, then each channel's inverse curve.
class WorkingToMatrixShaper final : public imaging::PixelTransform {
public:
    WorkingToMatrixShaper(CurveTables inverseCurves, const Matrix3& matrix);
    void apply(float* rgba, std::size_t pixels) const override;

private:
    CurveTables curves_;
    float m_[9];
};

// A grey value (in red) through the grey curve, spread over the three channels: the grey
// axis of every profile lands on the white of the working space.
class GrayToWorking final : public imaging::PixelTransform {
public:
    explicit GrayToWorking(std::shared_ptr<const CurveTable> curve);
    void apply(float* rgba, std::size_t pixels) const override;

private:
    std::shared_ptr<const CurveTable> curve_;
};

// A LittleCMS float transform between two profiles, relative colorimetric.
class LcmsTransform final : public imaging::PixelTransform {
public:
    // nullptr when LittleCMS cannot link the two profiles.
    static std::shared_ptr<const LcmsTransform> make(void* from, bool fromGray, void* to, bool toGray);
    ~LcmsTransform() override;
    void apply(float* rgba, std::size_t pixels) const override;

    LcmsTransform(void* transform, bool fromGray, bool toGray);

private:
    void* transform_;
    bool fromGray_;
    bool toGray_;
};

}  // namespace zr::color
