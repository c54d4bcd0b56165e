// The packets of lab_responder: probes read from the wire and the replies
// it crafts for them, honest or hostile. Plain functions on bytes so the
// tests can check each decision without a network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace labwire {

// Internet checksum (RFC 1071) of `data`, starting from a partial sum.
uint16_t checksum(std::span<const uint8_t> data, uint32_t partial = 0);

// A probe as it arrived: addresses are in host byte order.
struct Probe {
  std::vector<uint8_t> datagram;  // the IP datagram, cut to its total length
  size_t headerLength = 0;        // IHL * 4
  uint8_t ttl = 0;                // what is left of it on arrival
  uint8_t protocol = 0;
  uint32_t source = 0;
  uint32_t destination = 0;
  uint16_t sourcePort = 0;  // UDP and TCP
  uint16_t destinationPort = 0;
  uint32_t sequence = 0;  // TCP
  uint32_t acknowledgement = 0;
  uint8_t tcpFlags = 0;
  size_t payloadLength = 0;  // bytes after the transport header
  uint8_t icmpType = 0;      // ICMP
  uint16_t echoId = 0;
  uint16_t echoSequence = 0;
};

// Decodes an IPv4 datagram carrying ICMP, UDP or TCP; nullopt when it is
// malformed, fragmented or of another protocol.
std::optional<Probe> parseProbe(std::span<const uint8_t> bytes);

enum class Answer {
  Host,             // what a host with no open port does: echo reply, port unreachable, RST
  TimeExceeded,     // ICMP 11/0, as a router whose TTL ran out
  PortUnreachable,  // ICMP 3/3
  Echo,             // ICMP echo reply (echo requests only)
  Rst,              // TCP RST (TCP only)
  SynAck,           // TCP SYN+ACK to a SYN, RST to anything else (TCP only)
  None,
};

enum class Hostile {
  None,
  TruncatedQuote,  // the quote ends 4 bytes into the transport header
  QuoteIhl15,      // the quoted IP header claims 60 bytes
  QuoteTooLong,    // the quoted IP header claims 24 bytes, running into its transport bytes
  OuterIhlLow,     // the reply's own IP header claims 16 bytes
  QuotedProtocol,  // the quoted IP header names another protocol
};

std::optional<Answer> answerFromName(const std::string &name);
std::optional<Hostile> hostileFromName(const std::string &name);

struct Settings {
  Answer answer = Answer::Host;
  Hostile hostile = Hostile::None;
  uint32_t from = 0;  // the replies' source; 0 = the probe's destination
  bool reusedTtl = false;
  uint8_t ttl = 64;
  uint16_t id = 1;  // IP identification of the reply
};

// The reply a probe gets, once Host is resolved for its protocol; None when
// it gets nothing (an echo reply to an ICMP error, say). A hostile setting
// other than OuterIhlLow turns a reply that is not an ICMP error into a
// time exceeded, since the quote is what it spoils.
Answer resolveAnswer(const Probe &probe, const Settings &settings);

// The reply's IP TTL: the fixed one, or with the reused-TTL bug whatever
// was left of the probe's TTL when it arrived.
uint8_t replyTtl(const Probe &probe, const Settings &settings);

// A 20-byte IPv4 header with its checksum.
std::vector<uint8_t> ipHeader(uint8_t protocol, uint32_t from, uint32_t to, uint8_t ttl,
                              size_t payloadLength, uint16_t id);

// An ICMP error message quoting the probe's IP header and `transportBytes`
// bytes after it (fewer when the probe is shorter).
std::vector<uint8_t> icmpError(const Probe &probe, uint8_t type, uint8_t code,
                               size_t transportBytes);
// An ICMP echo reply to an echo request, with the request's data.
std::vector<uint8_t> echoReply(const Probe &probe);
// A TCP RST or SYN+ACK answering the probe's segment, checksummed for
// the addresses it travels between.
std::vector<uint8_t> tcpReply(const Probe &probe, bool synAck, uint32_t from);

// The whole reply datagram; empty when the probe gets none.
std::vector<uint8_t> buildReply(const Probe &probe, const Settings &settings);

// Applies a hostile change to a reply datagram built by buildReply,
// keeping every checksum the change does not concern valid.
void spoil(std::vector<uint8_t> &reply, Hostile hostile);

// Writes an IPv4 address in host byte order as text.
std::string dotted(uint32_t address);
// Reads dotted text; nullopt when it is not an address.
std::optional<uint32_t> parseDotted(const std::string &text);

}  // namespace labwire
