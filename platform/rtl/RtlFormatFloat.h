#pragma once
// FormatFloat: a number by a display mask such as ",0.000", "0.00" or
// "#,##0.0 'Kč';-#,##0.0 'Kč';'nula'".
//
// Up to three sections separated by ';': positive, negative (written without
// a sign), zero. Placeholders: '0' a digit always written, '#' a digit written
// when significant, '.' the decimal separator, ',' anywhere before the point
// turns on thousand grouping, "E+0"/"E-0" scientific notation. Text in single
// or double quotes, and any other character, is copied as it stands. An empty
// mask gives FloatToStr.

#include "RtlFormatSettings.h"

#include <QString>
#include <QStringView>

QString FormatFloat(QStringView format, double value, const TFormatSettings &settings = FormatSettings());
