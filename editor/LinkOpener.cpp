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

juce::URL makerPage (const juce::String& path)
{
    return juce::URL (juce::String (makerSiteBase) + path);
}
} // namespace LinkOpener
