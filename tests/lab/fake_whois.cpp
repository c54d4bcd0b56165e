// fake_whois: a whois server for the lab. It listens on one address and
// port, reads one query per connection, writes the exact bytes of that
// query to the record file (one line of hex per connection), answers in the
// reply format of the chosen service and closes. What it answers comes from
// a table of entries given on the command line (--entry) or in a file
// (--table), one entry a line:
//   ADDRESS|AS|NETNAME|ORGNAME[|LATITUDE|LONGITUDE|COUNTRY|REGION|CITY]
// Prints "listening ADDRESS:PORT" when ready.
//
// Modes: quillnet, ris, radb, cymru, arin, ripe, apnic (services), and the
// hostile silent (reads, never answers), dribble (one byte every 200 ms,
// forever), huge (--bytes of filler lines), garbage (--bytes of random
// bytes).
// Variants: --crlf (CRLF line ends), --geo (Quillnet geolocation lines),
// --local-as (RADB: a local-as line ahead of the routes), --arin-list
// (ARIN answers an address with a list of networks, and "!HANDLE" with the
// details), --drop N (bulk: the last N objects left out), --extra N (bulk:
// N objects for addresses nobody asked for added at the end), --trailer
// TEXT (a last line of the reply, such as a service's error note),
// --delay-ms N (the reply waits N ms after the query was read and recorded).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_server.h"

namespace {

// One table row filled from pipe-separated fields by add_entry; the five geolocation fields stay
// empty when an entry has only the first four.
struct Entry {
  std::string address;
  std::string as;
  std::string net;
  std::string org;
  std::string latitude, longitude, country, region, city;
};

// Settings filled by parse before anything is served; afterwards the connection threads only read
// them.
struct Options {
  std::string mode;
  std::string listen = "0.0.0.0";
  int port = 43;
  std::string record;
  // Keyed by address, so a later entry for the same address replaces the earlier one.
  std::map<std::string, Entry> table;
  bool crlf = false;
  bool geo = false;
  bool local_as = false;
  bool arin_list = false;
  int drop = 0;
  int extra = 0;
  std::string trailer;
  // Size of the huge and garbage replies, 6 MiB unless --bytes sets it.
  size_t bytes = 6u << 20;
  int delay_ms = 0;
};

Options options;

bool add_entry(const std::string &line) {
  const auto f = split(line, '|');
  if (f.size() < 4) return false;
  Entry e;
  e.address = f[0];
  e.as = f[1];
  e.net = f[2];
  e.org = f[3];
  if (f.size() > 4) e.latitude = f[4];
  if (f.size() > 5) e.longitude = f[5];
  if (f.size() > 6) e.country = f[6];
  if (f.size() > 7) e.region = f[7];
  if (f.size() > 8) e.city = f[8];
  options.table[e.address] = e;
  return true;
}

const Entry *find(const std::string &address) {
  const auto it = options.table.find(address);
  return it == options.table.end() ? nullptr : &it->second;
}

// The first 1, 2 or 3 octets of a dotted address, for made-up prefixes.
std::string octets(const std::string &address, int n) {
  const auto parts = split(address, '.');
  std::string out;
  for (int i = 0; i < n && i < int(parts.size()); ++i) out += (i ? "." : "") + parts[size_t(i)];
  return out;
}
std::string net24(const std::string &a) {
  return octets(a, 3) + ".0";
}
std::string net16(const std::string &a) {
  return octets(a, 2) + ".0.0";
}
std::string net8(const std::string &a) {
  return octets(a, 1) + ".0.0.0";
}
std::string dashed(const std::string &a) {
  std::string out = a;
  for (char &c : out)
    if (c == '.') c = '-';
  return out;
}

void record(const std::string &query) {
  if (options.record.empty()) return;
  // Hex keeps every byte visible on one line, CR, LF and NUL included: "1.2\r\n" is recorded as
  // "312e320d0a". An empty query still adds an empty line.
  static const char digits[] = "0123456789abcdef";
  std::string line;
  for (unsigned char c : query) {
    line += digits[c >> 4];
    line += digits[c & 15];
  }
  append_record(options.record, line);
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  for (std::string line : split(text, '\n')) {
    // Each line loses one trailing CR, and the empty piece after a final LF is dropped: "a\r\nb\n"
    // gives "a" and "b", while an empty text gives no lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A whole query: one line, or a "begin" ... "end" block, or a "-k" ... "-k" block.
bool complete(const std::string &buffer) {
  // Only the text up to the last LF is judged, so a partly received line never counts. The first
  // line decides: "begin" waits for an exact "end" line, anything starting with "-k" waits for a
  // later exact "-k" line, and any other first line is a whole query by itself.
  if (buffer.find('\n') == std::string::npos) return false;
  const auto lines = lines_of(buffer.substr(0, buffer.rfind('\n') + 1));
  // lines is never empty here, because the text holds at least one LF and lines_of keeps the line
  // before it.
  const std::string &first = lines.front();
  if (first == "begin") {
    for (size_t i = 1; i < lines.size(); ++i)
      if (lines[i] == "end") return true;
    return false;
  }
  if (first.rfind("-k", 0) == 0) {
    for (size_t i = 1; i < lines.size(); ++i)
      if (lines[i] == "-k") return true;
    return false;
  }
  return true;
}

// Reads until the query is whole, the peer stops sending for 500 ms or closes.
std::string read_query(int fd) {
  std::string buffer;
  char chunk[4096];
  // The 8 MiB cap ends reading even when the query never completes; whatever arrived is returned,
  // partial or empty, and answered as it is.
  while (!complete(buffer) && buffer.size() < (8u << 20)) {
    pollfd p{fd, POLLIN, 0};
    // Zero means 500 ms passed with no data; a poll error ends the read as well.
    if (poll(&p, 1, 500) <= 0) break;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffer.append(chunk, size_t(n));
  }
  return buffer;
}

// Addresses of a bulk query: the lines between the first and the last,
// without the application id line.
std::vector<std::string> bulk_addresses(const std::vector<std::string> &lines) {
  std::vector<std::string> out;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("app=", 0) == 0) continue;
    out.push_back(lines[i]);
  }
  return out;
}

// The objects of a bulk reply after --drop and --extra.
std::vector<std::string> adjusted(std::vector<std::string> addresses) {
  const size_t drop = std::min(addresses.size(), size_t(std::max(0, options.drop)));
  addresses.resize(addresses.size() - drop);
  for (int i = 1; i <= options.extra; ++i) {
    addresses.push_back("198.19.255." + std::to_string(i));
  }
  return addresses;
}

// Made-up details for the addresses that adjusted appends, so those addresses answer like table
// entries.
Entry extra_entry(const std::string &address) {
  return Entry{address, "64511", "EXTRA-NET", "Nobody Asked", "", "", "", "", ""};
}

std::string quillnet_object(const std::string &address, bool bulk) {
  const Entry *e = find(address);
  Entry extra;
  // Only 198.19.255.x addresses get made-up details, and only while --extra is set; a table entry
  // for the same address takes precedence.
  if (!e && address.rfind("198.19.255.", 0) == 0 && options.extra) {
    extra = extra_entry(address);
    e = &extra;
  }
  std::ostringstream out;
  // Bulk objects start with an IP line, end with a blank line and alone carry geolocation, one
  // line per field that is set. Single answers carry the prefix, AS path and cache date instead.
  if (bulk) out << "IP: " << address << "\n";
  if (!e) {
    out << "% no prefix found for " << address << "\n";
  } else {
    out << "origin-as: AS" << e->as << "\n";
    if (!bulk) out << "prefix: " << net24(address) << "/24\n";
    if (!bulk) out << "as-path: 64496 " << e->as << "\n";
    out << "net-name: " << e->net << "\n";
    out << "org-name: " << e->org << "\n";
    if (!bulk) out << "cache-date: 1700000000\n";
    if (bulk && options.geo) {
      if (!e->latitude.empty()) out << "Latitude: " << e->latitude << "\n";
      if (!e->longitude.empty()) out << "Longitude: " << e->longitude << "\n";
      if (!e->country.empty()) out << "Country: " << e->country << "\n";
      if (!e->region.empty()) out << "Region: " << e->region << "\n";
      if (!e->city.empty()) out << "City: " << e->city << "\n";
    }
  }
  if (bulk) out << "\n";
  return out.str();
}

// Sent ahead of every RIS answer, single or bulk.
const char *RIS_HEADER =
    "% This is the Routing Information Service whois of the lab.\n"
    "% Origin prefix match on the collected routing tables.\n"
    "%\n"
    "% Ask for one address or, between -k lines, for many.\n"
    "\n";

// Every object ends with a blank line, found or not, which keeps bulk answers apart. The route is
// always the address's /24, and origin and descr come from the entry.
std::string ris_object(const std::string &address) {
  const Entry *e = find(address);
  Entry extra;
  if (!e && options.extra && address.rfind("198.19.255.", 0) == 0) {
    extra = extra_entry(address);
    e = &extra;
  }
  if (!e) return "% No entries found for " + address + ".\n\n";
  return "route:        " + net24(address) + "/24\n" + "origin:       AS" + e->as + "\n" +
         "descr:        " + e->net + " - " + e->org + "\n" +
         "lastupd-frst: 2026-01-02 03:04Z  198.18.255.1@rrc00\n" +
         "lastupd-last: 2026-12-01 00:00Z  198.18.255.2@rrc01\n" + "seen-at:      rrc00,rrc01\n" +
         "num-rispeers: 42\n" + "source:       RISWHOIS\n\n";
}

std::string cymru_line(const std::string &address) {
  const Entry *e = find(address);
  Entry extra;
  if (!e && options.extra && address.rfind("198.19.255.", 0) == 0) {
    extra = extra_entry(address);
    e = &extra;
  }
  char line[256];
  if (!e) {
    std::snprintf(line, sizeof line, "NA      | %-16s | NA\n", address.c_str());
  } else {
    std::snprintf(line, sizeof line, "%-7s | %-16s | %s, ZZ\n", e->as.c_str(), address.c_str(),
                  e->net.c_str());
  }
  return line;
}

std::string radb_reply(const std::string &address) {
  const Entry *e = find(address);
  if (!e) return "%  No entries found for the selected source(s).\n";
  std::ostringstream out;
  // With --local-as the entry's AS appears only on the local-as line; the route object after it
  // carries origin AS64498.
  if (options.local_as) {
    out << "local-as:   AS" << e->as << "\n\n";
    out << "route:      " << net24(address) << "/24\n"
        << "origin:     AS64498\n"
        << "source:     RADB\n\n";
    return out.str();
  }
  // The narrowest route first, then the wider ones around it.
  out << "route:      " << net24(address) << "/24\n"
      << "descr:      " << e->org << "\n"
      << "origin:     AS" << e->as << "\n"
      << "source:     RADB\n\n"
      << "route:      " << net16(address) << "/16\n"
      << "descr:      Middle decoy\n"
      << "origin:     AS64497\n"
      << "source:     RADB\n\n"
      << "route:      " << net8(address) << "/8\n"
      << "descr:      Wide decoy\n"
      << "origin:     AS64496\n"
      << "source:     RADB\n";
  return out.str();
}

std::string arin_details(const std::string &address, const std::string &net, const std::string &org,
                         int length) {
  const std::string first = length == 24   ? net24(address)
                            : length == 16 ? net16(address)
                                           : net8(address);
  const std::string last = length == 24   ? octets(address, 3) + ".255"
                           : length == 16 ? octets(address, 2) + ".255.255"
                                          : octets(address, 1) + ".255.255.255";
  std::ostringstream out;
  out << "#\n# Lab registry whois\n#\n\n"
      << "NetRange:       " << first << " - " << last << "\n"
      << "CIDR:           " << first << "/" << length << "\n"
      << "NetName:        " << net << "\n"
      << "NetHandle:      NET-" << dashed(first) << "-1\n"
      << "Organization:   " << org << " (LAB-ORG)\n\n"
      << "OrgName:        " << org << "\n"
      << "OrgId:          LAB-ORG\n";
  return out.str();
}

std::string arin_reply(const std::string &query) {
  // A query starting with "!" is a handle lookup. The table is walked in address order, each entry
  // is tried as its /24, /16 and /8 handle, and the first match answers. Only the /24 carries the
  // entry's names; the wider ones get decoy names.
  if (!query.empty() && query[0] == '!') {
    const std::string handle = query.substr(1);
    for (const auto &[address, e] : options.table) {
      if (handle == "NET-" + dashed(net24(address)) + "-1")
        return arin_details(address, e.net, e.org, 24);
      if (handle == "NET-" + dashed(net16(address)) + "-1")
        return arin_details(address, "MIDDLE-DECOY", "Middle Decoy Holdings", 16);
      if (handle == "NET-" + dashed(net8(address)) + "-1")
        return arin_details(address, "WIDE-DECOY", "Wide Decoy Holdings", 8);
    }
    return "No match found for " + query + ".\n";
  }
  const Entry *e = find(query);
  if (!e) return "No match found for " + query + ".\n";
  // Without --arin-list a known address gets the /24 details directly.
  if (!options.arin_list) return arin_details(query, e->net, e->org, 24);
  // Widest first, the narrowest in the middle, a range alone on its own line last.
  std::ostringstream out;
  out << "#\n# Lab registry whois: more than one network matches\n#\n\n"
      << "Wide Decoy Holdings WIDE (NET-" << dashed(net8(query)) << "-1) " << net8(query) << " - "
      << octets(query, 1) << ".255.255.255\n"
      << e->org << " (NET-" << dashed(net24(query)) << "-1) " << net24(query) << " - "
      << octets(query, 3) << ".255\n"
      << "Middle Decoy Holdings MIDDLE (NET-" << dashed(net16(query)) << "-1)\n"
      << "                " << net16(query) << " - " << octets(query, 2) << ".255.255\n";
  return out.str();
}

// RIPE: a wide range, the narrow one, then a wider one in prefix form that
// must not count. APNIC: a wide range without names, then the narrow one
// with a description only.
std::string regional_reply(const std::string &address, bool apnic) {
  // Both variants need a table entry; an unknown address gets a single % line.
  const Entry *e = find(address);
  if (!e) return "% No entries found for " + address + ".\n";
  std::ostringstream out;
  if (apnic) {
    out << "% [whois of the lab's Asia Pacific registry]\n\n"
        << "inetnum:        " << net8(address) << " - " << octets(address, 1) << ".255.255.255\n"
        << "netname:        APNIC-WIDE-DECOY\n"
        << "country:        AU\n\n"
        << "inetnum:        " << net24(address) << " - " << octets(address, 3) << ".255\n"
        << "netname:        " << e->net << "\n"
        << "descr:          " << e->org << "\n"
        << "country:        AU\n";
    return out.str();
  }
  out << "% This is the lab's European registry query service.\n\n"
      << "inetnum:        " << net8(address) << " - " << octets(address, 1) << ".255.255.255\n"
      << "netname:        RIPE-WIDE-DECOY\n"
      << "descr:          Wide decoy\n"
      << "orgname:        Wide Decoy Org\n\n"
      << "inetnum:        " << net24(address) << " - " << octets(address, 3) << ".255\n"
      << "netname:        " << e->net << "\n"
      << "descr:          Narrow description\n"
      << "orgname:        " << e->org << "\n\n"
      << "inetnum:        " << net16(address) << "/16\n"
      << "netname:        RIPE-MIDDLE-DECOY\n"
      << "orgname:        Middle Decoy Org\n";
  return out.str();
}

// Answers the service modes only, because serve handles the hostile modes before calling this. The
// first line decides between single and bulk: "begin" for quillnet and cymru, a "-k" prefix for
// ris. radb, arin, ripe and apnic only ever read the first line.
std::string reply_for(const std::string &query) {
  const auto lines = lines_of(query);
  // A query with no lines, as from an empty read, gets this note instead of an answer.
  if (lines.empty()) return "% empty query\n";
  const std::string &first = lines.front();
  const std::string &mode = options.mode;
  if (mode == "quillnet") {
    if (first == "begin") {
      std::string out = "% Quillnet bulk mode\n";
      // --drop and --extra shape bulk answers only; a single query is answered as asked.
      for (const auto &a : adjusted(bulk_addresses(lines))) out += quillnet_object(a, true);
      return out;
    }
    return quillnet_object(first, false);
  }
  if (mode == "ris") {
    std::string out = RIS_HEADER;
    if (first.rfind("-k", 0) == 0) {
      for (const auto &a : adjusted(bulk_addresses(lines))) out += ris_object(a);
      return out;
    }
    const std::string prefix = "-1 -M ";
    // A single RIS query may carry "-1 -M " ahead of the address; it is stripped so the lookup
    // sees the bare address.
    return out + ris_object(first.rfind(prefix, 0) == 0 ? first.substr(prefix.size()) : first);
  }
  if (mode == "cymru") {
    std::string out = "Bulk mode; lab cymru whois [2026-12-14 10:00:00 +0000]\n";
    if (first != "begin") return out + cymru_line(first);
    for (const auto &a : adjusted(bulk_addresses(lines))) out += cymru_line(a);
    return out;
  }
  if (mode == "radb") return radb_reply(first);
  if (mode == "arin") return arin_reply(first);
  if (mode == "ripe") return regional_reply(first, false);
  if (mode == "apnic") return regional_reply(first, true);
  return "% unknown mode\n";
}

std::string with_line_ends(const std::string &text) {
  // Every LF gains a CR before it, the trailer included, because serve appends the trailer first;
  // the reserve guesses one line end per 16 bytes.
  if (!options.crlf) return text;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void serve(int fd) {
  // The query is read and recorded before the delay, so a test can find it in the record file
  // while the reply is still pending.
  const std::string query = read_query(fd);
  record(query);
  if (options.delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(options.delay_ms));
  const std::string &mode = options.mode;
  if (mode == "silent") {
    // Holds the connection until the peer goes away.
    char chunk[256];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // A timeout of -1 waits indefinitely; only the peer closing or an error ends the hold.
      if (poll(&p, 1, -1) < 0) break;
      if (recv(fd, chunk, sizeof chunk, 0) <= 0) break;
    }
  } else if (mode == "dribble") {
    // Sends one byte at a time and stops as soon as a send no longer delivers it.
    while (send(fd, "%", 1, MSG_NOSIGNAL) == 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  } else if (mode == "huge") {
    const std::string line = "% filler line of a very long reply ......................\n";
    std::string block;
    while (block.size() < 65536) block += line;
    size_t left = options.bytes;
    while (left > 0) {
      const size_t n = std::min(left, block.size());
      if (!send_all(fd, block.substr(0, n))) break;
      left -= n;
    }
  } else if (mode == "garbage") {
    // Shift-and-xor steps from a fixed seed give every connection the same byte sequence; each
    // byte is the top eight bits of the state.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string data(options.bytes, '\0');
    for (char &c : data) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      c = char(state >> 56);
    }
    send_all(fd, data);
  } else {
    std::string reply = reply_for(query);
    // The trailer is the reply's last line and is added even to "no entries" answers.
    if (!options.trailer.empty()) reply += options.trailer + "\n";
    send_all(fd, with_line_ends(reply));
  }
  // Shutting down the write side first ends the reply for the peer before the descriptor is
  // closed.
  shutdown(fd, SHUT_WR);
  close(fd);
}

void usage() {
  std::fputs(
      "usage: fake_whois --mode MODE [--listen ADDRESS] [--port N] [--record FILE]\n"
      "                  [--entry ENTRY]... [--table FILE] [--crlf] [--geo] [--local-as]\n"
      "                  [--arin-list] [--drop N] [--extra N] [--trailer TEXT] [--bytes N]\n"
      "                  [--delay-ms N]\n"
      "  MODE: quillnet ris radb cymru arin ripe apnic silent dribble huge garbage\n"
      "  ENTRY: ADDRESS|AS|NETNAME|ORGNAME[|LATITUDE|LONGITUDE|COUNTRY|REGION|CITY]\n",
      stderr);
}

// The four flags take no value. Every other argument, known or not, fails when it is the last one.
// Numbers are read with atoi, so text that is not a number becomes 0.
bool parse(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    auto value = [&]() { return std::string(argv[++i]); };
    if (arg == "--crlf") {
      options.crlf = true;
    } else if (arg == "--geo") {
      options.geo = true;
    } else if (arg == "--local-as") {
      options.local_as = true;
    } else if (arg == "--arin-list") {
      options.arin_list = true;
    } else if (!has_value) {
      return false;
    } else if (arg == "--mode") {
      options.mode = value();
    } else if (arg == "--listen") {
      options.listen = value();
    } else if (arg == "--port") {
      options.port = std::atoi(value().c_str());
    } else if (arg == "--record") {
      options.record = value();
    } else if (arg == "--entry") {
      if (!add_entry(value())) return false;
    } else if (arg == "--table") {
      std::ifstream in(value());
      if (!in) return false;
      std::string line;
      while (std::getline(in, line)) {
        // Blank lines and lines starting with # are skipped; any other line that add_entry rejects
        // fails the whole parse.
        if (!line.empty() && line[0] != '#' && !add_entry(line)) return false;
      }
    } else if (arg == "--drop") {
      options.drop = std::atoi(value().c_str());
    } else if (arg == "--trailer") {
      options.trailer = value();
    } else if (arg == "--extra") {
      options.extra = std::atoi(value().c_str());
    } else if (arg == "--delay-ms") {
      options.delay_ms = std::atoi(value().c_str());
    } else if (arg == "--bytes") {
      options.bytes = size_t(std::strtoull(value().c_str(), nullptr, 10));
    } else {
      return false;
    }
  }
  static const char *const modes[] = {"quillnet", "ris",    "radb",    "cymru", "arin",   "ripe",
                                      "apnic",    "silent", "dribble", "huge",  "garbage"};
  // The mode must be one of these and the port must be 1 to 65535, so port 0 is refused here.
  for (const char *m : modes)
    if (options.mode == m) return options.port > 0 && options.port < 65536;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (!parse(argc, argv)) {
    usage();
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  // The file is only created, never truncated, so lines from an earlier run stay in it. Failing to
  // create it stops the server before it listens.
  if (!options.record.empty()) {
    // The file exists from the start, so an untouched server leaves it empty.
    const int fd = open(options.record.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror("fake_whois: record file");
      return 1;
    }
    close(fd);
  }
  return serve_forever("fake_whois", options.listen, options.port, serve);
}
