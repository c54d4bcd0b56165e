#pragma once
// The busy indicator at the end of the report tabs frame's target bar: while a trace runs it
// shows its frames in turn, ten a second; while idle it shows one still image.

#include <QFrame>
#include <QString>
#include <QStringList>

class QTimer;

class AnimationFrame : public QFrame {
  Q_OBJECT

 public:
  explicit AnimationFrame(QWidget *parent = nullptr);

  // Appends an image path; the first path of a fresh widget is also its idle image. Returns the
  // number of frames.
  int addFrame(const QString &path);
  void setIdleImage(const QString &path);
  void start();
  // Stops at once and returns to the first frame and the idle image.
  void stop();

  bool isRunning() const { return running; }
  int currentFrame() const { return frameIndex; }
  const QStringList &frameList() const { return frames; }
  const QString &idle() const { return idleImage; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private slots:
  void nextshot();

 private:
  void drawCentred(const QImage &image);

  QTimer *timer = nullptr;
  bool running = false;
  QStringList frames;
  int frameIndex = 0;
  QString idleImage;
  int fps = 10;
};
