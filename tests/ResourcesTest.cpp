/*
 * Checks the embedded resource table against the files in the source tree's resources folder:
 * every entry's bytes and size match its file and a zero byte follows the data. Lookup names
 * derive from file names, and any other spelling, or a null name, is not found and sets the size
 * to zero.
 */
#include "BinaryData.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

TEST (Resources, EveryEmbeddedFileIsFoundWithItsSizeAndATrailingZero)
{
    const auto folder = juce::File (VELDMERE_SOURCE_DIR).getChildFile ("resources");
    ASSERT_GT (BinaryData::namedResourceListSize, 0);
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto name = BinaryData::namedResourceList[i];
        const auto file = folder.getChildFile (BinaryData::originalFilenames[i]);
        // Starting at -1 means a lookup that left the size untouched fails the size check.
        int size = -1;
        const auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        EXPECT_EQ (size, (int) file.getSize()) << name;
        // Reads one byte past the reported size; that byte must be zero.
        EXPECT_EQ (data[size], 0) << name << ": documents are read as zero-terminated text";

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (file.loadFileAsData (onDisk)) << file.getFullPathName();
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), (size_t) size), 0) << name;
    }
}

TEST (Resources, NamesFollowTheFileNames)
{
    struct Case
    {
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        { "PlayRegular_ttf", "Play-Regular.ttf" },
        { "IBMPlexSansJPRegular_ttf", "IBMPlexSansJP-Regular.ttf" },
    };
    for (const auto& c : cases)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr) << c.name;
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (c.name), c.file);
        const unsigned char trueType[] = { 0, 1, 0, 0 };
        EXPECT_EQ (std::memcmp (data, trueType, 4), 0) << c.name << " is a TrueType font";
    }
}

TEST (Resources, UnknownNamesAreNotFound)
{
    const char* misses[] = { "", "Play-Regular.ttf", "playregular_ttf", "PLAYREGULAR_TTF", "PlayRegular", "PlayRegular_ttf ",
                             "filter_coefficients.json" };
    for (const auto* name : misses)
    {
        // Starting at 123 shows that a miss really writes zero into the size.
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }
    int size = 123;
    // A null name is a miss as well, with the size zeroed in the same way.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}
