/*
 * Parse errors throw and are caught here, so every failure returns the same empty object. Comments
 * in the text count as errors.
 */
#include "EmbeddedDocuments.h"

nlohmann::json parseJsonBytes (const void* data, std::size_t size)
{
    if (data == nullptr || size <= 2)
        return nlohmann::json::object();

    const auto* begin = static_cast<const char*> (data);
    try
    {
        return nlohmann::json::parse (begin, begin + size, nullptr, true, false);
    }
    catch (const nlohmann::json::exception&)
    {
        return nlohmann::json::object();
    }
}
