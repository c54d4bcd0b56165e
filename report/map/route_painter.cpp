/*
 * Draws a route onto a map picture at a zoom divisor, dividing each full-size map position from
 * RouteX and RouteY by the divisor and truncating toward zero. DrawRouteOn draws each segment
 * before the marker of its starting point, so every marker lies over both segments that touch it.
 */
#include "report/map/route_painter.h"

#include <QPainter>

namespace {

constexpr int kMarkerSize = 7;

}  // namespace

void DrawSegment(QPainter *painter, double lon1, double lat1, double lon2, double lat2,
                 double divisor) {
  if (!painter) return;
  painter->setPen(QPen(QColor(0, 0, 255), 2));
  painter->drawLine(TruncateToInt(RouteX(lon1) / divisor), TruncateToInt(RouteY(lat1) / divisor),
                    TruncateToInt(RouteX(lon2) / divisor), TruncateToInt(RouteY(lat2) / divisor));
}

void DrawMarker(QPainter *painter, double lon, double lat, int marker, double divisor) {
  if (!painter) return;
  const QColor fill = marker == 1   ? QColor(255, 128, 0)
                      : marker == 0 ? QColor(0, 255, 0)
                                    : QColor(0, 0, 255);
  painter->setPen(QPen(QColor(0, 0, 0)));
  painter->setBrush(QBrush(fill, Qt::SolidPattern));
  // Example: a full-size x of 1000 at divisor 4 gives 250; the box starts at 247 with width 6, and
  // with the extra pixel the ellipse covers 247 to 253, centred on 250.
  const double x = RouteX(lon) / divisor, y = RouteY(lat) / divisor;
  // 7 x 7 pixels: QPainter's rectangle of an outlined ellipse is one pixel wider than given.
  painter->drawEllipse(
      QRect(TruncateToInt(x - 3), TruncateToInt(y - 3), kMarkerSize - 1, kMarkerSize - 1));
}

void DrawRouteOn(QPainter *painter, const QList<const RoutePoint *> &kept, double divisor) {
  if (!painter || kept.isEmpty()) return;
  for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
    DrawSegment(painter, kept[i]->longitude, kept[i]->latitude, kept[i + 1]->longitude,
                kept[i + 1]->latitude, divisor);
    DrawMarker(painter, kept[i]->longitude, kept[i]->latitude, kept[i]->marker, divisor);
  }
  DrawMarker(painter, kept.last()->longitude, kept.last()->latitude, 2, divisor);
}
