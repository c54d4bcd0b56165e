/*
 * Builds and wires the report tabs frame. The constructor runs the generated form, tunes the
 * report and statistics trees and both latency graphs, and connects the target bar, the chart
 * toolbar and the map controls. One checkable action per report column drives header visibility
 * through the ToggleColN slots and ToggleColumn. LoadReportColumns and SaveReportColumns carry
 * widths, visual positions and visibility between the header and the settings. LoadReportColumns
 * sets each action's check state and lets the toggles hide or show the columns. The header and row
 * context menus reuse those actions, and the row menu copies a cell through cellText.
 */
#include "report/control/report_tabs_frame.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

#include "common/settings_store.h"
#include "report/control/target_resolver.h"
#include "report/graph/latency_graph_view.h"
#include "report/synopsis/link_browsers.h"
#include "report/tree/report_tree_delegate.h"

namespace {

// Texts of the column actions; columns 7 and 10 differ from their header texts.
constexpr const char *kColumnActionTexts[ReportTabsFrame::kColumnCount] = {
    "Hop",         "IP Address",    "Hostname",    "ASN",         "Network Name",      "% Loss",
    "Min Latency", "Latency Graph", "Avg Latency", "Max Latency", "Standard Deviation"};

// The twelfth header section, a blank filler kept after the report columns; it is never saved and
// is pinned last on load.
constexpr int kFillerColumn = 11;

// Walks up to the topmost ancestor and returns it only when it is a TraceWindow; with no parent or
// another top type the result is null.
TraceWindow *TopLevelWindow(QObject *parent) {
  QObject *top = parent;
  while (top && top->parent()) top = top->parent();
  return dynamic_cast<TraceWindow *>(top);
}

}  // namespace

ReportTabsFrame::ReportTabsFrame(QWidget *parent) : QFrame(parent) {
  // May be null, so users of mainForm check it first.
  mainForm = TopLevelWindow(parent);
  form.setupUi(this);

  // The Geo tab shows only its notice until geolocation is switched on.
  form.DisabledMapLabel->show();
  form.MapToolbar->hide();
  form.MapFrame->hide();
  form.StatusFrame->hide();

  for (QTreeWidget *tree : {form.StatTreeWidget, form.SessionStatTreeWidget}) {
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setAlternatingRowColors(true);
    tree->setRootIsDecorated(false);
    tree->setSortingEnabled(true);
    // Column 6 carries the "Trace Began" header set by the form.
    tree->sortByColumn(6, Qt::DescendingOrder);
  }

  // Must run before LoadReportColumns, which indexes columnActions.
  BuildColumnActions();

  delegate = new ReportTreeDelegate(this);
  form.TraceReportTree->setItemDelegate(delegate);

  // Only the small graph above can collapse; 50 and 150 split the height about one to three.
  form.TraceReportSplitter->setCollapsible(0, true);
  form.TraceReportSplitter->setCollapsible(1, false);
  form.TraceReportSplitter->setSizes({50, 150});

  connect(form.RunStopButton, &QPushButton::clicked, this, &ReportTabsFrame::RunStopClick);
  // A target-name lookup reports back through resolved to TargetResolved.
  targetResolver = new TargetResolver(this);
  connect(targetResolver, &TargetResolver::resolved, this, &ReportTabsFrame::TargetResolved);
  connect(form.TraceReportTree, &QWidget::customContextMenuRequested, this,
          &ReportTabsFrame::ReportTableContextMenuHandler);
  QHeaderView *header = form.TraceReportTree->header();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(header, &QWidget::customContextMenuRequested, this,
          &ReportTabsFrame::ReportHeaderContextMenuHandler);

  // Widths for the eight titled statistics columns; the untitled ninth keeps its default width.
  static constexpr int kStatisticsWidths[] = {250, 100, 80, 80, 80, 120, 120, 80};
  for (QTreeWidget *tree : {form.SessionStatTreeWidget, form.StatTreeWidget}) {
    for (int c = 0; c < 8; ++c) tree->header()->resizeSection(c, kStatisticsWidths[c]);
  }

  form.SynopsisTextBrowser->hide();
  form.SynopsisProgressFrame->hide();
  connect(form.SynopsisTextBrowser, &FunTextBrowser::ExecScript, this,
          &ReportTabsFrame::ExecScript);

  // Both graphs draw the report tree's own rows. The Charts tab's graph follows the chart
  // buttons; its mirroring shows once bars are chosen.
  LatencyGraphView *chart = form.LatGraphView;
  // Both views read the report tree's model directly, so they redraw from the same rows with no
  // copy of their own.
  chart->setModel(form.TraceReportTree->model());
  chart->turnonLabels(false);
  chart->SetGraphStyle(StairsStyle);
  // The chart starts mirrored, in step with MirroredCheckBox, which the form creates checked.
  chart->turnonMirrored(true);
  LatencyGraphView *small = form.SmallLatencyGraphView;
  small->setModel(form.TraceReportTree->model());
  small->turnonLabels(false);
  small->SetGraphStyle(StairsStyle);
  small->SetLatencyAxisVisible(false);
  small->SetHopAxisVisible(false);
  small->SetMargin(10);
  small->turnonMirrored(false);
  // toggled carries both check and uncheck, so each style slot also hears when its button is left.
  connect(form.BarsRadioButton, &QRadioButton::toggled, chart, &LatencyGraphView::turnonBarStyle);
  connect(form.StairsRadioButton, &QRadioButton::toggled, chart,
          &LatencyGraphView::turnonStairsStyle);
  connect(form.CandlesRadioButton, &QRadioButton::toggled, chart,
          &LatencyGraphView::turnonCandlesStyle);
  connect(form.LabelsCheckBox, &QCheckBox::toggled, chart, &LatencyGraphView::turnonLabels);
  connect(form.MirroredCheckBox, &QCheckBox::toggled, chart, &LatencyGraphView::turnonMirrored);

  connect(form.TraceStyleComboBox, &QComboBox::currentIndexChanged, this,
          &ReportTabsFrame::TraceStyleChange);
  // Pressing Return in the editable target field acts as a click on Trace/Stop.
  connect(form.TargetAddrComboBox->lineEdit(), &QLineEdit::returnPressed, form.RunStopButton,
          &QPushButton::click);

  // A child of the map frame, placed at a fixed offset in its top-left corner.
  geoCreditLabel = new QLabel(form.MapFrame);
  geoCreditLabel->setGeometry(15, 15, 250, 20);
  connect(form.MapFrame, &QMapRouter::StateIsChanged, this, &ReportTabsFrame::MapStateIsChanged);
  connect(form.tb_ZoomIn, &QToolButton::clicked, form.MapFrame, &QMapRouter::ZoomInSlot);
  connect(form.tb_ZoomOut, &QToolButton::clicked, form.MapFrame, &QMapRouter::ZoomOutSlot);
  connect(form.MapFrame, &QMapRouter::ZoomingFactorChanged, this, &ReportTabsFrame::AfterMapZoom);
}

ReportTabsFrame::~ReportTabsFrame() = default;

void ReportTabsFrame::BuildColumnActions() {
  // Entry c toggles column c; the order must match kColumnActionTexts and the header's columns.
  static constexpr void (ReportTabsFrame::*kToggles[kColumnCount])(bool) = {
      &ReportTabsFrame::ToggleCol0, &ReportTabsFrame::ToggleCol1, &ReportTabsFrame::ToggleCol2,
      &ReportTabsFrame::ToggleCol3, &ReportTabsFrame::ToggleCol4, &ReportTabsFrame::ToggleCol5,
      &ReportTabsFrame::ToggleCol6, &ReportTabsFrame::ToggleCol7, &ReportTabsFrame::ToggleCol8,
      &ReportTabsFrame::ToggleCol9, &ReportTabsFrame::ToggleCol10};
  for (int c = 0; c < kColumnCount; ++c) {
    auto *action =
        new QAction(QCoreApplication::translate("ReportTabsFrame", kColumnActionTexts[c]), this);
    action->setCheckable(true);
    // Checked before the connect, so this first change reaches no header section.
    action->setChecked(true);
    connect(action, &QAction::toggled, this, kToggles[c]);
    columnActions[c] = action;
  }
  showAllAction = new QAction(QCoreApplication::translate("ReportTabsFrame", "Show All"), this);
  connect(showAllAction, &QAction::triggered, this, &ReportTabsFrame::ShowAllColumns);
}

void ReportTabsFrame::LoadReportColumns() {
  QHeaderView *header = form.TraceReportTree->header();
  const ReportColumns stored = ReadReportColumns();
  // Falls back to the built-in layout when the stored one is not marked as saved.
  const auto &layout = stored.usesSavedLayout() ? stored.columns : ReportColumns::BuiltInLayout();
  for (int c = 0; c < kColumnCount; ++c) {
    const ReportColumn &column = layout[c];
    header->resizeSection(c, column.width);
    // A position outside the header leaves the column where it is.
    if (column.position >= 0 && column.position <= kFillerColumn)
      header->moveSection(header->visualIndex(c), column.position);
    // setChecked emits toggled only on a change, and that signal hides or shows the section
    // through ToggleColN.
    columnActions[c]->setChecked(column.visible);
  }
  // Whatever the stored positions did, the filler ends 3 pixels wide at visual position 11.
  header->resizeSection(kFillerColumn, 3);
  header->moveSection(header->visualIndex(kFillerColumn), kFillerColumn);
}

void ReportTabsFrame::SaveReportColumns() {
  QHeaderView *header = form.TraceReportTree->header();
  std::array<ReportColumn, kReportColumnCount> columns;
  for (int c = 0; c < kColumnCount; ++c) {
    // Visual positions are stored, which LoadReportColumns later passes back to moveSection.
    columns[c].position = header->visualIndex(c);
    columns[c].visible = !header->isSectionHidden(c);
    columns[c].width = header->sectionSize(c);
  }
  WriteReportColumns(columns);
}

QColor ReportTabsFrame::PrimaryGraphColor() const {
  return ReadDisplayColors().primaryGraph.color();
}

void ReportTabsFrame::ToggleColumn(int column, bool visible) {
  form.TraceReportTree->header()->setSectionHidden(column, !visible);
}

// One slot per column because QAction::toggled carries only the bool, not the column.
void ReportTabsFrame::ToggleCol0(bool ch) {
  ToggleColumn(0, ch);
}
void ReportTabsFrame::ToggleCol1(bool ch) {
  ToggleColumn(1, ch);
}
void ReportTabsFrame::ToggleCol2(bool ch) {
  ToggleColumn(2, ch);
}
void ReportTabsFrame::ToggleCol3(bool ch) {
  ToggleColumn(3, ch);
}
void ReportTabsFrame::ToggleCol4(bool ch) {
  ToggleColumn(4, ch);
}
void ReportTabsFrame::ToggleCol5(bool ch) {
  ToggleColumn(5, ch);
}
void ReportTabsFrame::ToggleCol6(bool ch) {
  ToggleColumn(6, ch);
}
void ReportTabsFrame::ToggleCol7(bool ch) {
  ToggleColumn(7, ch);
}
void ReportTabsFrame::ToggleCol8(bool ch) {
  ToggleColumn(8, ch);
}
void ReportTabsFrame::ToggleCol9(bool ch) {
  ToggleColumn(9, ch);
}
void ReportTabsFrame::ToggleCol10(bool ch) {
  ToggleColumn(10, ch);
}

void ReportTabsFrame::ShowAllColumns() {
  // Only actions that were unchecked emit toggled, so only hidden columns change.
  for (QAction *action : columnActions) action->setChecked(true);
}

void ReportTabsFrame::ReportHeaderContextMenuHandler(QPoint pos) {
  QMenu menu(this);
  // Starts at 1, so the Hop column cannot be hidden from this menu.
  for (int c = 1; c < kColumnCount; ++c) menu.addAction(columnActions[c]);
  menu.addSeparator();
  menu.addAction(showAllAction);
  menu.exec(form.TraceReportTree->mapToGlobal(pos));
}

void ReportTabsFrame::ReportTableContextMenuHandler(QPoint pos) {
  QTreeWidget *tree = form.TraceReportTree;
  // The column comes from the x position alone; the filler, empty space beyond the columns and
  // clicks below the rows return early.
  const int column = tree->header()->logicalIndexAt(pos.x());
  if (column < 0 || column >= kColumnCount) return;
  QTreeWidgetItem *item = tree->itemAt(pos);
  if (!item) return;
  // Kept in a member because the copy handler runs later, after the menu has closed.
  cellText = item->text(column);
  QMenu menu(tree);
  // The header text is appended, e.g. "Copy Hostname" for column 2.
  QAction *copy = menu.addAction(QCoreApplication::translate("ReportTabsFrame", "Copy ") +
                                 tree->headerItem()->text(column));
  connect(copy, &QAction::triggered, this, &ReportTabsFrame::ReportCellCopyHandler);
  menu.addSeparator();
  connect(menu.addAction(QCoreApplication::translate("ReportTabsFrame", "Expand All")),
          &QAction::triggered, tree, &QTreeView::expandAll);
  connect(menu.addAction(QCoreApplication::translate("ReportTabsFrame", "Collapse All")),
          &QAction::triggered, tree, &QTreeView::collapseAll);
  menu.exec(tree->mapToGlobal(pos));
}

void ReportTabsFrame::ReportCellCopyHandler() {
  QApplication::clipboard()->setText(cellText, QClipboard::Clipboard);
}

void ReportTabsFrame::on_TargetPortSpinBox_valueChanged(int) {
  // Changes made while the main window loads ports are not counted as user edits.
  if (mainForm && !mainForm->LoadingPorts()) portEditedByUser = true;
}

// Export and printing of reports.
// exportactionhandler and kmlexporthandler are in report/output/export_actions.cpp.
void ReportTabsFrame::emailexportactionhandler() {}  // export by e-mail is not offered
// printactionhandler and the printouts are in report/output/print_actions.cpp.

// The route map controls are in report/map/map_controls.cpp.
