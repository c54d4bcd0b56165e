/*
 * Turns a route's points into the texts the map shows and exports. Positions are checked on the
 * way in by UsablePosition, and the points to draw or export are picked by KeptLocations. The
 * tool-tip HTML and the KML descriptions both come from PointInfoText, so a placemark describes
 * the same hop group a tool tip would at that divisor. Pixel positions come from the full-size
 * projection divided by the zoom divisor and truncated by TruncateToInt.
 */
#include "report/map/route_points.h"

#include <cmath>
#include <limits>

#include "report/map/map_projection.h"

namespace {

constexpr double kMaxLatitude = 85.05;
constexpr double kMaxLongitude = 180.0;
// Compared with a truncated distance, so anything under 8 pixels away counts: dx = dy = 5 gives
// 7.07, truncated to 7.
constexpr int kPickRadius = 7;

QString Escaped(const QString &value) {
  return value.toHtmlEscaped();
}

QString LocationBlock(const RoutePoint &p) {
  const auto line = [](const char *label, const QString &value) {
    return QStringLiteral("<b>%1:&nbsp;&nbsp;&nbsp;</b>").arg(QLatin1String(label)) + value +
           QStringLiteral("<br>\n");
  };
  return line("LONGITUDE", GeoNumber(p.longitude)) + line("LATITUDE", GeoNumber(p.latitude)) +
         line("COUNTRY", Escaped(p.country)) + line("STATE", Escaped(p.state)) +
         line("CITY", Escaped(p.city)) + QStringLiteral("</p>\n");
}

QString TableHead() {
  return QStringLiteral(
      "<table color=\"black\" border=\"1\" cellpadding=\"2\" cellspacing=\"0\">\n"
      "<tr>\n"
      "<td align=\"center\"><b>HOPNO</b></td>\n"
      "<td align=\"center\"><b>IP</b></td>\n"
      "<td align=\"center\"><b>HOST</b></td>\n"
      "<td align=\"center\"><b>ASN</b></td>\n"
      "</tr>\n");
}

// Hop and ASN are numbers and need no escaping; unlocated rows are red so the tool tip sets hops
// without a position apart.
QString Row(const RoutePoint &p, bool unlocated) {
  const QString cell = unlocated ? QStringLiteral("<td style=\"color:red;\">") : "<td>";
  QString row = QStringLiteral("<tr>\n");
  for (const QString &value :
       {QString::number(p.hop), Escaped(p.ip), Escaped(p.host), QString::number(p.asn)})
    row += cell + value + QStringLiteral("</td>\n");
  return row + QStringLiteral("</tr>\n");
}

// (0, 0) is how a point without a usable position is stored, so drawing and tool tips treat it as
// having none.
bool AtOrigin(const RoutePoint &p) {
  return p.latitude == 0 && p.longitude == 0;
}

const char *const kHeader =
    "<kml xmlns=\"http://earth.google.com/kml/2.1\">\n"
    "  <Document>\n"
    "    <name>crvexport.kml</name>\n"
    "    <open>1</open>\n";

QString PointStyle(const char *id, const char *colour) {
  return QStringLiteral(
             "    <Style id=\"%1\">\n"
             "      <IconStyle>\n"
             "        <color>%2</color>\n"
             "        <colorMode>normal</colorMode>\n"
             "        <scale>1.1</scale>\n"
             "      </IconStyle>\n"
             "    </Style>\n")
      .arg(QLatin1String(id), QLatin1String(colour));
}

// KML colours read alpha, blue, green, red, so the three point styles give the green, orange and
// blue of the drawn markers.
QString Header() {
  return QLatin1String(kHeader) + PointStyle("startPointStyle", "ff00ff00") +
         PointStyle("midPointStyle", "ff0080ff") + PointStyle("endPointStyle", "ffff0000") +
         QStringLiteral(
             "    <Style id=\"routeLineStyle\">\n"
             "      <LineStyle>\n"
             "        <color>ff0000ff</color>\n"
             "        <width>4</width>\n"
             "      </LineStyle>\n"
             "    </Style>\n");
}

QString LookAt(const RoutePoint &p) {
  return QStringLiteral(
             "    <LookAt>\n"
             "      <longitude>%1</longitude>\n"
             "      <latitude>%2</latitude>\n"
             "      <altitudeMode>relativeToGround</altitudeMode>\n"
             "      <range>5000000</range>\n"
             "      <tilt>0</tilt>\n"
             "      <heading>0</heading>\n"
             "    </LookAt>\n")
      .arg(GeoNumber(p.longitude), GeoNumber(p.latitude));
}

QString PointPlacemark(const char *style, const QString &description, const RoutePoint &p) {
  // Built by concatenation: the description is outside text and must not be read for %n.
  return QStringLiteral("    <Placemark>\n      <styleUrl>#") + QLatin1String(style) +
         QStringLiteral(
             "</styleUrl>\n"
             "      <description>\n"
             "        <![CDATA[\n") +
         CdataSafe(description) +
         QStringLiteral(
             "\n        ]]>\n"
             "      </description>\n"
             "      <Point>\n"
             "        <coordinates>") +
         GeoNumber(p.longitude) + QLatin1Char(',') + GeoNumber(p.latitude) +
         QStringLiteral(
             "</coordinates>\n"
             "      </Point>\n"
             "    </Placemark>\n");
}

QString PathNode(const RoutePoint &p) {
  return GeoNumber(p.longitude) + QLatin1Char(',') + GeoNumber(p.latitude) +
         QStringLiteral(",1000\n");
}

QString RoutePlacemark(const QString &path) {
  return QStringLiteral(
             "    <Placemark>\n"
             "      <name>Corvane Exported Path</name>\n"
             "      <styleUrl>#routeLineStyle</styleUrl>\n"
             "      <LineString>\n"
             "        <extrude>1</extrude>\n"
             "        <tessellate>1</tessellate>\n"
             "        <altitudeMode>clampToGround</altitudeMode>\n"
             "        <coordinates>\n") +
         path +
         QStringLiteral(
             "\n        </coordinates>\n"
             "      </LineString>\n"
             "    </Placemark>\n");
}

}  // namespace

bool UsablePosition(double longitude, double latitude) {
  return std::isfinite(longitude) && std::isfinite(latitude) &&
         std::fabs(latitude) <= kMaxLatitude && std::fabs(longitude) <= kMaxLongitude;
}

void SetPointLocation(RoutePoint &point, double longitude, double latitude, const QString &country,
                      const QString &state, const QString &city) {
  const bool usable = UsablePosition(longitude, latitude);
  // The point is still marked located, so a rejected position yields a located point at (0, 0),
  // which KeptLocations drops and the tool tips list in red.
  point.longitude = usable ? longitude : 0.0;
  point.latitude = usable ? latitude : 0.0;
  point.country = country;
  point.state = state;
  point.city = city;
  point.located = true;
}

QList<const RoutePoint *> KeptLocations(const QList<RoutePoint> &route) {
  QList<const RoutePoint *> kept;
  double lastLon = 0, lastLat = 0;
  for (const RoutePoint &p : route) {
    // The comparison is with the last kept point, not the previous one: A, (0, 0), A keeps only
    // the first A. Starting at (0, 0) drops nothing, since origin points are skipped first.
    if (AtOrigin(p) || (p.latitude == lastLat && p.longitude == lastLon)) continue;
    kept << &p;
    lastLon = p.longitude;
    lastLat = p.latitude;
  }
  return kept;
}

QString GeoNumber(double value) {
  return QString::number(value, 'g', 6);
}

double RouteX(double longitude) {
  return mapproj::LongitudeToX(longitude);
}

double RouteY(double latitude) {
  return mapproj::LatitudeToY(latitude);
}

// Example: 3e9 gives INT_MAX and -2.7 gives -2; both bounds are exact as doubles, so the final
// cast never overflows.
int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  if (value <= lo) return std::numeric_limits<int>::min();
  if (value >= hi) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

bool PointInfoText(const QList<RoutePoint> &route, double divisor, int x, int y, QString &text) {
  double best = 100000;
  bool found = false, group = false;
  int count = 0;
  double selLon = 0, selLat = 0;
  QString body;
  for (const RoutePoint &p : route) {
    // A point at (0, 0) right after the picked group joins it as a red row, having no position to
    // measure; group tells whether the previous measured point belonged to the pick.
    if (group && AtOrigin(p)) {
      ++count;
      body += Row(p, true);
      continue;
    }
    // Unlike DrawMarker, the full-size position is truncated before dividing as well as after: x
    // 1003.7 at divisor 4 gives 1003, then 250.
    const int px = TruncateToInt(TruncateToInt(RouteX(p.longitude)) / divisor);
    const int py = TruncateToInt(TruncateToInt(RouteY(p.latitude)) / divisor);
    const double dx = double(x) - px, dy = double(y) - py;
    const double d = std::trunc(std::sqrt(dx * dx + dy * dy));
    if (d > kPickRadius) {
      group = false;
    } else if (d < best) {
      best = d;
      selLon = p.longitude;
      selLat = p.latitude;
      found = true;
      count = 1;
      body = LocationBlock(p) + TableHead() + Row(p, false);
      group = true;
    } else if (p.longitude == selLon && p.latitude == selLat) {
      ++count;
      body += Row(p, false);
      group = true;
    } else {
      group = false;
    }
  }
  if (!found) return false;
  text = QStringLiteral("<p>\n<b>Number of hops:&nbsp;&nbsp;&nbsp;</b>") + QString::number(count) +
         QStringLiteral("<br>\n") + body + QStringLiteral("</table>");
  return true;
}

// Example: "a]]>b" becomes "a]]]]><![CDATA[>b", so the first section ends after "a]]" and the
// second begins with ">b".
QString CdataSafe(const QString &text) {
  QString out = text;
  return out.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
}

// Each placemark's description is PointInfoText at the point's own displayed pixel, so when an
// earlier point lands on the same pixel at this divisor, its hop group is what the description
// shows.
QString RouteKml(const QList<RoutePoint> &route, double divisor, void (*log)(const QString &)) {
  const auto step = [log](const char *text) {
    if (log) log(QLatin1String(text));
  };
  step("Prepare route point list (1)");
  const QList<const RoutePoint *> kept = KeptLocations(route);
  step("Prepare route point list (2)");
  if (kept.isEmpty()) return {};
  step("Generate KML");
  QString out = Header();
  QString path, placemarks;
  const auto description = [&](const RoutePoint &p) {
    step("Get point description HTML");
    QString text;
    PointInfoText(route, divisor, TruncateToInt(RouteX(p.longitude) / divisor),
                  TruncateToInt(RouteY(p.latitude) / divisor), text);
    return text;
  };
  // Every kept point but the last; the first also sets the LookAt view, so a route with one kept
  // point gets only an end placemark and no LookAt.
  for (qsizetype i = 0; i + 1 < kept.size(); ++i) {
    const RoutePoint &p = *kept[i];
    const QString info = description(p);
    if (i == 0) {
      step("Generate KML first point data");
      out += LookAt(p);
      placemarks += PointPlacemark("startPointStyle", info, p);
    } else {
      step("Generate KML interior point data");
      placemarks += PointPlacemark("midPointStyle", info, p);
    }
    step("Generate KML path node data");
    path += PathNode(p);
  }
  const RoutePoint &last = *kept.last();
  const QString info = description(last);
  step("Generate KML last point data");
  placemarks += PointPlacemark("endPointStyle", info, last);
  step("Generate KML path node data");
  path += PathNode(last);
  step("Assemble KML");
  // The line placemark comes before the point placemarks in the document, which is why these were
  // gathered apart from the path.
  out += RoutePlacemark(path) + placemarks + QStringLiteral("  </Document>\n</kml>\n");
  return out;
}
