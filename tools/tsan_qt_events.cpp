// Loaded only into the programs that `make tsan` builds. The distribution's Qt
// is not built for ThreadSanitizer, so the lock inside libQt6Core that hands a
// posted event from the posting thread to the thread that delivers it is
// invisible to it, and every answer a worker posts looked like a race on the
// event's own fields. This states the ordering Qt guarantees, and nothing
// more: what a thread did before QCoreApplication::postEvent happens before
// the delivery of that event.
//
// Posting: the programs' calls to QCoreApplication::postEvent bind to the
// definition below (this library comes before libQt6Core in their search
// order), which releases on the event's address and calls Qt's own.
// Delivery: Qt's event notification hook, run by
// QCoreApplication::notifyInternal2 on the delivering thread before the
// receiver's event(), acquires on the same address. An event nobody released
// (a sent event, one of Qt's own) acquires nothing.
#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

namespace {

constexpr const char kPostEvent[] = "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi";
constexpr const char kRegisterCallback[] = "_ZN9QInternal16registerCallbackENS_8CallbackEPFbPPvE";
constexpr int kEventNotifyCallback = 0;  // QInternal::EventNotifyCallback

using PostEvent = void (*)(void *receiver, void *event, int priority);
using Callback = bool (*)(void **);
using RegisterCallback = bool (*)(int which, Callback callback);

// cbdata of QInternal::EventNotifyCallback: receiver, event, result.
bool delivering(void **data) {
  __tsan_acquire(data[1]);
  return false;  // the event goes on to its receiver
}

__attribute__((constructor)) void installDeliveryHook() {
  // Absent in the lab's helper programs, which do not use Qt.
  if (auto reg = reinterpret_cast<RegisterCallback>(dlsym(RTLD_DEFAULT, kRegisterCallback)))
    reg(kEventNotifyCallback, delivering);
}

}  // namespace

// QCoreApplication::postEvent(QObject *, QEvent *, int), by its symbol name.
extern "C" void crvTsanPostEvent(void *receiver, void *event, int priority) __asm__(
    "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");

extern "C" void crvTsanPostEvent(void *receiver, void *event, int priority) {
  static const auto qtPostEvent = reinterpret_cast<PostEvent>(dlsym(RTLD_NEXT, kPostEvent));
  __tsan_release(event);
  qtPostEvent(receiver, event, priority);
}
