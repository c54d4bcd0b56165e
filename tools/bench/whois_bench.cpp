// corvane-whois-bench: the whois parsers on hostile replies at the size limit of one
// exchange (4 MB): a reply of line feeds only, and a reply that names the last address of a
// full bulk batch on every line. Prints the time of each parse and the peak memory of the
// process that ran it (each case runs in a child of its own).
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/whois.h"
#include "engine/whois_bulk.h"

namespace {

constexpr size_t kReplySize = 4u << 20;

std::string repeated(const std::string &line) {
  std::string text;
  text.reserve(kReplySize + line.size());
  while (text.size() < kReplySize) text += line;
  return text;
}

std::unique_ptr<BulkGeoLookup> fullBatch() {
  auto batch = std::make_unique<BulkGeoLookup>();
  batch->count = BULK_MAX;
  for (int i = 0; i < BULK_MAX; ++i) batch->ip[size_t(i)] = htonl(0xC6120000u + uint32_t(i));
  return batch;
}

void measure(const char *name, const std::function<void()> &parse) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const auto start = std::chrono::steady_clock::now();
    parse();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-44s %8.1f ms %6ld MB peak\n", name, ms, usage.ru_maxrss / 1024);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main() {
  const std::string feeds(kReplySize, '\n');
  const std::string cymru = "Bulk mode\n" + repeated("1|198.18.3.255\n");
  const std::string quillnet = repeated("IP: 198.18.3.255\n");
  std::printf("4 MB replies; the reply text itself is 4 MB of the peak\n");
  measure("line feeds: quillnet_parse", [&] {
    WhoisContext context;
    quillnet_parse(&context, feeds);
  });
  measure("line feeds: regional_parse_orgname", [&] { regional_parse_orgname(feeds); });
  measure("line feeds: arin_parse_netname_or_handle", [&] { arin_parse_netname_or_handle(feeds); });
  measure("line feeds: ris_bulk_parse, 1024 asked", [&] {
    auto batch = fullBatch();
    ris_bulk_parse(nullptr, batch.get(), feeds);
  });
  measure("line feeds: cymru_bulk_parse, 1024 asked", [&] {
    auto batch = fullBatch();
    cymru_bulk_parse(nullptr, batch.get(), feeds);
  });
  measure("last address per line: cymru_bulk_parse", [&] {
    auto batch = fullBatch();
    cymru_bulk_parse(nullptr, batch.get(), cymru);
  });
  measure("last address per line: quillnet_bulk_parse", [&] {
    auto batch = fullBatch();
    quillnet_bulk_parse(nullptr, batch.get(), batch.get(), quillnet);
  });
  return 0;
}
