#pragma once
// Composition of the route map's world picture from its embedded layers: the cities overlay
// from the capitals and the city tiers up to a level, and the composed map from the land, the
// roads, the cities overlay and the two name layers. Layers are painted in 32-bit form (a
// painter on an 8-bit palette picture draws nothing) and the result goes back to one byte per
// pixel through the union of the drawn layers' palettes, which loses nothing.

#include <QImage>
#include <QList>
#include <QString>
#include <atomic>

struct MapLayerOptions {
  bool citiesVisible = true;
  int cityLevel = 0;  // 0 capitals only .. 5 every city
  bool countryNamesVisible = true;
  bool stateNamesVisible = false;
  bool roadsVisible = false;
  bool operator==(const MapLayerOptions &) const = default;
};

// The layers of a composition, each loaded afresh from `prefix` (":/map/" in the program).
// A null `stop`, or one that stays false, lets the composition run to its end; set, the
// composition gives up between two layers and returns a null picture.
QImage ComposeCitiesOverlay(const MapLayerOptions &options, const QString &prefix,
                            const std::atomic<bool> *stop = nullptr);
QImage ComposeMapPicture(const QImage &citiesOverlay, const MapLayerOptions &options,
                         const QString &prefix, const std::atomic<bool> *stop = nullptr);

// The map as the widget shows it at a zoom divisor: (width / divisor) x (height / divisor),
// each truncated and at least 1, smoothly scaled, in a 32-bit form the route can be painted
// on (RGB32 when every pixel is opaque, else premultiplied ARGB). Null for a null map.
QImage ScaleMapPicture(const QImage &map, double divisor);

// A 32-bit picture in 8-bit palette form with exactly these colours; a pixel whose colour is
// not in the table takes the nearest one. Fully transparent pixels take a transparent entry.
QImage ToPalette(const QImage &picture, const QList<QRgb> &table);
