#pragma once
// A compound file (version 3, 512-byte sectors) holding one stream under the
// root storage, as the xls workbook needs it.
//
//   header | stream sectors | directory sector | FAT sectors | DIFAT sectors
//
// The header lists the first 109 FAT sectors; more (files over about 7 MB)
// are listed by DIFAT sectors. A stream shorter than the mini-stream cutoff
// (4096 bytes) is padded with zeros to it, so no mini stream is needed.

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

constexpr qint64 cxCompoundSectorSize = 512;
constexpr qint64 cxCompoundMiniStreamCutoff = 4096;

// Writes the file through AWrite in order: the stream is the concatenation of
// APieces. Raises EcxExportError when the stream does not fit (4 GB).
void WriteCompoundFile(const QString &AStreamName, const std::vector<QByteArrayView> &APieces,
                       const std::function<void(QByteArrayView)> &AWrite);
