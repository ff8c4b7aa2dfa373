#pragma once
// A readable listing of a table stream, one item per TAB-separated line:
//
//   stream  DABIN200  datasets=N  deltas=M
//   dataset NAME  schema=yes|no  rows=R          (R = -1: rows not written)
//   field   NAME  TYPE  SIZE  [Prop=value ...]   (properties that differ from their defaults)
//   param   NAME  TYPE  VALUE
//   row     [values of the stored fields]
//   delta   NAME
//   end
//
// Each dataset is read as it is stored into a plain table first, so the
// listing shows exactly what a reader gets.

#include "uDATypes.h"

#include <QString>
#include <functional>

class QIODevice;

// Emits the lines (without line ends) as they are produced; an error is
// raised after the lines already emitted, and "end" is then not emitted.
void DumpTableStream(QIODevice *stream, const std::function<void(const QString &line)> &emitLine);

// The text escapes of the listing: \\ \" \t \r \n, and \uXXXX for other
// characters below U+0020, U+007F-U+009F and unpaired surrogates.
QString DumpEscape(const QString &text);
// One value as the listing shows it.
QString DumpValue(TDADataType type, const Value &value);
