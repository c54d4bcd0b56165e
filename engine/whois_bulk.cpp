/*
 * Builds bulk whois queries that list up to BULK_MAX addresses, sends each through run, and parses
 * the reply into the per-entry asn, netname and orgname arrays, plus geographic arrays for a
 * BulkGeoLookup. A BulkGeoLookup is passed wherever a BulkLookup is expected. run clamps the
 * count, clears the entries, queries and then calls the parser, and each parser clamps the count
 * again. ris_bulk_parse matches reply lines to entries by their order in the reply; the other two
 * parsers match by the address quoted in each line through AskedEntries, and fall back to reply
 * order when no address can be read. Parse problems are reported only when the context is verbose.
 */
#include "engine/whois_bulk.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>

#include "engine/session.h"
#include "engine/whois_hosts.h"

namespace {

__attribute__((format(printf, 2, 3))) void report(const WhoisContext *c, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Text passes on through "%s", so a percent sign that came from a reply is never read as a
  // format directive.
  if (c && c->session) {
    vkt_whois_message(c->session, "%s", text);
  } else {
    std::fputs(text, stderr);
  }
}

template <size_t N>
void store(std::array<char, N> &field, std::string_view value) {
  // Values longer than N - 1 characters are cut, and the field always ends with a terminator.
  const size_t n = std::min(value.size(), N - 1);
  std::copy_n(value.begin(), n, field.begin());
  field[n] = '\0';
}

// Takes the address in network order, the same way b.ip holds it.
std::string dotted(uint32_t network_order) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{network_order};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// The number in a value with its whitespace removed; its leading digits
// when it is not all digits (reported when verbose).
uint32_t as_number(const WhoisContext *c, std::string value) {
  strip_spaces(value);
  size_t digits = 0;
  while (digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits]))) {
    ++digits;
  }
  if (digits < value.size() && c && c->verbose) {
    report(c, "Parse error at '%c': non-numeric value at position %d of %s).\n", value[digits],
           int(digits), value.c_str());
  }
  const unsigned long long n =
      digits ? std::strtoull(value.substr(0, digits).c_str(), nullptr, 10) : 0;
  // The digits are cut at the first non-digit, so "12 34x" becomes "1234x" and gives 1234, with a
  // report at 'x'. More than 32 bits gives 0, the same as no digits, and ris_bulk_parse treats 0
  // as no number.
  return n <= 0xFFFFFFFFull ? uint32_t(n) : 0;
}

double coordinate(const WhoisContext *c, std::string value) {
  strip_spaces(value);
  int points = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char ch = value[i];
    // ++points is evaluated only for a '.', so the second point fails. The loop only reports;
    // strtod still reads "12.5.3" as 12.5.
    const bool ok = std::isdigit(static_cast<unsigned char>(ch)) || (ch == '.' && ++points == 1);
    if (!ok) {
      if (c && c->verbose) {
        report(c, "Parse error at '%c': can't parse value at position %d of %s).\n", ch, int(i),
               value.c_str());
      }
      break;
    }
  }
  return std::strtod(value.c_str(), nullptr);
}

void clear_entries(BulkLookup *b) {
  // Covers only the first count entries, so run clamps count before calling this.
  for (int i = 0; i < b->count; ++i) {
    b->asn[size_t(i)] = 0;
    b->netname[size_t(i)][0] = '\0';
    b->orgname[size_t(i)][0] = '\0';
  }
}

// The entries asked for each address. A reply may give a line per address for
// every few bytes it is allowed, so finding the entry a line answers must not
// cost a pass over the whole batch.
class AskedEntries {
 public:
  explicit AskedEntries(const BulkLookup &b) {
    // Duplicate addresses in a batch each keep their own entry, listed in batch order.
    for (int i = 0; i < b.count; ++i) m_entries[b.ip[size_t(i)]].list.push_back(i);
  }
  // The entry asked for `address`: the first one not answered yet, else the
  // first one; -1 when the address was not asked. Entries once answered stay
  // answered, so each address's cursor only moves forward.
  int entry_of(const std::vector<bool> &answered, uint32_t address) {
    const auto it = m_entries.find(address);
    if (it == m_entries.end()) return -1;
    Entries &e = it->second;
    while (e.next < e.list.size() && answered[size_t(e.list[e.next])]) ++e.next;
    // For an address asked at entries 2 and 5, the first line answers 2 and the next answers 5. A
    // third line for that address goes back to 2 and overwrites it.
    return e.next < e.list.size() ? e.list[e.next] : e.list.front();
  }

 private:
  struct Entries {
    std::vector<int> list;  // in batch order
    size_t next = 0;        // no entry before it is unanswered
  };
  std::unordered_map<uint32_t, Entries> m_entries;
};

std::optional<uint32_t> address_in(std::string_view text) {
  std::string clean(text);
  strip_spaces(clean);
  in_addr a{};
  if (inet_pton(AF_INET, clean.c_str(), &a) != 1) return std::nullopt;
  // The result is in network order, matching the keys built from b.ip.
  return a.s_addr;
}

int entries(const BulkLookup &b) {
  return std::clamp(b.count, 0, BULK_MAX);
}

std::string address_lines(const BulkLookup &b) {
  std::string lines;
  // Sixteen bytes per line: the longest dotted address is 15 characters, plus the newline.
  lines.reserve(size_t(entries(b)) * 16);
  for (int i = 0; i < entries(b); ++i) lines += dotted(b.ip[size_t(i)]) + "\n";
  return lines;
}

int run(WhoisContext *c, BulkLookup *b, const char *server, const std::string &query,
        const std::function<void(std::string_view)> &parse) {
  // The clamp is written back, so the parser and the caller see the same count; an empty batch
  // returns -1 without sending a query.
  b->count = std::clamp(b->count, 0, BULK_MAX);
  clear_entries(b);
  if (b->count == 0) return -1;
  const auto reply = whois_query(server, query);
  if (!reply) {
    whois_no_reply(c, server);
    return -1;
  }
  parse(*reply);
  // Returns 0 once any reply arrives, even when the parser matched no entry.
  return 0;
}

}  // namespace

std::string ris_bulk_query(const BulkLookup &b) {
  return "-k -1 -M\n" + address_lines(b) + "-k";
}

std::string cymru_bulk_query(const BulkLookup &b) {
  return "begin\n" + address_lines(b) + "end\n";
}

std::string quillnet_bulk_query(const BulkLookup &b) {
  // The id is our own text, but it must never end the quoted value or the line.
  std::string id(b.app_id.data(), strnlen(b.app_id.data(), b.app_id.size()));
  std::erase_if(id, [](char ch) { return ch == '"' || ch == '\r' || ch == '\n'; });
  return "begin\napp=\"" + id + "\"\n" + address_lines(b) + "end\n";
}

void ris_bulk_parse(const WhoisContext *c, BulkLookup *b, std::string_view reply) {
  b->count = entries(*b);
  // k is the entry being filled, and j counts the values already stored in it. An origin line, or
  // a note arriving after values, moves to the next entry.
  int k = 0, j = 0;
  bool in_note = false;
  // The service's header: the leading block of "%" lines up to a blank line.
  bool header = true;
  for (const std::string_view line : WhoisLines(reply)) {
    // The header is the leading run of "%" lines; the first line of any other kind, a blank line
    // included, ends it.
    if (header && !line.empty() && line.front() == '%') continue;
    header = false;
    if (k >= b->count) break;
    const bool note = line.size() >= 2 && line[0] == '%' && line[1] == ' ';
    if (note) {
      // A note where an object would be keeps that address's place.
      if (!in_note) {
        // A run of consecutive note lines holds one place. If entry 0 has an origin and notes
        // follow, k becomes 1 and j becomes 1, so the next origin goes to entry 2.
        if (j > 0) {
          ++k;
          j = 0;
        }
        if (k >= b->count) break;
        j = 1;
        if (c && c->verbose > 2) report(c, "%% MATCHED on '%.*s'\n", int(line.size()), line.data());
      }
      in_note = true;
      continue;
    }
    // A "%" line without the space continues a note block, so a note right after it does not take
    // another place.
    in_note = !line.empty() && line.front() == '%';
    if (auto v = whois_value("origin:", line)) {
      if (j > 0) {
        ++k;
        j = 0;
      }
      if (k >= b->count) break;
      // A zero or unreadable origin leaves j unchanged, so the next origin line fills the same
      // entry.
      if (const uint32_t n = as_number(c, *v)) {
        b->asn[size_t(k)] = n;
        ++j;
      } else if (c && c->verbose > 2) {
        report(c, "Skipping additional object for same query.\n");
      }
    } else if (auto v = whois_value("descr:", line)) {
      // orgname gets the whole descr value and netname gets its first word; with no blank in the
      // value, netname is the whole value.
      store(b->orgname[size_t(k)], *v);
      const size_t word = v->find_first_of(" \t");
      store(b->netname[size_t(k)], std::string_view(*v).substr(0, word));
      ++j;
    }
  }
}

void cymru_bulk_parse(const WhoisContext *c, BulkLookup *b, std::string_view reply) {
  b->count = entries(*b);
  std::vector<bool> answered(size_t(b->count), false);
  AskedEntries asked(*b);
  int next_in_order = 0;
  bool header = true;  // the first line is the service's header
  for (const std::string_view line : WhoisLines(reply)) {
    // std::exchange makes only the very first line count as the header.
    if (std::exchange(header, false) || line.empty()) continue;
    const size_t bar = line.find('|');
    // Lines without a usable address take the next entry nobody answered.
    const auto next_unanswered = [&] {
      while (next_in_order < b->count && answered[size_t(next_in_order)]) ++next_in_order;
      // The index returned may reach count once every entry is answered; that case is skipped at
      // the bounds check below.
      return next_in_order++;
    };
    int entry;
    if (bar != std::string_view::npos) {
      const size_t end = line.find('|', bar + 1);
      // The address is the second '|' column. With no second bar, npos takes the rest of the line
      // as the column.
      const auto address = address_in(line.substr(bar + 1, end == line.npos ? end : end - bar - 1));
      entry = address ? asked.entry_of(answered, *address) : next_unanswered();
      // A readable address that nobody asked for is skipped without using up a place in reply
      // order.
      if (address && entry < 0) continue;  // an address nobody asked for
    } else {
      entry = next_unanswered();
    }
    if (entry < 0 || entry >= b->count) continue;
    // The ASN is the first column, or the whole line when the line has no bar.
    b->asn[size_t(entry)] = as_number(c, std::string(line.substr(0, bar)));
    answered[size_t(entry)] = true;
  }
}

void quillnet_bulk_parse(const WhoisContext *c, BulkLookup *b, BulkGeoLookup *geo,
                         std::string_view reply) {
  b->count = entries(*b);
  std::vector<bool> answered(size_t(b->count), false);
  AskedEntries asked_entries(*b);
  // geo_found counts every geographic field stored in this reply, across all entries.
  if (geo) geo->geo_found = 0;
  int entry = 0, j = 0;
  bool dropping = false;
  for (std::string_view line : WhoisLines(reply)) {
    if (auto v = whois_value("IP:", line)) {
      if (const auto address = address_in(*v)) {
        const int asked = asked_entries.entry_of(answered, *address);
        // After an address nobody asked for, its fields are dropped until the next "IP:" line.
        dropping = asked < 0;  // an address nobody asked for
        if (!dropping) entry = asked;
        j = 0;
      } else if (j > 0) {
        ++entry;  // no usable address: the reply's order
        j = 0;
        dropping = false;
      }
      continue;
    }
    // Moving on in reply order can pass count, so the bounds are checked before any store.
    if (dropping || entry < 0 || entry >= b->count) continue;
    const size_t e = size_t(entry);
    bool field = true;
    if (auto v = whois_value("origin-as:", line)) {
      b->asn[e] = as_number(c, *v);
    } else if (auto v = whois_value("org-name:", line)) {
      store(b->orgname[e], *v);
    } else if (auto v = whois_value("net-name:", line)) {
      store(b->netname[e], *v);
    } else if (!geo) {
      field = false;
    } else if (auto v = whois_value("Longitude:", line)) {
      geo->longitude[e] = coordinate(c, *v);
      ++geo->geo_found;
    } else if (auto v = whois_value("Latitude:", line)) {
      geo->latitude[e] = coordinate(c, *v);
      ++geo->geo_found;
    } else if (auto v = whois_value("City:", line)) {
      store(geo->city[e], *v);
      ++geo->geo_found;
    } else if (auto v = whois_value("Country:", line)) {
      store(geo->country[e], *v);
      ++geo->geo_found;
    } else if (auto v = whois_value("Region:", line)) {
      store(geo->region[e], *v);
      ++geo->geo_found;
    } else {
      field = false;
    }
    if (field) {
      ++j;
      // Marking the entry answered sends a later line for the same address to that address's next
      // asked entry.
      answered[e] = true;
    }
  }
}

int ris_bulk_lookup(WhoisContext *c, BulkLookup *b) {
  return run(c, b, RIS_WHOIS_HOST, ris_bulk_query(*b),
             [&](std::string_view reply) { ris_bulk_parse(c, b, reply); });
}

int cymru_bulk_lookup(WhoisContext *c, BulkLookup *b) {
  return run(c, b, CYMRU_WHOIS_HOST, cymru_bulk_query(*b),
             [&](std::string_view reply) { cymru_bulk_parse(c, b, reply); });
}

int quillnet_bulk_lookup(WhoisContext *c, BulkLookup *b) {
  // The null geo pointer limits parsing to asn, orgname and netname.
  return run(c, b, QUILLNET_WHOIS_HOST, quillnet_bulk_query(*b),
             [&](std::string_view reply) { quillnet_bulk_parse(c, b, nullptr, reply); });
}

int quillnet_bulk_geo_lookup(WhoisContext *c, BulkGeoLookup *b) {
  // Reset here as well, because an empty batch or a failed query returns before the parser runs.
  b->geo_found = 0;
  return run(c, b, QUILLNET_WHOIS_HOST, quillnet_bulk_query(*b),
             [&](std::string_view reply) { quillnet_bulk_parse(c, b, b, reply); });
}
