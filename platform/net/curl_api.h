#pragma once
// The libcurl functions the HTTP client calls, loaded at run time
// (curl_http.cpp's network thread, or the main thread for an offline device's
// first request), and the link check that needs them. Only the HTTP client
// includes this.
#include <curl/curl.h>

#include <optional>
#include <string>

namespace morva {

// libcurl's functions, as the client calls them. The library is not linked
// into the program: with its TLS, compression, name and directory libraries
// it would map and relocate some thirty shared objects at every start, and
// initialise OpenSSL, before the first frame, whether or not a request is ever
// made. It is loaded on the network thread instead (a device reported offline
// loads it on the main thread, on its first request, to tell a malformed link
// from one it may not fetch).
struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
  decltype(&::curl_version_info) version_info;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_setopt) multi_setopt;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// Loads libcurl and initialises it, once per process, from whichever thread
// asks first; null (with the reason in `problem`) when it cannot be had.
const CurlApi* LoadCurl(std::string& problem);

// The library once some thread has loaded it, else null (never waits).
const CurlApi* LoadedCurl();

// Why `url` cannot be fetched (curl's own words), or empty when it can: it must
// parse as a link with a host, and its scheme must be http or https. Nothing
// when only libcurl can tell and it is not loaded yet; an empty link needs no
// library.
std::optional<std::string> HttpLinkProblem(const CurlApi* curl, const std::string& url);

}  // namespace morva
