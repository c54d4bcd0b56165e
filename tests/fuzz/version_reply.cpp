// The body of the version check's reply: its first two lines, then the comparison with the
// running version. A body is taken only within its size limit, both lines stay within the
// line limit, and a newer version is only ever the first line's number without blanks.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include "fuzz_support.h"
#include "services/version_checker.h"
#include "services/version_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
  const auto lines = VersionChecker::versionLines(body);
  if (!lines) {
    // Refused only when oversized or empty: any first byte makes a first line.
    FUZZ_CHECK(body.size() > VersionChecker::kMaxBodyBytes || body.isEmpty());
    return 0;
  }
  FUZZ_CHECK(body.size() <= VersionChecker::kMaxBodyBytes);
  const auto &[verstr, build] = *lines;
  FUZZ_CHECK(!verstr.isEmpty());
  FUZZ_CHECK(verstr.size() <= VersionChecker::kMaxLineBytes);
  FUZZ_CHECK(build.size() <= VersionChecker::kMaxLineBytes);
  // A first line that ends before the body does ends with its line feed.
  const qsizetype feed = body.indexOf('\n');
  if (feed >= 0 && feed < VersionChecker::kMaxLineBytes) FUZZ_CHECK(verstr.endsWith(u'\n'));

  const auto newer = NewerVersionOffered(verstr, build);
  if (newer) {
    // Any one character between the numbers, as the version check reads them ("2x7" is 2.7).
    static const QRegularExpression shape(QStringLiteral("^\\d+.\\d+$"));
    FUZZ_CHECK(*newer == verstr.trimmed());
    FUZZ_CHECK(shape.match(*newer).hasMatch());
  }
  return 0;
}
