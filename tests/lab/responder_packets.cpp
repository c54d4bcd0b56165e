/*
 * Decodes probes and builds the reply datagrams lab_responder sends. parseProbe turns received
 * IPv4 bytes into a Probe. buildReply asks resolveAnswer which reply fits, builds the ICMP or TCP
 * payload, prepends a 20-byte header from ipHeader and hands the result to spoil for the hostile
 * change. Multi-byte fields are read and written big-endian through the get and put helpers, while
 * addresses stay in host order. Each checksum is summed with its own field at zero, so code that
 * alters bytes must re-sum the headers covering them, innermost first.
 */
#include "responder_packets.h"

#include <arpa/inet.h>

#include <algorithm>

namespace labwire {

namespace {

constexpr uint8_t PROTO_ICMP = 1;
constexpr uint8_t PROTO_TCP = 6;
constexpr uint8_t PROTO_UDP = 17;
constexpr uint8_t TCP_FIN = 0x01;
constexpr uint8_t TCP_SYN = 0x02;
constexpr uint8_t TCP_RST = 0x04;
constexpr uint8_t TCP_ACK = 0x10;
// Replies always carry this minimal header, so offsets into a reply assume the ICMP or TCP part
// starts at byte 20.
constexpr size_t IP_HEADER = 20;
constexpr size_t ICMP_HEADER = 8;
// An ICMP error of Linux quotes as much as fits in 576 bytes.
constexpr size_t LONGEST_QUOTE = 576 - IP_HEADER - ICMP_HEADER;

// These read big-endian, and the caller must check that the bytes exist, since span indexing does
// not.
uint16_t get16(std::span<const uint8_t> b, size_t at) {
  return uint16_t(b[at] << 8 | b[at + 1]);
}
uint32_t get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(get16(b, at)) << 16 | get16(b, at + 2);
}
void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  put16(b, at, uint16_t(v >> 16));
  put16(b, at + 2, uint16_t(v));
}

bool isError(Answer answer) {
  return answer == Answer::TimeExceeded || answer == Answer::PortUnreachable;
}

// Recomputes the checksum of the 20-byte IP header at `at`.
void resumIpHeader(std::vector<uint8_t> &b, size_t at) {
  // The field is zeroed first because the sum covers it, and an old value would spoil the new sum.
  put16(b, at + 10, 0);
  put16(b, at + 10, checksum(std::span(b).subspan(at, IP_HEADER)));
}

// Recomputes the ICMP checksum of a reply with a 20-byte outer header.
void resumIcmp(std::vector<uint8_t> &reply) {
  put16(reply, IP_HEADER + 2, 0);
  put16(reply, IP_HEADER + 2, checksum(std::span(reply).subspan(IP_HEADER)));
}

}  // namespace

// Adds 16-bit big-endian words into a wide sum, pads an odd last byte with a zero low byte, folds
// the carries back in and complements. Example: words totalling 0x1FFFE fold to 0xFFFF, which
// gives 0x0000. `partial` lets the TCP pseudo header join without being built.
uint16_t checksum(std::span<const uint8_t> data, uint32_t partial) {
  uint64_t sum = partial;
  size_t i = 0;
  for (; i + 1 < data.size(); i += 2) sum += uint32_t(data[i] << 8 | data[i + 1]);
  if (i < data.size()) sum += uint32_t(data[i] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}

std::optional<Probe> parseProbe(std::span<const uint8_t> bytes) {
  if (bytes.size() < IP_HEADER || (bytes[0] >> 4) != 4) return std::nullopt;
  Probe p;
  p.headerLength = size_t(bytes[0] & 0x0F) * 4;
  const size_t total = get16(bytes, 2);
  // Bytes past the total length, such as link padding, are dropped when the datagram is copied
  // below.
  if (p.headerLength < IP_HEADER || total < p.headerLength || total > bytes.size()) {
    return std::nullopt;
  }
  // The mask keeps the more-fragments flag and the offset but not don't-fragment, so a datagram
  // marked DF still passes.
  if ((get16(bytes, 6) & 0x3FFF) != 0) return std::nullopt;  // a fragment
  p.datagram.assign(bytes.begin(), bytes.begin() + ptrdiff_t(total));
  const std::span<const uint8_t> d(p.datagram);
  p.ttl = d[8];
  p.protocol = d[9];
  p.source = get32(d, 12);
  p.destination = get32(d, 16);
  const size_t t = p.headerLength;
  const size_t left = total - t;
  switch (p.protocol) {
    case PROTO_ICMP:
      // Id and sequence are read whatever the type, but they only mean something for echo
      // messages.
      if (left < ICMP_HEADER) return std::nullopt;
      p.icmpType = d[t];
      p.echoId = get16(d, t + 4);
      p.echoSequence = get16(d, t + 6);
      p.payloadLength = left - ICMP_HEADER;
      return p;
    case PROTO_UDP:
      if (left < 8) return std::nullopt;
      p.sourcePort = get16(d, t);
      p.destinationPort = get16(d, t + 2);
      p.payloadLength = left - 8;
      return p;
    case PROTO_TCP: {
      if (left < 20) return std::nullopt;
      // The data offset is the top nibble of byte 12, counted in 32-bit words, and it must fit in
      // what the datagram holds.
      const size_t offset = size_t(d[t + 12] >> 4) * 4;
      if (offset < 20 || offset > left) return std::nullopt;
      p.sourcePort = get16(d, t);
      p.destinationPort = get16(d, t + 2);
      p.sequence = get32(d, t + 4);
      p.acknowledgement = get32(d, t + 8);
      p.tcpFlags = d[t + 13];
      p.payloadLength = left - offset;
      return p;
    }
    default: return std::nullopt;
  }
}

std::optional<Answer> answerFromName(const std::string &name) {
  if (name == "host") return Answer::Host;
  if (name == "time-exceeded") return Answer::TimeExceeded;
  if (name == "port-unreachable") return Answer::PortUnreachable;
  if (name == "echo") return Answer::Echo;
  if (name == "rst") return Answer::Rst;
  if (name == "synack") return Answer::SynAck;
  if (name == "none") return Answer::None;
  return std::nullopt;
}

std::optional<Hostile> hostileFromName(const std::string &name) {
  if (name == "none") return Hostile::None;
  if (name == "truncated-quote") return Hostile::TruncatedQuote;
  if (name == "quote-ihl15") return Hostile::QuoteIhl15;
  if (name == "quote-too-long") return Hostile::QuoteTooLong;
  if (name == "outer-ihl-low") return Hostile::OuterIhlLow;
  if (name == "quoted-protocol") return Hostile::QuotedProtocol;
  return std::nullopt;
}

Answer resolveAnswer(const Probe &probe, const Settings &settings) {
  // ICMP other than echo requests (errors coming back, replies) is never a probe.
  if (probe.protocol == PROTO_ICMP && probe.icmpType != 8) return Answer::None;
  // A segment with RST is never answered, as TCP itself would not.
  if (probe.protocol == PROTO_TCP && (probe.tcpFlags & TCP_RST)) {
    // A time exceeded or port unreachable setting still answers a RST segment, and only TCP's own
    // replies are withheld.
    if (settings.answer != Answer::TimeExceeded && settings.answer != Answer::PortUnreachable) {
      return Answer::None;
    }
  }
  Answer answer = settings.answer;
  // Host becomes an echo reply for ICMP, port unreachable for UDP and RST for TCP, the only
  // protocol left after parsing.
  if (answer == Answer::Host) {
    answer = probe.protocol == PROTO_ICMP  ? Answer::Echo
             : probe.protocol == PROTO_UDP ? Answer::PortUnreachable
                                           : Answer::Rst;
  }
  if (answer == Answer::Echo && probe.protocol != PROTO_ICMP) return Answer::None;
  if ((answer == Answer::Rst || answer == Answer::SynAck) && probe.protocol != PROTO_TCP) {
    return Answer::None;
  }
  // None returns before the hostile check, so a probe that gets nothing stays unanswered even with
  // a hostile setting.
  if (answer == Answer::None) return answer;
  // Example: --answer synack with --hostile quote-ihl15 sends a TCP SYN a time exceeded instead.
  if (settings.hostile != Hostile::None && settings.hostile != Hostile::OuterIhlLow &&
      !isError(answer)) {
    return Answer::TimeExceeded;
  }
  return answer;
}

uint8_t replyTtl(const Probe &probe, const Settings &settings) {
  return settings.reusedTtl ? probe.ttl : settings.ttl;
}

std::vector<uint8_t> ipHeader(uint8_t protocol, uint32_t from, uint32_t to, uint8_t ttl,
                              size_t payloadLength, uint16_t id) {
  // Version 4 with IHL 5 and no flags or offset; an 8-byte echo reply gives a total length of 28.
  std::vector<uint8_t> h(IP_HEADER, 0);
  h[0] = 0x45;
  put16(h, 2, uint16_t(IP_HEADER + payloadLength));
  put16(h, 4, id);
  h[8] = ttl;
  h[9] = protocol;
  put32(h, 12, from);
  put32(h, 16, to);
  resumIpHeader(h, 0);
  return h;
}

std::vector<uint8_t> icmpError(const Probe &probe, uint8_t type, uint8_t code,
                               size_t transportBytes) {
  // Example: a 60-byte UDP probe with a 20-byte header quotes all 60 bytes, or 24 with a transport
  // limit of 4, and no quote exceeds 548 bytes.
  const size_t quoted =
      std::min({probe.datagram.size(), probe.headerLength + transportBytes, LONGEST_QUOTE});
  std::vector<uint8_t> m(ICMP_HEADER, 0);
  m[0] = type;
  m[1] = code;
  m.insert(m.end(), probe.datagram.begin(), probe.datagram.begin() + ptrdiff_t(quoted));
  // The checksum field is still zero from construction, as the sum needs.
  put16(m, 2, checksum(m));
  return m;
}

std::vector<uint8_t> echoReply(const Probe &probe) {
  // Copies the request's ICMP message, so the id, sequence and data return unchanged, and
  // resolveAnswer allows this only for echo requests.
  std::vector<uint8_t> m(probe.datagram.begin() + ptrdiff_t(probe.headerLength),
                         probe.datagram.end());
  m[0] = 0;  // echo reply
  m[1] = 0;
  put16(m, 2, 0);
  put16(m, 2, checksum(m));
  return m;
}

std::vector<uint8_t> tcpReply(const Probe &probe, bool synAck, uint32_t from) {
  std::vector<uint8_t> s(20, 0);
  put16(s, 0, probe.destinationPort);
  put16(s, 2, probe.sourcePort);
  // What the probe occupies in sequence space.
  const uint32_t length = uint32_t(probe.payloadLength) + ((probe.tcpFlags & TCP_SYN) ? 1 : 0) +
                          ((probe.tcpFlags & TCP_FIN) ? 1 : 0);
  // Only a SYN without ACK gets SYN+ACK, with a sequence derived from the probe's. A SYN at 1000
  // with no data is acknowledged with 1001.
  if (synAck && (probe.tcpFlags & (TCP_SYN | TCP_ACK)) == TCP_SYN) {
    put32(s, 4, 0x5EED0000u ^ probe.sequence);
    put32(s, 8, probe.sequence + length);
    s[13] = TCP_SYN | TCP_ACK;
    put16(s, 14, 29200);
  } else if (probe.tcpFlags & TCP_ACK) {
    put32(s, 4, probe.acknowledgement);  // RFC 793: seq = the segment's ack, no ACK
    s[13] = TCP_RST;
  } else {
    put32(s, 8, probe.sequence + length);
    s[13] = TCP_RST | TCP_ACK;
  }
  s[12] = 5 << 4;
  // Pseudo header: source, destination, protocol, length.
  uint32_t partial = (from >> 16) + (from & 0xFFFF) + (probe.source >> 16) +
                     (probe.source & 0xFFFF) + PROTO_TCP + uint32_t(s.size());
  put16(s, 16, checksum(s, partial));
  return s;
}

std::vector<uint8_t> buildReply(const Probe &probe, const Settings &settings) {
  const Answer answer = resolveAnswer(probe, settings);
  if (answer == Answer::None) return {};
  // A --from address replaces the probe's destination as the source in both the IP header and the
  // TCP pseudo header.
  const uint32_t from = settings.from ? settings.from : probe.destination;
  std::vector<uint8_t> payload;
  uint8_t protocol = PROTO_ICMP;
  switch (answer) {
    case Answer::TimeExceeded:
    case Answer::PortUnreachable: {
      // TruncatedQuote keeps only 4 transport bytes, the ports; otherwise the probe's length and
      // LONGEST_QUOTE cap the quote.
      const size_t transport = settings.hostile == Hostile::TruncatedQuote ? 4 : LONGEST_QUOTE;
      payload = answer == Answer::TimeExceeded ? icmpError(probe, 11, 0, transport)
                                               : icmpError(probe, 3, 3, transport);
      break;
    }
    case Answer::Echo: payload = echoReply(probe); break;
    case Answer::Rst:
    case Answer::SynAck:
      protocol = PROTO_TCP;
      payload = tcpReply(probe, answer == Answer::SynAck, from);
      break;
    default: return {};
  }
  std::vector<uint8_t> reply = ipHeader(protocol, from, probe.source, replyTtl(probe, settings),
                                        payload.size(), settings.id);
  reply.insert(reply.end(), payload.begin(), payload.end());
  // Spoiling comes last so it can re-sum exactly the headers it changes.
  spoil(reply, settings.hostile);
  return reply;
}

void spoil(std::vector<uint8_t> &reply, Hostile hostile) {
  constexpr size_t QUOTE = IP_HEADER + ICMP_HEADER;  // where the quoted header starts
  // A reply counts as an ICMP error when it is ICMP of nonzero type with room for a quoted 20-byte
  // header from byte 28; an echo reply has type 0.
  const bool icmpError =
      reply.size() >= QUOTE + IP_HEADER && reply[9] == PROTO_ICMP && reply[IP_HEADER] != 0;
  switch (hostile) {
    case Hostile::None:
    case Hostile::TruncatedQuote:  // made by buildReply, which quotes less
      break;
    case Hostile::QuoteIhl15:
      if (!icmpError) break;
      reply[QUOTE] = 0x4F;
      resumIcmp(reply);
      break;
    case Hostile::QuoteTooLong:
      // A header of 24 bytes leaves the quoted transport header cut short.
      if (!icmpError) break;
      reply[QUOTE] = 0x46;
      resumIcmp(reply);
      break;
    case Hostile::QuotedProtocol:
      if (!icmpError) break;
      // Swaps UDP and TCP, and any other quoted protocol becomes UDP. The quoted header is
      // re-summed before the ICMP sum that covers it.
      reply[QUOTE + 9] = reply[QUOTE + 9] == PROTO_UDP ? PROTO_TCP : PROTO_UDP;
      resumIpHeader(reply, QUOTE);
      resumIcmp(reply);
      break;
    case Hostile::OuterIhlLow:
      // IHL 4 claims 16 bytes. The sum still runs over the 20 bytes written, and no other checksum
      // covers this byte.
      reply[0] = 0x44;
      resumIpHeader(reply, 0);
      break;
  }
}

// Converts to network order for inet_ntop, so 0x0A000001 becomes 10.0.0.1.
std::string dotted(uint32_t address) {
  in_addr a{};
  a.s_addr = htonl(address);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::optional<uint32_t> parseDotted(const std::string &text) {
  in_addr a{};
  // Only a dotted quad passes, and the result is turned into host order.
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

}  // namespace labwire
