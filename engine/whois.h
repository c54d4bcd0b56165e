// The whois client: one TCP exchange per query on port 43, and parsers
// that pick values out of the replies of the Quillnet, RIPE RIS, RADB,
// ARIN, RIPE and APNIC services. Reentrant: one context per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VKTSession;

struct WhoisContext {
  int32_t verbose = 0;          // non-zero: report failures; above 2: bulk parser details
  std::string server;           // host for quillnet_lookup; empty: the Quillnet host
  std::string origin_as = "?";  // "?" = not found yet; the first value found wins
  std::string as_path = "?";
  std::string prefix = "?";
  std::string org_name = "?";
  std::string net_name = "?";
  std::string cache_date;         // Quillnet cache date, local time
  int64_t cache_time = 0;         // Quillnet cache date, seconds since 1970
  VKTSession *session = nullptr;  // messages go there as event 57; null: stderr
};

WhoisContext *whois_context_new();
void whois_context_reset(WhoisContext *context);

// Limits of one exchange. The defaults suit the real services; tests
// shorten them.
struct WhoisLimits {
  int read_timeout_ms = 20000;   // silence that ends the exchange
  int total_timeout_ms = 60000;  // the whole exchange
  size_t max_reply = 4 << 20;    // bytes
};
void whois_set_limits(const WhoisLimits &limits);
WhoisLimits whois_limits();

// The whole reply, or nothing when the server cannot be reached, closes
// without a byte, stays silent, or the reply passes the size or time limit.
// port: null for 43.
std::optional<std::string> whois_query(const char *server, const std::string &query,
                                       const char *port = nullptr);

// Reports "No reply from HOST." through the context (when verbose).
void whois_no_reply(const WhoisContext *context, const char *server);

// Single lookups. Addresses must be dotted IPv4 addresses; anything else
// is refused before a query is sent.
int quillnet_lookup(WhoisContext *context, const std::string &address);
int ris_lookup(WhoisContext *context, const std::string &address);
uint32_t radb_asn(WhoisContext *context, const std::string &address);
std::optional<std::string> regional_netname(WhoisContext *context, const std::string &address,
                                            const char *server);
std::optional<std::string> regional_orgname(WhoisContext *context, const std::string &address,
                                            const char *server);
std::optional<std::string> arin_netname(WhoisContext *context, const std::string &address);
std::optional<std::string> arin_orgname(WhoisContext *context, const std::string &address);

// --- reply parsing, on text alone ---

// Lines of a reply, split at LF with a trailing CR removed; empty lines kept
// (a last piece after the final LF only when it is not empty). Read one at a
// time, views into the reply: splitting costs what the text costs, whatever
// the number of lines.
class WhoisLines {
 public:
  explicit WhoisLines(std::string_view reply) : m_rest(reply) {}
  // The next line; false after the last one.
  bool next(std::string_view *line);

  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(WhoisLines *lines) : m_lines(lines) { ++*this; }
    std::string_view operator*() const { return m_line; }
    iterator &operator++() {
      if (m_lines && !m_lines->next(&m_line)) m_lines = nullptr;
      return *this;
    }
    bool operator==(const iterator &other) const { return m_lines == other.m_lines; }

   private:
    WhoisLines *m_lines = nullptr;
    std::string_view m_line;
  };
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

 private:
  std::string_view m_rest;
  bool m_done = false;
};

// All lines at once, for callers that need them together.
std::vector<std::string_view> whois_lines(std::string_view reply);
// The value of `key` at the start of a line (case ignored): blanks skipped,
// a leading "AS" before a digit dropped. Nothing when the key does not start the line.
std::optional<std::string> whois_value(std::string_view key, std::string_view line);

void quillnet_parse(WhoisContext *context, std::string_view reply);
void ris_parse(WhoisContext *context, std::string_view reply);
uint32_t radb_parse(std::string_view reply);
std::optional<std::string> regional_parse_netname(std::string_view reply);
std::optional<std::string> regional_parse_orgname(std::string_view reply);
// ARIN: the first "netname:" value, or the handle of the narrowest network
// of a list reply (second: true) to ask again with "!HANDLE".
std::optional<std::pair<std::string, bool>> arin_parse_netname_or_handle(std::string_view reply);
std::optional<std::string> arin_parse_orgname(std::string_view reply);

// --- ranges (host order) ---
bool parse_ipv4(const std::string &text, uint32_t *address = nullptr);
using AddressRange = std::pair<uint32_t, uint32_t>;
std::optional<AddressRange> range_from_pair(const std::string &first, const std::string &last);
std::optional<AddressRange> range_from_cidr(const std::string &address, int length);
std::optional<AddressRange> parse_range_dash(std::string_view text);
std::optional<AddressRange> parse_range_cidr(std::string_view text);
std::optional<std::string> paren_content(std::string_view text);
std::optional<std::string> after_paren(std::string_view text);
void strip_spaces(std::string &text);

// A handle is safe to send when it cannot add whois commands.
bool whois_handle_is_safe(std::string_view handle);
