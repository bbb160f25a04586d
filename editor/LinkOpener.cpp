/*
 * Keeps the opener and the maker site as function-local statics made on first use; open and
 * makerPage read whatever the replace functions last swapped in, and each replace hands back the
 * previous value so a caller can restore it.
 */
#include "LinkOpener.h"

#include "../processor/MakerSite.h"

namespace LinkOpener
{
namespace
{
Opener& current()
{
    static Opener opener;
    return opener;
}

juce::String& currentSite()
{
    static juce::String site { makerSiteBase };
    return site;
}
} // namespace

void open (const juce::URL& url)
{
    if (auto& opener = current())
        opener (url);
    else
        url.launchInDefaultBrowser();
}

Opener replace (Opener opener)
{
    std::swap (current(), opener);
    return opener;
}

juce::String makerSite()
{
    return currentSite();
}

juce::String replaceMakerSite (juce::String site)
{
    std::swap (currentSite(), site);
    return site;
}

juce::URL makerPage (const juce::String& path)
{
    return juce::URL (makerSite() + path);
}
} // namespace LinkOpener
