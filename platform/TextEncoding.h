#pragma once
// The platform's encoding objects: one shared, never freed object per encoding
// (ANSI = Windows-1252, UTF-7, UTF-8, UTF-16LE, UTF-16BE). Callers compare them by
// address and never delete them.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class TEncoding {
public:
    virtual ~TEncoding() = default;
    TEncoding(const TEncoding&) = delete;
    TEncoding& operator=(const TEncoding&) = delete;

    // The byte-order mark written in front of a text saved with this encoding.
    virtual QByteArray GetPreamble() const = 0;
    virtual QByteArray GetBytes(const QString& text) const = 0;
    // Raises EEncodingError when the bytes cannot be decoded (only UTF-8 is that strict).
    virtual QString GetString(QByteArrayView bytes) const = 0;
    QString GetString(const char* data, qsizetype size) const { return GetString(QByteArrayView(data, size)); }
    // How many leading bytes end on a character border, so a reader that decodes block
    // by block never splits a character; the rest waits for the next block.
    virtual qsizetype DecodableLength(QByteArrayView bytes) const;

    virtual QString EncodingName() const = 0;

    static const TEncoding* ANSI();
    static const TEncoding* UTF7();
    static const TEncoding* UTF8();
    static const TEncoding* Unicode();           // UTF-16 little-endian
    static const TEncoding* BigEndianUnicode();  // UTF-16 big-endian

    // The byte-order mark at the start of Bytes: sets Encoding to UTF8(), Unicode() or
    // BigEndianUnicode() and returns the mark's length; without a mark Encoding is left
    // unchanged and the result is 0.
    static int GetBufferEncoding(QByteArrayView bytes, const TEncoding*& encoding);

protected:
    TEncoding() = default;
};

// The length of the UTF-8 sequence that Lead starts: 1 for ASCII, 2 for C2..DF, 3 for
// E0..EF, 4 for F0..F4; 0 for a byte that starts none (a continuation byte, C0, C1, F5..FF).
int Utf8SequenceLength(unsigned char lead);

class TAnsiEncoding : public TEncoding {
public:
    QByteArray GetPreamble() const override { return {}; }
    QByteArray GetBytes(const QString& text) const override;
    QString GetString(QByteArrayView bytes) const override;
    QString EncodingName() const override { return QStringLiteral("ANSI"); }
};

// RFC 2152; letters, digits, ' ( ) , - . / : ? and white space are written directly.
class TUTF7Encoding : public TEncoding {
public:
    QByteArray GetPreamble() const override { return {}; }
    QByteArray GetBytes(const QString& text) const override;
    // Bytes of 80 and above, which UTF-7 never holds, become U+FFFD.
    QString GetString(QByteArrayView bytes) const override;
    qsizetype DecodableLength(QByteArrayView bytes) const override;
    QString EncodingName() const override { return QStringLiteral("UTF-7"); }
};

// Writes a byte-order mark on save. Decoding is strict: overlong forms, encoded
// surrogates, values above U+10FFFF and cut-off sequences raise EEncodingError.
class TUTF8Encoding : public TEncoding {
public:
    QByteArray GetPreamble() const override;
    QByteArray GetBytes(const QString& text) const override;
    QString GetString(QByteArrayView bytes) const override;
    qsizetype DecodableLength(QByteArrayView bytes) const override;
    QString EncodingName() const override { return QStringLiteral("UTF-8"); }
};

// UTF-16; an odd last byte (a cut-off file) decodes as U+FFFD.
class TUnicodeEncoding : public TEncoding {
public:
    QByteArray GetPreamble() const override;
    QByteArray GetBytes(const QString& text) const override;
    QString GetString(QByteArrayView bytes) const override;
    qsizetype DecodableLength(QByteArrayView bytes) const override;
    QString EncodingName() const override { return QStringLiteral("UTF-16LE"); }

protected:
    virtual bool BigEndian() const { return false; }
};

class TBigEndianUnicodeEncoding : public TUnicodeEncoding {
public:
    QString EncodingName() const override { return QStringLiteral("UTF-16BE"); }

protected:
    bool BigEndian() const override { return true; }
};
