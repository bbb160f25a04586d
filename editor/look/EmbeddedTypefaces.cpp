/*
 * Loads each embedded font resource into a typeface once, through function-local statics, and
 * returns shared pointers to them. A missing resource yields a null pointer, which callers must
 * handle.
 */
#include "EmbeddedTypefaces.h"

#include "BinaryData.h"

namespace EmbeddedTypefaces
{
namespace
{
juce::Typeface::Ptr load (const char* resourceName)
{
    int size = 0;
    if (const char* data = BinaryData::getNamedResource (resourceName, size))
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    return {};
}
} // namespace

juce::Typeface::Ptr latin()
{
    static const auto typeface = load ("PlayRegular_ttf");
    return typeface;
}

juce::Typeface::Ptr japanese()
{
    static const auto typeface = load ("IBMPlexSansJPRegular_ttf");
    return typeface;
}

juce::Font latinFont (float height)
{
    return juce::Font (latin()).withHeight (height);
}

bool isEmbedded (const juce::Typeface* typeface) noexcept
{
    // Compares pointer identity with the loaded instances.
    return typeface != nullptr && (typeface == latin().get() || typeface == japanese().get());
}
} // namespace EmbeddedTypefaces
