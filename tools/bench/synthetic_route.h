// A route of five public hops across two continents, located without asking any service: the
// benchmarks plot it on a window's map to time what a real route would cost.
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <tuple>

#include "report/control/report_tabs_frame.h"
#include "services/asn_resolver.h"

// Hands the lookup object a position for each hop, adds the hops to the report tree after
// hop number firstHop - 1, and plots the route on the map.
inline void PlotSyntheticRoute(ReportTabsFrame &frame, int firstHop) {
  const QList<std::tuple<QString, double, double>> positions{{"193.0.6.139", 4.89, 52.37},
                                                             {"62.40.98.1", 0.12, 52.2},
                                                             {"80.146.191.1", 8.68, 50.11},
                                                             {"4.69.1.1", -74.0, 40.7},
                                                             {"4.69.2.2", -122.4, 37.8}};
  int hop = firstHop;
  for (const auto &[ip, lon, lat] : positions) {
    GeoRecord r;
    r.ip = ip;
    r.longitude = lon;
    r.latitude = lat;
    GeoLocatedEvent e(r);
    QCoreApplication::sendEvent(ASNResolver::instance, &e);
    frame.form.TraceReportTree->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QString::number(hop++), ip, QString(), QString()}));
  }
  frame.PlotRouteOnMap();
}
