/*
 * Binds libcurl at run time and checks links with its URL parser. The first load fills a table of
 * function pointers and publishes it through an atomic pointer only when every symbol was found
 * and curl's global set-up succeeded. Later calls reuse that outcome, good or bad.
 */
#include "platform/net/curl_api.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/net/curl_http.h"

namespace morva {

namespace {

constexpr const char* kCurlLibrary = "libcurl.so.4";

std::atomic<const CurlApi*> gCurl{nullptr};
std::string gCurlProblem;  // why it could not be loaded; written once, inside the load

}  // namespace

// Returns null and fills `problem` on failure; on success `problem` is left untouched. A failed
// load is not tried again.
const CurlApi* LoadCurl(std::string& problem) {
  static std::once_flag once;
  std::call_once(once, [] {
    static CurlApi api;
    void* lib = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      gCurlProblem = std::string("libcurl cannot be loaded (") + (why ? why : kCurlLibrary) + ")";
      return;
    }
    const char* missing = nullptr;
    // Copies the symbol's address bytewise, since `dlsym` returns an object pointer and not a
    // function pointer. Only the first missing name is kept for the error text.
    auto need = [&](const char* name, auto& function) {
      void* found = dlsym(lib, name);
      if (!found && !missing) missing = name;
      std::memcpy(&function, &found, sizeof function);
    };
    need("curl_global_init", api.global_init);
    need("curl_easy_strerror", api.easy_strerror);
    need("curl_url", api.url);
    need("curl_url_set", api.url_set);
    need("curl_url_get", api.url_get);
    need("curl_url_strerror", api.url_strerror);
    need("curl_url_cleanup", api.url_cleanup);
    need("curl_free", api.free);
    need("curl_version_info", api.version_info);
    need("curl_multi_init", api.multi_init);
    need("curl_multi_setopt", api.multi_setopt);
    need("curl_multi_cleanup", api.multi_cleanup);
    need("curl_multi_wakeup", api.multi_wakeup);
    need("curl_multi_add_handle", api.multi_add_handle);
    need("curl_multi_remove_handle", api.multi_remove_handle);
    need("curl_multi_perform", api.multi_perform);
    need("curl_multi_info_read", api.multi_info_read);
    need("curl_multi_poll", api.multi_poll);
    need("curl_easy_init", api.easy_init);
    need("curl_easy_setopt", api.easy_setopt);
    need("curl_easy_getinfo", api.easy_getinfo);
    need("curl_easy_cleanup", api.easy_cleanup);
    need("curl_slist_append", api.slist_append);
    need("curl_slist_free_all", api.slist_free_all);
    if (missing)
      gCurlProblem = std::string("libcurl cannot be loaded (") + kCurlLibrary + " has no " + missing + ")";
    else if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      gCurlProblem = "libcurl cannot be loaded (its global set-up failed)";
    else
      gCurl.store(&api, std::memory_order_release);
  });
  // Pairs with the release store, so whoever sees the pointer also sees the filled table.
  const CurlApi* api = gCurl.load(std::memory_order_acquire);
  if (!api) problem = gCurlProblem;
  return api;
}

// Never starts a load: null until one has succeeded.
const CurlApi* LoadedCurl() { return gCurl.load(std::memory_order_acquire); }

// Three outcomes: no value when there is no curl to check with, an empty string when the link
// passes, otherwise the reason it fails.
std::optional<std::string> HttpLinkProblem(const CurlApi* curl, const std::string& url) {
  if (url.empty()) return std::string(kCurlMalformedLinkText);
  if (!curl) return std::nullopt;
  CURLU* u = curl->url();
  std::string problem;
  if (CURLUcode rc = curl->url_set(u, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    problem = std::string(curl->easy_strerror(CURLE_URL_MALFORMAT)) + " (" + curl->url_strerror(rc) + ")";
  } else {
    char* scheme = nullptr;
    curl->url_get(u, CURLUPART_SCHEME, &scheme, 0);
    const bool web = scheme && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
    // The scheme string was allocated by libcurl, so it goes back through curl's own free, after
    // the comparison has read it.
    curl->free(scheme);
    if (!web) problem = curl->easy_strerror(CURLE_UNSUPPORTED_PROTOCOL);
  }
  curl->url_cleanup(u);
  return problem;
}

}  // namespace morva
