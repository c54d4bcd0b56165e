/*
 * Plays a list of image files as an animation. start runs a timer whose ticks advance a wrapping
 * frame index and repaint; stop resets the index and falls back to the idle image. Every paint
 * loads the current image from its path and centres it in the widget.
 */
#include "common/animation_frame.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

AnimationFrame::AnimationFrame(QWidget *parent) : QFrame(parent) {
  setObjectName(QStringLiteral("AnimationFrameClass"));
  setWindowTitle(QStringLiteral("AnimationFrame"));
  resize(48, 41);
  timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &AnimationFrame::nextshot);
}

int AnimationFrame::addFrame(const QString &path) {
  // Only the first path added to a widget with no idle image becomes the idle image.
  if (idleImage.isEmpty() && frames.isEmpty()) idleImage = path;
  frames.append(path);
  return static_cast<int>(frames.size());
}

void AnimationFrame::setIdleImage(const QString &path) {
  idleImage = path;
}

void AnimationFrame::start() {
  running = true;
  // With fps 10 the timer fires every 100 ms.
  timer->start(1000 / fps);
}

void AnimationFrame::stop() {
  timer->stop();
  frameIndex = 0;
  running = false;
  update();
}

void AnimationFrame::nextshot() {
  // With three frames the index runs 1, 2, 0, 1.
  if (++frameIndex >= frames.size()) frameIndex = 0;
  repaint();
}

void AnimationFrame::paintEvent(QPaintEvent *event) {
  QFrame::paintEvent(event);
  if (running) {
    if (frameIndex >= 0 && frameIndex < frames.size())
      drawCentred(
          QImage(frames.at(frameIndex)).convertToFormat(QImage::Format_ARGB32_Premultiplied));
  } else if (!idleImage.isEmpty()) {
    drawCentred(QImage(idleImage));
  }
}

void AnimationFrame::drawCentred(const QImage &image) {
  if (image.isNull()) return;
  const QRect r = rect();
  QPainter painter(this);
  painter.drawImage(QRect((r.width() - image.width()) / 2, (r.height() - image.height()) / 2,
                          image.width(), image.height()),
                    image);
}
