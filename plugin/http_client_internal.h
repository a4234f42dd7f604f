// Rules of the HTTP client that its tests check directly.
#ifndef LUMORA_PLUGIN_HTTP_CLIENT_INTERNAL_H
#define LUMORA_PLUGIN_HTTP_CLIENT_INTERNAL_H

#include <string>

// True when a POST at `from` must not follow a redirect to `to`: `from` is an https URL and `to` is
// not (a redirect may never take the message off an encrypted connection).
bool http_redirect_leaves_https(const std::u16string& from, const std::u16string& to);

#endif  // LUMORA_PLUGIN_HTTP_CLIENT_INTERNAL_H
