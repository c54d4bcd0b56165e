#pragma once
// The save-file dialog of the exports, replaceable so that tests can answer it.

#include <QString>
#include <functional>

class QWidget;

using SaveFileDialogFunction = std::function<QString(
    QWidget *parent, const QString &title, const QString &proposedPath, const QString &filter)>;

// Asks for a file name; empty when cancelled. The platform's dialog unless replaced.
QString AskSaveFileName(QWidget *parent, const QString &title, const QString &proposedPath,
                        const QString &filter);

// Replaces the dialog; an empty function restores the platform's.
void SetSaveFileDialog(SaveFileDialogFunction dialog);
