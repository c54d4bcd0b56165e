// corvane-mapgen: draws the route map's ten 5098 x 3309 layers from public geodata.
//
//   corvane-mapgen DATA_DIR FONT_DIR OUT_DIR
//
// DATA_DIR holds world-atlas's countries-10m.json, us-atlas's states-10m.json and cities.tsv
// (written by extract-cities.js); FONT_DIR holds DejaVuSans.ttf and DejaVuSans-Bold.ttf. The
// layers are written to OUT_DIR as 8-bit palette PNGs. Everything is single-threaded and ordered,
// so the same inputs give the same files.

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "report/map/map_projection.h"

namespace {

constexpr int W = mapproj::kMapWidth;
constexpr int H = mapproj::kMapHeight;
constexpr double kMaxLatitude = 85.0;

[[noreturn]] void Fail(const QString &what) {
  std::fprintf(stderr, "corvane-mapgen: %s\n", qPrintable(what));
  std::exit(1);
}

// ---------------------------------------------------------------------------------------------
// TopoJSON

using Ring = std::vector<QPointF>;  // longitude, latitude

struct Feature {
  QString name;
  std::vector<std::vector<Ring>> polygons;  // outer ring first, then holes
  std::set<int> arcIds;
};

struct Topology {
  std::vector<Ring> arcs;
  QJsonObject objects;
};

// Reads a TopoJSON file into absolute arc coordinates. When a transform is present, each arc point
// is a delta added to the running x,y, which is then scaled and translated. For example, with
// scale 0.01, translate -180 and deltas [18000,0] then [5,2], the first point's longitude is
// 18000*0.01-180 = 0 and the second's is 18005*0.01-180 = 0.05.
Topology LoadTopology(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) Fail("cannot read " + path);
  // JSON that fails to parse yields an empty object, so the run ends at the "no arcs" check below
  // rather than here.
  const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
  Topology topo;
  topo.objects = root.value("objects").toObject();
  const QJsonObject tr = root.value("transform").toObject();
  const bool quantized = !tr.isEmpty();
  double sx = 1, sy = 1, tx = 0, ty = 0;
  if (quantized) {
    sx = tr["scale"].toArray()[0].toDouble();
    sy = tr["scale"].toArray()[1].toDouble();
    tx = tr["translate"].toArray()[0].toDouble();
    ty = tr["translate"].toArray()[1].toDouble();
  }
  for (const QJsonValue &a : root.value("arcs").toArray()) {
    Ring arc;
    // The running sums restart with every arc, because delta encoding starts afresh at each arc's
    // first point.
    double x = 0, y = 0;
    for (const QJsonValue &p : a.toArray()) {
      const QJsonArray pt = p.toArray();
      if (quantized) {
        x += pt[0].toDouble();
        y += pt[1].toDouble();
        arc.emplace_back(x * sx + tx, y * sy + ty);
      } else {
        arc.emplace_back(pt[0].toDouble(), pt[1].toDouble());
      }
    }
    topo.arcs.push_back(std::move(arc));
  }
  if (topo.arcs.empty()) Fail("no arcs in " + path);
  return topo;
}

// Joins arcs into one ring and records each arc id in `used`. A negative index i stands for arc ~i
// walked backwards, so -1 is arc 0 reversed and -3 is arc 2 reversed.
Ring RingFromArcs(const Topology &topo, const QJsonArray &indices, std::set<int> &used) {
  Ring ring;
  for (const QJsonValue &v : indices) {
    const int i = v.toInt();
    const int id = i >= 0 ? i : ~i;
    used.insert(id);
    // A copy is taken because reversing happens in place. at() throws on an id outside the arc
    // list.
    Ring arc = topo.arcs.at(id);
    if (i < 0) std::reverse(arc.begin(), arc.end());
    // Every arc after the first drops its first point, which repeats the previous arc's last
    // point.
    ring.insert(ring.end(), ring.empty() ? arc.begin() : arc.begin() + 1, arc.end());
  }
  return ring;
}

// Collects Polygon and MultiPolygon geometries of one named object, with their name property. A
// Polygon's "arcs" is a list of rings; a MultiPolygon's is a list of such lists. Any other type is
// skipped.
std::vector<Feature> LoadFeatures(const Topology &topo, const QString &object) {
  std::vector<Feature> out;
  for (const QJsonValue &gv : topo.objects.value(object).toObject()["geometries"].toArray()) {
    const QJsonObject g = gv.toObject();
    Feature f;
    f.name = g["properties"].toObject()["name"].toString();
    const QString type = g["type"].toString();
    auto addPolygon = [&](const QJsonArray &rings) {
      std::vector<Ring> poly;
      for (const QJsonValue &r : rings) poly.push_back(RingFromArcs(topo, r.toArray(), f.arcIds));
      f.polygons.push_back(std::move(poly));
    };
    if (type == "Polygon") {
      addPolygon(g["arcs"].toArray());
    } else if (type == "MultiPolygon") {
      for (const QJsonValue &p : g["arcs"].toArray()) addPolygon(p.toArray());
    } else {
      continue;
    }
    out.push_back(std::move(f));
  }
  // An object with no usable polygon stops the run, since every later layer depends on it.
  if (out.empty()) Fail("no geometries in object " + object);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Projection of geometry

QPointF Project(const QPointF &lonLat) {
  // Points beyond ±85 degrees are pulled onto that latitude, so a polygon reaching a pole still
  // closes along the map's top or bottom edge.
  const double lat = std::clamp(lonLat.y(), -kMaxLatitude, kMaxLatitude);
  return {mapproj::LongitudeToX(lonLat.x()), mapproj::LatitudeToY(lat)};
}

// Projected ring, made continuous where the data jumps between +180 and -180 degrees: the part
// beyond the jump continues past the map's edge and is brought back by DrawWrapped.
QPolygonF ProjectRing(const Ring &ring) {
  QPolygonF pg;
  pg.reserve(int(ring.size()));
  // Accumulates across the ring. Going east from 179 to -179 gives step -358, so shift becomes
  // +360 and the point is drawn at longitude 181.
  double shift = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    if (i > 0) {
      const double step = ring[i].x() - ring[i - 1].x();
      if (step > 180) shift -= 360;
      if (step < -180) shift += 360;
    }
    pg << Project(QPointF(ring[i].x() + shift, ring[i].y()));
  }
  return pg;
}

// Each ring is projected on its own, so the date-line shift restarts per ring. Odd-even filling
// makes the hole rings cut out of their outer ring.
QPainterPath AreaPath(const Feature &f) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (const auto &poly : f.polygons) {
    for (const Ring &ring : poly) {
      path.addPolygon(ProjectRing(ring));
      path.closeSubpath();
    }
  }
  return path;
}

// Lines along rings, leaving out the cuts at the date line that the data makes to keep
// polygons within -180..180 (they are no coast).
void AddLines(QPainterPath &path, const Ring &ring) {
  // ProjectRing emits exactly one point per ring point, so pg[i] and ring[i] stay aligned.
  const QPolygonF pg = ProjectRing(ring);
  bool open = false;
  for (size_t i = 0; i < ring.size(); ++i) {
    if (i > 0) {
      const QPointF &a = ring[i - 1];
      const QPointF &b = ring[i];
      // Both ends lie within 0.01 degrees of ±180, so the segment runs along the date line.
      const bool cut = std::abs(a.x()) > 179.99 && std::abs(b.x()) > 179.99;
      if (cut) {
        // The next kept point then starts a new subpath with moveTo instead of joining across the
        // cut.
        open = false;
        continue;
      }
    }
    if (!open) {
      path.moveTo(pg[int(i)]);
      open = true;
    } else {
      path.lineTo(pg[int(i)]);
    }
  }
}

// Draws a path and, where it reaches west of the map's left edge, its copy one world to the
// east, so that the strip east of 180 degrees is filled.
void DrawWrapped(QPainter &p, const QPainterPath &path, bool fill, bool stroke) {
  // Tries the path and its copies one world width to either side. A copy whose bounding box lies
  // wholly outside the map, with a 2 px margin, is not drawn.
  const QRectF box = path.boundingRect();
  for (int k = -1; k <= 1; ++k) {
    const double dx = k * mapproj::kWorldWidth;
    if (box.right() + dx < -2 || box.left() + dx > W + 2) continue;
    const QPainterPath shifted = k == 0 ? path : path.translated(dx, 0);
    // Uses the painter's current brush and pen, so callers set them before calling.
    if (fill) p.fillPath(shifted, p.brush());
    if (stroke) p.strokePath(shifted, p.pen());
  }
}

// ---------------------------------------------------------------------------------------------
// Palettes

QRgb Opaque(int r, int g, int b) {
  return qRgb(r, g, b);
}

// These colours are both drawing colours and the first four base palette entries. kLand is also
// the halo of the country and state overlays.
const QRgb kSea = Opaque(170, 205, 226);
const QRgb kLand = Opaque(242, 239, 228);
const QRgb kCoast = Opaque(96, 138, 170);
const QRgb kBorder = Opaque(168, 128, 150);
// Index 4 of every overlay palette, fully transparent.
const QRgb kTransparentWhite = qRgba(255, 255, 255, 0);

QRgb Mix(QRgb a, QRgb b, double t) {
  return qRgb(int(std::lround(qRed(a) + (qRed(b) - qRed(a)) * t)),
              int(std::lround(qGreen(a) + (qGreen(b) - qGreen(a)) * t)),
              int(std::lround(qBlue(a) + (qBlue(b) - qBlue(a)) * t)));
}

// Squared RGB distance; no root is taken because it is only compared.
int ColourDistance(QRgb a, QRgb b) {
  const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
  return dr * dr + dg * dg + db * db;
}

// Nearest palette entry for every pixel of an opaque image; remembers answers per colour.
QImage QuantizeOpaque(const QImage &src, const QList<QRgb> &palette) {
  QImage out(src.size(), QImage::Format_Indexed8);
  out.setColorTable(palette);
  QHash<QRgb, uchar> cache;
  for (int y = 0; y < src.height(); ++y) {
    const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
    uchar *o = out.scanLine(y);
    for (int x = 0; x < src.width(); ++x) {
      // Forcing alpha to 0xff makes both the cache key and the distance depend on RGB alone.
      const QRgb c = in[x] | 0xff000000u;
      auto it = cache.constFind(c);
      if (it == cache.constEnd()) {
        int best = 0, bestD = INT32_MAX;
        for (int i = 0; i < palette.size(); ++i) {
          const int d = ColourDistance(c, palette[i]);
          if (d < bestD) best = i, bestD = d;
        }
        it = cache.insert(c, uchar(best));
      }
      o[x] = *it;
    }
  }
  return out;
}

// Four opaque colours of an overlay: its ink, two lighter shades for the ink's soft edges and a
// halo that keeps the drawing apart from the map beneath.
struct OverlayStyle {
  QRgb ink, mid, light, halo;
};

// Turns a drawing on a transparent background into the overlay's five-entry palette: a pixel
// that the drawing covers enough takes the nearest opaque colour (the drawing seen over white),
// a pixel next to one that is well covered becomes halo, all others the transparent white.
QImage OverlayToPalette(const QImage &drawing, const OverlayStyle &style) {
  // Palette indices are fixed: 0 ink, 1 mid, 2 light, 3 halo, 4 transparent. Filling with 4 makes
  // every pixel transparent unless set below.
  const QList<QRgb> palette = {style.ink, style.mid, style.light, style.halo, kTransparentWhite};
  QImage out(drawing.size(), QImage::Format_Indexed8);
  out.setColorTable(palette);
  out.fill(4);
  const int w = drawing.width(), h = drawing.height();
  auto alphaAt = [&](int x, int y) {
    return qAlpha(reinterpret_cast<const QRgb *>(drawing.constScanLine(y))[x]);
  };
  for (int y = 0; y < h; ++y) {
    const QRgb *in = reinterpret_cast<const QRgb *>(drawing.constScanLine(y));
    uchar *o = out.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const int a = qAlpha(in[x]);
      // Pixels with coverage below 40 of 255 are not drawn as ink. They may still become halo.
      if (a >= 40) {
        // Premultiplied colour over white.
        const int r = qRed(in[x]) + 255 - a, g = qGreen(in[x]) + 255 - a,
                  b = qBlue(in[x]) + 255 - a;
        // For city ink (16,16,16) at alpha 128, the premultiplied red is about 8, so 8+127 = 135.
        // That is 39 from mid (96) and 41 from light (176), so the pixel takes mid.
        const QRgb c = qRgb(r, g, b);
        int best = 0, bestD = INT32_MAX;
        // Only the four opaque entries are searched, so a covered pixel never turns transparent.
        // For faint pixels near white the halo can win.
        for (int i = 0; i < 4; ++i) {
          const int d = ColourDistance(c, palette[i]);
          if (d < bestD) best = i, bestD = d;
        }
        o[x] = uchar(best);
        continue;
      }
      // Looks at the 3x3 neighbourhood. The 128 threshold is stricter than 40, so the halo only
      // rims well-covered ink. The bounds check keeps every lookup inside the image.
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < w && ny < h && alphaAt(nx, ny) >= 128) near = true;
        }
      }
      if (near) o[x] = 3;
    }
  }
  return out;
}

void WritePng(const QImage &img, const QString &path) {
  QImageWriter writer(path, "png");
  // Any write failure ends the run, with the writer's own error text.
  if (!writer.write(img)) Fail("cannot write " + path + ": " + writer.errorString());
}

QImage NewDrawing() {
  // Premultiplied storage is what lets OverlayToPalette form the colour over white by adding 255-a
  // to each channel.
  QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// ---------------------------------------------------------------------------------------------
// Text

// Outline of a text from the font file itself (no system font lookup), origin on the baseline.
QPainterPath TextPath(const QRawFont &font, const QString &text, double spacing, double shear) {
  QPainterPath path;
  const QList<quint32> glyphs = font.glyphIndexesForString(text);
  const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
  double x = 0;
  for (int i = 0; i < glyphs.size(); ++i) {
    path.addPath(font.pathForGlyph(glyphs[i]).translated(x, 0));
    x += advances[i].x() + spacing;
  }
  if (shear != 0) path = QTransform(1, 0, -shear, 1, 0, 0).map(path);
  // Winding fill keeps overlapping glyph contours solid.
  path.setFillRule(Qt::WindingFill);
  return path;
}

// ---------------------------------------------------------------------------------------------
// Label placement: one occupancy for all layers, so no combination of layers overlaps.

class Occupancy {
 public:
  // Rectangles are bucketed in 32 px cells. A query tests only the rectangles listed in the cells
  // it covers.
  static constexpr int kCell = 32;
  Occupancy() : cols_(W / kCell + 1), rows_(H / kCell + 1), cells_(size_t(cols_) * rows_) {}

  // True when r lies inside the map and meets no reserved rectangle other than `ignore`.
  bool Free(const QRectF &r, int ignore = -1) const {
    // A rectangle must stay at least 1 px inside every map edge.
    if (r.left() < 1 || r.top() < 1 || r.right() > W - 1 || r.bottom() > H - 1) return false;
    for (int cy = CellY(r.top()); cy <= CellY(r.bottom()); ++cy)
      for (int cx = CellX(r.left()); cx <= CellX(r.right()); ++cx)
        for (int i : cells_[size_t(cy) * cols_ + cx])
          if (i != ignore && rects_[size_t(i)].intersects(r)) return false;
    return true;
  }
  int Add(const QRectF &r) {
    // Ids are indices into rects_. Rectangles are never removed, so an id stays valid for the
    // whole run.
    const int id = int(rects_.size());
    rects_.push_back(r);
    for (int cy = CellY(r.top()); cy <= CellY(r.bottom()); ++cy)
      for (int cx = CellX(r.left()); cx <= CellX(r.right()); ++cx)
        cells_[size_t(cy) * cols_ + cx].push_back(id);
    return id;
  }

 private:
  // int() truncates toward zero and the clamp catches the rest, so any coordinate outside the map
  // maps to an edge cell.
  int CellX(double x) const { return std::clamp(int(x) / kCell, 0, cols_ - 1); }
  int CellY(double y) const { return std::clamp(int(y) / kCell, 0, rows_ - 1); }
  int cols_, rows_;
  std::vector<std::vector<int>> cells_;
  std::vector<QRectF> rects_;
};

// Space reserved on each side of a text box; it leaves room for the one-pixel halo
// OverlayToPalette adds.
constexpr double kHaloPad = 2.0;

QRectF Padded(const QRectF &r, double pad = kHaloPad) {
  return r.adjusted(-pad, -pad, pad, pad);
}

// ---------------------------------------------------------------------------------------------
// Areas: where to write a country's or a state's name

struct AreaLabelSpec {
  // The starting size is sqrt(area pixels) * sizePerRootPixel, clamped to [minSize, maxSize].
  // spacingEm is extra letter spacing as a fraction of the size. minInside is the share of sampled
  // box points that must fall inside the area.
  double minSize, maxSize, sizePerRootPixel, spacingEm, shear;
  double minInside;
};

// Interior point farthest from the area's edge, found on a mask of the area's pixels.
struct AreaMask {
  QImage mask;  // Grayscale8, 255 inside
  // Map-pixel position of the mask's top-left corner. `best` is given in map pixels, not mask
  // pixels.
  QPoint origin;
  QPointF best;
  long pixels = 0;
};

// The mask covers the union of the area's box and its two world-shifted copies, clipped to the
// map. An area wholly off the map returns pixels = 0, which callers skip.
AreaMask MaskOf(const QPainterPath &path) {
  AreaMask m;
  const QRectF box = path.boundingRect();
  QRect r;
  for (int k = -1; k <= 1; ++k)
    r |= box.translated(k * mapproj::kWorldWidth, 0).toAlignedRect() & QRect(0, 0, W, H);
  if (r.isEmpty()) return m;
  m.origin = r.topLeft();
  m.mask = QImage(r.size(), QImage::Format_Grayscale8);
  m.mask.fill(0);
  {
    QPainter p(&m.mask);
    p.translate(-r.left(), -r.top());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    DrawWrapped(p, path, true, false);
  }
  const int w = r.width(), h = r.height();
  std::vector<int> d(size_t(w) * h);
  // Any inside pixel starts far above every real distance, so the passes below replace it.
  const int inf = 1 << 28;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in = m.mask.constScanLine(y)[x] >= 128;
      m.pixels += in;
      d[size_t(y) * w + x] = in ? inf : 0;
    }
  auto at = [&](int x, int y) -> int {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : d[size_t(y) * w + x];
  };
  // Two-pass chamfer distance: 3 per straight step, 4 per diagonal. Pixels outside the mask count
  // as 0, so the mask's edge also acts as a border. An inside pixel in the fifth column, next to
  // the left edge, ends at 15.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int &v = d[size_t(y) * w + x];
      if (!v) continue;
      v = std::min(
          {v, at(x - 1, y) + 3, at(x, y - 1) + 3, at(x - 1, y - 1) + 4, at(x + 1, y - 1) + 4});
    }
  int best = -1;
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) {
      int &v = d[size_t(y) * w + x];
      if (!v) continue;
      v = std::min(
          {v, at(x + 1, y) + 3, at(x, y + 1) + 3, at(x + 1, y + 1) + 4, at(x - 1, y + 1) + 4});
    }
  // A strictly greater test keeps the first maximum in row order, the topmost then leftmost, so
  // equal depths always choose the same point.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (d[size_t(y) * w + x] > best) {
        best = d[size_t(y) * w + x];
        m.best = QPointF(r.left() + x + 0.5, r.top() + y + 0.5);
      }
  return m;
}

// Samples every second pixel in both directions. Points outside the mask count as outside. A box
// with no samples gives 0.
double InsideFraction(const AreaMask &m, const QRectF &box) {
  long in = 0, all = 0;
  for (int y = int(box.top()); y <= int(box.bottom()); y += 2)
    for (int x = int(box.left()); x <= int(box.right()); x += 2) {
      ++all;
      const int mx = x - m.origin.x(), my = y - m.origin.y();
      if (mx >= 0 && my >= 0 && mx < m.mask.width() && my < m.mask.height() &&
          m.mask.constScanLine(my)[mx] >= 128)
        ++in;
    }
  return all ? double(in) / all : 0;
}

struct NamedArea {
  QString name;
  QPainterPath path;
};

// Writes area names, largest area first, each at the largest size that fits inside its area
// and collides with nothing placed before. Returns how many were placed.
int PlaceAreaNames(std::vector<NamedArea> areas, const QRawFont &font, const AreaLabelSpec &spec,
                   QPainter &painter, Occupancy &occ) {
  // The pointers refer into `areas`, which is a by-value parameter alive until return.
  std::vector<std::pair<AreaMask, const NamedArea *>> masked;
  for (const NamedArea &a : areas) {
    AreaMask m = MaskOf(a.path);
    if (m.pixels > 0) masked.emplace_back(std::move(m), &a);
  }
  // Larger areas place first. The stable sort keeps input order among equal sizes, so the output
  // is reproducible.
  std::stable_sort(masked.begin(), masked.end(),
                   [](const auto &a, const auto &b) { return a.first.pixels > b.first.pixels; });
  int placed = 0;
  for (const auto &[m, area] : masked) {
    const QString text = area->name.toUpper();
    // For example, a country of 40000 pixels gives sqrt = 200, and 200 * 0.075 = 15 px.
    const double start =
        std::clamp(std::sqrt(double(m.pixels)) * spec.sizePerRootPixel, spec.minSize, spec.maxSize);
    bool done = false;
    // Sizes go down in whole pixels. The first size and offset that fit win, and no further sizes
    // are tried.
    for (double size = std::floor(start); size >= spec.minSize && !done; size -= 1) {
      QRawFont f = font;
      f.setPixelSize(size);
      const QPainterPath glyphs = TextPath(f, text, size * spec.spacingEm, spec.shear);
      const QRectF gb = glyphs.boundingRect();
      // Candidate centres: the deepest point, then 0.9 of the text height above and below it, then
      // 20% of its width left and right.
      const QPointF offsets[] = {{0, 0},
                                 {0, -gb.height() * 0.9},
                                 {0, gb.height() * 0.9},
                                 {-gb.width() * 0.2, 0},
                                 {gb.width() * 0.2, 0}};
      for (const QPointF &off : offsets) {
        const QPointF centre = m.best + off;
        const QRectF box(centre.x() - gb.width() / 2, centre.y() - gb.height() / 2, gb.width(),
                         gb.height());
        // Collisions use the padded box; the inside test uses the bare box.
        if (!occ.Free(Padded(box))) continue;
        if (InsideFraction(m, box) < spec.minInside) continue;
        occ.Add(Padded(box));
        // Shifts the glyphs so their bounding box's top-left lands on the box's top-left.
        painter.fillPath(glyphs.translated(box.topLeft() - gb.topLeft()), painter.brush());
        ++placed;
        done = true;
        break;
      }
    }
  }
  return placed;
}

// ---------------------------------------------------------------------------------------------
// Places

struct Place {
  QString name;
  int markerId = -1;  // reserved marker of a capital
  QString featureCode;
  long population;
  QPointF pixel;  // centre of the marker's pixel
};

// Tab-separated lines of six columns: 0 name, 2 feature code, 3 population, 4 longitude, 5
// latitude. Column 1 is not read, and lines with any other count are skipped.
std::vector<Place> LoadPlaces(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) Fail("cannot read " + path);
  QTextStream in(&f);
  in.setEncoding(QStringConverter::Utf8);
  std::vector<Place> out;
  while (!in.atEnd()) {
    const QStringList c = in.readLine().split('\t');
    if (c.size() != 6) continue;
    double x = mapproj::LongitudeToX(c[4].toDouble());
    // A longitude projecting left of the map is moved one world width east.
    if (x < 0) x += mapproj::kWorldWidth;
    const double lat = c[5].toDouble();
    if (std::abs(lat) > kMaxLatitude) continue;
    const double y = mapproj::LatitudeToY(lat);
    if (x < 0 || y < 0 || x >= W || y >= H) continue;
    // Snaps to the pixel centre: x = 100.7 becomes 100.5.
    out.push_back({c[0], -1, c[2], c[3].toLong(), QPointF(int(x) + 0.5, int(y) + 0.5)});
  }
  if (out.empty()) Fail("no places in " + path);
  return out;
}

struct MarkerSpec {
  double radius;  // of the dot
  bool capital;   // ring with a dot instead of a filled dot
  double textSize;
  bool bold;
};

// A capital's outer radius is radius+1.5. For radius 3 that is 4.5, a 9x9 box padded to 12x12.
QRectF MarkerBox(const QPointF &c, const MarkerSpec &s) {
  const double r = s.capital ? s.radius + 1.5 : s.radius;
  return Padded(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 1.5);
}

// A capital is drawn as three stacked discs: ink, halo, then a small ink dot, which reads as a
// ring around a dot.
void DrawMarker(QPainter &p, const QPointF &c, const MarkerSpec &s, const OverlayStyle &style) {
  p.setPen(Qt::NoPen);
  if (s.capital) {
    p.setBrush(QColor(style.ink));
    p.drawEllipse(c, s.radius + 1.5, s.radius + 1.5);
    p.setBrush(QColor(style.halo));
    p.drawEllipse(c, s.radius, s.radius);
    p.setBrush(QColor(style.ink));
    p.drawEllipse(c, s.radius * 0.45, s.radius * 0.45);
  } else {
    p.setBrush(QColor(style.ink));
    p.drawEllipse(c, s.radius, s.radius);
  }
}

// Places one tier of places: the marker must be free, and so must one of eight label positions
// around it; a place that does not fit is left out (a capital keeps its marker).
int PlacePlaces(const std::vector<Place *> &places, const MarkerSpec &spec, const QRawFont &regular,
                const QRawFont &bold, const OverlayStyle &style, QPainter &painter, Occupancy &occ,
                bool markersReserved) {
  // The copy lets this tier set its pixel size without changing the caller's font.
  QRawFont font = spec.bold ? bold : regular;
  font.setPixelSize(spec.textSize);
  int placed = 0;
  for (const Place *pl : places) {
    const QPointF c = pl->pixel;
    const QRectF marker = MarkerBox(c, spec);
    // Markers already reserved, as capitals are, are not checked again.
    if (!markersReserved && !occ.Free(marker)) continue;
    const QPainterPath glyphs = TextPath(font, pl->name, 0, 0);
    const QRectF gb = glyphs.boundingRect();
    const double w = gb.width(), h = gb.height();
    // The label sits the marker's outer radius plus 2.5 px from the centre. Diagonal spots use 0.7
    // of that so their corners stay near the circle. Order of trial: right, left, upper right,
    // lower right, above, below, upper left, lower left.
    const double gap = (spec.capital ? spec.radius + 1.5 : spec.radius) + 2.5;
    const double d = gap * 0.7;
    const QPointF tl[] = {
        {c.x() + gap, c.y() - h / 2},     {c.x() - gap - w, c.y() - h / 2},
        {c.x() + d, c.y() - d - h},       {c.x() + d, c.y() + d},
        {c.x() - w / 2, c.y() - gap - h}, {c.x() - w / 2, c.y() + gap},
        {c.x() - d - w, c.y() - d - h},   {c.x() - d - w, c.y() + d},
    };
    bool labelled = false;
    for (const QPointF &p : tl) {
      const QRectF box(p.x(), p.y(), w, h);
      // A capital ignores only its own marker; other places pass -1.
      if (!occ.Free(Padded(box), pl->markerId)) continue;
      // A non-capital reserves its marker only together with a label, so an unlabelled place
      // leaves no trace.
      if (!markersReserved) occ.Add(marker);
      occ.Add(Padded(box));
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(style.ink));
      painter.drawPath(glyphs.translated(box.topLeft() - gb.topLeft()));
      labelled = true;
      break;
    }
    // Capitals keep their marker even when no label fits.
    if (labelled || markersReserved) {
      DrawMarker(painter, c, spec, style);
      ++placed;
    }
  }
  return placed;
}

QRawFont LoadFont(const QString &path) {
  // 12 is only an initial size; each use sets its own pixel size.
  QRawFont f(path, 12, QFont::PreferNoHinting);
  if (!f.isValid()) Fail("cannot load font " + path);
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  // The offscreen platform must be set before QGuiApplication starts, so no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 4) Fail("usage: corvane-mapgen DATA_DIR FONT_DIR OUT_DIR");
  const QString data = QString::fromLocal8Bit(argv[1]);
  const QString fonts = QString::fromLocal8Bit(argv[2]);
  const QString out = QString::fromLocal8Bit(argv[3]);
  // An unset, non-numeric or non-positive MAPGEN_OTHER_MIN falls back to 40000.
  const int minOtherPopulation = qEnvironmentVariableIntValue("MAPGEN_OTHER_MIN") > 0
                                     ? qEnvironmentVariableIntValue("MAPGEN_OTHER_MIN")
                                     : 40000;

  const QRawFont regular = LoadFont(fonts + "/DejaVuSans.ttf");
  const QRawFont bold = LoadFont(fonts + "/DejaVuSans-Bold.ttf");

  // Base: sea, land, coasts and country borders.
  const Topology world = LoadTopology(data + "/countries-10m.json");
  const std::vector<Feature> countries = LoadFeatures(world, "countries");
  const std::vector<Feature> land = LoadFeatures(world, "land");
  {
    QImage base(W, H, QImage::Format_RGB32);
    base.fill(kSea);
    QPainter p(&base);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath landPath, coast;
    landPath.setFillRule(Qt::WindingFill);
    for (const Feature &f : land) {
      for (const auto &poly : f.polygons)
        for (const Ring &r : poly) AddLines(coast, r);
      landPath.addPath(AreaPath(f));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kLand));
    // Land is filled feature by feature, each wrapped at the map edges.
    for (const Feature &f : land) DrawWrapped(p, AreaPath(f), true, false);

    // Arcs used by two or more countries become borders. The std::map walks ids in order, so the
    // path is built the same way on every run.
    std::map<int, int> arcUse;
    for (const Feature &f : countries)
      for (int id : f.arcIds) ++arcUse[id];
    QPainterPath borders;
    for (const auto &[id, n] : arcUse)
      if (n >= 2) AddLines(borders, world.arcs[size_t(id)]);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(kBorder), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    DrawWrapped(p, borders, false, true);
    // The coast is stroked after the borders, so it lies on top where they meet.
    p.setPen(QPen(QColor(kCoast), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    DrawWrapped(p, coast, false, true);
    p.end();

    // 4 base colours plus 15 blends for each of 6 colour pairs gives 94 entries. The blends run
    // from 1/16 to 15/16, leaving out the ends already present, so antialiased edges find a close
    // shade.
    QList<QRgb> palette = {kSea, kLand, kCoast, kBorder};
    const std::pair<QRgb, QRgb> ramps[] = {{kSea, kLand},    {kSea, kCoast},  {kLand, kCoast},
                                           {kLand, kBorder}, {kSea, kBorder}, {kCoast, kBorder}};
    for (const auto &[a, b] : ramps)
      for (int i = 1; i < 16; ++i) palette << Mix(a, b, i / 16.0);
    WritePng(QuantizeOpaque(base, palette), out + "/base.png");
  }

  // Overlays, placed in priority order with one occupancy.
  Occupancy occ;
  // City overlays use a white halo. The country and state halos are kLand, so they blend into the
  // land beneath.
  const OverlayStyle cityStyle{qRgb(16, 16, 16), qRgb(96, 96, 96), qRgb(176, 176, 176),
                               qRgb(255, 255, 255)};
  const OverlayStyle countryStyle{qRgb(88, 80, 92), qRgb(145, 138, 146), qRgb(200, 195, 196),
                                  kLand};
  const OverlayStyle stateStyle{qRgb(120, 112, 100), qRgb(165, 158, 148), qRgb(208, 202, 192),
                                kLand};
  const OverlayStyle roadStyle{qRgb(200, 40, 30), qRgb(220, 100, 80), qRgb(240, 170, 150),
                               qRgb(255, 240, 235)};

  std::vector<Place> places = LoadPlaces(data + "/cities.tsv");
  struct Tier {
    const char *file;
    long minPopulation;
    MarkerSpec spec;
    std::vector<Place *> members;
    QImage drawing;
  };
  // The capitals tier's population is never checked; membership there comes from the feature code
  // alone.
  std::vector<Tier> tiers = {
      {"caps.png", 0, {3.0, true, 11, true}, {}, {}},
      {"ct3m.png", 3000000, {3.6, false, 11, true}, {}, {}},
      {"ct1m.png", 900000, {3.0, false, 10, false}, {}, {}},
      {"ct250k.png", 250000, {2.5, false, 9, false}, {}, {}},
      {"ct75k.png", 75000, {2.1, false, 8.5, false}, {}, {}},
      {"ct.png", minOtherPopulation, {1.8, false, 8, false}, {}, {}},
  };
  // A place coded PPLC joins only the capitals tier. Any other place joins the first later tier,
  // in list order, whose minimum it meets. A place below every minimum joins none.
  for (Place &pl : places) {
    if (pl.featureCode == "PPLC") {
      tiers[0].members.push_back(&pl);
      continue;
    }
    for (size_t t = 1; t < tiers.size(); ++t)
      if (pl.population >= tiers[t].minPopulation) {
        tiers[t].members.push_back(&pl);
        break;
      }
  }
  for (Tier &t : tiers) t.drawing = NewDrawing();

  // Capital markers first, so that no name covers a capital.
  std::vector<Place *> capitals;
  // Capital markers are reserved before anything else. A capital whose marker meets an earlier one
  // is dropped from every layer.
  for (Place *pl : tiers[0].members)
    if (occ.Free(MarkerBox(pl->pixel, tiers[0].spec))) {
      pl->markerId = occ.Add(MarkerBox(pl->pixel, tiers[0].spec));
      capitals.push_back(pl);
    }

  QImage countryDrawing = NewDrawing();
  {
    QPainter p(&countryDrawing);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(countryStyle.ink));
    std::vector<NamedArea> areas;
    for (const Feature &f : countries) areas.push_back({f.name, AreaPath(f)});
    // Country names use bold type at 9 to 22 px, unslanted, with at least 90% of each box inside
    // the country.
    const int n = PlaceAreaNames(areas, bold, {9, 22, 0.075, 0.12, 0, 0.9}, p, occ);
    std::printf("country names: %d of %zu\n", n, countries.size());
  }

  // Tier 0 draws only the capitals whose markers were reserved, and passes markersReserved so
  // those markers are always drawn.
  auto placeTier = [&](size_t i) {
    QPainter p(&tiers[i].drawing);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = PlacePlaces(i == 0 ? capitals : tiers[i].members, tiers[i].spec, regular, bold,
                              cityStyle, p, occ, i == 0);
    std::printf("%s: %d of %zu places\n", tiers[i].file, n, tiers[i].members.size());
  };
  // Placement order sets priority: capital markers, country names, tiers 0 to 2, state names, then
  // the smaller tiers. Earlier items keep their space.
  placeTier(0);
  placeTier(1);
  placeTier(2);

  QImage stateDrawing = NewDrawing();
  {
    const Topology us = LoadTopology(data + "/states-10m.json");
    std::vector<NamedArea> areas;
    for (const Feature &f : LoadFeatures(us, "states")) areas.push_back({f.name, AreaPath(f)});
    QPainter p(&stateDrawing);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(stateStyle.ink));
    // State names are smaller, regular and slanted by 0.2, and need 85% of each box inside the
    // state.
    const int n = PlaceAreaNames(areas, regular, {7, 11, 0.05, 0.1, 0.2, 0.85}, p, occ);
    std::printf("state names: %d of %zu\n", n, areas.size());
  }
  for (size_t i = 3; i < tiers.size(); ++i) placeTier(i);

  // Each overlay gets its own five-entry palette only after all placement is done.
  WritePng(OverlayToPalette(countryDrawing, countryStyle), out + "/cntr.png");
  WritePng(OverlayToPalette(stateDrawing, stateStyle), out + "/states.png");
  for (const Tier &t : tiers)
    WritePng(OverlayToPalette(t.drawing, cityStyle), out + "/" + QString::fromLatin1(t.file));
  // No package of the registries carries road geometry: the roads layer stays empty.
  WritePng(OverlayToPalette(NewDrawing(), roadStyle), out + "/roads.png");
  return 0;
}
