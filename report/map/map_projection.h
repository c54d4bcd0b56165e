#pragma once
// The route map's Mercator projection between longitude/latitude in degrees and pixels of the
// 5098 x 3309 world map, shown scaled down by a zoom divisor (1 = full size). The map layers are
// drawn with these same formulas, so a point projected here lands on its place in the layers.

#include <cmath>

namespace mapproj {

inline constexpr int kMapWidth = 5098;
inline constexpr int kMapHeight = 3309;
// Full-size pixel of longitude 0 and of the equator.
inline constexpr double kOriginX = 2392;
inline constexpr double kOriginY = 2310;
// Pixels per unit of the Mercator ordinate ln(tan(lat / 2 + 45 degrees)).
inline constexpr double kMercatorScale = 807.3626654;
inline constexpr double kPi = 3.141592653589793;
// Full-size pixels per degree of longitude (212 / 15); 360 degrees span this many pixels.
inline constexpr double kPixelsPerDegree = 212.0 / 15.0;
inline constexpr double kWorldWidth = 360 * 212.0 / 15.0;

// Full-size position as a real number, before truncation.
inline double LongitudeToX(double lon) {
  return lon * 212 / 15 + kOriginX;
}
inline double LatitudeToY(double lat) {
  return kOriginY - std::log(std::tan(lat * kPi / 360 + kPi / 4)) * kMercatorScale;
}
inline double XToLongitude(double x) {
  return (x - kOriginX) * 15 / 212;
}
inline double YToLatitude(double y) {
  return (std::atan(std::exp((y - kOriginY) / -kMercatorScale)) - kPi / 4) * 360 / kPi;
}

// Pixel of (lon, lat) at the given divisor, each coordinate truncated toward zero.
inline void GeoToPixel(double lon, double lat, double divisor, int &x, int &y) {
  x = static_cast<int>((lon * 212 / 15 + kOriginX) / divisor);
  y = static_cast<int>((kOriginY - std::log(std::tan(lat * kPi / 360 + kPi / 4)) * kMercatorScale) /
                       divisor);
}

// Longitude and latitude of the pixel (x, y) at the given divisor.
inline void PixelToGeo(int x, int y, double divisor, double &lon, double &lat) {
  lon = (x * divisor - kOriginX) * 15 / 212;
  lat = (std::atan(std::exp((y * divisor - kOriginY) / -kMercatorScale)) - kPi / 4) * 360 / kPi;
}

}  // namespace mapproj
