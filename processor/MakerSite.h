#pragma once

// Scheme and host of the maker's web site, fixed at build time. The version service and the
// pages the editor links to live on the same host; empty means no such host is configured.
#ifndef VELDMERE_UPDATE_BASE_URL
 #define VELDMERE_UPDATE_BASE_URL ""
#endif

inline constexpr const char* makerSiteBase = VELDMERE_UPDATE_BASE_URL;
