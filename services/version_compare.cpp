#include "services/version_compare.h"

#include <QRegularExpression>

#include "services/product_web.h"

std::optional<QString> NewerVersionOffered(const QString &verstr, const QString &build) {
  static const QRegularExpression pattern(QStringLiteral("^(\\d+).(\\d+)\\s*$"));
  const QRegularExpressionMatch match = pattern.match(verstr);
  if (!match.hasMatch()) return std::nullopt;
  // \d also takes digits of other scripts, and numbers may not fit: such a version cannot be
  // read, so it is not taken as newer.
  bool majorOk = false, minorOk = false, ok = false;
  const qlonglong major = match.captured(1).toLongLong(&majorOk);
  const qlonglong minor = match.captured(2).toLongLong(&minorOk);
  if (!majorOk || !minorOk) return std::nullopt;
  const qulonglong buildNumber = build.trimmed().toULongLong(&ok);  // not a number: 0
  const bool newer =
      major > kVersionMajor || (major == kVersionMajor && minor > kVersionMinor) ||
      (major == kVersionMajor && minor == kVersionMinor && ok && buildNumber > kVersionBuild);
  if (!newer) return std::nullopt;
  return verstr.trimmed();
}
