#pragma once
// The preferences dialog: time zone, the advanced option panels, the start-up update check,
// the day-log level, default ports, graph and anomaly colours, geolocation and the AS source.
// It reads the settings store when built and writes it only on OK, then has its main window
// apply the general settings again. The two "Restore Defaults" buttons act on the main
// window's option widgets at once, whatever the dialog's result.

#include <QDialog>

#include "common/settings_store.h"

class MainForm;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

class PreferencesDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(PreferencesDialog)

 public:
  PreferencesDialog(MainForm *mainWindow, QWidget *parent);

  // What the widgets hold now, as it would be stored.
  Preferences values() const;

  // Saves the preferences, then closes with the accepted result: the one road of OK.
  void accept() override;

  MainForm *mainWindow = nullptr;

  QTabWidget *tabWidget = nullptr;
  QWidget *GeneralTab = nullptr;
  QGroupBox *TimeGroupBox = nullptr;
  QRadioButton *UTCRadioButton = nullptr;
  QRadioButton *LocalRadioButton = nullptr;
  QCheckBox *EnableAdvPOptCheckBox = nullptr;
  QPushButton *AdvPResetButton = nullptr;
  QCheckBox *EnableAdvTOptCheckBox = nullptr;
  QPushButton *AdvTResetButton = nullptr;
  QCheckBox *EnableChkUpdCheckBox = nullptr;
  QLabel *LogLevelLabel = nullptr;
  QSpinBox *LogLevelSpinBox = nullptr;
  QWidget *PortsTab = nullptr;
  QGroupBox *DefTCPGroupBox = nullptr;
  QLabel *TCPSrcPortLabel = nullptr;
  QSpinBox *TCPSrcSpinBox = nullptr;
  QLabel *TCPDstPortLabel = nullptr;
  QSpinBox *TCPDstSpinBox = nullptr;
  QCheckBox *RandomTCPSrcCheckBox = nullptr;
  QGroupBox *DefUDPGroupBox = nullptr;
  QLabel *UDPSrcPortLabel = nullptr;
  QSpinBox *UDPSrcSpinBox = nullptr;
  QLabel *UDPDstPortLabel = nullptr;
  QSpinBox *UDPDstSpinBox = nullptr;
  QCheckBox *RandomUDPSrcCheckBox = nullptr;
  QWidget *DisplayTab = nullptr;
  QGroupBox *GraphColorsGroupBox = nullptr;
  QLabel *PrimGraphLabel = nullptr;
  QPushButton *PrimGraphColorButton = nullptr;
  QGroupBox *groupBox = nullptr;
  QLabel *NeglectedLabel = nullptr;
  QPushButton *NeglectedColorButton = nullptr;
  QLabel *InspFirewallLabel = nullptr;
  QPushButton *InspFirewallColorButton = nullptr;
  QLabel *FilterFirewallLabel = nullptr;
  QPushButton *FilterFirewallColorButton = nullptr;
  QLabel *BSDBugLabel = nullptr;
  QPushButton *BSDBugColorButton = nullptr;
  QWidget *GeoTab = nullptr;
  QCheckBox *cb_GeoEnable = nullptr;
  QGroupBox *groupBox_2 = nullptr;
  QRadioButton *rb_geodsQuillnet = nullptr;
  QRadioButton *rb_geodsCaida = nullptr;
  QWidget *DataSourcesTab = nullptr;
  QGroupBox *ASNSrcGroupBox = nullptr;
  QRadioButton *QuillnetRadioButton = nullptr;
  QRadioButton *RIPERadioButton = nullptr;
  QPushButton *OkButton = nullptr;
  QPushButton *CancelButton = nullptr;

 public slots:
  void savesettings();
  void changprimgraphcolor();
  void changeanomalycolor1();
  void changeanomalycolor2();
  void changeanomalycolor3();
  void changeanomalycolor4();
  void on_AdvTResetButton_clicked();
  void on_AdvPResetButton_clicked();

 private:
  void BuildForm();
  void FitToContent();
  void Load(const Preferences &values);
  void pickLabelColor(QLabel *label);
};

// A label's text colour, which holds a colour of the Display tab.
QColor LabelColor(const QLabel *label);
void SetLabelColor(QLabel *label, const QColor &color);
