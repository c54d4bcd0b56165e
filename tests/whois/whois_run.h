// Runs corvane-whois inside a lab namespace and reads its result lines.
#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

#include "lab.h"
#include "whois_lab.h"

#ifndef CORVANE_WHOIS
#error "CORVANE_WHOIS must name the corvane-whois program"
#endif

inline QString whoisProgram() {
  return CORVANE_WHOIS;
}

// Empty when the programs the tests drive exist, else what is missing.
inline QString whoisProgramsProblem() {
  for (const QString &program : {whoisProgram(), fakeWhoisProgram()}) {
    if (!QFileInfo(program).isExecutable()) return program + " is missing or not executable";
  }
  return {};
}

// The lab of a whois test with its fake servers running; null, with the reason, when the lab
// or the programs are missing (the test then fails, never skips).
inline std::unique_ptr<WhoisLab> openWhoisLab(const QString &tag, QString *why) {
  if (!Lab::available(why)) return nullptr;
  *why = whoisProgramsProblem();
  if (!why->isEmpty()) return nullptr;
  auto lab = std::make_unique<WhoisLab>(tag);
  if (!lab->ok()) {
    *why = lab->lab().lastError();
    return nullptr;
  }
  return lab;
}

struct WhoisRun {
  Lab::Outcome outcome;
  qint64 elapsedMs = 0;
  QStringList lines;  // stdout, line by line

  bool clean() const {
    return outcome.finished && !outcome.crashed && !outcome.err.contains("Sanitizer") &&
           !outcome.err.contains("runtime error");
  }
  QString describe() const {
    return QString("exit %1%2%3 after %4 ms\n--- stdout\n%5--- stderr\n%6")
        .arg(outcome.exitCode)
        .arg(outcome.finished ? "" : " (killed: ran too long)")
        .arg(outcome.crashed ? " (crashed)" : "")
        .arg(elapsedMs)
        .arg(outcome.out, outcome.err);
  }
};

// corvane-whois SERVICE ARGS... in `host`'s namespace.
inline WhoisRun runWhois(Lab &lab, const QString &host, const QString &service,
                         const QStringList &args, int timeoutMs = 60000) {
  WhoisRun run;
  QElapsedTimer timer;
  timer.start();
  run.outcome = lab.execOutcome(host, QStringList{whoisProgram(), service} + args, timeoutMs);
  run.elapsedMs = timer.elapsed();
  run.lines = run.outcome.out.split('\n', Qt::SkipEmptyParts);
  return run;
}

// Default table entries, per service, shared by the tests.
namespace whois_table {

// An address every service knows, one with a 32-bit AS number and no
// position, and addresses that ARIN refers to RIPE and to APNIC.
inline const QString KNOWN = "198.18.7.7";
inline const QString BIG_AS = "198.18.8.8";
inline const QString TO_RIPE = "198.18.9.9";
inline const QString TO_APNIC = "198.18.10.10";
inline const QString UNKNOWN = "198.18.99.1";

inline QStringList entries(WhoisServices::Service service) {
  const QString known = KNOWN +
                        "|64500|EXAMPLENET|Example Networks Inc|37.4056|-122.0775|US|"
                        "California|Mountain View";
  const QString big = BIG_AS + "|4200000000|BIGASN-NET|Four Byte Org";
  switch (service) {
    case WhoisServices::Arin:
      return {known, big, TO_RIPE + "|0|RIPE-ERX-198-18-9|RIPE Network Coordination Centre",
              TO_APNIC + "|0|APNIC-ERX-198-18-10|Asia Pacific Network Information Centre"};
    case WhoisServices::Ripe: return {TO_RIPE + "|0|EU-LAB-NET|European Lab Org"};
    case WhoisServices::Apnic: return {TO_APNIC + "|0|AP-LAB-NET|Asia Lab Org"};
    default: return {known, big};
  }
}

}  // namespace whois_table

// Starts every service with the default entries; `options` go to all of them.
inline bool startServices(WhoisServices &services, const QStringList &options = {}) {
  for (int s = 0; s < WhoisServices::COUNT; ++s) {
    const auto service = WhoisServices::Service(s);
    if (!services.start(service, whois_table::entries(service), options)) return false;
  }
  return true;
}

// What every service received, as "mode=query" items in service order.
inline QStringList receivedQueries(const WhoisServices &services) {
  QStringList out;
  for (int s = 0; s < WhoisServices::COUNT; ++s) {
    const auto service = WhoisServices::Service(s);
    for (const QByteArray &q : services.queries(service)) {
      out << WhoisServices::mode(service) + "=" + QString::fromLatin1(q);
    }
  }
  return out;
}
