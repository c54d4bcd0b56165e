/*
 * Turns whois reply text into values. WhoisLines splits a reply into lines, and whois_value
 * matches a key at the start of a line, ignoring case, and returns the rest of the line. Each
 * parser walks those lines and either fills a WhoisContext or returns one value. The RADB,
 * regional and ARIN parsers use Narrowest to prefer the most specific address range when a reply
 * lists several. The ARIN list form yields a handle, which the caller has to query again.
 */
#include <cctype>
#include <ctime>

#include "engine/clock.h"
#include "engine/whois.h"

namespace {

// The longest value any parser keeps; a longer value is cut to this length, not rejected.
constexpr size_t FIELD_LIMIT = 255;

// Keeps the first value found, cut to the field size.
void fill(std::string &field, const std::string &value) {
  // Only a field still holding the "?" placeholder takes a value, so the context must start with
  // "?" in every field it wants filled.
  if (field == "?") field = value.substr(0, FIELD_LIMIT);
}

// False on empty text, so an empty origin never reaches std::stoull in radb_parse.
bool all_digits(const std::string &text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Narrowest-prefix tracking of the route and inetnum lines.
struct Narrowest {
  // Stays false until the first range is seen, so the first range is always taken.
  bool any = false;
  uint64_t width = 0;
  // True when the range is narrower than every earlier one.
  bool take(const AddressRange &range) {
    const uint64_t w = uint64_t(range.second) - range.first;
    // Equal widths return false, so of two same-sized ranges the one seen first stays chosen.
    if (any && w >= width) return false;
    any = true;
    width = w;
    return true;
  }
};

}  // namespace

// Gives one LF-ended line per call, with one trailing CR removed. Once no LF remains, the leftover
// text is the last line, and it is dropped when empty. "a\r\nb" yields "a" then "b"; "a\n" yields
// only "a"; "a\n\nb" yields an empty middle line.
bool WhoisLines::next(std::string_view *line) {
  if (m_done) return false;
  const size_t end = m_rest.find('\n');
  std::string_view piece = m_rest.substr(0, end);
  if (end == std::string_view::npos) {
    m_done = true;
    m_rest = {};
  } else {
    m_rest.remove_prefix(end + 1);
  }
  if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
  if (m_done && piece.empty()) return false;  // nothing after the last LF
  *line = piece;
  return true;
}

// The lines are views into reply, so reply must outlive the vector.
std::vector<std::string_view> whois_lines(std::string_view reply) {
  std::vector<std::string_view> lines;
  for (std::string_view line : WhoisLines(reply)) lines.push_back(line);
  return lines;
}

// The key must match at the very start of the line, ignoring case. Leading blanks and tabs of the
// value are removed, and trailing text is kept. Key "origin:" with line "Origin:   AS15169" gives
// "15169"; a lower-case "as15169" keeps its letters.
std::optional<std::string> whois_value(std::string_view key, std::string_view line) {
  if (line.size() < key.size()) return std::nullopt;
  for (size_t i = 0; i < key.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) !=
        std::tolower(static_cast<unsigned char>(key[i]))) {
      return std::nullopt;
    }
  }
  std::string_view rest = line.substr(key.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  // "AS15169" carries the number 15169; "ASUS" is a name.
  if (rest.size() > 2 && rest[0] == 'A' && rest[1] == 'S' &&
      std::isdigit(static_cast<unsigned char>(rest[2]))) {
    rest.remove_prefix(2);
  }
  return std::string(rest);
}

// Each line fills at most one field, tried in the order shown.
void quillnet_parse(WhoisContext *c, std::string_view reply) {
  for (std::string_view line : WhoisLines(reply)) {
    if (auto v = whois_value("origin-as:", line))
      fill(c->origin_as, *v);
    else if (auto v = whois_value("prefix:", line))
      fill(c->prefix, *v);
    else if (auto v = whois_value("as-path:", line))
      fill(c->as_path, *v);
    else if (auto v = whois_value("org-name:", line))
      fill(c->org_name, *v);
    else if (auto v = whois_value("net-name:", line))
      fill(c->net_name, *v);
    else if (auto v = whois_value("cache-date:", line)) {
      if (c->cache_time != 0) continue;
      // strtoll gives 0 for text with no leading digits, which leaves cache_time at 0, so a later
      // cache-date line can still set it.
      c->cache_time = std::strtoll(v->c_str(), nullptr, 10);
      if (c->cache_time != 0) {
        c->cache_date = vkt_format_time(c->cache_time, true, "%d-%b-%y %H:%M:%S %Z");
      }
    }
  }
}

void ris_parse(WhoisContext *c, std::string_view reply) {
  for (std::string_view line : WhoisLines(reply)) {
    if (auto v = whois_value("origin:", line))
      fill(c->origin_as, *v);
    else if (auto v = whois_value("route:", line))
      fill(c->prefix, *v);
    else if (auto v = whois_value("descr:", line)) {
      // One descr line fills both fields, and each keeps its own first value.
      fill(c->org_name, *v);
      fill(c->net_name, *v);
    }
  }
}

uint32_t radb_parse(std::string_view reply) {
  // The origin of the most specific route, wherever it stands in the reply;
  // a local-as line ends the scan.
  Narrowest narrowest;
  bool wanted = false;
  std::optional<std::string> found;
  for (std::string_view line : WhoisLines(reply)) {
    if (auto v = whois_value("local-as:", line)) {
      found = v;
      break;
    }
    if (auto v = whois_value("route:", line)) {
      const auto range = parse_range_cidr(*v);
      // A route that does not parse as CIDR also clears wanted, so its origin is skipped.
      wanted = range && narrowest.take(*range);
    } else if (auto v = whois_value("origin:", line); v && wanted) {
      found = v;
      wanted = false;  // the first origin of that route
    }
  }
  // 0 stands for no AS number found.
  if (!found) return 0;
  strip_spaces(*found);
  // At most ten digits, so stoull cannot throw. 4294967296 passes this check but fails the next,
  // which gives 0.
  if (!all_digits(*found) || found->size() > 10) return 0;
  const unsigned long long number = std::stoull(*found);
  return number <= 0xFFFFFFFFull ? uint32_t(number) : 0;
}

namespace {

// Lines after the narrowest "inetnum:" count; wider ones stop the counting.
template <typename Visit>
void counted_lines(std::string_view reply, Visit visit) {
  Narrowest narrowest;
  bool counting = true;
  for (std::string_view line : WhoisLines(reply)) {
    if (auto v = whois_value("inetnum:", line)) {
      // Registries write ranges as a.b.c.d - e.f.g.h or a.b.c.d/n.
      auto range = parse_range_cidr(*v);
      if (!range) range = parse_range_dash(*v);
      if (range) counting = narrowest.take(*range);
      // inetnum lines themselves never reach visit.
      continue;
    }
    visit(line, counting);
  }
}

}  // namespace

std::optional<std::string> regional_parse_netname(std::string_view reply) {
  std::optional<std::string> name;
  counted_lines(reply, [&](std::string_view line, bool counting) {
    if (!counting) return;
    // Each counted netname overwrites the last, so the last counted one wins.
    if (auto v = whois_value("netname:", line)) name = v->substr(0, FIELD_LIMIT);
  });
  return name;
}

std::optional<std::string> regional_parse_orgname(std::string_view reply) {
  std::optional<std::string> org, descr;
  bool last_counted = true;
  counted_lines(reply, [&](std::string_view line, bool counting) {
    // Ends up holding whether the reply's last visited line was counted.
    last_counted = counting;
    if (auto v = whois_value("orgname:", line); v && counting) org = v->substr(0, FIELD_LIMIT);
    if (auto v = whois_value("descr:", line); v && !descr) descr = v->substr(0, FIELD_LIMIT);
  });
  if (org) return org;
  // descr is the first one anywhere in the reply. It is used only when no counted orgname exists
  // and the last line was counted.
  if (descr && last_counted) return descr;
  return std::nullopt;
}

// A netname line anywhere gives a single network, with false. Otherwise the handle in parentheses
// with the narrowest range is returned, with true, and the caller queries by that handle.
std::optional<std::pair<std::string, bool>> arin_parse_netname_or_handle(std::string_view reply) {
  for (std::string_view line : WhoisLines(reply)) {
    if (auto v = whois_value("netname:", line)) {
      return std::pair{v->substr(0, FIELD_LIMIT), false};
    }
  }
  // A list of networks: "Name (HANDLE) a.b.c.d - e.f.g.h", the range
  // possibly alone on the next line.
  Narrowest narrowest;
  std::optional<std::string> best;
  std::optional<std::string> waiting;  // a handle whose range may follow on the next line
  for (std::string_view line : WhoisLines(reply)) {
    // A handle seen without a range waits one line. A dash range on that next line counts for it,
    // and anything else drops it; the next line is still scanned for its own handle.
    if (waiting) {
      const auto range = parse_range_dash(line);
      if (range && narrowest.take(*range)) best = waiting;
      waiting.reset();
    }
    auto handle = paren_content(line);
    // Handles with blanks, control bytes, a leading '-' or over 255 bytes are skipped, because the
    // chosen handle is sent as a query.
    if (!handle || !whois_handle_is_safe(*handle)) continue;
    std::optional<AddressRange> range;
    if (auto rest = after_paren(line)) range = parse_range_dash(*rest);
    if (!range) {
      waiting = std::move(handle);
    } else if (narrowest.take(*range)) {
      best = std::move(handle);
    }
  }
  if (!best) return std::nullopt;
  return std::pair{*best, true};
}

std::optional<std::string> arin_parse_orgname(std::string_view reply) {
  for (std::string_view line : WhoisLines(reply)) {
    if (auto v = whois_value("orgname:", line)) return v->substr(0, FIELD_LIMIT);
  }
  return std::nullopt;
}
