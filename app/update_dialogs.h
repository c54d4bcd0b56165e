#pragma once
// The two dialogs of the update check. CheckingUpdatesDialog runs a check of its own while a
// busy bar moves and then tells whether a newer version exists; UpgradeDialog asks whether to
// download the newer version the start-up check found. Both only return the user's choice
// (Accepted: Upgrade); the caller opens the page.

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class VersionChecker;

class CheckingUpdatesDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CheckingUpdatesDialog)

 public:
  explicit CheckingUpdatesDialog(QWidget *parent = nullptr);
  ~CheckingUpdatesDialog() override;

  VersionChecker *checker = nullptr;
  QLabel *label = nullptr;
  QFrame *frame = nullptr;
  QProgressBar *progressBar = nullptr;
  QFrame *frame_2 = nullptr;
  QPushButton *UpgradeButton = nullptr;
  QPushButton *CancelButton = nullptr;

 public slots:
  void vercheckedhandler(QString verstr, QString build);
  void vercheckerrhandler();

 private:
  void Disconnect();
  void FitToContent();
  void Finish(const QString &text, const QString &closeCaption);
};

class UpgradeDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(UpgradeDialog)

 public:
  explicit UpgradeDialog(QWidget *parent = nullptr);

  QLabel *label = nullptr;
  QPushButton *IgnoreButton = nullptr;
  QPushButton *UpgradeButton = nullptr;
};
