// fake_geo_http: a geolocation web service for the lab. It listens on one
// address and port, reads one HTTP request per connection, writes the
// request's first line to the record file (one line per connection) and
// answers in the format of the chosen service, then closes. The addresses
// asked for are taken from the request ("target=" for NetGeo, "q=" for
// Quillnet, comma-separated); what it answers for them comes from entries
// given on the command line:
//   ADDRESS|LATITUDE|LONGITUDE|COUNTRY|REGION|CITY
// An empty LATITUDE or LONGITUDE leaves that line out; an address without
// an entry gets a record without position lines.
// Prints "listening ADDRESS:PORT" when ready.
//
// Modes: netgeo, quillnet (services); garbage (--bytes of random bytes),
// silent (reads, never answers), huge (--bytes of filler lines, then the
// records).
// Variants: --br (every line ends in "<BR>"), --lower (keys in lower case),
// --extra N (N records for addresses nobody asked for, first), --repeat
// (every latitude line twice, and the last record once more at the end),
// --reverse (records in the reverse order of the request).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fake_server.h"

namespace {

struct Entry {
  std::string latitude, longitude, country, region, city;
};

struct Options {
  std::string mode;
  std::string listen = "0.0.0.0";
  int port = 80;
  std::string record;
  std::map<std::string, Entry> table;
  bool br = false, lower = false, repeat = false, reverse = false;
  int extra = 0;
  size_t bytes = 2u << 20;
};

Options options;

bool add_entry(const std::string &line) {
  const auto f = split(line, '|');
  if (f.size() != 6) return false;
  options.table[f[0]] = Entry{f[1], f[2], f[3], f[4], f[5]};
  return true;
}

void record(const std::string &line) {
  append_record(options.record, line);
}

std::string key(const char *netgeo, const char *quillnet) {
  std::string k = options.mode == "quillnet" ? quillnet : netgeo;
  if (options.lower)
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
  return k;
}

std::string line(const std::string &k, const std::string &value) {
  return k + ": " + value + (options.br ? "<BR>" : "") + "\n";
}

std::string record_of(const std::string &address) {
  std::string out = line(key("TARGET", "IP"), address);
  const auto it = options.table.find(address);
  if (it == options.table.end()) return out + line(key("STATUS", "Status"), "No Match");
  const Entry &e = it->second;
  out += line(key("CITY", "City"), e.city);
  out += line(key("STATE", "Region"), e.region);
  out += line(key("COUNTRY", "Country"), e.country);
  if (!e.longitude.empty()) out += line(key("LONG", "Longitude"), e.longitude);
  if (!e.latitude.empty()) {
    out += line(key("LAT", "Latitude"), e.latitude);
    if (options.repeat) out += line(key("LAT", "Latitude"), e.latitude);
  }
  return out + (options.br ? "<BR>\n" : "\n");
}

// The addresses of the request line's query parameter.
std::vector<std::string> asked(const std::string &request) {
  const std::string name = options.mode == "quillnet" ? "q=" : "target=";
  const size_t at = request.find(name);
  if (at == std::string::npos) return {};
  const size_t end = request.find(' ', at);
  const std::string list = request.substr(
      at + name.size(), end == std::string::npos ? std::string::npos : end - at - name.size());
  return split(list, ',');
}

void serve(int fd) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, size_t(n));
  }
  record(request.substr(0, request.find("\r\n")));
  if (options.mode == "silent") {
    // Holds the connection until the client gives up.
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
    return;
  }
  std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
  if (options.mode == "garbage") {
    std::mt19937 random(7);
    for (size_t i = 0; i < options.bytes; ++i) reply += char(random() & 0xff);
    send_all(fd, reply);
    close(fd);
    return;
  }
  if (options.mode == "huge") {
    while (reply.size() < options.bytes) reply += "filler filler filler filler filler\n";
  }
  reply += options.br ? "<HTML><BODY><BR>\n" : "";
  for (int i = 0; i < options.extra; ++i) reply += record_of("203.0.113." + std::to_string(i + 1));
  std::vector<std::string> addresses = asked(request);
  if (options.reverse) std::reverse(addresses.begin(), addresses.end());
  for (const std::string &a : addresses) reply += record_of(a);
  if (options.repeat && !addresses.empty()) reply += record_of(addresses.back());
  send_all(fd, reply);
  close(fd);
}

int usage() {
  std::fprintf(stderr,
               "usage: fake_geo_http --mode netgeo|quillnet|garbage|silent|huge --listen ADDRESS\n"
               "                     [--port N] [--record FILE] [--entry ENTRY]... [--br]\n"
               "                     [--lower] [--extra N] [--repeat] [--reverse] [--bytes N]\n"
               "  ENTRY: ADDRESS|LATITUDE|LONGITUDE|COUNTRY|REGION|CITY\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) std::exit(usage());
      return argv[++i];
    };
    if (arg == "--mode")
      options.mode = value();
    else if (arg == "--listen")
      options.listen = value();
    else if (arg == "--port")
      options.port = std::atoi(value().c_str());
    else if (arg == "--record")
      options.record = value();
    else if (arg == "--entry") {
      if (!add_entry(value())) return usage();
    } else if (arg == "--br")
      options.br = true;
    else if (arg == "--lower")
      options.lower = true;
    else if (arg == "--repeat")
      options.repeat = true;
    else if (arg == "--reverse")
      options.reverse = true;
    else if (arg == "--extra")
      options.extra = std::atoi(value().c_str());
    else if (arg == "--bytes")
      options.bytes = size_t(std::atoll(value().c_str()));
    else
      return usage();
  }
  static const char *const modes[] = {"netgeo", "quillnet", "garbage", "silent", "huge"};
  if (std::none_of(std::begin(modes), std::end(modes),
                   [](const char *m) { return options.mode == m; }))
    return usage();
  return serve_forever("fake_geo_http", options.listen, options.port, serve);
}
