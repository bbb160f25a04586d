#pragma once

#include <algorithm>
#include <cmath>

/** ln(cosh(x)), kept finite for large |x|. */
inline double logCosh (double x) noexcept;

/** Tanh-knee soft clip: linear up to the knees, then tending to 1 (positive side) and to
    -negativeCeiling (negative side). */
inline double softClip (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept;

/** Antiderivative of softClip, equal to x^2 / 2 inside the knees. */
inline double softClipAntiderivative (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept;

/** softClip and softClipAntiderivative at one point, from one exponential instead of three
    transcendental calls. */
struct SoftClipPoint
{
    double value = 0.0, antiderivative = 0.0;
};
inline SoftClipPoint softClipWithAntiderivative (double x, double positiveKnee, double negativeKnee, double negativeCeiling) noexcept;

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
    anti-aliasing. The correction filter after it belongs to the caller, which runs both
    channels through it together. */
struct ClipperSlotState
{
    double previousInput[2] {};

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
            lastAntiderivative[ch] = {};
        }
    }
};

struct ClipperResult
{
    double output = 0.0;
    double reduction = 0.0; // gain reduction of the plain curve, 0..1, for the meter
};

/** One clipper step on channel `channel`, up to the correction filter. At 1x it is the plain
    curve; above it, first-order ADAA, which the correction filter then follows, so the result
    lags by design.halfTaps samples. `output` is the value before the slot's scales. */
inline ClipperResult shapeSoftClipper (double x, int channel, const ClipperShapeValues& shape,
                                       ClipperSlotState& state, int oversamplingPower) noexcept;

/** The slot's output scales applied to a shaped (and corrected) value. */
inline double scaleSoftClipper (double c, const ClipperShapeValues& shape) noexcept
{
    return c * (c >= 0.0 ? shape.positiveScale : shape.negativeScale);
}

// The per-sample functions live here so the stage's sample loop inlines them instead of
// calling out twice or three times per sample.
namespace soft_clipper_detail
{
    constexpr double degenerateSpan = 1e-10;

    inline double antiderivativeAt (double x, double kp, double kn, double cn, const ClipperSlotState::Antiderivative& last) noexcept
    {
        const auto same = last.input == x && last.kp == kp && last.kn == kn && last.cn == cn;
        return same ? last.value : softClipAntiderivative (x, kp, kn, cn);
    }

    struct TanhLogCosh
    {
        double tanh, logCosh;
    };

    // For a >= 0, with m = exp (-2a) - 1: tanh a = -m / (2 + m) and ln cosh a = a + ln (1 + m / 2).
    // expm1 and log1p keep both accurate to a few ulps near 0, where m is small.
    inline TanhLogCosh tanhAndLogCosh (double a) noexcept
    {
        if (a > 20.0) // finite for large a; tanh is 1 to double precision there
            return { 1.0, a - 0.6931471805599453 };

        const auto m = std::expm1 (-2.0 * a);
        return { -m / (2.0 + m), a + std::log1p (0.5 * m) };
    }
}

inline double logCosh (double x) noexcept
{
    return soft_clipper_detail::tanhAndLogCosh (std::abs (x)).logCosh;
}

inline double softClip (double x, double kp, double kn, double cn) noexcept
{
    if (x >= 0.0)
    {
        if (x <= kp)
            return x;

        const auto e = 1.0 - kp;
        return e < soft_clipper_detail::degenerateSpan ? 1.0 : kp + e * std::tanh ((x - kp) / e);
    }

    if (-x <= kn)
        return x;

    const auto d = cn - kn;
    return d < soft_clipper_detail::degenerateSpan ? -cn : -(kn + d * std::tanh ((-x - kn) / d));
}

// One branch structure for both: an antiderivative computed afresh equals the one the
// clipper's step kept, bit for bit.
inline double softClipAntiderivative (double x, double kp, double kn, double cn) noexcept
{
    return softClipWithAntiderivative (x, kp, kn, cn).antiderivative;
}

inline SoftClipPoint softClipWithAntiderivative (double x, double kp, double kn, double cn) noexcept
{
    if ((x >= 0.0 && x <= kp) || (x < 0.0 && -x <= kn))
        return { x, x * x * 0.5 };

    if (x > kp)
    {
        const auto e = 1.0 - kp;

        if (e < soft_clipper_detail::degenerateSpan)
            return { 1.0, kp * kp * 0.5 + x - kp };

        const auto t = soft_clipper_detail::tanhAndLogCosh ((x - kp) / e);
        return { kp + e * t.tanh, t.logCosh * e * e + x * kp - kp * kp * 0.5 };
    }

    const auto d = cn - kn;

    if (d < soft_clipper_detail::degenerateSpan)
        return { -cn, -x * cn + kn * kn * 0.5 - kn * cn };

    const auto t = soft_clipper_detail::tanhAndLogCosh ((-x - kn) / d);
    return { -(kn + d * t.tanh), t.logCosh * d * d - x * kn - kn * kn * 0.5 };
}

inline ClipperResult shapeSoftClipper (double x, int channel, const ClipperShapeValues& shape,
                                       ClipperSlotState& state, int oversamplingPower) noexcept
{
    const auto kp = shape.positiveKnee, kn = shape.negativeKnee, cn = shape.negativeCeiling;
    const auto u = x * shape.preGain;
    auto& previous = state.previousInput[channel];
    const auto p = previous;
    double plain = 0.0, c = 0.0;

    if (oversamplingPower >= 1 && std::abs (u - p) > 1e-5)
    {
        // The plain curve (for the meter) and the step's end come from the same point.
        const auto end = softClipWithAntiderivative (u, kp, kn, cn);
        auto& last = state.lastAntiderivative[channel];
        const auto atStart = soft_clipper_detail::antiderivativeAt (p, kp, kn, cn, last);
        last = { u, kp, kn, cn, end.antiderivative };
        plain = end.value;
        c = (end.antiderivative - atStart) / (u - p);
    }
    else
    {
        plain = softClip (u, kp, kn, cn);
        c = oversamplingPower >= 1 ? softClip ((u + p) * 0.5, kp, kn, cn) : plain;
    }

    ClipperResult result;
    const auto magnitude = std::abs (u);

    if (magnitude > 1e-6)
        result.reduction = std::max (0.0, (magnitude - std::abs (plain)) / magnitude);

    previous = u;
    result.output = c;
    return result;
}
