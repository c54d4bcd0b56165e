#include "services/dns_answer.h"

#include <optional>

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kMaxNameWire = 255;
constexpr std::uint16_t kClassIn = 1;

// A failed read: the status the whole message gets.
struct Failure {
  DnsAnswerStatus status;
};

class Reader {
 public:
  Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

  std::size_t size() const { return m_size; }

  bool has(std::size_t at, std::size_t count) const { return at <= m_size && count <= m_size - at; }
  std::uint8_t byte(std::size_t at) const { return m_data[at]; }
  std::uint16_t u16(std::size_t at) const {
    return std::uint16_t((m_data[at] << 8) | m_data[at + 1]);
  }

  // Reads the name at `at`: its text into `text` (when given) and the offset just after the
  // name's own bytes (after its first pointer, if it has one). Nothing is read past the end.
  std::optional<Failure> name(std::size_t at, std::size_t *end, std::string *text) const {
    std::size_t wire = 0;    // length of the name on the wire, pointers followed
    std::size_t limit = at;  // a pointer must point before this: where the part starts
    std::optional<std::size_t> after;
    bool first = true;
    for (;;) {
      if (!has(at, 1)) return Failure{DnsAnswerStatus::Truncated};
      const std::uint8_t length = byte(at);
      const std::uint8_t kind = length & 0xc0;
      if (kind == 0xc0) {
        if (!has(at, 2)) return Failure{DnsAnswerStatus::Truncated};
        const std::size_t target = u16(at) & 0x3fff;
        if (!after) after = at + 2;
        // Strictly before the part of the name that holds the pointer: every jump lands
        // earlier than the last, so the walk ends however the pointers are arranged.
        if (target >= limit) return Failure{DnsAnswerStatus::BadName};
        at = limit = target;
        continue;
      }
      if (kind != 0) return Failure{DnsAnswerStatus::BadName};  // reserved label types
      wire += 1 + length;
      if (wire > kMaxNameWire) return Failure{DnsAnswerStatus::BadName};
      if (length == 0) {
        if (!after) after = at + 1;
        break;
      }
      if (!has(at + 1, length)) return Failure{DnsAnswerStatus::Truncated};
      if (text) {
        if (!first) text->push_back('.');
        AppendLabel(at + 1, length, text);
      }
      first = false;
      at += 1 + length;
    }
    if (text && first) *text = ".";
    *end = *after;
    return std::nullopt;
  }

 private:
  void AppendLabel(std::size_t at, std::size_t length, std::string *text) const {
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t c = byte(at + i);
      if (c == '.' || c == '\\') {
        text->push_back('\\');
        text->push_back(char(c));
      } else if (c > 0x20 && c < 0x7f) {
        text->push_back(char(c));
      } else {
        text->push_back('\\');
        text->push_back(char('0' + c / 100));
        text->push_back(char('0' + c / 10 % 10));
        text->push_back(char('0' + c % 10));
      }
    }
  }

  const std::uint8_t *m_data;
  std::size_t m_size;
};

DnsAnswer Refused(DnsAnswerStatus status, std::uint8_t rcode = 0) {
  DnsAnswer answer;
  answer.status = status;
  answer.rcode = rcode;
  return answer;
}

}  // namespace

DnsAnswer DecodeDnsAnswer(const std::uint8_t *data, std::size_t size) {
  if (!data) size = 0;
  const Reader in(data, size);
  if (!in.has(0, kHeaderSize)) return Refused(DnsAnswerStatus::Truncated);
  const std::uint8_t flags = in.byte(2);
  const std::uint8_t rcode = in.byte(3) & 0x0f;
  if ((flags & 0x80) == 0 || (flags & 0x78) != 0) return Refused(DnsAnswerStatus::NotAnAnswer);
  if ((flags & 0x02) != 0) return Refused(DnsAnswerStatus::Truncated, rcode);
  const std::size_t questions = in.u16(4);
  const std::size_t answers = in.u16(6);

  std::size_t at = kHeaderSize;
  for (std::size_t q = 0; q < questions; ++q) {
    std::size_t end = 0;
    if (const auto failure = in.name(at, &end, nullptr)) return Refused(failure->status, rcode);
    if (!in.has(end, 4)) return Refused(DnsAnswerStatus::Truncated, rcode);
    at = end + 4;
  }

  DnsAnswer answer;
  answer.rcode = rcode;
  for (std::size_t r = 0; r < answers; ++r) {
    std::size_t end = 0;
    if (const auto failure = in.name(at, &end, nullptr)) return Refused(failure->status, rcode);
    if (!in.has(end, 10)) return Refused(DnsAnswerStatus::Truncated, rcode);
    const std::uint16_t type = in.u16(end);
    const std::uint16_t rclass = in.u16(end + 2);
    const std::size_t length = in.u16(end + 8);
    const std::size_t rdata = end + 10;
    if (!in.has(rdata, length)) return Refused(DnsAnswerStatus::Truncated, rcode);
    at = rdata + length;
    if (rclass != kClassIn) continue;
    if (type == kDnsTypeA) {
      if (length != 4) return Refused(DnsAnswerStatus::BadRecord, rcode);
      answer.a.push_back(
          {in.byte(rdata), in.byte(rdata + 1), in.byte(rdata + 2), in.byte(rdata + 3)});
    } else if (type == kDnsTypeMx) {
      if (length < 3) return Refused(DnsAnswerStatus::BadRecord, rcode);
      // The exchanger's name must end exactly where the record's data ends; reading it from a
      // view cut at that end keeps it from running into the next record.
      const Reader record(data, at);
      DnsMxRecord mx;
      mx.preference = in.u16(rdata);
      std::size_t nameEnd = 0;
      if (const auto failure = record.name(rdata + 2, &nameEnd, &mx.host)) {
        return Refused(failure->status == DnsAnswerStatus::Truncated ? DnsAnswerStatus::BadRecord
                                                                     : failure->status,
                       rcode);
      }
      if (nameEnd != at) return Refused(DnsAnswerStatus::BadRecord, rcode);
      answer.mx.push_back(std::move(mx));
    }
  }
  return answer;
}

const char *DnsAnswerStatusName(DnsAnswerStatus status) {
  switch (status) {
    case DnsAnswerStatus::Ok: return "ok";
    case DnsAnswerStatus::Truncated: return "truncated";
    case DnsAnswerStatus::NotAnAnswer: return "not an answer";
    case DnsAnswerStatus::BadName: return "bad name";
    case DnsAnswerStatus::BadRecord: return "bad record";
  }
  return "unknown";
}
