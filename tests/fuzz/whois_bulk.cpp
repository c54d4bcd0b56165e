// Bulk whois replies of RIPE RIS, Team Cymru and Quillnet (plain and with positions), for a
// batch whose size and addresses come from the input. The parsers fill only the entries that
// were asked for, keep every text terminated within its field, and the queries hold exactly
// one line per address.
#include "engine/whois_bulk.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/session.h"
#include "fuzz_support.h"

namespace {

constexpr uint32_t kUntouched = 0xA5A5A5A5u;

template <size_t N>
bool terminated(const std::array<char, N> &field) {
  return std::memchr(field.data(), '\0', N) != nullptr;
}
// One call per field: a byte loop here would be most of the case's time.
template <size_t N>
bool untouched(const std::array<char, N> &field) {
  static const std::array<char, N> marked = [] {
    std::array<char, N> a;
    a.fill('Z');
    return a;
  }();
  return std::memcmp(field.data(), marked.data(), N) == 0;
}

size_t lineCount(const std::string &text) {
  return size_t(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const auto geo = std::make_unique<BulkGeoLookup>();
  BulkGeoLookup &b = *geo;
  FuzzInput in(data, size);
  const uint8_t which = in.u8() % 4;
  // Mostly small batches (quick cases); sizes around the limits too: none, negative, past
  // BULK_MAX.
  const uint8_t size_byte = in.u8();
  const int16_t wanted = size_byte < 240 ? int16_t(size_byte % 40) : int16_t(in.u16());
  const int asked = std::clamp<int>(wanted, 0, BULK_MAX);

  // Every entry marked; the caller clears the asked ones before the parse, as a lookup does.
  for (int i = 0; i < BULK_MAX; ++i) {
    const size_t e = size_t(i);
    b.asn[e] = kUntouched;
    b.netname[e].fill('Z');
    b.orgname[e].fill('Z');
    b.country[e].fill('Z');
    b.region[e].fill('Z');
    b.city[e].fill('Z');
    b.latitude[e] = b.longitude[e] = std::nan("");
  }
  for (int i = 0; i < asked; ++i) {
    const size_t e = size_t(i);
    b.asn[e] = 0;
    b.netname[e][0] = b.orgname[e][0] = b.country[e][0] = b.region[e][0] = b.city[e][0] = '\0';
  }
  // Addresses: a few from the input, repeated over the batch (repeats are legal).
  const int distinct = 1 + in.below(8);
  uint32_t addresses[8];
  for (int i = 0; i < distinct; ++i) addresses[i] = in.u32();
  for (int i = 0; i < BULK_MAX; ++i) b.ip[size_t(i)] = addresses[i % distinct];
  const std::string_view id = in.shortText();
  b.app_id.fill('A');  // not terminated: the query must stop at the field's end
  std::copy(id.begin(), id.end(), b.app_id.begin());
  b.count = wanted;
  b.geo_found = -1;

  // The parsers' reports go to a session as messages, as in a trace; its handlers drop them.
  static VKTSession *const session = [] {
    vkt_set_handlers([](VKTSession *, int32_t, void *) {},
                     [](VKTSession *, int32_t, void *) { return int32_t(0); });
    return vkt_session_new();
  }();
  WhoisContext context;
  context.verbose = in.below(4);
  context.session = session;
  const std::string_view rest = in.rest();
  // A copy of exactly the reply's size, so a read past its end is caught.
  const std::vector<char> copy(rest.begin(), rest.end());
  const std::string_view reply(copy.empty() ? nullptr : copy.data(), copy.size());

  std::string query;
  switch (which) {
    case 0:
      query = ris_bulk_query(b);
      ris_bulk_parse(&context, &b, reply);
      FUZZ_CHECK(lineCount(query) == size_t(asked) + 1);
      break;
    case 1:
      query = cymru_bulk_query(b);
      cymru_bulk_parse(&context, &b, reply);
      FUZZ_CHECK(lineCount(query) == size_t(asked) + 2);
      break;
    case 2:
      query = quillnet_bulk_query(b);
      quillnet_bulk_parse(&context, &b, nullptr, reply);
      FUZZ_CHECK(lineCount(query) == size_t(asked) + 3);
      break;
    default:
      query = quillnet_bulk_query(b);
      quillnet_bulk_parse(&context, &b, &b, reply);
      FUZZ_CHECK(lineCount(query) == size_t(asked) + 3);
      FUZZ_CHECK(b.geo_found >= 0 && size_t(b.geo_found) <= lineCount(std::string(reply)) + 1);
      break;
  }
  FUZZ_CHECK(b.count == asked);
  FUZZ_CHECK(query.find('\0') == std::string::npos);
  for (int i = 0; i < BULK_MAX; ++i) {
    const size_t e = size_t(i);
    if (i < asked) {
      FUZZ_CHECK(terminated(b.netname[e]) && terminated(b.orgname[e]));
      FUZZ_CHECK(terminated(b.country[e]) && terminated(b.region[e]) && terminated(b.city[e]));
    } else {
      FUZZ_CHECK(b.asn[e] == kUntouched);
      FUZZ_CHECK(untouched(b.netname[e]) && untouched(b.orgname[e]));
      FUZZ_CHECK(untouched(b.country[e]) && untouched(b.region[e]) && untouched(b.city[e]));
      FUZZ_CHECK(std::isnan(b.latitude[e]) && std::isnan(b.longitude[e]));
    }
  }
  return 0;
}
