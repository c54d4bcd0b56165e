#pragma once
// The about box: the product's icon, name and version, the copyright notice, a link-like
// button to the product's home page and the credits of the map images. It is deleted when
// closed.

#include <QDialog>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTextBrowser;
class QUrl;
class QVBoxLayout;

class AboutDialog final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(AboutDialog)

 public:
  explicit AboutDialog(QWidget *parent = nullptr);

  QVBoxLayout *vboxLayout = nullptr;
  QFrame *frame = nullptr;
  QVBoxLayout *vboxLayout1 = nullptr;
  QLabel *label = nullptr;
  QLabel *label_2 = nullptr;
  QLabel *label_3 = nullptr;
  QLabel *label_4 = nullptr;
  QPushButton *pushButton = nullptr;
  QLabel *label_5 = nullptr;
  QTextBrowser *textBrowser = nullptr;
  QHBoxLayout *hboxLayout = nullptr;
  QPushButton *OkButton = nullptr;

 private slots:
  void on_pushButton_clicked();

 private:
  void setupUi();
  void retranslateUi();
  void FitToContent();
  static void followLink(const QUrl &url);
};
