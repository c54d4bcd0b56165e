#pragma once
// The form "MainFormClass" of the main window: actions, menus, toolbar, the splitter with the
// three option panels on the left and the report tabs frame on the right, and the status bar.
// setupUi builds every widget with its object name, range and initial state and wires the
// enabling rules between the option widgets; retranslateUi sets the texts.

class QAction;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QToolBar;
class QVBoxLayout;
class QWidget;
class QFrame;
class QInspectorPanel;
class ReportTabsFrame;

class Ui_MainFormClass {
 public:
  QAction *actionNew = nullptr;
  QAction *actionPage_Setup = nullptr;
  QAction *actionPrint = nullptr;
  QAction *actionExport = nullptr;
  QAction *actionClose = nullptr;
  QAction *actionPreferences = nullptr;
  QAction *actionHideToolbarText = nullptr;
  QAction *actionHideOptions = nullptr;
  QAction *actionExport_KML = nullptr;
  QAction *actionAbout = nullptr;
  QAction *actionHelp = nullptr;
  QAction *actionUpdate = nullptr;
  QAction *actionFeedback = nullptr;
  QAction *actionShowAdvPDetailsOpt = nullptr;
  QAction *actionShowAdvTDetailsOpt = nullptr;

  QWidget *centralWidget = nullptr;
  QVBoxLayout *centralLayout = nullptr;
  QSplitter *CentralSplitter = nullptr;
  QScrollArea *OptionsScroll = nullptr;
  QFrame *OptionsFrame = nullptr;
  QVBoxLayout *optionsLayout = nullptr;

  QInspectorPanel *StandartOptionsFrame = nullptr;
  QGroupBox *ProtocolGroupBox = nullptr;
  QRadioButton *ICMPRadioButton = nullptr;
  QRadioButton *TCPRadioButton = nullptr;
  QCheckBox *BasicTCPCheckBox = nullptr;
  QRadioButton *UDPRadioButton = nullptr;
  QGroupBox *SourcePortGroupBox = nullptr;
  QCheckBox *RandomSPortCheckBox = nullptr;
  QSpinBox *SPortSpinBox = nullptr;
  QGroupBox *TracingModeGroupBox = nullptr;
  QRadioButton *TModeNoneRadioButton = nullptr;
  QRadioButton *TModeAdaptRadioButton = nullptr;
  QRadioButton *TModeFINRadioButton = nullptr;

  QInspectorPanel *AdvPDetailsFrame = nullptr;
  QGroupBox *PLengthGroupBox = nullptr;
  QCheckBox *SmartLengthCheckBox = nullptr;
  QSpinBox *PLengthSpinBox = nullptr;
  QGroupBox *LifetimeGroupBox = nullptr;
  QSpinBox *LifetimeSpinBox = nullptr;
  QLabel *LifetimeUnitLabel = nullptr;
  QGroupBox *ToSGroupBox = nullptr;
  QRadioButton *NoneTosRadioButton = nullptr;
  QRadioButton *MinDelayRadioButton = nullptr;
  QGroupBox *MaxTTLGroupBox = nullptr;
  QSpinBox *MaxTTLSpinBox = nullptr;
  QGroupBox *InitSeqNumGroupBox = nullptr;
  QCheckBox *RandomISeqNumCheckBox = nullptr;
  QSpinBox *InitSeqNumSpinBox = nullptr;

  QInspectorPanel *AdvTDetailsFrame = nullptr;
  QGroupBox *WAheadLimitGroupBox = nullptr;
  QSpinBox *WAheadLimitSpinBox = nullptr;
  QLabel *WAheadLimitUnitLabel = nullptr;
  QGroupBox *MinScatterGroupBox = nullptr;
  QSpinBox *MinScatterSpinBox = nullptr;
  QLabel *MinScatterUnitLabel = nullptr;
  QGroupBox *ProbesPerTTLGroupBox = nullptr;
  QLabel *MinPpTTLLabel = nullptr;
  QSpinBox *MinPpTTLSpinBox = nullptr;
  QLabel *MaxPpTTLLabel = nullptr;
  QSpinBox *MaxPpTTLSpinBox = nullptr;
  QCheckBox *StopICMPCheckBox = nullptr;

  ReportTabsFrame *ReportFrame = nullptr;

  QMenuBar *menuBar = nullptr;
  QMenu *menuFile = nullptr;
  QMenu *menuView = nullptr;
  QMenu *menuHelp = nullptr;
  QToolBar *mainToolBar = nullptr;
  QStatusBar *statusBar = nullptr;

  void setupUi(QMainWindow *window);
  // Sets every text in the translation context "MainFormClass".
  void retranslateUi(QMainWindow *window);
};
