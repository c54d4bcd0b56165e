// Late answers of the lookup object written into the report rows already shown: host names,
// AS numbers and network names arrive after the tree was built at the end of a pass.
#include <QTreeWidget>

#include "report/control/report_tabs_frame.h"
#include "services/asn_resolver.h"

namespace {

// Every top-level row and every child row whose address cell is exactly ip.
template <typename Write>
void ForEachRowOf(QTreeWidget *tree, const QString &ip, Write write) {
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem *row = tree->topLevelItem(i);
    if (row->text(1) == ip) write(row);
    for (int c = 0; c < row->childCount(); ++c)
      if (row->child(c)->text(1) == ip) write(row->child(c));
  }
}

}  // namespace

void ReportTabsFrame::NameAcquired(QString ip) {
  ASNResolver *resolver = ASNResolver::instance;
  QString name;
  if (!resolver || !resolver->lookupHostName(ip, name)) return;
  ForEachRowOf(form.TraceReportTree, ip,
               [&](QTreeWidgetItem *row) { row->setData(2, Qt::EditRole, name); });
}

void ReportTabsFrame::IPResolved(QString ip) {
  ASNResolver *resolver = ASNResolver::instance;
  if (!resolver || !mainForm) return;
  quint32 asn = 0;
  QString netName;
  if (!resolver->lookupAsn(mainForm->LookupSessionId(), ip, mainForm->LookupSession(), asn, netName,
                           false))
    return;
  if (netName.trimmed().toUpper() == QLatin1String("NULL")) netName.clear();
  ForEachRowOf(form.TraceReportTree, ip, [&](QTreeWidgetItem *row) {
    if (asn != 0) row->setData(3, Qt::EditRole, QString::number(asn));
    row->setData(4, Qt::EditRole, netName);
  });
  AddNetworkName(netName.isEmpty() ? QStringLiteral("AS%1").arg(asn) : netName);
  ShowSynopsis(-1);
}
