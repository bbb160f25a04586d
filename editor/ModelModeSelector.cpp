#include "VeldmereEditor.h"

#include "ModelModes.h"
#include "ProfessionalWarning.h"
#include "look/Palette.h"

// One three-segment toggle stands for seven modes: clicking the selected segment cycles through
// its variants (the larger ones only with "Secret Mode" on, and only what loaded), and the first
// switch to the recurrent models in an editor asks first. "standardMode" is kept on exactly while
// the mode is "Standard".
namespace
{
// Mode values are choice indices; the host sees their normalised position. No gesture: a click
// is one value.
void writeChoice (juce::AudioProcessorValueTreeState& tree, const char* id, int index)
{
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (id)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}
} // namespace

int VeldmereEditor::currentModelMode() const noexcept
{
    const auto* value = audioProcessor.getValueTreeState().getRawParameterValue ("modelMode");
    return value != nullptr ? (int) (value->load() + 0.5f) : 0;
}

void VeldmereEditor::setModelMode (int mode)
{
    writeChoice (audioProcessor.getValueTreeState(), "modelMode", mode);
}

void VeldmereEditor::setStandardMode (bool on)
{
    if (auto* parameter = audioProcessor.getValueTreeState().getParameter ("standardMode"))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

void VeldmereEditor::showModelModeSegment (int segment)
{
    const int index = juce::jlimit (0, modelModeSelector.numPositions - 1, segment);
    if (index != modelModeSelector.currentIndex)
        modelModeSelector.setIndex (index, true);
}

// The remembered larger variant when it loaded, else the segment's base mode.
int VeldmereEditor::professionalVariant() const noexcept
{
    if ((lastProfessionalMode == 4 || lastProfessionalMode == 3) && ModelModes::isReady (audioProcessor, lastProfessionalMode))
        return lastProfessionalMode;
    return 2;
}

void VeldmereEditor::modelModeSegmentClicked (int segment)
{
    const int m = currentModelMode();
    if (segment != ModelModes::segmentOf (m))
    {
        if (segment == 2 && ! professionalWarningAcknowledged)
            showProfessionalWarning();
        else
            switchToModelModeSegment (segment);
        return;
    }

    const bool secretMode = audioProcessor.settings.proPlusEnabled.load();
    const auto ready = [this] (int mode) { return ModelModes::isReady (audioProcessor, mode); };
    if (segment == 1)
    {
        int next = 6;
        if (m == 6)
            next = ready (1) ? 1 : 6;
        else if (m == 1)
            next = secretMode && ready (5) ? 5 : 6;
        lastHybridMode = next;
        setModelMode (next);
    }
    else if (segment == 2 && secretMode)
    {
        int next = 2;
        if (m == 2)
            next = ready (3) ? 3 : 2;
        else if (m == 3)
            next = ready (4) ? 4 : 2;
        lastProfessionalMode = next;
        setModelMode (next);
    }
}

void VeldmereEditor::switchToModelModeSegment (int segment)
{
    int mode = segment;
    if (segment == 1 && (lastHybridMode == 5 || lastHybridMode == 6) && ModelModes::isReady (audioProcessor, lastHybridMode))
        mode = lastHybridMode;
    if (segment == 2)
        mode = professionalVariant();
    setModelMode (mode);
    showModelModeSegment (segment);
    setStandardMode (segment == 0);
}

void VeldmereEditor::showProfessionalWarning()
{
    showModelModeSegment (ModelModes::segmentOf (currentModelMode()));
    professionalWarning = ProfessionalWarning::launch (
        *this, customLookAndFeel, customLookAndFeel.getJapaneseTypeface(), designUnit(),
        [editor = juce::Component::SafePointer<VeldmereEditor> (this)] (int result)
        {
            // The editor may have been closed while the box was open; the box then only goes.
            if (editor != nullptr)
                editor->professionalWarningClosed (result);
        });
}

void VeldmereEditor::professionalWarningClosed (int result)
{
    if (professionalWarning != nullptr)
        professionalWarning->setLookAndFeel (nullptr);
    professionalWarning = nullptr;
    if (result != 1)
        return;
    professionalWarningAcknowledged = true;
    setModelMode (professionalVariant());
    showModelModeSegment (2);
    setStandardMode (false);
}

// Every tick: the selector follows "modelMode" from anywhere (host, presets, undo) and shows
// the variant each segment would select. Components change only when something differs.
void VeldmereEditor::refreshModelModeSelector()
{
    const int m = currentModelMode();
    showModelModeSegment (ModelModes::segmentOf (m));

    const bool hybridClickable = ModelModes::anyHybridReady (audioProcessor);
    const int hybridShown = m == 1 || m == 5 || m == 6 ? m : (lastHybridMode == 5 || lastHybridMode == 6 ? lastHybridMode : 1);
    const int professionalShown = m >= 2 && m <= 4 ? m : std::max (2, lastProfessionalMode);
    const int shown[3] { 0, hybridShown, professionalShown };
    bool changed = modelModeSelector.segmentEnabled[1] != hybridClickable;
    modelModeSelector.segmentEnabled[0] = modelModeSelector.segmentEnabled[2] = true;
    modelModeSelector.segmentEnabled[1] = hybridClickable;
    for (int s = 0; s < 3; ++s)
    {
        const auto& mode = ModelModes::info (shown[s]);
        if (modelModeSelector.segmentColours[s] != juce::Colour (mode.colour) || modelModeSelector.labels[s] != mode.name)
        {
            modelModeSelector.segmentColours[s] = juce::Colour (mode.colour);
            modelModeSelector.labels[s] = mode.name;
            changed = true;
        }
    }
    if (modelModeSelector.textColour != Palette::text)
    {
        modelModeSelector.textColour = Palette::text;
        changed = true;
    }
    if (changed)
        modelModeSelector.repaint();
    if (! modelModeSelector.isEnabled())
        modelModeSelector.setEnabled (true);

    const auto* standard = audioProcessor.getValueTreeState().getRawParameterValue ("standardMode");
    if (standard != nullptr && (standard->load() > 0.5f) != (m == 0))
        setStandardMode (m == 0);
}
