// Forms built in code name their widgets as the designer would, so that settings, tests and
// slots connected by name find them.
#pragma once

#include <QString>

template <typename T>
T *Named(T *object, const char *name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}
