// fake_version_http: the product's version-check web service for tests. It listens on one
// address and port (0: any free port), reads one HTTP request per connection, appends the
// request's header block to the record file (one line per request, header lines joined by
// " | ") and answers by the request's path, then closes:
//   /two        200, "2.8\r\n181\r\n"
//   /one        200, "3.0\n"
//   /same       200, "2.7\n177\n"
//   /empty      200, no body
//   /hop/N      302 to /hop/N-1 on the same host; /hop/0 answers as /two
//   /loop       302 to itself
//   /ftp        302 to an ftp address
//   /silent     reads, never answers
//   /huge       200, --bytes of version-like lines
//   anything else: 404
// Prints "listening ADDRESS:PORT" when ready.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_server.h"

namespace {

std::string record_file;
std::string listen_address = "127.0.0.1";
int port = 0;
size_t huge_bytes = 1u << 20;

std::string reply(const std::string &status, const std::string &extra, const std::string &body) {
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

std::string redirect(const std::string &host, const std::string &path) {
  return reply("302 Found", "Location: http://" + host + path + "\r\n", "moved\n");
}

std::string header_value(const std::string &request, const std::string &name) {
  const size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const size_t start = at + name.size() + 4;
  return request.substr(start, request.find("\r\n", start) - start);
}

void serve(int fd) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, size_t(n));
  }
  const std::string head = request.substr(0, request.find("\r\n\r\n"));
  std::string joined;
  for (const std::string &line : split(head, '\n')) {
    std::string l = line;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    joined += (joined.empty() ? "" : " | ") + l;
  }
  append_record(record_file, joined);

  const auto parts = split(head.substr(0, head.find("\r\n")), ' ');
  const std::string path = parts.size() > 1 ? parts[1] : "";
  const std::string host = header_value(request, "Host");
  std::string out;
  if (path == "/two" || path == "/hop/0") {
    out = reply("200 OK", "", "2.8\r\n181\r\n");
  } else if (path == "/one") {
    out = reply("200 OK", "", "3.0\n");
  } else if (path == "/same") {
    out = reply("200 OK", "", "2.7\n177\n");
  } else if (path == "/empty") {
    out = reply("200 OK", "", "");
  } else if (path.rfind("/hop/", 0) == 0) {
    out = redirect(host, "/hop/" + std::to_string(std::atoi(path.c_str() + 5) - 1));
  } else if (path == "/loop") {
    out = redirect(host, "/loop");
  } else if (path == "/ftp") {
    out = reply("302 Found", "Location: ftp://" + host + "/version\r\n", "");
  } else if (path == "/silent") {
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    close(fd);
    return;
  } else if (path == "/huge") {
    std::string body;
    while (body.size() < huge_bytes) body += "2.9\n";
    out = reply("200 OK", "", body);
  } else {
    out = reply("404 Not Found", "", "no such page\n");
  }
  send_all(fd, out);
  close(fd);
}

int usage() {
  std::fprintf(stderr,
               "usage: fake_version_http [--listen ADDRESS] [--port N] [--record FILE] "
               "[--bytes N]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (arg == "--listen")
      listen_address = value;
    else if (arg == "--port")
      port = std::atoi(value.c_str());
    else if (arg == "--record")
      record_file = value;
    else if (arg == "--bytes")
      huge_bytes = size_t(std::atoll(value.c_str()));
    else
      return usage();
  }
  return serve_forever("fake_version_http", listen_address, port, serve);
}
