#pragma once
// The platform's text stream reader on a file: reads the file block by block and hands
// out lines in the reader's encoding.

#include "platform/TextFile.h"

#include <QByteArray>
#include <QString>

class TEncoding;

class TStreamReader {
public:
    // Opens FileName for reading (others may read, not write; EFOpenError when it cannot
    // be opened). Encoding may be null for ANSI. With DetectBOM a byte-order mark in the
    // file (UTF-8, UTF-16LE, UTF-16BE) overrides Encoding; a mark that matches the
    // reader's encoding is skipped either way. Blocks are BufferSize bytes, at least 128.
    TStreamReader(const QString& fileName, const TEncoding* encoding, bool detectBOM = false, int bufferSize = 4096);
    TStreamReader(const TStreamReader&) = delete;
    TStreamReader& operator=(const TStreamReader&) = delete;

    // The encoding in use; after a mark was found (on the first read) it is the mark's.
    const TEncoding* CurrentEncoding() const { return FEncoding; }
    bool EndOfStream();
    // The next line without its end (CR, LF or CR LF); an empty text at the end of the file.
    // Bytes the encoding cannot decode raise its error (EEncodingError).
    QString ReadLine();
    // Everything not read yet.
    QString ReadToEnd();

private:
    // Reads and decodes one more block; at the end of the file everything left is decoded.
    void FillBuffer();

    TFileHandle FFile;
    const TEncoding* FEncoding;
    bool FDetectBOM;
    bool FStarted = false;
    bool FAtEnd = false;
    qint64 FBufferSize;
    QByteArray FPending;  // bytes read but not decoded yet (a cut character)
    QString FText;        // decoded and not handed out yet, from FPos on
    qsizetype FPos = 0;
};
