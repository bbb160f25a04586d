/*
 * Maps a mode value to its name, segment and colour through one fixed table, and tells whether a
 * mode's models loaded by reading the processor's model bank.
 */
#include "ModelModes.h"

namespace ModelModes
{
namespace
{
// Indexed by mode value 0..6, so the order must follow the modelMode choices: entry 3 is mode 3,
// shown in segment 2.
const Mode modes[] {
    { "Standard", 0, 0xff4fc3f7 },      { "Hybrid", 1, 0xff4db6ac },   { "Professional", 2, 0xffff8800 },
    { "Professional+", 2, 0xffe91e70 }, { "Extreme", 2, 0xffe53935 }, { "Hybrid+", 1, 0xffffc107 },
    { "Hybrid-", 1, 0xff1976d2 },
};

template <typename Group>
bool familyLoaded (const Group& group) noexcept
{
    return group.tubeLoaded || group.transLoaded;
}
} // namespace

const Mode& info (int mode) noexcept
{
    return modes[juce::jlimit (0, 6, mode)];
}

int segmentOf (int mode) noexcept
{
    // Example: mode 6 gives segment 1, mode 4 is clamped to 2, and -1 to 0.
    return mode == 5 || mode == 6 ? 1 : juce::jlimit (0, 2, mode);
}

bool isReady (const VeldmereProcessor& processor, int mode) noexcept
{
    const auto& bank = processor.engine.modelBank;
    switch (mode)
    {
        case 1: return familyLoaded (bank.filmHybrid);
        case 3: return bank.lstmTube64.loaded || bank.lstmTrans64.loaded;
        case 4: return bank.lstmTube96.loaded || bank.lstmTrans96.loaded;
        case 5: return familyLoaded (bank.filmHybridPlus);
        case 6: return familyLoaded (bank.filmHybridMinus);
        default: return true;
    }
}

bool anyHybridReady (const VeldmereProcessor& processor) noexcept
{
    return isReady (processor, 1) || isReady (processor, 5) || isReady (processor, 6);
}
} // namespace ModelModes
