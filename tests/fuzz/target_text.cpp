// The trace target as typed: host, "host:port", "address:port", a URL, an e-mail address.
// A port is only ever read from a colon in the text (typed, or as "%3A" in the path), a scheme
// only from the text's start, and a service name gives a port in 0..65535 or none.
#include "report/control/target_text.h"

#include <QString>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const bool latin1 = in.bit();
  const std::string_view bytes = in.rest();
  const QString typed = latin1 ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))
                               : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
  const TargetText target = SplitTargetText(typed);
  const QString text = typed.trimmed();
  if (!text.contains(u':')) {
    FUZZ_CHECK(target.scheme.isEmpty());
    // The URL parser decodes "%3A" in the path to the colon that separates a port.
    if (!text.contains(QLatin1String("%3a"), Qt::CaseInsensitive)) FUZZ_CHECK(target.port == -1);
  }
  if (!target.scheme.isEmpty()) {
    FUZZ_CHECK(text.startsWith(target.scheme + u':', Qt::CaseInsensitive));
    if (target.scheme.size() < 64) {
      const auto port = ServicePort(target.scheme, "tcp");
      FUZZ_CHECK(!port || (*port >= 0 && *port <= 65535));
    }
  }
  FUZZ_CHECK(!text.isEmpty() || (target.host.isEmpty() && target.port == -1));
  return 0;
}
