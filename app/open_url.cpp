/*
 * Passes an address to the desktop to open only if it parses strictly as an http or https URL with
 * a host.
 */
#include "app/open_url.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenUrl(const QString &address) {
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return false;
  QDesktopServices::openUrl(url);
  return true;
}
