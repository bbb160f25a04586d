/*
 * Fills the gear OptionsPanel in this order: an optional update notice, About, window size,
 * reference level, display toggles, Secret Mode, bounce quality and Manual. Rows that only store a
 * setting capture the processor's atomics by reference and write them when chosen. Rows that need
 * the editor call callbacks from SettingsMenuActions, and each callback is checked for emptiness
 * first. Ticks and enabled states are read once while filling, so the panel must be refilled to
 * show later changes.
 */
#include "SettingsMenu.h"

#include "OptionsPanel.h"
#include "../LinkOpener.h"
#include "../../processor/VeldmereProcessor.h"

namespace
{
constexpr int windowPercentages[] { 75, 80, 90, 100, 110, 120, 125, 130, 140, 150 };

juce::String windowSizeText (int percent)
{
    // 100 reads "100% (Default)"; 125 reads "125%".
    return juce::String (percent) + (percent == 100 ? "% (Default)" : "%");
}

OptionsPanelItem toggleRow (const juce::String& text, std::atomic<bool>& flag, const juce::String& section = {})
{
    // The tick shows the flag's value at fill time; choosing the row stores the opposite value.
    return { text, OptionsPanelItem::toggleRow, flag.load(), true, 0, section, [&flag] { flag.exchange (! flag.load()); } };
}

OptionsPanelItem radioRow (const juce::String& text, std::atomic<int>& setting, int value, int group,
                           const juce::String& section, bool enabled = true)
{
    // Ticked when the setting already holds this row's value; choosing the row stores that value.
    return { text, OptionsPanelItem::radioRow, setting.load() == value, enabled, group, section,
             [&setting, value] { setting.exchange (value); } };
}

OptionsPanelItem actionRow (const juce::String& text, std::function<void()> action)
{
    return { text, OptionsPanelItem::actionRow, false, true, 0, {}, std::move (action) };
}

void addWindowSizeRows (OptionsPanel& panel, VeldmereProcessor& processor, const SettingsMenuActions& actions)
{
    panel.addSectionHeader ("Window Size", "windowSize");
    // A row is ticked only when editorScale equals its percent exactly. The new scale is not
    // stored here; it goes to the editor's setWindowScale.
    for (const int percent : windowPercentages)
        panel.addItem ({ windowSizeText (percent), OptionsPanelItem::radioRow, processor.settings.editorScale.load() == percent, true,
                         SettingsGroups::windowSize, "windowSize", [setScale = actions.setWindowScale, percent]
                         {
                             if (setScale)
                                 setScale (percent);
                         } });
}

void addBounceRows (OptionsPanel& panel, VeldmereProcessor& processor)
{
    const auto& bank = processor.engine.modelBank;
    // A hybrid row is enabled when the tube or the transformer model of its group has loaded.
    const auto network = [] (const auto& group) { return group.tubeLoaded || group.transLoaded; };
    auto& model = processor.settings.bounceModel;
    const juce::String section { "bounceQuality" };
    const int group = SettingsGroups::bounceQuality;

    panel.addSectionHeader ("Bounce Quality", section);
    panel.addItem (toggleRow ("Auto 4x Oversampling", processor.settings.bounceAutoOS, section));
    panel.addSeparator (section);
    // The numbers are stored bounceModel values and do not follow the row order: Hybrid- is 6 but
    // listed second.
    panel.addItem (radioRow ("Match Realtime", model, 0, group, section));
    panel.addItem (radioRow ("Hybrid-", model, 6, group, section, network (bank.filmHybridMinus)));
    panel.addItem (radioRow ("Hybrid", model, 1, group, section, network (bank.filmHybrid)));
    panel.addItem (radioRow ("Hybrid+", model, 2, group, section, network (bank.filmHybridPlus)));
    panel.addItem (radioRow ("Professional", model, 3, group, section));
    panel.addItem (radioRow ("Professional+", model, 4, group, section));
    panel.addItem (radioRow ("Extreme", model, 5, group, section));
}
} // namespace

void fillSettingsPanel (OptionsPanel& panel, VeldmereProcessor& processor, const SettingsMenuActions& actions)
{
    auto& settings = processor.settings;
    panel.clearItems();

    if (processor.updateAvailable.load())
    {
        // atomic_load reads each shared string pointer atomically, so another thread can swap it
        // while the menu fills.
        const auto version = *std::atomic_load (&processor.latestVersion);
        // The link comes from the network: anything but a web page is not opened.
        auto url = *std::atomic_load (&processor.updateUrl);
        if (! LinkOpener::isWebLink (url))
            url.clear();
        // When the link is rejected, the row is still shown but does nothing when chosen.
        panel.addItem (actionRow ("Update Available: v" + version, [openLink = actions.openLink, url]
                                  {
                                      if (url.isNotEmpty() && openLink)
                                          openLink (url);
                                  }));
        panel.addSeparator();
    }

    panel.addItem (actionRow ("About", actions.showAboutBox));
    addWindowSizeRows (panel, processor, actions);
    panel.addSeparator();

    panel.addSectionHeader ("Reference Level", "refLevel");
    panel.addItem (radioRow ("-18 dBFS = +4 dBu (Default)", settings.refLevel, 1, SettingsGroups::referenceLevel, "refLevel"));
    panel.addItem (radioRow ("-20 dBFS = +4 dBu", settings.refLevel, 0, SettingsGroups::referenceLevel, "refLevel"));
    panel.addSeparator();

    panel.addItem (toggleRow ("Edit While Bypassed", settings.editWhileBypassed));
    panel.addItem (toggleRow ("Value Edit", settings.showValues));
    panel.addItem (toggleRow ("Clipper Bias Mode", settings.clipBiasMode));
    // This row does not write useOpenGL itself; it passes the inverse of the current value to
    // setOpenGLEnabled.
    panel.addItem ({ "OpenGL Renderer", OptionsPanelItem::toggleRow, settings.useOpenGL.load(), true, 0, {},
                     [&settings, setOpenGL = actions.setOpenGLEnabled]
                     {
                         if (setOpenGL)
                             setOpenGL (! settings.useOpenGL.load());
                     } });
    panel.addSeparator();

    panel.addItem ({ "Secret Mode", OptionsPanelItem::toggleRow, settings.proPlusEnabled.load(), true, 0, {},
                     [&settings, demote = actions.demoteModelMode]
                     {
                         // The new value is stored before demote runs, and demote runs only when
                         // the mode is switched off.
                         const bool nowOn = ! settings.proPlusEnabled.load();
                         settings.proPlusEnabled.exchange (nowOn);
                         if (! nowOn && demote)
                             demote();
                     } });
    panel.addSeparator();

    addBounceRows (panel, processor);
    panel.addSeparator();

    // Without a maker site there is no manual to open: the row is shown faded and does nothing.
    auto manual = actionRow ("Manual", [openLink = actions.openLink, url = actions.manualUrl]
                             {
                                 if (url.isNotEmpty() && openLink)
                                     openLink (url);
                             });
    // enabled is set after the row is built, because actionRow always makes enabled rows.
    manual.enabled = actions.manualUrl.isNotEmpty();
    panel.addItem (std::move (manual));
}

int demotedModelMode (int mode)
{
    // For example, 5 gives 6, 3 and 4 give 2, and 0, 1, 2 or 6 come back unchanged.
    switch (mode)
    {
        case 5: return 6;
        case 3:
        case 4: return 2;
        default: return mode;
    }
}
