#pragma once
// Drawing of the route on a map picture: blue segments between the kept locations and round
// markers on top (green first, orange intermediate, blue last). The painter's picture must be
// in a 32-bit format; coordinates are those of the map at the given zoom divisor.

#include <QList>

#include "report/map/route_points.h"

class QPainter;

void DrawSegment(QPainter *painter, double lon1, double lat1, double lon2, double lat2,
                 double divisor);
void DrawMarker(QPainter *painter, double lon, double lat, int marker, double divisor);
// The whole route: nothing without a painter or a kept location.
void DrawRouteOn(QPainter *painter, const QList<const RoutePoint *> &kept, double divisor);
