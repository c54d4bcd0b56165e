// lab_dns: a name server for the lab that is slow or dead on purpose. It
// listens on UDP port 53 of one address and prints "query NAME TYPE" for
// every question it receives, so tests can count them. With --delay-ms N it
// answers N ms later (the PTR, A or MX records it was given, NXDOMAIN otherwise);
// without it, it never answers, like a server that has gone dead. MX records
// are answered in the order they were given, each with its own record.
//
//   lab_dns --listen ADDRESS [--delay-ms N] [--ptr ADDRESS=NAME]... [--a NAME=ADDRESS]...
//           [--mx DOMAIN=PREFERENCE:EXCHANGER]...
//
// Prints "listening ADDRESS" once bound.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypePtr = 12;
constexpr uint16_t kTypeMx = 15;

struct Question {
  std::string name;  // dotted, lower case as asked
  uint16_t type = 0;
  size_t end = 0;  // offset just after the question
};

// The first question of a query; none when the message is malformed.
std::optional<Question> ParseQuestion(const uint8_t *data, size_t size) {
  // A query needs the 12-byte header, and the top bit of byte 2 (the QR flag) must be clear; a set
  // bit marks a reply, which is ignored.
  if (size < 12 || (data[2] & 0x80) != 0) return std::nullopt;  // too short, or an answer
  // Bytes 4 and 5 hold the question count in network order; a message with no question has nothing
  // to answer.
  if (((data[4] << 8) | data[5]) < 1) return std::nullopt;
  Question q;
  size_t at = 12;
  // Reads length-prefixed labels up to the zero byte that ends the name. A length over 63 would be
  // a compression pointer and is refused. A label must leave at least one byte after it, so the
  // zero byte can still be read.
  while (at < size && data[at] != 0) {
    const size_t length = data[at];
    if (length > 63 || at + 1 + length >= size) return std::nullopt;
    if (!q.name.empty()) q.name += '.';
    q.name.append(reinterpret_cast<const char *>(data + at + 1), length);
    at += 1 + length;
  }
  // `at` is on the name's zero byte. The type and class take the next four bytes. For the name "a"
  // at offset 12, `at` is 14 and `end` is 19.
  if (at + 5 > size) return std::nullopt;
  q.type = uint16_t((data[at + 1] << 8) | data[at + 2]);
  q.end = at + 5;
  return q;
}

// Writes a dotted name as labels followed by the root zero byte, cutting each label to 63 bytes.
// An empty name becomes the single zero byte.
void PutName(std::vector<uint8_t> &out, const std::string &name) {
  size_t start = 0;
  while (start < name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const size_t length = std::min<size_t>(dot - start, 63);
    out.push_back(uint8_t(length));
    out.insert(out.end(), name.begin() + long(start), name.begin() + long(start + length));
    start = dot + 1;
  }
  out.push_back(0);
}

// Writes network byte order, high byte first.
void Put16(std::vector<uint8_t> &out, uint16_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value & 0xff));
}

// "4.3.2.1.in-addr.arpa" -> "1.2.3.4"; empty for other names.
std::string PtrAddress(const std::string &name) {
  const std::string suffix = ".in-addr.arpa";
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  std::vector<std::string> parts;
  size_t start = 0;
  const std::string body = name.substr(0, name.size() - suffix.size());
  while (start <= body.size()) {
    const size_t dot = std::min(body.find('.', start), body.size());
    parts.push_back(body.substr(start, dot - start));
    start = dot + 1;
  }
  if (parts.size() != 4) return {};
  return parts[3] + "." + parts[2] + "." + parts[1] + "." + parts[0];
}

// MX entries stay in a vector, so one domain can have several, kept in the order given. Their data
// is already encoded as a preference followed by an exchanger name.
struct Records {
  std::map<std::string, std::string> ptr;                        // address -> name
  std::map<std::string, std::string> a;                          // name -> address
  std::vector<std::pair<std::string, std::vector<uint8_t>>> mx;  // domain -> record data
};

std::vector<uint8_t> Answer(const uint8_t *query, const Question &q, const Records &records) {
  // The reply starts as a copy of the query's header and first question. The ID and question
  // therefore echo the query.
  std::vector<uint8_t> out(query, query + q.end);
  // 0x84 sets the response and authoritative bits; the recursion-desired bit (0x01) is copied from
  // the query.
  out[2] = uint8_t(0x84 | (query[2] & 0x01));  // answer, authoritative, recursion as asked
  out[3] = 0x80;                               // recursion available, no error
  // Clears the answer, authority and additional counts; the question count is left as the query
  // sent it.
  out[6] = out[7] = out[8] = out[9] = out[10] = out[11] = 0;
  std::vector<std::vector<uint8_t>> answers;
  if (q.type == kTypePtr) {
    const auto found = records.ptr.find(PtrAddress(q.name));
    if (found != records.ptr.end()) PutName(answers.emplace_back(), found->second);
  } else if (q.type == kTypeA) {
    const auto found = records.a.find(q.name);
    in_addr address{};
    if (found != records.a.end() && inet_pton(AF_INET, found->second.c_str(), &address) == 1) {
      // `s_addr` is already in network order, so its four bytes are the record data as they stand.
      const auto *bytes = reinterpret_cast<const uint8_t *>(&address.s_addr);
      answers.emplace_back(bytes, bytes + 4);
    }
  } else if (q.type == kTypeMx) {
    for (const auto &[domain, data] : records.mx)
      if (domain == q.name) answers.push_back(data);
  }
  if (answers.empty()) {
    // 0x83 keeps recursion available and sets response code 3. This includes a known name asked
    // for a type it has no record of.
    out[3] = 0x83;  // NXDOMAIN
    return out;
  }
  out[7] = uint8_t(answers.size());
  for (const std::vector<uint8_t> &data : answers) {
    // 0xc00c is a compression pointer to offset 12, where the question's name begins.
    Put16(out, 0xc00c);  // the question's name
    Put16(out, q.type);
    Put16(out, 1);  // IN
    // These two 16-bit writes form the 32-bit TTL of 60 seconds.
    Put16(out, 0);
    Put16(out, 60);  // TTL
    Put16(out, uint16_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

// A reply built when its query arrived, sent to the asker once `due` has passed.
struct Pending {
  Clock::time_point due;
  std::vector<uint8_t> reply;
  sockaddr_in to;
};

bool SplitPair(const char *text, std::string *left, std::string *right) {
  const char *equals = std::strchr(text, '=');
  if (!equals || equals == text || equals[1] == '\0') return false;
  left->assign(text, size_t(equals - text));
  right->assign(equals + 1);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const char *listen = nullptr;
  long delayMs = -1;
  Records records;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Every option takes a value, so an option as the last argument ends the program with status
    // 2.
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    std::string left, right;
    if (!value) {
      std::fprintf(stderr, "lab_dns: %s needs a value\n", option.c_str());
      return 2;
    }
    ++i;
    if (option == "--listen") {
      listen = value;
    } else if (option == "--delay-ms") {
      char *end = nullptr;
      // The whole value must be a non-negative decimal number.
      delayMs = std::strtol(value, &end, 10);
      if (*end != '\0' || delayMs < 0) {
        std::fprintf(stderr, "lab_dns: bad delay %s\n", value);
        return 2;
      }
    } else if ((option == "--ptr" || option == "--a") && SplitPair(value, &left, &right)) {
      (option == "--ptr" ? records.ptr : records.a)[left] = right;
    } else if (option == "--mx" && SplitPair(value, &left, &right) &&
               right.find(':') != std::string::npos) {
      // "10:mail.example" gives preference 10 and exchanger "mail.example". A preference that is
      // not a number becomes 0.
      const std::string preference = right.substr(0, right.find(':'));
      std::vector<uint8_t> data;
      Put16(data, uint16_t(std::strtoul(preference.c_str(), nullptr, 10)));
      PutName(data, right.substr(right.find(':') + 1));
      records.mx.emplace_back(left, data);
    } else {
      std::fprintf(stderr, "lab_dns: bad option %s %s\n", option.c_str(), value);
      return 2;
    }
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // The port is always 53, whatever address is given.
  local.sin_port = htons(53);
  if (!listen || inet_pton(AF_INET, listen, &local.sin_addr) != 1) {
    std::fprintf(stderr, "usage: lab_dns --listen ADDRESS [--delay-ms N] [--ptr A=N] [--a N=A]\n");
    return 2;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
    std::perror("lab_dns: socket/bind");
    return 1;
  }
  // Tests can wait for this line before sending queries; flushing makes it visible at once through
  // a pipe.
  std::printf("listening %s\n", listen);
  std::fflush(stdout);

  std::vector<Pending> pending;
  for (;;) {
    // With nothing pending, poll blocks until a query arrives. Otherwise it waits only until the
    // earliest due reply, and an overdue one gives 0.
    int timeout = -1;
    if (!pending.empty()) {
      const auto next =
          std::min_element(pending.begin(), pending.end(), [](const Pending &x, const Pending &y) {
            return x.due < y.due;
          })->due;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      timeout = int(std::max<long long>(0, left));
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout) > 0) {
      // A datagram longer than 1500 bytes is cut to this size before parsing.
      uint8_t buffer[1500];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
      if (got > 0) {
        if (const std::optional<Question> q = ParseQuestion(buffer, size_t(got))) {
          std::printf("query %s %u\n", q->name.c_str(), unsigned(q->type));
          std::fflush(stdout);
          // Without --delay-ms, `delayMs` stays -1: the query is still printed but never answered.
          if (delayMs >= 0) {
            pending.push_back(Pending{Clock::now() + std::chrono::milliseconds(delayMs),
                                      Answer(buffer, *q, records), from});
          }
        }
      }
    }
    const auto now = Clock::now();
    // Runs after every wake-up, whether from a query or a timeout, and sends every reply that is
    // due.
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->due > now) {
        ++it;
        continue;
      }
      sendto(fd, it->reply.data(), it->reply.size(), 0, reinterpret_cast<const sockaddr *>(&it->to),
             sizeof it->to);
      it = pending.erase(it);
    }
  }
}
