// One whois reply of each single-address service (first input byte picks the parser), and
// the line splitter and range readers they share.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/whois.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kFieldLimit = 255;

// Every line is a piece of the reply, in order, without its LF or the CR before it.
void checkLines(std::string_view reply) {
  const char *at = reply.data();
  size_t count = 0;
  for (std::string_view line : WhoisLines(reply)) {
    FUZZ_CHECK(line.data() >= at && line.data() + line.size() <= reply.data() + reply.size());
    FUZZ_CHECK(line.find('\n') == std::string_view::npos);
    FUZZ_CHECK(line.empty() || line.back() != '\r' ||
               (line.data() + line.size() < reply.data() + reply.size() &&
                line.data()[line.size()] == '\r'));
    at = line.data() + line.size();
    ++count;
  }
  size_t feeds = 0;
  for (char c : reply) feeds += c == '\n';
  FUZZ_CHECK(count >= feeds && count <= feeds + 1);
  // The same lines as a plain split on LF gives, each without one CR at its end, and without
  // an empty last piece.
  std::vector<std::string_view> expected;
  for (size_t start = 0;;) {
    const size_t end = reply.find('\n', start);
    std::string_view piece = reply.substr(start, end == std::string_view::npos ? end : end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (end == std::string_view::npos) {
      if (!piece.empty()) expected.push_back(piece);
      break;
    }
    expected.push_back(piece);
    start = end + 1;
  }
  FUZZ_CHECK(whois_lines(reply) == expected);
  FUZZ_CHECK(expected.size() == count);
}

void checkField(const std::string &field) {
  FUZZ_CHECK(field == "?" || field.size() <= kFieldLimit);
}

void checkName(const std::optional<std::string> &name) {
  FUZZ_CHECK(!name || name->size() <= kFieldLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t which = in.u8();
  // A copy of exactly the reply's size, so a read past its end is caught.
  const std::string_view rest = in.rest();
  const std::vector<char> copy(rest.begin(), rest.end());
  const std::string_view reply(copy.empty() ? nullptr : copy.data(), copy.size());

  switch (which % 9) {
    case 0: checkLines(reply); break;
    case 1: {
      WhoisContext c;
      c.verbose = 3;
      quillnet_parse(&c, reply);
      for (const std::string *f : {&c.origin_as, &c.as_path, &c.prefix, &c.org_name, &c.net_name})
        checkField(*f);
      FUZZ_CHECK(c.cache_time != 0 || c.cache_date.empty());
      break;
    }
    case 2: {
      WhoisContext c;
      ris_parse(&c, reply);
      for (const std::string *f : {&c.origin_as, &c.as_path, &c.prefix, &c.org_name, &c.net_name})
        checkField(*f);
      FUZZ_CHECK(c.as_path == "?");
      break;
    }
    case 3: {
      // A number the reply spells out (blanks inside it dropped).
      if (const uint32_t asn = radb_parse(reply)) {
        std::string text(reply);
        strip_spaces(text);
        FUZZ_CHECK(text.find(std::to_string(asn)) != std::string::npos);
      }
      break;
    }
    case 4: checkName(regional_parse_netname(reply)); break;
    case 5: checkName(regional_parse_orgname(reply)); break;
    case 6: {
      const auto found = arin_parse_netname_or_handle(reply);
      if (found && found->second) {
        // A handle is sent back to the server: it must not add whois commands.
        FUZZ_CHECK(whois_handle_is_safe(found->first));
        FUZZ_CHECK(reply.find("(" + found->first + ")") != std::string_view::npos);
      } else if (found) {
        FUZZ_CHECK(found->first.size() <= kFieldLimit);
      }
      break;
    }
    case 7: checkName(arin_parse_orgname(reply)); break;
    default: {
      for (std::string_view line : WhoisLines(reply)) {
        if (const auto range = parse_range_cidr(line)) FUZZ_CHECK(range->first <= range->second);
        (void)parse_range_dash(line);
        if (const auto inside = paren_content(line)) FUZZ_CHECK(inside->size() < line.size());
        if (const auto v = whois_value("origin:", line)) FUZZ_CHECK(v->size() <= line.size());
      }
      break;
    }
  }
  return 0;
}
