#include "app/bounded_reverse_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::string name;
};

std::string NameOf(uint32_t address) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = address;
  char host[NI_MAXHOST] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr *>(&peer), sizeof peer, host, sizeof host,
                  nullptr, 0, NI_NAMEREQD) != 0)
    return {};
  return host;
}

}  // namespace

QString ReverseLookupWithin(uint32_t address, int limitMs) {
  // Shared with the worker, which may still run after this function has returned.
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, address] {
      std::string name = NameOf(address);
      std::lock_guard lock(lookup->mutex);
      lookup->name = std::move(name);
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error &) {
    return {};  // no thread to spare: no name
  }
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_for(lock, std::chrono::milliseconds(limitMs),
                             [&] { return lookup->finished; }))
    return {};
  return QString::fromStdString(lookup->name);
}
