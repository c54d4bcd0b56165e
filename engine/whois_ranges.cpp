/*
 * Turns the address text of whois replies into inclusive AddressRange pairs in host byte order,
 * from "a.b.c.d - e.f.g.h" or "a.b.c.d/n", and pulls parenthesised handles out of lines. Every
 * range form goes through parse_ipv4 and its inet_pton check. whois_handle_is_safe screens handles
 * before they become query text.
 */
#include <arpa/inet.h>

#include <cctype>

#include "engine/whois.h"

namespace {

std::string trimmed(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

}  // namespace

bool parse_ipv4(const std::string &text, uint32_t *address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  if (address) *address = ntohl(parsed.s_addr);
  return true;
}

std::optional<AddressRange> range_from_pair(const std::string &first, const std::string &last) {
  uint32_t a = 0, b = 0;
  if (!parse_ipv4(first, &a) || !parse_ipv4(last, &b)) return std::nullopt;
  return AddressRange{a, b};
}

std::optional<AddressRange> range_from_cidr(const std::string &address, int length) {
  uint32_t a = 0;
  if (!parse_ipv4(address, &a) || length < 0 || length > 32) return std::nullopt;
  const uint32_t host = length == 0 ? 0xFFFFFFFFu : (length == 32 ? 0 : (1u << (32 - length)) - 1);
  return AddressRange{a & ~host, a | host};
}

std::optional<AddressRange> parse_range_dash(std::string_view text) {
  // Splits at the first dash; each side is trimmed before parsing.
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return range_from_pair(trimmed(text.substr(0, dash)), trimmed(text.substr(dash + 1)));
}

std::optional<AddressRange> parse_range_cidr(std::string_view text) {
  const std::string clean = trimmed(text);
  const size_t slash = clean.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string length = clean.substr(slash + 1);
  // One or two digits only, so stoi cannot throw. Lengths 33 to 99 are refused by range_from_cidr.
  if (length.empty() || length.size() > 2) return std::nullopt;
  for (char c : length) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return range_from_cidr(clean.substr(0, slash), std::stoi(length));
}

// "Name (NET-1) x" gives "NET-1"; "()" gives an empty string.
std::optional<std::string> paren_content(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = text.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(open + 1, close - open - 1));
}

std::optional<std::string> after_paren(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = text.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  // The trimmed text after that ')', or nothing when it is blank.
  std::string rest = trimmed(text.substr(close + 1));
  if (rest.empty()) return std::nullopt;
  return rest;
}

void strip_spaces(std::string &text) {
  std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
}

bool whois_handle_is_safe(std::string_view handle) {
  // Accepts 1 to 255 printable ASCII bytes that do not start with '-'.
  if (handle.empty() || handle.size() > 255 || handle.front() == '-') return false;
  for (unsigned char c : handle) {
    if (c < 0x21 || c > 0x7E) return false;  // no blanks, CR, LF or control bytes
  }
  return true;
}
