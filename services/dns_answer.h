// Reads the MX and A records of a DNS answer message, as the resolver received it off the wire,
// keeping the order in which the server listed them: among mail exchangers of equal preference
// the first one listed is the one traced, so the order must survive decoding.
//
// Plain C++ without Qt, with no state: DecodeDnsAnswer is a pure function of its bytes.
//
// Contract:
// - It reads only data[0 .. size-1] (data may be null when size is 0), whatever the bytes say,
//   and its work is bounded by the size of the message.
// - The message must be a complete, standard answer (QR set, opcode 0, TC clear) with every
//   section it announces present in full. Anything else is refused with a status other than
//   Ok, and then the record lists are empty: a message cut short (the header included) or
//   marked truncated gives Truncated; a query or another opcode gives NotAnAnswer; a bad name
//   gives BadName; a record whose data does not match its type (an A record not 4 bytes long,
//   an MX record whose exchanger's name does not end exactly with its data) gives BadRecord.
// - Names may use compression. A pointer must point strictly before the name, or the part of a
//   name reached by an earlier pointer, in which it stands (a name may refer only to what came
//   before it), which rules out loops; a pointer that does not, a label longer than 63 bytes, a
//   reserved label type or a name longer than 255 bytes on the wire is BadName.
// - Only the answer section is kept, and in it only records of class IN and type MX (15) or A
//   (1), in message order, whatever their owner name (an answer that follows an alias lists the
//   alias first). Other types are skipped after their length is checked. The authority and
//   additional sections are not read.
// - The response code is reported as received; a server's error (rcode other than 0) is not a
//   decoding failure, and such an answer normally has no records.
// - Host names are given as text: labels joined by "." without a trailing dot, "." for the root
//   name. The space and bytes outside printable ASCII are written as "\DDD" (decimal), and "."
//   and "\" inside a label as "\." and "\\", so every name reads back unambiguously.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DnsMxRecord {
  std::uint16_t preference = 0;
  std::string host;

  bool operator==(const DnsMxRecord &) const = default;
};

// An IPv4 address in network order, as the record carries it.
using DnsIPv4 = std::array<std::uint8_t, 4>;

enum class DnsAnswerStatus { Ok, Truncated, NotAnAnswer, BadName, BadRecord };

struct DnsAnswer {
  DnsAnswerStatus status = DnsAnswerStatus::Ok;
  std::uint8_t rcode = 0;       // response code of the header (0 no error, 3 no such name)
  std::vector<DnsMxRecord> mx;  // in message order
  std::vector<DnsIPv4> a;       // in message order
};

inline constexpr std::uint16_t kDnsTypeA = 1;
inline constexpr std::uint16_t kDnsTypeMx = 15;

DnsAnswer DecodeDnsAnswer(const std::uint8_t *data, std::size_t size);

// The name of a status, for messages and test output.
const char *DnsAnswerStatusName(DnsAnswerStatus status);
