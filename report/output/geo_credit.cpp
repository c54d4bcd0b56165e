/*
 * Picks one of two fixed credit lines from the credit label's state and paints it near the top
 * left of a map. The image overload opens a painter and defers to the painter overload.
 */
#include "report/output/geo_credit.h"

#include <QImage>
#include <QPainter>

QString GeoCreditText(const QString &creditLabelText, bool geoCreditShown) {
  if (creditLabelText.isEmpty()) return QString();
  return geoCreditShown ? QStringLiteral("Geocoding courtesy of Quillnet")
                        : QStringLiteral("Geocoding courtesy of CAIDA");
}

void DrawGeoCredit(QPainter &painter, const QString &credit) {
  if (credit.isEmpty()) return;
  // save and restore give the caller back its pen for whatever it draws next.
  painter.save();
  painter.setPen(Qt::black);
  painter.drawText(10, 15, credit);
  painter.restore();
}

void DrawGeoCredit(QImage &picture, const QString &credit) {
  if (credit.isEmpty() || picture.isNull()) return;
  QPainter painter(&picture);
  DrawGeoCredit(painter, credit);
}
