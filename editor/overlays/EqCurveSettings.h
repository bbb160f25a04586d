#pragma once

#include "EQResponseOverlay.h"

class VeldmereProcessor;

/** What the EQ curve shows, taken from the processor the way its engine runs the filters: the
    low-pass at the host rate with its corner capped for that rate, the Q values from the
    resonance controls with the engine's mapping, the high-pass choice from "HPF Tight", and the
    oversampled rate from the oversampling choice. It reads only parameters, atomics and the
    measured filter values fixed at construction, so the editor can call it while audio runs. */
EQResponseOverlay::Settings currentEqCurveSettings (VeldmereProcessor& processor);
