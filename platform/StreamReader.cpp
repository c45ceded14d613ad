/*
 * Reads a file block by block into pending bytes, decodes as many whole characters as the encoding
 * allows into FText, and hands out text from FPos on. FillBuffer is the only place that reads,
 * drops text already handed out and settles the byte-order mark on its first call. EndOfStream,
 * ReadLine and ReadToEnd all call it until they have enough text or the file ends.
 */
#include "platform/StreamReader.h"

#include "platform/TextEncoding.h"

namespace {
int OpenForReading(const QString& fileName)
{
    int error = 0;
    // A failure raises right away, so FFile never holds a handle that is not valid.
    const int fd = OpenFileShared(fileName, TFileAccess::Read, error);
    if (fd < 0)
        RaiseFileOpenError(fileName, error);
    return fd;
}
}  // namespace

TStreamReader::TStreamReader(const QString& fileName, const TEncoding* encoding, bool detectBOM, int bufferSize)
    : FFile(OpenForReading(fileName)),
      FEncoding(encoding ? encoding : TEncoding::ANSI()),
      FDetectBOM(detectBOM),
      FBufferSize(qMax(bufferSize, 128))
{}

void TStreamReader::FillBuffer()
{
    if (FAtEnd)
        return;
    // Text before FPos has been handed out; dropping it keeps FText from growing with the file,
    // and FPos becomes 0.
    if (FPos > 0) {
        FText.remove(0, FPos);
        FPos = 0;
    }
    const qsizetype old = FPending.size();
    FPending.resize(old + FBufferSize);
    const qint64 got = ReadFromFile(FFile.Fd(), FPending.data() + old, FBufferSize);
    FPending.resize(old + got);
    // A block shorter than asked for is taken as the end of the file.
    FAtEnd = got < FBufferSize;

    if (!FStarted) {
        FStarted = true;
        // The mark is decided on the first block only; since a block is at least 128 bytes, the
        // whole mark is there.
        int skip = FDetectBOM ? TEncoding::GetBufferEncoding(FPending, FEncoding) : 0;
        const QByteArray mark = FEncoding->GetPreamble();
        // Without detection, or when detection skipped nothing, the encoding's own mark is still
        // removed if the file starts with it.
        if (skip == 0 && !mark.isEmpty() && FPending.startsWith(mark))
            skip = int(mark.size());
        FPending.remove(0, skip);
    }

    // Before the end only whole characters are decoded; the cut tail stays in FPending for the
    // next block. At the end everything is decoded, so a cut character meets the encoding's error.
    const qsizetype ready = FAtEnd ? FPending.size() : FEncoding->DecodableLength(FPending);
    FText += FEncoding->GetString(QByteArrayView(FPending).first(ready));
    FPending.remove(0, ready);
}

bool TStreamReader::EndOfStream()
{
    // It loops because one block may decode to no text at all, such as a mark alone or a cut
    // character.
    while (FPos >= FText.size() && !FAtEnd)
        FillBuffer();
    return FPos >= FText.size();
}

QString TStreamReader::ReadLine()
{
    qsizetype scanned = 0;  // from FPos on, known to hold no line end
    for (;;) {
        for (qsizetype i = FPos + scanned; i < FText.size(); ++i) {
            const QChar c = FText.at(i);
            if (c != u'\r' && c != u'\n')
                continue;
            // A CR at the end of the text waits for the next block, which may start with LF.
            if (c == u'\r' && i + 1 == FText.size() && !FAtEnd)
                break;
            QString line = FText.mid(FPos, i - FPos);
            FPos = i + 1;
            if (c == u'\r' && FPos < FText.size() && FText.at(FPos) == u'\n')
                ++FPos;
            return line;
        }
        if (FAtEnd) {
            QString line = FText.mid(FPos);
            FPos = FText.size();
            return line;
        }
        // FillBuffer shifts FText so FPos becomes 0 and the count stays valid. The last character
        // is scanned again because it may be a CR that was held back, e.g. 10 characters after
        // FPos give scanned = 9.
        scanned = qMax<qsizetype>(FText.size() - FPos - 1, 0);
        FillBuffer();
    }
}

QString TStreamReader::ReadToEnd()
{
    while (!FAtEnd)
        FillBuffer();
    QString rest = FText.mid(FPos);
    FPos = FText.size();
    return rest;
}
