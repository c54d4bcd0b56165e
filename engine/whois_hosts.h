// The whois services the engine asks, in one place. Port 43 for all.
#pragma once

// The Quillnet service has no public host; its name stays under the
// reserved .invalid domain so that no query ever reaches a stranger.
constexpr const char *QUILLNET_WHOIS_HOST = "whois.quillnet.invalid";
constexpr const char *RIS_WHOIS_HOST = "riswhois.ripe.net";
constexpr const char *RADB_WHOIS_HOST = "whois.radb.net";
constexpr const char *CYMRU_WHOIS_HOST = "whois.cymru.com";
constexpr const char *ARIN_WHOIS_HOST = "whois.arin.net";
constexpr const char *RIPE_WHOIS_HOST = "whois.ripe.net";
constexpr const char *APNIC_WHOIS_HOST = "whois.apnic.net";

constexpr const char *WHOIS_PORT = "43";
