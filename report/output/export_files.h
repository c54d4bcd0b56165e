#pragma once
// Writing an export to disk. Each writer creates the file (truncating an existing one) and
// returns false with the reason in `reason` when the file cannot be created or written in full.

#include <QString>
#include <QStringConverter>

class QImage;

// Text in text mode (the platform's line breaks), by default in the platform's local encoding.
bool WriteTextExport(const QString &fileName, const QString &text, QString *reason,
                     QStringConverter::Encoding encoding = QStringConverter::System);

// A PNG picture; a null picture is refused.
bool WritePngExport(const QString &fileName, const QImage &picture, QString *reason);

// The file "crvresult.kml" in a folder of the temporary folder that only this user can enter,
// made once per process and removed when the process ends; empty with the reason when no such
// folder can be made.
QString PrivateTemporaryKmlPath(QString *reason);
