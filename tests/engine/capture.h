// Captures what the engine reports, through its own default printers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/printers.h"
#include "engine/session.h"

// Installs handlers that record every code and event with the default
// printer's text; the default handlers are back when it goes out of scope.
class EngineCapture {
 public:
  struct Entry {
    int32_t code;
    std::string text;
  };

  EngineCapture() {
    current() = this;
    vkt_set_handlers(&EngineCapture::onError, &EngineCapture::onEvent);
  }
  ~EngineCapture() {
    vkt_set_handlers(nullptr, nullptr);
    current() = nullptr;
  }
  EngineCapture(const EngineCapture &) = delete;
  EngineCapture &operator=(const EngineCapture &) = delete;

  std::vector<Entry> errors;
  std::vector<Entry> events;

  std::vector<int32_t> errorCodes() const {
    std::vector<int32_t> codes;
    for (const Entry &e : errors) codes.push_back(e.code);
    return codes;
  }

 private:
  static EngineCapture *&current() {
    static EngineCapture *instance = nullptr;
    return instance;
  }
  // Prints through the default printer into a memory stream, so the
  // recorded text is exactly what the default handler writes.
  template <typename Print>
  static std::string printed(Print print) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    vkt_set_default_streams(stream, stream);
    print();
    vkt_set_default_streams(nullptr, nullptr);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
  }
  static void onError(VKTSession *s, int32_t code, void *data) {
    const std::string text = printed([&] { vkt_default_error_handler(s, code, data); });
    current()->errors.push_back({code, text});
  }
  static int32_t onEvent(VKTSession *s, int32_t event, void *data) {
    const std::string text = printed([&] { vkt_default_event_handler(s, event, data); });
    current()->events.push_back({event, text});
    return 0;
  }
};
