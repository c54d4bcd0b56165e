#include "app/bounded_reverse_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// An answer is used again for this long: the local host's name seldom changes.
constexpr auto kKeepAnswer = std::chrono::minutes(5);

struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::string name;
  Clock::time_point finishedAt;
};

// One lookup per address at a time: a resolver that never answers costs one waiting thread
// and one wait of the limit, not one of each per call.
std::mutex lookupsMutex;
std::map<uint32_t, std::shared_ptr<Lookup>> lookups;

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
  std::shared_ptr<Lookup> lookup;
  {
    std::lock_guard guard(lookupsMutex);
    std::shared_ptr<Lookup> &known = lookups[address];
    if (known) {
      std::lock_guard lock(known->mutex);
      if (!known->finished) return {};  // still waiting for the resolver: do not wait again
      if (Clock::now() - known->finishedAt < kKeepAnswer)
        return QString::fromStdString(known->name);
    }
    known = std::make_shared<Lookup>();
    lookup = known;
  }
  try {
    // Shares the record with this function, which may have returned long before.
    std::thread([lookup, address] {
      std::string name = NameOf(address);
      std::lock_guard lock(lookup->mutex);
      lookup->name = std::move(name);
      lookup->finishedAt = Clock::now();
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error &) {
    std::lock_guard guard(lookupsMutex);
    lookups.erase(address);  // no thread to spare: no name this time
    return {};
  }
  std::unique_lock lock(lookup->mutex);
  if (!lookup->done.wait_for(lock, std::chrono::milliseconds(limitMs),
                             [&] { return lookup->finished; }))
    return {};
  return QString::fromStdString(lookup->name);
}
