/*
 * A save-file dialog that a function stored through SetSaveFileDialog answers whenever it is
 * non-empty; otherwise Qt's static dialog asks.
 */
#include "report/save_file_dialog.h"

#include <QFileDialog>

namespace {

SaveFileDialogFunction &Replacement() {
  static SaveFileDialogFunction dialog;
  return dialog;
}

}  // namespace

QString AskSaveFileName(QWidget *parent, const QString &title, const QString &proposedPath,
                        const QString &filter) {
  if (Replacement()) return Replacement()(parent, title, proposedPath, filter);
  return QFileDialog::getSaveFileName(parent, title, proposedPath, filter);
}

void SetSaveFileDialog(SaveFileDialogFunction dialog) {
  Replacement() = std::move(dialog);
}
