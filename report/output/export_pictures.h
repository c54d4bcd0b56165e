#pragma once
// The pictures the Export action saves: the latency chart and the route map under the report's
// title and times lines, and the notice that stands for the map while geocoding is off.

#include <QFont>
#include <QImage>
#include <QString>

class LatencyGraphView;
class QFontMetrics;

// The height of a title or times line's bounding rectangle in `metrics`; 0 for an empty line,
// so that pictures and pages before the first pass keep H = 5.
int LineHeight(const QFontMetrics &metrics, const QString &text);

// The chart's size in an exported picture.
inline constexpr int kExportedChartWidth = 800;
inline constexpr int kExportedChartHeight = 600;

// `content` under two text lines, title and times, in `font`: with th and tm the heights of
// the lines' bounding rectangles (0 for an empty line) and H = th + tm + 5, a 32-bit picture
// with alpha as wide as the content and H + H/2 higher, filled with opaque white, the title in
// black at baseline (th/2, th), the times at (tm/2, th + tm + 3), the content at (0, H + H/2).
// Null when the content is.
QImage PictureWithHeader(const QImage &content, const QString &title, const QString &times,
                         const QFont &font);

// The graph as the view paints it on an 800 by 600 picture, under the two lines in the font
// of the painter that drew it.
QImage ChartPicture(LatencyGraphView *graph, const QString &title, const QString &times);

// The full-size map (null when there is none yet) with the credit line drawn on it, under the
// two lines in the default font.
QImage RoutePicture(QImage fullMap, const QString &credit, const QString &title,
                    const QString &times);

// `notice` in black on opaque white, in the default font: twice as wide and high as its
// bounding rectangle (w by h), baseline at (h/2, h + h/2).
QImage NoticePicture(const QString &notice);
