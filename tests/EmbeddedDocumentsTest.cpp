/*
 * Checks that parseJsonBytes parses strictly and maps every failure, including trailing text,
 * comments, inputs of two bytes or fewer and a null pointer, to an empty JSON object.
 */
#include "engine/documents/EmbeddedDocuments.h"

#include <gtest/gtest.h>

#include <string>

TEST (EmbeddedDocuments, ParsesStrictlyAndTurnsEveryFailureIntoAnEmptyObject)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool parses;
    };
    const Case cases[] = {
        { "object", R"({"norm_factor": 1.5})", true },
        { "two bytes count as missing", R"({})", false },
        { "two bytes of anything", "[1", false },
        { "invalid JSON", R"({"a": )", false },
        { "trailing text", R"({"a": 1} x)", false },
        { "comment", "{\"a\": 1 /* c */}", false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
    {
        const auto doc = parseJsonBytes (c.bytes.data(), c.bytes.size());
        EXPECT_TRUE (doc.is_object()) << c.name;
        EXPECT_EQ (! doc.empty(), c.parses) << c.name;
    }
    // A null pointer yields an empty result whatever size is passed.
    EXPECT_TRUE (parseJsonBytes (nullptr, 100).empty());
}
