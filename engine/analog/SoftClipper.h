#pragma once

#include "CorrectionFilter.h"

/** ln(cosh(x)), kept finite for large |x|. */
double logCosh (double x) noexcept;

/** Tanh-knee soft clip: linear up to the knees, then tending to 1 (positive side) and to
    -negativeCeiling (negative side). */
double softClip (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept;

/** Antiderivative of softClip, equal to x^2 / 2 inside the knees. */
double softClipAntiderivative (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept;

/** This sample's clipper shape (smoothed values, see ClipperShape). */
struct ClipperShapeValues
{
    double preGain = 1.0;
    double positiveScale = 1.0;
    double negativeScale = 1.0;
    double negativeCeiling = 1.0;
    double positiveKnee = 0.501;
    double negativeKnee = 0.501;
};

/** State of one clipper slot family for two channels: the previous driven input of the
    anti-aliasing and the correction filter's history. */
struct ClipperSlotState
{
    double previousInput[2] {};
    CorrectionFilter correction[2];

    // The antiderivative taken at the last step's end and the shape it was taken with: the
    // next step starts there, so with the shape at rest it is not computed again.
    struct Antiderivative
    {
        double input = 0.0, kp = -1.0, kn = -1.0, cn = -1.0, value = 0.0;
    };
    Antiderivative lastAntiderivative[2];

    void reset() noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            previousInput[ch] = 0.0;
            correction[ch].reset();
            lastAntiderivative[ch] = {};
        }
    }
};

struct ClipperResult
{
    double output = 0.0;
    double reduction = 0.0; // gain reduction of the plain curve, 0..1, for the meter
};

/** One clipper run on channel `channel`. At 1x it uses the plain curve; above it, first-order
    ADAA followed by the correction filter, so the result lags by design.halfTaps samples. */
ClipperResult runSoftClipper (double x, int channel, const ClipperShapeValues& shape,
                              ClipperSlotState& state, int oversamplingPower,
                              const CorrectionFilterDesign& design) noexcept;
