// The synopsis generator of a main window: the inputs of the next synopsis, the outputs of the
// last complete one, and the worker that writes it. The worker's events (1050 idle, 1051
// ready, 1052 progress) come back here on the GUI thread and are handed to the view.
#pragma once

#include <QObject>
#include <functional>

#include "services/synopsis_thread.h"
#include "services/synopsis_types.h"

class SynopsisGenerator final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(SynopsisGenerator)

 public:
  explicit SynopsisGenerator(QObject *parent = nullptr, SynopsisLookupsFactory factory = {});
  // Stops the worker (a generation under way is told to stop and waited for) before the
  // outputs go.
  ~SynopsisGenerator() override;

  // Starts a generation over the current inputs and clears the outputs; a generation under
  // way is told to stop.
  void generate();

  bool event(QEvent *e) override;

  // Inputs, written by the GUI thread before generate().
  QList<MailServer> mxList;
  QStringList aList;
  QString emailAddress;
  QString domain;
  QString analysedHost;
  bool emailMode = false;
  bool asnSourceIsQuillnet = false;

  // Outputs of the latest complete generation (or what an aborted one had written); only the
  // GUI thread touches them.
  QStringList emailVariants;
  std::vector<std::unique_ptr<HostSynopsis>> hosts;
  int selectedIndex = 0;
  QString status;
  bool isEmailSynopsis = false;

  // Told of every synopsis event with the status text: the view switches its look.
  std::function<void(QEvent::Type, const QString &)> display;

  SynopsisThread *thread = nullptr;

 private:
  void TakeResult(SynopsisResult &result);

  quint64 currentGeneration = 0;
};
