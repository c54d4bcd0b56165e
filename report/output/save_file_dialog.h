#pragma once
// The save-file dialog of the exports, replaceable so that tests can answer it. The name the
// user types is not always the file written (an export appends its extension), so the dialog
// is told how the one becomes the other and asks before replacing the file that will really
// be written.

#include <QString>
#include <functional>

class QWidget;

// The file written for a name chosen in the dialog.
using FileWrittenFunction = std::function<QString(const QString &chosen)>;

using SaveFileDialogFunction = std::function<QString(
    QWidget *parent, const QString &title, const QString &proposedPath, const QString &filter)>;

// Asks for a file name and returns the file that will be written for it: when that file
// exists, the user has confirmed replacing it. Empty when cancelled. Qt's own dialog unless
// replaced; a replacement stands for the whole dialog, its question included.
QString AskSaveFileName(QWidget *parent, const QString &title, const QString &proposedPath,
                        const QString &filter, const FileWrittenFunction &fileWritten);

// The file the user must agree to replace before `chosen` is accepted: the file written for
// it when that exists and is no folder; empty when there is nothing to ask (a chosen folder is
// opened by the dialog, not written).
QString FileToConfirm(const QString &chosen, const FileWrittenFunction &fileWritten);

// Replaces the dialog; an empty function restores Qt's.
void SetSaveFileDialog(SaveFileDialogFunction dialog);
