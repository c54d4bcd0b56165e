// The geolocation credit line of the route map as it appears on exported and printed maps: the
// plain text of the Geo tab's floating credit label, and its drawing onto a map picture.
#pragma once

#include <QString>

class QImage;
class QPainter;

// The credit line for the credit label's current text: empty when the label shows nothing,
// otherwise "Geocoding courtesy of Quillnet" when the Quillnet credit is shown, else
// "Geocoding courtesy of CAIDA".
QString GeoCreditText(const QString &creditLabelText, bool geoCreditShown);

// Draws `credit` in black, in the painter's current font (a fresh painter's is the default
// font), with its baseline starting at (10, 15). An empty credit draws nothing.
void DrawGeoCredit(QPainter &painter, const QString &credit);
void DrawGeoCredit(QImage &picture, const QString &credit);
