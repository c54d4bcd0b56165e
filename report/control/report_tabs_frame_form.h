#pragma once
// The form "ReportTabsFrameClass" of the report tabs frame: the target bar on top and the six
// report tabs below it. setupUi builds every widget with its object name, sizes and initial
// state and makes the form's own connections; retranslateUi sets the texts.
//
// The report tree's rows, the route map and the synopsis browser are plain widgets here; their
// own classes take their places as they come.

#include <QFrame>

#include "report/map/map_router.h"
#include "report/synopsis/link_browsers.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class LatencyGraphView;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpacerItem;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

class Ui_ReportTabsFrameClass {
 public:
  QVBoxLayout *vboxLayout = nullptr;
  // Target bar.
  QFrame *frame = nullptr;
  QHBoxLayout *hboxLayout = nullptr;
  QLabel *label = nullptr;
  QComboBox *TargetAddrComboBox = nullptr;
  QLabel *label_2 = nullptr;
  QCheckBox *SmartTargetCheckBox = nullptr;
  QSpinBox *TargetPortSpinBox = nullptr;
  QPushButton *RunStopButton = nullptr;
  QComboBox *TraceStyleComboBox = nullptr;
  QSpacerItem *targetBarSpacer = nullptr;
  QFrame *frame_3 = nullptr;
  QTabWidget *ReportTabs = nullptr;
  // Report tab.
  QWidget *TraceReportTab = nullptr;
  QVBoxLayout *vboxLayout1 = nullptr;
  QSplitter *TraceReportSplitter = nullptr;
  LatencyGraphView *SmallLatencyGraphView = nullptr;
  QTreeWidget *TraceReportTree = nullptr;
  // Synopsis tab.
  QWidget *SynopsisTab = nullptr;
  QVBoxLayout *vboxLayout2 = nullptr;
  QFrame *SynopsisProgressFrame = nullptr;
  QVBoxLayout *vboxLayout3 = nullptr;
  QLabel *SynopsisProgressMessage = nullptr;
  QHBoxLayout *hboxLayout1 = nullptr;
  QProgressBar *progressBar = nullptr;
  QLabel *label_6 = nullptr;
  QLabel *TempSynopsisLabel = nullptr;
  FunTextBrowser *SynopsisTextBrowser = nullptr;
  // Charts tab.
  QWidget *TraceChartTab = nullptr;
  QHBoxLayout *hboxLayout2 = nullptr;
  QFrame *GrapfToolBarOuterFrame = nullptr;
  QVBoxLayout *vboxLayout4 = nullptr;
  QCheckBox *LabelsCheckBox = nullptr;
  QFrame *line = nullptr;
  QFrame *frame_4 = nullptr;
  QVBoxLayout *vboxLayout5 = nullptr;
  QRadioButton *StairsRadioButton = nullptr;
  QRadioButton *BarsRadioButton = nullptr;
  QRadioButton *CandlesRadioButton = nullptr;
  QFrame *line_2 = nullptr;
  QCheckBox *MirroredCheckBox = nullptr;
  QScrollArea *LatGraphScroll = nullptr;
  LatencyGraphView *LatGraphView = nullptr;
  // Geo tab.
  QWidget *GeoTab = nullptr;
  QVBoxLayout *vboxLayout6 = nullptr;
  QLabel *DisabledMapLabel = nullptr;
  QFrame *MapToolbar = nullptr;
  QHBoxLayout *hboxLayout3 = nullptr;
  QLabel *label_5 = nullptr;
  QComboBox *comboBox = nullptr;
  QCheckBox *cb_CountryNames = nullptr;
  QCheckBox *cb_StateNames = nullptr;
  QCheckBox *cb_Roads = nullptr;
  QMapRouter *MapFrame = nullptr;
  QFrame *StatusFrame = nullptr;
  QHBoxLayout *hboxLayout4 = nullptr;
  QLabel *label_3 = nullptr;
  QLabel *StatusTextLabel = nullptr;
  QFrame *ZoomToolbarFrame = nullptr;
  QHBoxLayout *hboxLayout5 = nullptr;
  QToolButton *tb_ZoomIn = nullptr;
  QToolButton *tb_ZoomOut = nullptr;
  // Log tab.
  QWidget *TraceLogTab = nullptr;
  QVBoxLayout *vboxLayout7 = nullptr;
  QSplitter *logsplitter = nullptr;
  QGroupBox *groupBox_3 = nullptr;
  QVBoxLayout *vboxLayout8 = nullptr;
  QTextBrowser *LogTextBrowser = nullptr;
  QGroupBox *groupBox_4 = nullptr;
  QVBoxLayout *vboxLayout9 = nullptr;
  QTextBrowser *SessionLogTextBrowser = nullptr;
  // Stats tab.
  QWidget *StatisticsTab = nullptr;
  QVBoxLayout *vboxLayout10 = nullptr;
  QSplitter *statsplitter = nullptr;
  QGroupBox *groupBox = nullptr;
  QVBoxLayout *vboxLayout11 = nullptr;
  QTreeWidget *SessionStatTreeWidget = nullptr;
  QGroupBox *groupBox_2 = nullptr;
  QVBoxLayout *vboxLayout12 = nullptr;
  QTreeWidget *StatTreeWidget = nullptr;

  // Builds the form into frame (named "ReportTabsFrameClass" when it has no name yet).
  void setupUi(QFrame *frame);
  // Sets every text in the translation context "ReportTabsFrameClass".
  void retranslateUi(QFrame *frame);
};
