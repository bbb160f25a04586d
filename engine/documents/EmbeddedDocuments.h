#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>

// Parses the bytes of an embedded document. A missing resource, one of two bytes or
// fewer, or one that is not exactly one JSON value gives an empty object.
nlohmann::json parseJsonBytes (const void* data, std::size_t size);

// Fetches and parses an embedded document by resource name.
using DocumentSource = std::function<nlohmann::json (const char* resourceName)>;
