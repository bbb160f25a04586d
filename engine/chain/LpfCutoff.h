#pragma once

/** Highest low-pass scale index the host rate allows: 2 at 176.4 kHz and more, 1 at 88.2 kHz
    and more, else 0. */
int maxLpfScaleIndexFor (double hostRate) noexcept;

/** Low-pass corner in Hz for `sampleRate`: the scale's table corner (18975.78, 37951.57 or
    75903.14 Hz, the index limited to 0..maxLpfScaleIndex), but never above 0.45 x sampleRate. */
double getLpfCutoff (double sampleRate, float lpfScale, int maxLpfScaleIndex) noexcept;
