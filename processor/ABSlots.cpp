// Two in-memory comparison slots. The live parameter state is always the active slot's content;
// settings and mute flags are not part of the comparison.
#include "VeldmereProcessor.h"

void VeldmereProcessor::switchABSlot (bool makeBActive)
{
    activeSlot() = valueTreeState.copyState();
    slotBActive.exchange (makeBActive);

    const auto& incoming = activeSlot();
    if (incoming.isValid())
        replaceParameterState (incoming);
}

void VeldmereProcessor::copySlotAToB()
{
    if (! slotBActive.load())
        slotA = valueTreeState.copyState();
    if (slotA.isValid())
        slotB = slotA.createCopy();
}

void VeldmereProcessor::copySlotBToA()
{
    if (slotBActive.load())
        slotB = valueTreeState.copyState();
    if (slotB.isValid())
        slotA = slotB.createCopy();
}
