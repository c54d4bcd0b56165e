// A DNS answer message for an e-mail target's domain: MX and A records. A refused message
// leaves no records; the records found fit in the bytes received; every host name is
// printable ASCII with its dots and backslashes escaped, and at most 255 wire bytes long.
#include "services/dns_answer.h"

#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

// The wire length of a name written as text: one byte per label length and per character,
// an escape standing for one byte.
size_t wireLength(const std::string &text) {
  if (text == ".") return 1;
  size_t bytes = 2;  // the first label's length byte and the root's
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      const bool decimal = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
      i += decimal ? 3 : 1;
    }
    ++bytes;  // a character, or the length byte of the next label at a dot
  }
  return bytes;
}

void checkName(const std::string &text) {
  FUZZ_CHECK(!text.empty());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    FUZZ_CHECK(c > 0x20 && c < 0x7F);
    if (c == '\\') {  // an escape: "\." "\\" or three decimal digits
      FUZZ_CHECK(i + 1 < text.size());
      const char e = text[i + 1];
      if (e == '.' || e == '\\') {
        ++i;
      } else {
        FUZZ_CHECK(i + 3 < text.size());
        for (size_t d = 1; d <= 3; ++d) FUZZ_CHECK(text[i + d] >= '0' && text[i + d] <= '9');
        i += 3;
      }
    }
  }
  // No trailing dot but the root's (an escaped dot may end a label).
  FUZZ_CHECK(text == "." || text.back() != '.' || text[text.size() - 2] == '\\');
  FUZZ_CHECK(wireLength(text) <= 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);  // exactly sized: overreads are caught
  const DnsAnswer answer = DecodeDnsAnswer(exact.empty() ? nullptr : exact.data(), exact.size());
  FUZZ_CHECK(DnsAnswerStatusName(answer.status) != nullptr);
  if (answer.status != DnsAnswerStatus::Ok) {
    FUZZ_CHECK(answer.mx.empty() && answer.a.empty());
    return 0;
  }
  FUZZ_CHECK(size >= 12);
  FUZZ_CHECK(answer.rcode <= 15);
  // Each record takes at least an owner byte, ten fixed bytes and its data.
  FUZZ_CHECK(answer.mx.size() * 14 + answer.a.size() * 15 <= size - 12);
  for (const DnsMxRecord &mx : answer.mx) checkName(mx.host);
  return 0;
}
