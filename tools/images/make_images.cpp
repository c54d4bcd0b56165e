// Writes the program's embedded images (all but the route map layers) into resources/, at
// their fixed sizes and kinds: RGBA, RGB or palette PNGs. Icons of the main window and of the
// report tabs come from the Tango icon theme (public domain); everything else is drawn here.
// A list of where each image came from goes to the given sources file.
//
//   corvane-images TANGO_DIR OUT_DIR SOURCES_FILE
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Chooses the pixel format an image is converted to just before it is written: Rgba keeps alpha,
// Rgb drops it, and Palette goes through RGB32 to an 8-bit indexed image, so a palette file keeps
// no transparency.
enum class Kind { Rgba, Rgb, Palette };

// Both are set from the command line in main before any image is made; every output path and every
// Tango lookup is relative to one of them.
QString tangoDir;
QString outDir;
// One "path<TAB>origin" line per image written, in the order they were saved; main writes them all
// to the sources file at the end.
QStringList sources;
// Counts images that could not be read or written; the run goes on and makes the rest, but any
// nonzero count makes main return 1.
int failures = 0;

// Tango palette.
const QColor kSkyBlue(0x72, 0x9f, 0xcf), kSkyBlueDark(0x34, 0x65, 0xa4),
    kSkyBlueDarker(0x20, 0x4a, 0x87);
const QColor kChameleon(0x8a, 0xe2, 0x34), kChameleonDark(0x4e, 0x9a, 0x06);
const QColor kScarlet(0xef, 0x29, 0x29), kScarletDark(0xcc, 0x00, 0x00),
    kScarletDarker(0xa4, 0x00, 0x00);
const QColor kOrange(0xfc, 0xaf, 0x3e), kOrangeDark(0xce, 0x5c, 0x00);
const QColor kPlum(0xad, 0x7f, 0xa8), kPlumDark(0x5c, 0x35, 0x66);
const QColor kAluminium1(0xee, 0xee, 0xec), kAluminium2(0xd3, 0xd7, 0xcf),
    kAluminium3(0xba, 0xbd, 0xb6), kAluminium4(0x88, 0x8a, 0x85), kAluminium5(0x55, 0x57, 0x53),
    kAluminium6(0x2e, 0x34, 0x36);

// Converts to the kind's format, creates any missing directories under outDir and writes a PNG; on
// failure it counts it and adds no sources line, so the list names only files that were written.
// The relative path is what goes into the list.
void Save(const QString &path, QImage image, Kind kind, const QString &origin) {
  switch (kind) {
    case Kind::Rgba: image = image.convertToFormat(QImage::Format_ARGB32); break;
    case Kind::Rgb: image = image.convertToFormat(QImage::Format_RGB32); break;
    case Kind::Palette:
      // The flags ask Qt to map each pixel to its nearest table colour and to dither only when the
      // picture has more colours than the table holds, so these small gradients and borders keep
      // solid pixels.
      image = image.convertToFormat(QImage::Format_RGB32)
                  .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
      break;
  }
  const QString file = QDir(outDir).filePath(path);
  QDir().mkpath(QFileInfo(file).path());
  if (!image.save(file, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    ++failures;
    return;
  }
  sources << path + QLatin1Char('\t') + origin;
}

// Premultiplied ARGB is the format the painters draw on; Save converts it to the file's kind
// afterwards.
QImage Canvas(int w, int h, const QColor &fill = Qt::transparent) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

// Draws with a painter on a new transparent canvas (antialiased).
QImage Draw(int w, int h, const std::function<void(QPainter &)> &paint,
            const QColor &fill = Qt::transparent) {
  // Antialiasing is on by default; the callbacks that need whole, crisp pixels (Sign, SidePiece,
  // ChartTab, the two-pixel fills) switch it off themselves.
  QImage image = Canvas(w, h, fill);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  return image;
}

// A Tango PNG of the theme's size for that icon.
void FromTango(const QString &path, int size, const QString &icon) {
  // %2 appears twice, so size fills both sides of the directory name; size 16 and
  // "apps/help-browser" give TANGO_DIR/16x16/apps/help-browser.png.
  const QString source = QStringLiteral("%1/%2x%2/%3.png").arg(tangoDir).arg(size).arg(icon);
  QImage image(source);
  // An icon of the wrong size is refused rather than scaled: it is counted as a failure and
  // nothing is saved for that path.
  if (image.isNull() || image.size() != QSize(size, size)) {
    std::fprintf(stderr, "missing or odd Tango icon %s\n", qPrintable(source));
    ++failures;
    return;
  }
  Save(path, image, Kind::Rgba,
       QStringLiteral("Tango icon theme %1x%1/%2.png (public domain)").arg(size).arg(icon));
}

// A Tango SVG rendered at the given size.
void FromTangoSvg(const QString &path, int size, const QString &icon) {
  // The two-argument arg fills %1 with the theme directory and %2 with the icon name.
  const QString source = QStringLiteral("%1/scalable/%2.svg").arg(tangoDir, icon);
  QSvgRenderer renderer(source);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "missing Tango icon %s\n", qPrintable(source));
    ++failures;
    return;
  }
  // The SVG is scaled into the full square on a transparent canvas; the painter is ended before
  // Save so the picture is finished before it is converted.
  QImage image = Canvas(size, size);
  QPainter p(&image);
  renderer.render(&p, QRectF(0, 0, size, size));
  p.end();
  Save(path, image, Kind::Rgba,
       QStringLiteral("Tango icon theme scalable/%1.svg rendered at %2x%2 (public domain)")
           .arg(icon)
           .arg(size));
}

// The origin recorded for every image this program paints itself.
const QString kDrawn = QStringLiteral("drawn by tools/images/make_images.cpp");

// Busy indicator: twelve dots on a circle; the frame's head dot is darkest and the dots
// behind it fade. Frame 0 is the idle image with all dots pale.
QImage Spinner(int frame) {
  // Dots sit on a circle of radius 6.2 around (9, 9); the angle i * 30 - 90 degrees puts dot 0 at
  // the top and, with y growing downward, moves clockwise: dot 0 is at (9, 2.8), dot 3 at (15.2,
  // 9).
  return Draw(18, 18, [frame](QPainter &p) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
      const double angle = (i * 30.0 - 90.0) * M_PI / 180.0;
      const QPointF centre(9 + 6.2 * std::cos(angle), 9 + 6.2 * std::sin(angle));
      QColor colour = kAluminium3;
      if (frame > 0) {
        // Frame f puts the head on dot f - 1. For frame 3, dot 2 has behind 0, dot 0 has behind 2
        // and dot 3 has behind 11, the palest; adding 12 keeps the operand of % from going
        // negative.
        const int behind = ((frame - 1) - i + 12) % 12;  // 0 = head
        const double t = behind / 11.0;
        // t runs from 0 at the head to 1 eleven dots behind it, moving each channel linearly from
        // (0.20, 0.40, 0.64) to (0.82, 0.82, 0.81).
        colour = QColor::fromRgbF(0.20 + 0.62 * t, 0.40 + 0.42 * t, 0.64 + 0.17 * t);
      }
      p.setBrush(colour);
      p.drawEllipse(centre, 1.7, 1.7);
    }
  });
}

// A strip of 1 x height pixels running from light to the given colour.
QImage Strip(int w, int h, const QColor &top, const QColor &bottom) {
  // The gradient spans the whole height; the callers pass a width of 1, so each file is a single
  // column of colours.
  return Draw(w, h, [&](QPainter &p) {
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRect(0, 0, w, h), g);
  });
}

// With antialiasing off and a one-pixel pen, drawRect(0, 0, 8, 8) covers pixels 0 to 8, the whole
// 9 by 9 image; the minus is always drawn and expand adds the vertical bar that makes a plus.
QImage Sign(bool expand) {
  return Draw(9, 9, [expand](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kAluminium4);
    p.setBrush(Qt::white);
    p.drawRect(0, 0, 8, 8);
    p.setPen(kAluminium6);
    p.drawLine(2, 4, 6, 4);
    if (expand) p.drawLine(4, 2, 4, 6);
  });
}

// Chart buttons, 22 x 22.
QImage ChartButton(const QString &which) {
  // The name picks one of five drawings; a name matching none leaves the canvas transparent.
  return Draw(22, 22, [&which](QPainter &p) {
    p.setPen(QPen(kAluminium5, 1));
    if (which == "stairs") {
      p.drawLine(QPointF(2.5, 19.5), QPointF(19.5, 19.5));
      QPainterPath path(QPointF(3, 17));
      // Each height becomes a 3-pixel flat step from x = 3 + 3i to 6 + 3i, joined by vertical
      // rises, so the six steps end at x = 21.
      const double ys[] = {17, 13, 15, 8, 10, 5};
      for (int i = 0; i < 6; ++i) {
        path.lineTo(3 + i * 3, ys[i]);
        path.lineTo(6 + i * 3, ys[i]);
      }
      p.setPen(QPen(kSkyBlueDark, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      p.setRenderHint(QPainter::Antialiasing, false);
      p.drawPath(path);
    } else if (which == "bars" || which == "labels" || which == "mirroroff") {
      p.drawLine(QPointF(2.5, 19.5), QPointF(19.5, 19.5));
      const int heights[] = {8, 13, 6, 15};
      for (int i = 0; i < 4; ++i) {
        // Bar i starts at x = 3.5 + 4i, is 3 wide and stands on y = 19; "mirroroff" greys the same
        // bars and "labels" adds an orange tab 4 pixels above each one.
        const QRectF bar(3.5 + i * 4, 19 - heights[i], 3, heights[i]);
        p.setPen(which == "mirroroff" ? kAluminium4 : kSkyBlueDarker);
        p.setBrush(which == "mirroroff" ? kAluminium2 : kSkyBlue);
        p.drawRect(bar);
        if (which == "labels") {
          p.setPen(Qt::NoPen);
          p.setBrush(kOrangeDark);
          p.drawRect(QRectF(3 + i * 4, 19 - heights[i] - 4, 4, 2.5));
        }
      }
    } else if (which == "candles") {
      const double lows[] = {18, 15, 17, 12};
      const double highs[] = {6, 3, 8, 2};
      const double bodyTop[] = {10, 6, 11, 5};
      const double bodyBottom[] = {15, 12, 15, 9};
      for (int i = 0; i < 4; ++i) {
        // Candles stand at x = 4.5, 9, 13.5 and 18: a wick from high to low, then a body between
        // bodyTop and bodyBottom, blue and green by turns.
        const double x = 4.5 + i * 4.5;
        p.setPen(QPen(kAluminium6, 1));
        p.drawLine(QPointF(x, highs[i]), QPointF(x, lows[i]));
        p.setPen(kSkyBlueDarker);
        p.setBrush(i % 2 == 0 ? kSkyBlue : kChameleon);
        p.drawRect(QRectF(x - 1.5, bodyTop[i], 3, bodyBottom[i] - bodyTop[i]));
      }
    } else if (which == "mirroron") {
      // The axis is raised to the middle; each bar above it has a grey copy below, 80 per cent as
      // tall.
      p.drawLine(QPointF(2.5, 11.5), QPointF(19.5, 11.5));
      const int heights[] = {5, 8, 4, 9};
      for (int i = 0; i < 4; ++i) {
        p.setPen(kSkyBlueDarker);
        p.setBrush(kSkyBlue);
        p.drawRect(QRectF(3.5 + i * 4, 11 - heights[i], 3, heights[i]));
        p.setPen(kAluminium4);
        p.setBrush(kAluminium2);
        p.drawRect(QRectF(3.5 + i * 4, 12, 3, heights[i] * 0.8));
      }
    }
  });
}

QImage Led(const QColor &light, const QColor &dark) {
  return Draw(16, 16, [&](QPainter &p) {
    // The focal point lies up and to the left of the disc's centre (8, 8), so the light end of the
    // gradient sits there; the translucent ellipse drawn last adds a highlight on top.
    QRadialGradient g(QPointF(6, 6), 7.5, QPointF(5.5, 5.5));
    g.setColorAt(0, light.lighter(140));
    g.setColorAt(0.55, light);
    g.setColorAt(1, dark);
    p.setPen(QPen(dark.darker(130), 1));
    p.setBrush(g);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(6.2, 5.6), 2.3, 1.6);
  });
}

QImage Zoom(bool in) {
  return Draw(24, 24, [in](QPainter &p) {
    // The handle is drawn before the lens so the lens covers its inner end; the minus is always
    // drawn and in adds the vertical stroke.
    p.setPen(QPen(kAluminium6, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    QRadialGradient glass(QPointF(8.5, 8.5), 8);
    glass.setColorAt(0, Qt::white);
    glass.setColorAt(1, kSkyBlue.lighter(130));
    p.setPen(QPen(kAluminium5, 1.6));
    p.setBrush(glass);
    p.drawEllipse(QPointF(10, 10), 7, 7);
    p.setPen(QPen(kSkyBlueDarker, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
    if (in) p.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
  });
}

// Synopsis section frames: a 32-pixel header band in the section's colour with rounded top
// corners, plain borders at the sides and a rounded bottom.
struct Section {
  // name becomes the prefix of the section's file names; light fills the header band and dark
  // draws its edges.
  const char *name;
  QColor light;
  QColor dark;
};

// A corner piece is 10 wide and takes one corner of a 20 by 40 rounded rectangle: at x = 0 the
// left piece shows the top-left corner, at x = -10 the right piece shows the top-right one, and
// clipping to 32 rows hides the lower corners. The middle piece is a plain band with lines at the
// top and the bottom.
QImage HeaderPiece(int w, const Section &s, int corner) {  // corner: -1 left, 0 none, 1 right
  return Draw(
      w, 32,
      [&](QPainter &p) {
        QLinearGradient g(0, 0, 0, 32);
        g.setColorAt(0, s.light.lighter(120));
        g.setColorAt(1, s.light);
        QPainterPath band;
        if (corner == 0) {
          band.addRect(QRectF(0, 0, w, 32));
        } else {
          const double x = corner < 0 ? 0 : -10;
          band.addRoundedRect(QRectF(x, 0, 20, 40), 6, 6);
          band = band.intersected([&] {
            QPainterPath clip;
            clip.addRect(QRectF(0, 0, w, 32));
            return clip;
          }());
        }
        p.fillPath(band, g);
        p.setPen(QPen(s.dark, 1));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(0, 31.5), QPointF(w, 31.5));
        if (corner == 0) {
          p.drawLine(QPointF(0, 0.5), QPointF(w, 0.5));
        } else {
          const double x = corner < 0 ? 0.5 : -9.5;
          // Clipping to 31 rows stops the outline's sides above the bottom line at 31.5, so the
          // rectangle's lower edge never shows.
          p.setClipRect(QRectF(0, 0, w, 31));
          p.drawRoundedRect(QRectF(x, 0.5, 19, 40), 6, 6);
        }
      },
      Qt::white);
}

QImage BottomPiece(int w, int corner) {  // corner: -1 left, 0 none, 1 right
  return Draw(
      w, 20,
      [&](QPainter &p) {
        p.setPen(QPen(kAluminium4, 1));
        if (corner == 0) {
          p.drawLine(QPointF(0, 10.5), QPointF(w, 10.5));
        } else {
          const double x = corner < 0 ? 0.5 : -9.5;
          p.setClipRect(QRectF(0, 0, w, 20));
          // The rectangle spans y = -20 to 10.5, so only its rounded lower corner falls inside,
          // and its bottom edge lies on the same row, 10.5, as the middle piece's line.
          p.drawRoundedRect(QRectF(x, -20, 19, 30.5), 6, 6);
        }
      },
      Qt::white);
}

QImage SidePiece(bool left) {
  return Draw(
      10, 1,
      [left](QPainter &p) {
        p.setPen(kAluminium4);
        p.setRenderHint(QPainter::Antialiasing, false);
        // One grey pixel at the left or the right edge of a white 10 by 1 row.
        p.drawPoint(left ? 0 : 9, 0);
      },
      Qt::white);
}

QImage LargeIcon() {
  return Draw(64, 64, [](QPainter &p) {
    QRadialGradient disc(QPointF(26, 22), 40);
    disc.setColorAt(0, kSkyBlue);
    disc.setColorAt(1, kSkyBlueDarker);
    p.setPen(QPen(kSkyBlueDarker.darker(130), 1.5));
    p.setBrush(disc);
    p.drawEllipse(QPointF(32, 32), 29.5, 29.5);
    // A route of hops from the lower left to a target at the upper right.
    const QPointF hops[] = {{13, 45}, {24, 38}, {30, 27}, {41, 30}, {49, 17}};
    QPainterPath route(hops[0]);
    for (int i = 1; i < 5; ++i) route.lineTo(hops[i]);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 220), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(route);
    p.setPen(QPen(kSkyBlueDarker, 1.2));
    p.setBrush(Qt::white);
    // The first four hops are small white rings; the last, the target, is a larger green disc with
    // a white centre.
    for (int i = 0; i < 4; ++i) p.drawEllipse(hops[i], 3.2, 3.2);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(kChameleon);
    p.drawEllipse(hops[4], 5.5, 5.5);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(hops[4], 1.8, 1.8);
  });
}

QImage ChartTab() {
  return Draw(16, 16, [](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(kAluminium5);
    p.drawLine(1, 14, 14, 14);
    const int heights[] = {6, 10, 4, 12};
    const QColor fills[] = {kSkyBlue, kChameleon, kOrange, kScarlet};
    const QColor edges[] = {kSkyBlueDarker, kChameleonDark, kOrangeDark, kScarletDarker};
    for (int i = 0; i < 4; ++i) {
      p.setPen(edges[i]);
      p.setBrush(fills[i]);
      // Without antialiasing, a rectangle of width 2 and height h - 1 outlined with a one-pixel
      // pen covers 3 by h pixels, so each bar's foot rests on the axis at row 14.
      p.drawRect(2 + i * 3, 14 - heights[i], 2, heights[i] - 1);
    }
  });
}

QImage DropDown() {
  return Draw(14, 14, [](QPainter &p) {
    QLinearGradient g(0, 0, 0, 14);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, kAluminium2);
    p.setPen(QPen(kAluminium4, 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kAluminium6);
    // A dark triangle pointing down, centred on x = 7 inside the rounded button.
    p.drawPolygon(QPolygonF({QPointF(4, 5.5), QPointF(10, 5.5), QPointF(7, 9)}));
  });
}

}  // namespace

int main(int argc, char **argv) {
  // Set before the application object is built, so the platform it picks needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The arguments are checked only after the application exists; a wrong count prints the usage
  // line and exits with 2 before any file is written.
  if (argc != 4) {
    std::fprintf(stderr, "usage: corvane-images TANGO_DIR OUT_DIR SOURCES_FILE\n");
    return 2;
  }
  tangoDir = QString::fromLocal8Bit(argv[1]);
  outDir = QString::fromLocal8Bit(argv[2]);

  // Busy indicator.
  for (int frame = 0; frame <= 12; ++frame) {
    // Frame numbers are padded to two digits, indicator00 to indicator12; frame 00 is the idle
    // picture.
    Save(QStringLiteral("new/animat/Resources/indicator%1.png").arg(frame, 2, 10, QLatin1Char('0')),
         Spinner(frame), Kind::Rgba, kDrawn);
  }

  // Caption strips of the synopsis sections.
  const struct {
    const char *name;
    QColor colour;
  } strips[] = {
      {"rou", kChameleon}, {"reg", kPlum}, {"dns", kSkyBlue}, {"eml", kOrange}, {"itr", kScarlet}};
  // Each caption strip is 19 rows running from a lighter shade of its colour to the colour itself,
  // saved as a palette image.
  for (const auto &s : strips) {
    Save(QStringLiteral("new/capbg/Resources/capbg%1.png").arg(QLatin1String(s.name)),
         Strip(1, 19, s.colour.lighter(150), s.colour), Kind::Palette, kDrawn);
  }

  Save("new/EXPCOLSGNS/Resources/sign_collapse.png", Sign(false), Kind::Rgba, kDrawn);
  Save("new/EXPCOLSGNS/Resources/sign_expand.png", Sign(true), Kind::Rgba, kDrawn);

  for (const char *which : {"stairs", "candles", "mirroron", "bars", "labels", "mirroroff"}) {
    Save(QStringLiteral("new/graphtbbutts/Resources/%1.png").arg(QLatin1String(which)),
         ChartButton(QLatin1String(which)), Kind::Rgba, kDrawn);
  }

  Save("new/leds/Resources/redled.png", Led(kScarlet, kScarletDarker), Kind::Rgba, kDrawn);
  Save("new/leds/Resources/greenled.png", Led(kChameleon, kChameleonDark), Kind::Rgba, kDrawn);

  Save("new/mapzoom/Resources/zoomin.png", Zoom(true), Kind::Rgba, kDrawn);
  Save("new/mapzoom/Resources/zoomout.png", Zoom(false), Kind::Rgba, kDrawn);

  // Synopsis section frames.
  const Section sections[] = {{"eml", kOrange, kOrangeDark},
                              {"dns", kSkyBlue, kSkyBlueDark},
                              {"rou", kChameleon, kChameleonDark},
                              {"reg", kPlum, kPlumDark},
                              {"int", kScarlet, kScarletDarker}};
  for (const Section &s : sections) {
    const QString n = QLatin1String(s.name);
    // Three header pieces per section: the left corner, a one-pixel middle piece and the right
    // corner.
    Save("SynRes/" + n + "_lt.png", HeaderPiece(10, s, -1), Kind::Palette, kDrawn);
    Save("SynRes/" + n + "_t.png", HeaderPiece(1, s, 0), Kind::Palette, kDrawn);
    Save("SynRes/" + n + "_rt.png", HeaderPiece(10, s, 1), Kind::Palette, kDrawn);
  }
  // The bottom and side pieces carry no section colour, so every section uses the same five files.
  Save("SynRes/lb.png", BottomPiece(10, -1), Kind::Palette, kDrawn);
  Save("SynRes/bottom.png", BottomPiece(1, 0), Kind::Palette, kDrawn);
  Save("SynRes/rb.png", BottomPiece(10, 1), Kind::Palette, kDrawn);
  Save("SynRes/left.png", SidePiece(true), Kind::Palette, kDrawn);
  Save("SynRes/right.png", SidePiece(false), Kind::Palette, kDrawn);

  // Report tab icons.
  FromTango("new/TABICONS/Resources/report.png", 16, "mimetypes/x-office-spreadsheet");
  FromTango("new/TABICONS/Resources/synopsis.png", 16, "mimetypes/x-office-document");
  // The only tab icon drawn here; the other tab icons are taken from the Tango theme.
  Save("new/TABICONS/Resources/chart.png", ChartTab(), Kind::Rgba, kDrawn);
  FromTango("new/TABICONS/Resources/geolocation.png", 16, "categories/applications-internet");
  FromTango("new/TABICONS/Resources/log.png", 16, "mimetypes/text-x-generic");
  FromTango("new/TABICONS/Resources/statistics.png", 16, "apps/utilities-system-monitor");

  // Main window actions.
  FromTangoSvg("new/MFTB/Resources/info.png", 128, "status/dialog-information");
  FromTango("new/MFTB/Resources/close.png", 32, "actions/system-log-out");
  FromTango("new/MFTB/Resources/updates.png", 32, "apps/system-software-update");
  FromTango("new/MFTB/Resources/help.png", 32, "apps/help-browser");
  FromTango("new/MFTB/Resources/new.png", 32, "actions/window-new");
  FromTango("new/MFTB/Resources/page setup.png", 32, "actions/document-properties");
  FromTango("new/MFTB/Resources/print.png", 32, "actions/document-print");
  FromTango("new/MFTB/Resources/export.png", 32, "actions/document-save-as");
  FromTango("new/MFTB/Resources/preferences.png", 32, "categories/preferences-system");
  // The same Tango icon as the geolocation tab, taken at 32 pixels.
  FromTango("new/MFTB/Resources/exportKML.png", 32, "categories/applications-internet");
  FromTango("new/MFTB/Resources/emailexport.png", 32, "actions/mail-message-new");

  // Report tree fills.
  Save("ttreerep/TRResources/latencyfill.png",
       Draw(2, 1,
            [](QPainter &p) {
              // Two pixels side by side, light then dark; saved without alpha.
              p.setRenderHint(QPainter::Antialiasing, false);
              p.setPen(kSkyBlue);
              p.drawPoint(0, 0);
              p.setPen(kSkyBlueDark);
              p.drawPoint(1, 0);
            }),
       Kind::Rgb, kDrawn);
  // Tree fills are 16-row gradients, saved without alpha.
  Save("ttreerep/TRResources/bluefill.png", Strip(1, 16, kSkyBlue.lighter(130), kSkyBlueDark),
       Kind::Rgb, kDrawn);
  Save("ttreerep/TRResources/blackfill.png", Strip(1, 16, kAluminium4, kAluminium6), Kind::Rgb,
       kDrawn);

  Save("new/common/Resources/largecrvicon.png", LargeIcon(), Kind::Rgba, kDrawn);
  // The same two colours as the tree's latency fill, in the opposite order.
  Save("new/common/Resources/latencypattern.png",
       Draw(2, 1,
            [](QPainter &p) {
              p.setRenderHint(QPainter::Antialiasing, false);
              p.setPen(kSkyBlueDark);
              p.drawPoint(0, 0);
              p.setPen(kSkyBlue);
              p.drawPoint(1, 0);
            }),
       Kind::Rgb, kDrawn);
  Save("new/common/Resources/dropdownbutton.png", DropDown(), Kind::Rgba, kDrawn);

  QFile list(QString::fromLocal8Bit(argv[3]));
  // If the sources file cannot be opened the program returns 1, with the images already written.
  if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return 1;
  QTextStream out(&list);
  out << "# Where each embedded image comes from (written by tools/images/generate.sh).\n"
      << "# Paths are relative to resources/; an image's \":/\" path is \":/\" followed by its "
         "path here.\n";
  // Lines follow the order of the Save calls; images that failed have no line.
  for (const QString &line : sources) out << line << '\n';
  // Succeeds only if every icon was found and every image was written.
  return failures == 0 ? 0 : 1;
}
