// The Geo tab of the report tabs frame: switching the map and its controls on and off, the
// layer controls, the zoom buttons' limits, the map's state text, the geolocation credit, and
// the public hops of a finished pass plotted as the route.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

#include "report/control/report_tabs_frame.h"
#include "report/map/map_projection.h"
#include "services/address_class.h"

namespace {

constexpr int kGeoTab = 3;
constexpr int kReportTab = 0;
constexpr int kFitBottomMargin = 80;
constexpr int kScrollBarRoom = 25;
// Zoom-in stops at full size (5098 wide), zoom-out below a tenth (510 wide).
constexpr int kFullWidth = mapproj::kMapWidth;
constexpr int kSmallestWidth = 510;

QString Credit(bool quillnet) {
  return QStringLiteral(
             "<table border=\"1\" cellspacing=\"0\" cellpadding=\"0\"><tr><td width=\"180\" "
             "align=\"center\" bgcolor=\"white\"><b><font color=\"blue\">Geocoding courtesy of "
             "%1</font></b></td></tr></table>")
      .arg(quillnet ? QStringLiteral("Quillnet") : QStringLiteral("CAIDA"));
}

}  // namespace

bool ReportTabsFrame::IsNonPublicAddress(const QString &text) {
  return ::IsNonPublicAddress(text);
}

void ReportTabsFrame::EnableGeoFeatures(bool enable) {
  const bool off = !form.DisabledMapLabel->isHidden();
  if (off != enable) return;  // already in the requested state
  if (enable) {
    // The map is still disabled: these changes reach it as nothing.
    form.comboBox->setCurrentIndex(1);
    form.cb_CountryNames->setChecked(true);
    form.cb_StateNames->setChecked(false);
    form.cb_Roads->setChecked(false);
    form.MapToolbar->show();
    form.MapFrame->show();
    form.StatusFrame->show();
    form.DisabledMapLabel->hide();
    form.MapFrame->SetMapEnabled(true);
    // Fit into the report tree's area, with room for the scroll bar the other way.
    const QRect tree = form.TraceReportTree->geometry();
    int left = tree.left(), top = tree.top(), right = tree.right();
    int bottom = tree.bottom() - kFitBottomMargin;
    const double w = std::max(double(right) - left + 1, 1.0);
    const double h = std::max(double(bottom) - top + 1, 1.0);
    const double tall = (mapproj::kMapHeight / 2) / h, wide = (mapproj::kMapWidth / 2) / w;
    if (tall > wide)
      right -= kScrollBarRoom;
    else if (tall < wide)
      bottom -= kScrollBarRoom;
    form.MapFrame->ZoomToFit(left, top, right, bottom);
    return;
  }
  form.MapFrame->SetMapEnabled(false);
  if (form.ReportTabs->currentIndex() == kGeoTab) form.ReportTabs->setCurrentIndex(kReportTab);
  form.DisabledMapLabel->show();
  form.MapToolbar->hide();
  form.MapFrame->hide();
  form.StatusFrame->hide();
}

void ReportTabsFrame::SetGeoDatasource(bool quillnet) {
  geoDataSource = quillnet;
}

void ReportTabsFrame::ShowGeoCredit(bool quillnet) {
  geoCreditLabel->setText(Credit(quillnet));
  geoCreditShown = quillnet;
}

void ReportTabsFrame::on_comboBox_currentIndexChanged(int index) {
  if (index == 0) {
    form.MapFrame->SetCitiesVisible(false);
    return;
  }
  if (index >= 1 && index <= 6) form.MapFrame->SetCityLevel(index - 1);
  form.MapFrame->SetCitiesVisible(true);
}

void ReportTabsFrame::on_cb_CountryNames_toggled(bool on) {
  form.MapFrame->SetCountryNamesVisible(on);
}

void ReportTabsFrame::on_cb_StateNames_toggled(bool on) {
  form.MapFrame->SetStateNamesVisible(on);
}

void ReportTabsFrame::on_cb_Roads_toggled(bool on) {
  form.MapFrame->SetRoadsVisible(on);
}

void ReportTabsFrame::AfterMapZoom(int newW, int) {
  form.tb_ZoomIn->setEnabled(newW <= kFullWidth - 1);
  form.tb_ZoomOut->setEnabled(newW >= kSmallestWidth);
}

void ReportTabsFrame::MapStateIsChanged(QString message) {
  form.StatusTextLabel->setText(message);
}

void ReportTabsFrame::PlotRouteOnMap() {
  ShowGeoCredit(geoDataSource);
  const QTreeWidget *tree = form.TraceReportTree;
  QList<const QTreeWidgetItem *> rows;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem *item = tree->topLevelItem(i);
    if (!IsNonPublicAddress(item->text(1))) rows << item;
  }
  QMapRouter *map = form.MapFrame;
  const qsizetype n = rows.size();
  for (qsizetype j = 0; j < n; ++j) {
    const QTreeWidgetItem *item = rows[j];
    const int hop = item->text(0).toInt();
    const QString ip = item->text(1), host = item->text(2);
    const quint32 asn = item->text(3).toUInt();
    if (j == 0)
      map->StartRoute(hop, ip, host, asn);
    else if (j == n - 1)
      map->FinishRoute(hop, ip, host, asn);
    else
      map->AddIntermediatePoint(hop, ip, host, asn);
  }
}
