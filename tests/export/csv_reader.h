// A small reader of comma-separated text as RFC 4180 describes it, for reading exports back: a
// field in double quotes may hold commas, line breaks and doubled quotes.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The records of `text`; every record ends with "\n" (or "\r\n"). Malformed text (a quote
// inside an unquoted field, text after a closing quote, an open quote at the end) gives no
// records and sets *ok to false.
inline QList<QStringList> ReadCsv(const QString &text, bool *ok) {
  QList<QStringList> records;
  QStringList record;
  QString field;
  bool quoted = false, wasQuoted = false;
  *ok = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c != u'"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == u'"') {
        field += c;
        ++i;
      } else {
        quoted = false;
        wasQuoted = true;
      }
      continue;
    }
    if (c == u'"') {
      if (!field.isEmpty() || wasQuoted) return {};
      quoted = true;
    } else if (c == u',') {
      record << field;
      field.clear();
      wasQuoted = false;
    } else if (c == u'\n' || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) {
      if (c == u'\r') ++i;
      record << field;
      records << record;
      record.clear();
      field.clear();
      wasQuoted = false;
    } else {
      if (wasQuoted) return {};
      field += c;
    }
  }
  if (quoted || !field.isEmpty() || !record.isEmpty()) return {};
  *ok = true;
  return records;
}
