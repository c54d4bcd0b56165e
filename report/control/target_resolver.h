#pragma once
// The address of a trace target, looked up off the GUI thread: with a dead name server the
// system resolver takes seconds, during which the window must go on answering. A lookup whose
// answer is no longer wanted (cancelled, or its resolver gone) finishes on its own thread and
// reports nowhere, so nothing waits for it, not even the end of the program.

#include <QObject>
#include <QString>
#include <memory>

class TargetResolver final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(TargetResolver)

 public:
  explicit TargetResolver(QObject *parent = nullptr);
  ~TargetResolver() override;

  // Looks host up, forgetting a lookup still under way. An empty host and a numeric address
  // need no name server: resolved is emitted before this returns. Otherwise it follows later,
  // on this object's thread.
  void start(const QString &host);
  // Forgets the lookup under way: its answer will not be announced.
  void cancel();
  bool busy() const { return m_busy; }

 signals:
  // address: dotted IPv4, empty when the host does not resolve.
  void resolved(QString host, QString address);

 private:
  struct Channel;
  void finish(quint64 generation, const QString &host, const QString &address);

  std::shared_ptr<Channel> m_channel;
  bool m_busy = false;
};
