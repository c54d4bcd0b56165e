#include "report/map/map_composition.h"

#include <QHash>
#include <QPainter>
#include <algorithm>
#include <deque>
#include <future>

#include "report/map/map_projection.h"
#include "report/map/route_points.h"

namespace {

constexpr QRgb kTransparent = 0;  // qRgba(0, 0, 0, 0)

const char *const kCityTiers[] = {"caps.png",   "ct3m.png",  "ct1m.png",
                                  "ct250k.png", "ct75k.png", "ct.png"};

bool Stopped(const std::atomic<bool> *stop) {
  return stop && stop->load();
}

// Adds a layer's colours to the union: opaque entries as they are, transparent ones as the
// one transparent colour (what a transparent pixel becomes in 32-bit form).
void AddColours(QList<QRgb> &table, const QImage &layer) {
  for (QRgb c : layer.colorTable()) {
    const QRgb colour = qAlpha(c) == 0 ? kTransparent : c;
    if (!table.contains(colour)) table << colour;
  }
}

// Draws a layer at (0, 0) and adds its colours; a missing file (a null picture) draws nothing.
void DrawLayer(QPainter &painter, QList<QRgb> &table, const QImage &layer) {
  if (layer.isNull()) return;
  AddColours(table, layer);
  painter.drawImage(0, 0, layer);
}

// Decoding the PNG files takes most of a composition: the next few layers are decoded on
// their own threads while the current one is drawn. Only a small window of decoded layers
// exists at a time, and each is released once drawn.
class LayerLoader {
 public:
  explicit LayerLoader(QStringList files) : files(std::move(files)) {}
  // The next layer in order; null when all have been taken or the file is missing.
  QImage Take() {
    while (int(pending.size()) < kAhead && next < files.size())
      pending.push_back(
          std::async(std::launch::async, [file = files[next++]] { return QImage(file); }));
    if (pending.empty()) return {};
    QImage layer = pending.front().get();
    pending.pop_front();
    return layer;
  }

 private:
  static constexpr int kAhead = 3;
  QStringList files;
  qsizetype next = 0;
  std::deque<std::future<QImage>> pending;  // waited for by the destructor
};

QImage Canvas() {
  QImage canvas(mapproj::kMapWidth, mapproj::kMapHeight, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  return canvas;
}

int Nearest(QRgb pixel, const QList<QRgb> &table) {
  int best = 0;
  qint64 bestDistance = -1;
  for (qsizetype i = 0; i < table.size(); ++i) {
    const QRgb c = table[i];
    const qint64 dr = qRed(c) - qRed(pixel), dg = qGreen(c) - qGreen(pixel),
                 db = qBlue(c) - qBlue(pixel), da = qAlpha(c) - qAlpha(pixel);
    const qint64 d = dr * dr + dg * dg + db * db + da * da;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  return best;
}

bool IsOpaque(const QImage &picture) {
  for (int y = 0; y < picture.height(); ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if (qAlpha(line[x]) != 255) return false;
  }
  return true;
}

}  // namespace

namespace {

// The palette form, or the 32-bit picture itself when the colours would not fit a palette.
QImage OnePixelPerByte(const QImage &canvas, const QList<QRgb> &table) {
  QImage palette = ToPalette(canvas, table);
  return palette.isNull() ? canvas : palette;
}

}  // namespace

QImage ToPalette(const QImage &picture, const QList<QRgb> &table) {
  if (picture.isNull() || table.isEmpty() || table.size() > 256) return {};
  const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
                            ? picture
                            : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage out(source.size(), QImage::Format_Indexed8);
  out.setColorTable(table);
  QHash<QRgb, uchar> index;  // premultiplied pixel -> entry
  for (qsizetype i = table.size() - 1; i >= 0; --i)
    index.insert(qAlpha(table[i]) == 0 ? kTransparent : qPremultiply(table[i]), uchar(i));
  QRgb lastPixel = 0;
  uchar lastIndex = index.value(kTransparent, uchar(Nearest(kTransparent, table)));
  for (int y = 0; y < source.height(); ++y) {
    const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
    uchar *dest = out.scanLine(y);
    for (int x = 0; x < source.width(); ++x) {
      const QRgb pixel = qAlpha(in[x]) == 0 ? kTransparent : in[x];
      if (pixel != lastPixel) {
        lastPixel = pixel;
        const auto it = index.constFind(pixel);
        if (it != index.constEnd()) {
          lastIndex = it.value();
        } else {
          lastIndex = uchar(Nearest(qUnpremultiply(pixel), table));
          index.insert(pixel, lastIndex);
        }
      }
      dest[x] = lastIndex;
    }
  }
  return out;
}

QImage ComposeCitiesOverlay(const MapLayerOptions &options, const QString &prefix,
                            const std::atomic<bool> *stop) {
  QStringList files;
  for (int tier = 0; tier <= 5 && tier <= options.cityLevel; ++tier)
    files << prefix + QLatin1String(kCityTiers[tier]);
  LayerLoader loader(files);
  QImage canvas = Canvas();
  QList<QRgb> table{kTransparent};
  {
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (qsizetype i = 0; i < files.size(); ++i) {
      if (Stopped(stop)) return {};
      DrawLayer(painter, table, loader.Take());
    }
  }
  if (Stopped(stop)) return {};
  return OnePixelPerByte(canvas, table);
}

QImage ComposeMapPicture(const QImage &citiesOverlay, const MapLayerOptions &options,
                         const QString &prefix, const std::atomic<bool> *stop) {
  // A fresh canvas: the few transparent pixels of the land layer must not keep what an
  // earlier composition with other layers left there.
  // In drawing order; an empty name stands for the cities overlay.
  QStringList steps{prefix + QStringLiteral("base.png")};
  if (options.roadsVisible) steps << prefix + QStringLiteral("roads.png");
  if (options.citiesVisible) steps << QString();
  if (options.countryNamesVisible) steps << prefix + QStringLiteral("cntr.png");
  if (options.stateNamesVisible) steps << prefix + QStringLiteral("states.png");
  QStringList files = steps;
  files.removeAll(QString());
  LayerLoader loader(files);
  QImage canvas = Canvas();
  QList<QRgb> table{kTransparent};
  {
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QString &step : std::as_const(steps)) {
      if (Stopped(stop)) return {};
      DrawLayer(painter, table, step.isEmpty() ? citiesOverlay : loader.Take());
    }
  }
  if (Stopped(stop)) return {};
  return OnePixelPerByte(canvas, table);
}

QImage ScaleMapPicture(const QImage &map, double divisor) {
  if (map.isNull()) return {};
  const int w = std::max(1, TruncateToInt(map.width() / divisor));
  const int h = std::max(1, TruncateToInt(map.height() / divisor));
  const QImage scaled = w == map.width() && h == map.height()
                            ? map
                            : map.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // A painter on a palette picture draws nothing.
  QImage out = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A pixmap takes an opaque picture in the screen's format as it is, without a copy.
  if (IsOpaque(out)) out.reinterpretAsFormat(QImage::Format_RGB32);
  return out;
}
