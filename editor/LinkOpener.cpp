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

juce::String& site()
{
    static juce::String base { makerSiteBase };
    return base;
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
    return site();
}

juce::String replaceMakerSite (juce::String newSite)
{
    std::swap (site(), newSite);
    return newSite;
}

juce::URL makerPage (const juce::String& path)
{
    return juce::URL (makerSite() + path);
}

bool isWebLink (const juce::String& link)
{
    const auto text = link.trim();
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return false;
    // Something must follow the scheme: a host, not a bare "https://".
    return juce::URL (text).getDomain().isNotEmpty();
}
} // namespace LinkOpener
