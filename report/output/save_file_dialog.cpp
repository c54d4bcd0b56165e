#include "report/output/save_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

SaveFileDialogFunction &Replacement() {
  static SaveFileDialogFunction dialog;
  return dialog;
}

// Qt's file dialog, asking about the file that will be written. A platform's dialog would ask
// about the name typed ("report") and not about the file the extension makes of it
// ("report.csv"), and it closes before the question could be asked again, so Qt's own is used.
class ExportFileDialog : public QFileDialog {
 public:
  ExportFileDialog(QWidget *parent, const QString &title, const QString &proposedPath,
                   const QString &filter, FileWrittenFunction fileWritten)
      : QFileDialog(parent, title, QString(), filter), fileWritten(std::move(fileWritten)) {
    setAcceptMode(AcceptSave);
    setFileMode(AnyFile);
    setOption(DontUseNativeDialog);
    setOption(DontConfirmOverwrite);  // asked in accept() about the file written
    const QFileInfo proposed(proposedPath);
    setDirectory(proposed.absolutePath());
    selectFile(proposed.fileName());
  }

 protected:
  void accept() override {
    const QStringList files = selectedFiles();
    const QString confirm = files.isEmpty() ? QString() : FileToConfirm(files[0], fileWritten);
    if (!confirm.isEmpty() && !ReplaceConfirmed(confirm)) return;  // stays open
    QFileDialog::accept();
  }

 private:
  // Qt's own question, in plain text: a file name may look like markup.
  bool ReplaceConfirmed(const QString &path) {
    QMessageBox box(
        QMessageBox::Warning, windowTitle(),
        tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }

  FileWrittenFunction fileWritten;
};

}  // namespace

QString AskSaveFileName(QWidget *parent, const QString &title, const QString &proposedPath,
                        const QString &filter, const FileWrittenFunction &fileWritten) {
  QString chosen;
  if (Replacement()) {
    chosen = Replacement()(parent, title, proposedPath, filter);
  } else {
    ExportFileDialog dialog(parent, title, proposedPath, filter, fileWritten);
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFiles().value(0);
  }
  return chosen.isEmpty() ? QString() : fileWritten(chosen);
}

QString FileToConfirm(const QString &chosen, const FileWrittenFunction &fileWritten) {
  if (chosen.isEmpty() || QFileInfo(chosen).isDir()) return QString();
  const QString written = fileWritten(chosen);
  const QFileInfo info(written);
  // A link that leads nowhere is replaced too: writing through it creates its target.
  return (info.exists() || info.isSymLink()) && !info.isDir() ? written : QString();
}

void SetSaveFileDialog(SaveFileDialogFunction dialog) {
  Replacement() = std::move(dialog);
}
