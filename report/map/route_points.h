#pragma once
// The route of a trace pass as plain data: one point per public hop, in hop order, with the
// position the lookup object found for it. The texts built from it here (point information
// and the KML document) are shared by the map's tool tips and its KML export; drawing is in
// route_painter.h.

#include <QList>
#include <QString>
#include <QtGlobal>

struct RoutePoint {
  int hop = 0;
  QString ip;
  QString host;  // empty until known
  quint32 asn = 0;
  double longitude = 0.0;  // degrees; (0, 0) means no position
  double latitude = 0.0;
  QString country;
  QString state;
  QString city;
  bool located = false;  // the lookup object has answered for the address
  int marker = 0;        // 0 first point, 1 intermediate point, 2 last point
};

// Positions from outside are used only when both are finite, |lat| <= 85.05 (the projection
// runs off to infinity at the poles) and |lon| <= 180.
bool UsablePosition(double longitude, double latitude);
// Puts an answer of the lookup object into the point; a position that is not usable leaves
// the point at (0, 0), an unlocated point of a located route.
void SetPointLocation(RoutePoint &point, double longitude, double latitude, const QString &country,
                      const QString &state, const QString &city);

// The points that are drawn and exported: points at (0, 0) go, and of a run of consecutive
// points at the same position only the first stays.
QList<const RoutePoint *> KeptLocations(const QList<RoutePoint> &route);

// A coordinate as the point information and the KML write it: six significant digits, "."
// as the decimal point whatever the locale.
QString GeoNumber(double value);

// Full-size map position of a point, before truncation, and a real coordinate truncated
// toward zero into int range (NaN gives 0).
double RouteX(double longitude);
double RouteY(double latitude);
int TruncateToInt(double value);

// The point information at the displayed-map pixel (x, y) for the zoom divisor: the hops at
// the nearest located position within 7 pixels, with the unlocated hops that follow them.
// False, text unchanged, when no position is that near. Every outside value is escaped.
bool PointInfoText(const QList<RoutePoint> &route, double divisor, int x, int y, QString &text);

// The KML 2.1 document of the route for the zoom divisor (which groups the hops of each
// placemark's description as the tool tips do); empty when no point has a position. `log`
// receives the export's step texts.
QString RouteKml(const QList<RoutePoint> &route, double divisor,
                 void (*log)(const QString &) = nullptr);

// Text safe inside a CDATA section: every "]]>" is split across two sections.
QString CdataSafe(const QString &text);
