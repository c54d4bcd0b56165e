/*
 * Front object of the synopsis thread, which it creates and starts at construction. generate
 * copies the current inputs into a new generation and keeps its number. event picks out the idle,
 * ready and progress events, takes the result only from the current generation, and passes the
 * type and status to display.
 */
#include "services/synopsis_generator.h"

SynopsisGenerator::SynopsisGenerator(QObject *parent, SynopsisLookupsFactory factory)
    : QObject(parent) {
  thread = new SynopsisThread(this, std::move(factory));
  thread->start();
}

SynopsisGenerator::~SynopsisGenerator() {
  delete thread;
  thread = nullptr;
}

void SynopsisGenerator::generate() {
  SynopsisInputs inputs;
  inputs.mxList = mxList;
  inputs.aList = aList;
  inputs.emailAddress = emailAddress;
  inputs.domain = domain;
  inputs.analysedHost = analysedHost;
  inputs.emailMode = emailMode;
  inputs.asnSourceIsQuillnet = asnSourceIsQuillnet;
  // Cleared at once, so nothing of the previous generation stays shown while the new one runs.
  emailVariants.clear();
  hosts.clear();
  currentGeneration = thread->startGeneration(inputs);
}

void SynopsisGenerator::TakeResult(SynopsisResult &result) {
  emailVariants = std::move(result.emailVariants);
  hosts = std::move(result.hosts);
  selectedIndex = result.selectedIndex;
  isEmailSynopsis = result.isEmailSynopsis;
}

bool SynopsisGenerator::event(QEvent *e) {
  const QEvent::Type type = e->type();
  if (type != SynopsisIdleType && type != SynopsisReadyType && type != SynopsisProgressType)
    return QObject::event(e);
  auto *synopsis = static_cast<SynopsisEvent *>(e);
  // Status is taken from events of any generation, a result only from the current one.
  const bool current = synopsis->pass == currentGeneration;
  if (type == SynopsisReadyType) {
    // A generation that finished just as a newer one was started: nothing of it is shown.
    if (!current || !synopsis->result) return false;
    TakeResult(*synopsis->result);
  } else {
    status = synopsis->status;
    // A current generation stopped early still hands over whatever it built before the stop.
    if (type == SynopsisIdleType && current && synopsis->result) TakeResult(*synopsis->result);
  }
  if (display) display(type, status);
  return false;
}
