/*
 * Renders the exported pictures: the chart painted on an 800 by 600 image, the full map with its
 * credit line, or a notice. The chart and the map pass through PictureWithHeader, which puts the
 * title and times lines above the content on a new white image. The header's height comes from the
 * lines' bounding heights, so the font used to measure them is also the font used to draw them.
 */
#include "report/output/export_pictures.h"

#include <QFontMetrics>
#include <QPainter>

#include "report/graph/latency_graph_view.h"
#include "report/output/geo_credit.h"

int LineHeight(const QFontMetrics &metrics, const QString &text) {
  return text.isEmpty() ? 0 : metrics.boundingRect(text).height();
}

namespace {

// A painter's default font on a picture: the font the route picture and the notice use.
QFont PictureDefaultFont() {
  // A 1 by 1 image serves only to open a painter and read the font it starts with.
  QImage probe(1, 1, QImage::Format_ARGB32);
  QPainter painter(&probe);
  return painter.font();
}

}  // namespace

QImage PictureWithHeader(const QImage &content, const QString &title, const QString &times,
                         const QFont &font) {
  if (content.isNull()) return {};
  const QFontMetrics metrics(font);
  const int th = LineHeight(metrics, title);
  const int tm = LineHeight(metrics, times);
  // e.g. with th = 14 and tm = 12, H = 31 and the content starts at y = 46; with both lines empty,
  // H = 5 and the content starts at 7.
  const int header = th + tm + 5;
  const int top = header + header / 2;
  QImage picture(content.width(), content.height() + top, QImage::Format_ARGB32);
  if (picture.isNull()) return {};
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // Each line is indented by half its own height.
  painter.drawText(th / 2, th, title);
  painter.drawText(tm / 2, th + tm + 3, times);
  painter.drawImage(0, top, content);
  return picture;
}

QImage ChartPicture(LatencyGraphView *graph, const QString &title, const QString &times) {
  QImage chart(kExportedChartWidth, kExportedChartHeight, QImage::Format_ARGB32_Premultiplied);
  chart.fill(Qt::white);
  QFont font;
  {
    // The font is read after PaintGraph, so the header uses whatever font the graph left on the
    // painter; the block ends the painter before the chart is handed on.
    QPainter painter(&chart);
    graph->PaintGraph(&painter);
    font = painter.font();
  }
  return PictureWithHeader(chart, title, times, font);
}

QImage RoutePicture(QImage fullMap, const QString &credit, const QString &title,
                    const QString &times) {
  // fullMap is a value parameter, so the credit is drawn on this copy and not on the caller's
  // image.
  if (fullMap.isNull()) return {};
  DrawGeoCredit(fullMap, credit);
  return PictureWithHeader(fullMap, title, times, PictureDefaultFont());
}

QImage NoticePicture(const QString &notice) {
  const QFont font = PictureDefaultFont();
  const QRect bounds = QFontMetrics(font).boundingRect(notice);
  const int w = bounds.width(), h = bounds.height();
  // e.g. a 200 by 16 notice gives a 400 by 32 picture with its baseline at (8, 24).
  QImage picture(2 * w, 2 * h, QImage::Format_ARGB32);
  // An empty notice has a zero-size bounding rectangle, so the image is null and so is the result.
  if (picture.isNull()) return {};
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(h / 2, h + h / 2, notice);
  return picture;
}
