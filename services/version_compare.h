#pragma once
// Whether the version a version check offers is newer than the running one.

#include <QString>
#include <optional>

// verstr and build as the version check read them (line ends included). verstr must be a
// number, any one character and a number, optionally followed by white space; an empty build
// counts as 0 and one that is not a number reads as 0. Returns verstr without surrounding
// white space when the offered version is newer than kVersionMajor.kVersionMinor build
// kVersionBuild, else nothing (a text that does not match is not newer).
std::optional<QString> NewerVersionOffered(const QString &verstr, const QString &build);
