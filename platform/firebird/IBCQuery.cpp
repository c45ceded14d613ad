/*
 * Runs SQL against Firebird through its object interface and keeps the result as an in-memory,
 * navigable and editable set of records. Run prepares the statement, describes each output column
 * as a field definition, builds an input message from the parameter values, fetches all rows and
 * decodes each column into a QVariant. TIBCQuery copies those rows into FRecords and moves through
 * them with FRecNo, FBof and FEof. TField reads and writes through CurrentRecord, which picks the
 * stored row, the edit buffer or a record being calculated, depending on FState. Posting or
 * deleting turns the change into insert, update or delete statements keyed on the primary key or
 * on KeyFields, and runs them through the same Run path.
 */
#include "platform/IBCQuery.h"

#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/FbClient.h"
#include "platform/IBCConnection.h"
#include "platform/SqlText.h"

#include <firebird/Interface.h>

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Firebird;

namespace {

// The character set of a described text: a column with a collation other than its set's
// default one carries the collation's id in the high byte (ISO8859_1 with DE_DE is 21 + 6 * 256).
int CharSetOf(unsigned described)
{
    // Keeps only the low byte, so 21 + 6 * 256 gives 21 and the collation is dropped.
    return int(described & 0xFFu);
}

// Firebird's day 0.
const QDate FbDateBase(1858, 11, 17);
constexpr qint64 FbTimeUnitsPerMs = 10;  // ISC_TIME counts 1/10000 seconds

// The value counts days from FbDateBase: 0 gives 17.11.1858 and 1 gives 18.11.1858.
QDate DecodeFbDate(ISC_DATE value)
{
    return FbDateBase.addDays(value);
}

// Divides by 10 and drops the tenths of a millisecond: 36000000 units (one hour) become 3600000
// ms, which is 01:00:00.
QTime DecodeFbTime(ISC_TIME value)
{
    return QTime::fromMSecsSinceStartOfDay(int(value / FbTimeUnitsPerMs));
}

// Inverse of DecodeFbDate; dates before FbDateBase give negative day counts.
ISC_DATE EncodeFbDate(const QDate& date)
{
    return ISC_DATE(FbDateBase.daysTo(date));
}

// Multiplies milliseconds by 10, so a written time always has 0 in its last digit, and
// DecodeFbTime reads it back unchanged.
ISC_TIME EncodeFbTime(const QTime& time)
{
    return ISC_TIME(time.msecsSinceStartOfDay()) * FbTimeUnitsPerMs;
}

// Wraps the name in double quotes and doubles any quote inside it, so a"b becomes "a""b". As a
// quoted SQL identifier it is matched exactly, with its case, and not folded to upper case.
QString QuoteIdent(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The three text kinds; callers use this where a stored string has to be parsed rather than cast.
bool IsTextType(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftMemo;
}

bool IsIntegerType(TFieldType type)
{
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftLargeint;
}

// The platform's German number forms: "," as the decimal separator.
QString FloatToText(double value)
{
    return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Commas become dots before parsing, so both "3,5" and "3.5" give 3.5. Text with a thousands
// point, such as "1.234,5", becomes "1.234.5" and fails.
double TextToFloat(const QString& text)
{
    bool ok = false;
    const double value = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
    return value;
}

// Accepts only whole numbers after trimming, so "12,0" throws.
qint64 TextToInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
    return value;
}

// The German forms are tried before the ISO ones, and the first format that gives a valid value
// wins. Text holding only a time matches none of them and throws.
QDateTime TextToDateTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const QString& format :
         {QStringLiteral("dd.MM.yyyy HH:mm:ss"), QStringLiteral("dd.MM.yyyy HH:mm"), QStringLiteral("dd.MM.yyyy"),
          QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime value = QDateTime::fromString(t, format);
        if (value.isValid())
            return value;
    }
    throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(text));
}

// The single path from a stored or supplied value to a QDateTime, shared by the date conversions
// below.
QDateTime VariantToDateTime(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: return value.toDateTime();
    // A bare date is taken at midnight.
    case QMetaType::QDate: return QDateTime(value.toDate(), QTime(0, 0));
    // A bare time is laid onto the date-time that DateTimeToQDateTime gives for 0.
    case QMetaType::QTime: return DateTimeToQDateTime(0).addMSecs(value.toTime().msecsSinceStartOfDay());
    case QMetaType::QString: return TextToDateTime(value.toString());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    // Numbers of any of these types are passed to DateTimeToQDateTime as a double.
    case QMetaType::LongLong: return DateTimeToQDateTime(value.toDouble());
    default: throw EConvertError(QStringLiteral("Ungültige Konvertierung in Datum und Uhrzeit"));
    }
}

// Value as the field type stores it; null stays null.
QVariant ConvertValue(const QVariant& value, TFieldType type)
{
    if (value.isNull())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftMemo: return value.toString();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        // Integer fields parse text with TextToInteger, so "12,5" throws and is not rounded.
        if (isText)
            return TextToInteger(value.toString());
        // Floating values are rounded with qRound64, so 2.5 gives 3.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return qRound64(value.toDouble());
        // Every integer kind is stored as a qlonglong, whatever the width of the field.
        return value.toLongLong();
    case TFieldType::ftFloat: return isText ? TextToFloat(value.toString()) : value.toDouble();
    case TFieldType::ftBoolean: return isText ? StrToBool(value.toString()) : value.toBool();
    case TFieldType::ftDate: return VariantToDateTime(value).date();
    case TFieldType::ftTime: return VariantToDateTime(value).time();
    case TFieldType::ftDateTime: return VariantToDateTime(value);
    case TFieldType::ftBlob:
    // Text for a binary field is stored as its UTF-8 bytes.
    case TFieldType::ftBytes: return isText ? value.toString().toUtf8() : value.toByteArray();
    // An unknown field type keeps the value exactly as it was given.
    case TFieldType::ftUnknown: break;
    }
    return value;
}

}  // namespace

// Two nulls count as equal, and a null never equals a non-null. Other pairs use QVariant equality.
// Updates rely on this to skip unchanged columns, and FindRecord uses it for non-text keys.
bool VarSameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

// ---- Field ----------------------------------------------------------------------------

QVariant TField::Value() const
{
    // Reads slot FIndex of whichever record CurrentRecord picks for the current state. It gives
    // null when the set is inactive or has no current row.
    if (const auto* record = FDataSet->CurrentRecord())
        return (*record)[FIndex];
    return QVariant();
}

void TField::SetValue(const QVariant& value)
{
    TIBCQuery& ds = *FDataSet;
    // While OnCalcFields runs, writes go into the record being calculated and do not mark the set
    // as modified.
    if (ds.FState == TDataSetState::dsCalcFields && ds.FCalcRecord) {
        (*ds.FCalcRecord)[FIndex] = ConvertValue(value, FDataType);
        return;
    }
    if (ds.FState != TDataSetState::dsEdit && ds.FState != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("Datenmenge nicht im Bearbeitungs- oder Einfügemodus"));
    // Converting here keeps one stored type per field. FModified later decides whether
    // CheckBrowseMode posts or cancels.
    ds.FEditBuffer[FIndex] = ConvertValue(value, FDataType);
    ds.FModified = true;
}

// In edit mode this reads the stored row that is being changed. An inserted record has no old
// value, so it gives null. In other states it is the same as Value.
QVariant TField::OldValue() const
{
    const TIBCQuery& ds = *FDataSet;
    if (ds.FState == TDataSetState::dsEdit && ds.FRecNo >= 0)
        return ds.FRecords[size_t(ds.FRecNo)][FIndex];
    if (ds.FState == TDataSetState::dsInsert)
        return QVariant();
    return Value();
}

// Uses fixed German forms: "1234,5", "True"/"False", "dd.MM.yyyy" and "HH:mm:ss". Binary values
// are read as UTF-8 text.
QString TField::AsString() const
{
    const QVariant v = Value();
    if (v.isNull())
        return QString();
    switch (FDataType) {
    case TFieldType::ftFloat: return FloatToText(v.toDouble());
    case TFieldType::ftBoolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftDate: return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case TFieldType::ftTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case TFieldType::ftDateTime: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case TFieldType::ftBlob:
    case TFieldType::ftBytes: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}

// Null gives 0, floats are rounded, booleans give 1 or 0, and text is parsed. Date, time and
// binary fields throw.
qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    if (IsTextType(FDataType))
        return TextToInteger(v.toString());
    if (FDataType == TFieldType::ftFloat)
        return qRound64(v.toDouble());
    if (FDataType == TFieldType::ftBoolean)
        return v.toBool() ? 1 : 0;
    if (!IsIntegerType(FDataType))
        throw EConvertError(QStringLiteral("Feld '%1' kann nicht als Integer gelesen werden").arg(FFieldName));
    return v.toLongLong();
}

// Narrows AsLargeInt with a plain cast; a value outside the int range does not throw here.
int TField::AsInteger() const
{
    return int(AsLargeInt());
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    if (v.isNull())
        return 0;
    switch (FDataType) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return QDateTimeToDateTime(VariantToDateTime(v));
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftMemo: return TextToFloat(v.toString());
    case TFieldType::ftBlob:
    case TFieldType::ftBytes:
    case TFieldType::ftUnknown:
        throw EConvertError(QStringLiteral("Feld '%1' kann nicht als Gleitkommazahl gelesen werden").arg(FFieldName));
    default: return v.toDouble();
    }
}

// Null gives false and text goes through StrToBool. Booleans and numbers are true when non-zero;
// every other type throws.
bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (v.isNull())
        return false;
    if (IsTextType(FDataType))
        return StrToBool(v.toString());
    if (FDataType == TFieldType::ftBoolean || IsIntegerType(FDataType) || FDataType == TFieldType::ftFloat)
        return v.toBool();
    throw EConvertError(QStringLiteral("Feld '%1' kann nicht als Boolescher Wert gelesen werden").arg(FFieldName));
}

// Null gives an invalid QDateTime; otherwise the value goes through VariantToDateTime.
QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    return v.isNull() ? QDateTime() : VariantToDateTime(v);
}

// ---- Running statements ---------------------------------------------------------------

// Columns of the same name (several unaliased "SUM" columns) get "_1", "_2", ... as the
// data-access layer names them, so each field reads its own column.
static QString UniqueFieldName(const QList<TFieldDef>& defs, const QString& name)
{
    const auto taken = [&](const QString& candidate) {
        return std::any_of(defs.begin(), defs.end(),
                           [&](const TFieldDef& def) { return def.Name.compare(candidate, Qt::CaseInsensitive) == 0; });
    };
    QString unique = name;
    // The comparison ignores case. With SUM and SUM_1 already taken, the loop tries SUM, then
    // SUM_1, and returns SUM_2.
    for (int n = 1; taken(unique); ++n)
        unique = name + u'_' + QString::number(n);
    return unique;
}

// Holds Defs and Rows in output-column order. ReturnsRows is true whenever the statement has
// output columns, even when no row came back. RowsAffected is filled only when the statement was
// executed.
struct TIBCQuery::TResult {
    QList<TFieldDef> Defs;
    std::vector<TRecord> Rows;
    bool ReturnsRows = false;
    qint64 RowsAffected = 0;
};

namespace {

// Layout of one output column, read once from the output metadata. Type has its nullable bit
// cleared, and Offset and NullOffset point into the row buffer that each fetch fills.
struct TColumn {
    unsigned Type, SubType, Length, CharSet, Offset, NullOffset;
    int Scale;
};

// Integer columns with a negative scale (NUMERIC or DECIMAL) become floats. Text in the octets
// character set becomes bytes, and blob subtype 1 (text) becomes a memo.
TFieldType FieldTypeOf(const TColumn& c)
{
    switch (c.Type) {
    case SQL_TEXT: return c.CharSet == fbcsOctets ? TFieldType::ftBytes : TFieldType::ftFixedChar;
    case SQL_VARYING: return c.CharSet == fbcsOctets ? TFieldType::ftBytes : TFieldType::ftString;
    case SQL_SHORT: return c.Scale < 0 ? TFieldType::ftFloat : TFieldType::ftSmallint;
    case SQL_LONG: return c.Scale < 0 ? TFieldType::ftFloat : TFieldType::ftInteger;
    case SQL_INT64: return c.Scale < 0 ? TFieldType::ftFloat : TFieldType::ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return TFieldType::ftFloat;
    case SQL_BOOLEAN: return TFieldType::ftBoolean;
    case SQL_TYPE_DATE: return TFieldType::ftDate;
    case SQL_TYPE_TIME: return TFieldType::ftTime;
    case SQL_TIMESTAMP: return TFieldType::ftDateTime;
    case SQL_BLOB: return c.SubType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
    }
}

// Reads the blob whose id was fetched, inside the same transaction.
QByteArray ReadBlob(IAttachment* attachment, ITransaction* transaction, TFbThrowStatus* status, ISC_QUAD id)
{
    IBlob* blob = attachment->openBlob(status, transaction, &id, 0, nullptr);
    TFbReleaseGuard<IBlob> guard{blob};
    QByteArray data;
    char segment[32768];
    for (;;) {
        unsigned length = 0;
        const int result = blob->getSegment(status, sizeof segment, segment, &length);
        // OK and SEGMENT both carry data, the second for a segment that was only partly read; any
        // other result, such as the end of the blob, stops the loop.
        if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
            break;
        data.append(segment, length);
    }
    blob->close(status);
    // A successful close in Firebird's API frees the blob object, so the pointer is cleared right
    // after it.
    blob = nullptr;
    return data;
}

// Creates the blob in the statement's transaction, so its id is valid for the insert or update
// that follows.
ISC_QUAD WriteBlob(IAttachment* attachment, ITransaction* transaction, TFbThrowStatus* status, const QByteArray& data)
{
    ISC_QUAD id{};
    IBlob* blob = attachment->createBlob(status, transaction, &id, 0, nullptr);
    TFbReleaseGuard<IBlob> guard{blob};
    constexpr qsizetype SegmentSize = 32768;
    // Writes in segments of 32768 bytes: 70000 bytes go as 32768, 32768 and 4464. Empty data
    // writes no segment and leaves an empty blob.
    for (qsizetype pos = 0; pos < data.size(); pos += SegmentSize)
        blob->putSegment(status, unsigned(qMin(SegmentSize, data.size() - pos)), data.constData() + pos);
    blob->close(status);
    blob = nullptr;
    return id;
}

QVariant DecodeColumn(const TColumn& c, const unsigned char* buffer, IAttachment* attachment, ITransaction* transaction,
                      TFbThrowStatus* status)
{
    // A non-zero null indicator means SQL NULL, and the value bytes are then not read.
    if (*reinterpret_cast<const short*>(buffer + c.NullOffset))
        return QVariant();
    const unsigned char* data = buffer + c.Offset;
    // A scale of -2 gives 0.01, so a stored 12345 becomes 123.45.
    const double scale = std::pow(10.0, c.Scale);
    switch (c.Type) {
    case SQL_TEXT: {
        const auto* text = reinterpret_cast<const char*>(data);
        if (c.CharSet == fbcsOctets)
            return QByteArray(text, c.Length);
        qsizetype length = c.Length;
        // Trailing blanks are dropped only for text; octets keep every byte.
        while (length > 0 && text[length - 1] == ' ')  // CHAR columns are padded with blanks
            --length;
        return FbDecodeText(text, length, int(c.CharSet));
    }
    case SQL_VARYING: {
        // A VARCHAR starts with a two-byte length, followed by exactly that many bytes.
        const unsigned short length = *reinterpret_cast<const unsigned short*>(data);
        const auto* text = reinterpret_cast<const char*>(data + sizeof(short));
        if (c.CharSet == fbcsOctets)
            return QByteArray(text, length);
        return FbDecodeText(text, length, int(c.CharSet));
    }
    case SQL_SHORT: {
        const qint16 v = *reinterpret_cast<const qint16*>(data);
        return c.Scale < 0 ? QVariant(v * scale) : QVariant(int(v));
    }
    case SQL_LONG: {
        const qint32 v = *reinterpret_cast<const qint32*>(data);
        return c.Scale < 0 ? QVariant(v * scale) : QVariant(int(v));
    }
    case SQL_INT64: {
        const qint64 v = *reinterpret_cast<const qint64*>(data);
        // Scaled 64-bit values are turned into a double before they are multiplied by the scale.
        return c.Scale < 0 ? QVariant(double(v) * scale) : QVariant(v);
    }
    case SQL_FLOAT: return double(*reinterpret_cast<const float*>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return *reinterpret_cast<const double*>(data);
    case SQL_BOOLEAN: return *data != 0;
    case SQL_TYPE_DATE: return DecodeFbDate(*reinterpret_cast<const ISC_DATE*>(data));
    case SQL_TYPE_TIME: return DecodeFbTime(*reinterpret_cast<const ISC_TIME*>(data));
    case SQL_TIMESTAMP: {
        const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(data);
        return QDateTime(DecodeFbDate(ts->timestamp_date), DecodeFbTime(ts->timestamp_time));
    }
    case SQL_BLOB: {
        // The blob is read at once, while the cursor and transaction are open, so the record holds
        // the content and not the blob id.
        const QByteArray bytes = ReadBlob(attachment, transaction, status, *reinterpret_cast<const ISC_QUAD*>(data));
        if (c.SubType == 1)
            return FbDecodeText(bytes.constData(), bytes.size(), int(c.CharSet));
        return bytes;
    }
    default: return QVariant();
    }
}

// The input message: each value in a type Firebird converts to the parameter's own
// type; blobs are written first and passed by their id.
struct TInputMessage {
    IMessageMetadata* Metadata = nullptr;
    std::vector<unsigned char> Buffer;
    // Releases only metadata that BuildInput set; a statement without parameters leaves it null.
    ~TInputMessage()
    {
        if (Metadata) {
            WaitWhileEngineGoesDown();
            Metadata->release();
        }
    }
};

// Starts from the described input metadata and retypes each slot to the type of the supplied
// QVariant, leaving the server to convert it to the parameter's type. A second pass then fills a
// buffer laid out by the rebuilt metadata.
void BuildInput(TInputMessage& message, IStatement* statement, const QVector<QVariant>& values, IAttachment* attachment,
                ITransaction* transaction, TFbThrowStatus* status)
{
    IMessageMetadata* described = statement->getInputMetadata(status);
    TFbReleaseGuard<IMessageMetadata> describedGuard{described};
    const unsigned count = described->getCount(status);
    // The count must match exactly. ParamValues sends one value per mark, in the order of the
    // marks.
    if (count != unsigned(values.size()))
        throw EDatabaseError(
            QStringLiteral("Die Anweisung erwartet %1 Parameter, es sind %2 angegeben.").arg(count).arg(values.size()));
    if (count == 0)
        return;

    IMetadataBuilder* builder = described->getBuilder(status);
    TFbReleaseGuard<IMetadataBuilder> builderGuard{builder};
    std::vector<QByteArray> texts(count);
    std::vector<ISC_QUAD> blobs(count);
    for (unsigned i = 0; i < count; ++i) {
        const QVariant& v = values[int(i)];
        // Clears the nullable bit; it is set again on every slot, because any value may be null.
        const unsigned describedType = described->getType(status, i) & ~1u;
        if (v.isNull()) {
            // A null keeps the described type, since only its null flag is ever written.
            builder->setType(status, i, describedType | 1);
            continue;
        }
        // Blob parameters are written before the statement runs, and only their id goes into the
        // message. Text for them is encoded in the parameter's own character set.
        if (describedType == SQL_BLOB) {
            const QByteArray bytes = v.typeId() == QMetaType::QByteArray
                                         ? v.toByteArray()
                                         : FbEncodeText(v.toString(), CharSetOf(described->getCharSet(status, i)));
            blobs[i] = WriteBlob(attachment, transaction, status, bytes);
            builder->setType(status, i, SQL_BLOB | 1);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            builder->setType(status, i, SQL_BOOLEAN | 1);
            builder->setLength(status, i, 1);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            // Every integer kind is sent as a 64-bit integer with scale 0, and the server scales
            // it to the column's type.
            builder->setType(status, i, SQL_INT64 | 1);
            builder->setScale(status, i, 0);
            builder->setLength(status, i, sizeof(qint64));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            builder->setType(status, i, SQL_DOUBLE | 1);
            builder->setScale(status, i, 0);
            builder->setLength(status, i, sizeof(double));
            break;
        case QMetaType::QDate:
            builder->setType(status, i, SQL_TYPE_DATE | 1);
            builder->setLength(status, i, sizeof(ISC_DATE));
            break;
        case QMetaType::QTime:
            builder->setType(status, i, SQL_TYPE_TIME | 1);
            builder->setLength(status, i, sizeof(ISC_TIME));
            break;
        case QMetaType::QDateTime:
            builder->setType(status, i, SQL_TIMESTAMP | 1);
            builder->setLength(status, i, sizeof(ISC_TIMESTAMP));
            break;
        case QMetaType::QByteArray:
            texts[i] = v.toByteArray();
            builder->setType(status, i, SQL_VARYING | 1);
            builder->setCharSet(status, i, fbcsOctets);
            // The declared length is at least 1, so an empty string is sent as a one-byte VARCHAR
            // whose length prefix is 0.
            builder->setLength(status, i, unsigned(qMax<qsizetype>(1, texts[i].size())));
            break;
        default:
            texts[i] = v.toString().toUtf8();
            builder->setType(status, i, SQL_VARYING | 1);
            builder->setCharSet(status, i, fbcsUtf8);
            builder->setLength(status, i, unsigned(qMax<qsizetype>(1, texts[i].size())));
            break;
        }
    }
    // 32765 bytes is the largest VARCHAR Firebird allows; longer text would not fit the slot
    // declared for it.
    if (std::any_of(texts.begin(), texts.end(), [](const QByteArray& t) { return t.size() > 32765; }))
        throw EDatabaseError(QStringLiteral("Ein Textparameter ist länger als 32765 Bytes."));

    message.Metadata = builder->getMetadata(status);
    IMessageMetadata* meta = message.Metadata;
    // The buffer is zeroed and sized by the rebuilt metadata, so every offset below lies inside
    // it.
    message.Buffer.assign(meta->getMessageLength(status), 0);
    unsigned char* buffer = message.Buffer.data();
    for (unsigned i = 0; i < count; ++i) {
        const QVariant& v = values[int(i)];
        auto* nullFlag = reinterpret_cast<short*>(buffer + meta->getNullOffset(status, i));
        unsigned char* data = buffer + meta->getOffset(status, i);
        *nullFlag = v.isNull() ? -1 : 0;
        if (v.isNull())
            continue;
        switch (meta->getType(status, i) & ~1u) {
        case SQL_BLOB: std::memcpy(data, &blobs[i], sizeof(ISC_QUAD)); break;
        case SQL_BOOLEAN: *data = v.toBool() ? 1 : 0; break;
        case SQL_INT64: {
            const qint64 n = v.typeId() == QMetaType::ULongLong ? qint64(v.toULongLong()) : v.toLongLong();
            std::memcpy(data, &n, sizeof n);
            break;
        }
        case SQL_DOUBLE: {
            const double d = v.toDouble();
            std::memcpy(data, &d, sizeof d);
            break;
        }
        case SQL_TYPE_DATE: {
            const ISC_DATE d = EncodeFbDate(v.toDate());
            std::memcpy(data, &d, sizeof d);
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME t = EncodeFbTime(v.toTime());
            std::memcpy(data, &t, sizeof t);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            const ISC_TIMESTAMP ts{EncodeFbDate(dt.date()), EncodeFbTime(dt.time())};
            std::memcpy(data, &ts, sizeof ts);
            break;
        }
        case SQL_VARYING: {
            // Length prefix and bytes; the check above keeps the length within unsigned short.
            const unsigned short length = static_cast<unsigned short>(texts[i].size());
            std::memcpy(data, &length, sizeof length);
            std::memcpy(data + sizeof length, texts[i].constData(), size_t(texts[i].size()));
            break;
        }
        default: break;
        }
    }
}

}  // namespace

TIBCConnection& TIBCQuery::UsedConnection() const
{
    // FConnection when it is set, otherwise whatever ConnectionOrDefault gives for a null pointer.
    return ConnectionOrDefault(FConnection);
}

TIBCTransaction& TIBCQuery::UsedTransaction() const
{
    // The query's own transaction when one is set, otherwise the connection's default one.
    if (FTransaction)
        return *FTransaction;
    return *UsedConnection().DefaultTransaction();
}

// With describeOnly set, the statement is only prepared and described, so values are not used and
// nothing is executed. Otherwise it runs once and all rows are decoded into the result. Every
// failure is rethrown after an autocommit transaction that this statement started has been rolled
// back.
TIBCQuery::TResult TIBCQuery::Run(const QString& sql, const QVector<QVariant>& values, bool describeOnly)
{
    TIBCConnection& connection = UsedConnection();
    TIBCTransaction& transaction = UsedTransaction();
    // Autocommit needs both the query's flag and the connection's.
    const bool autoCommit = FAutoCommit && connection.AutoCommit();
    IAttachment* attachment = connection.Attachment();
    ITransaction* handle = transaction.Handle(&connection);
    TFbClient& client = connection.Client();
    TFbStatus status(client);
    TResult result;
    try {
        // The SQL text is encoded in the connection's character set, and 3 is the SQL dialect.
        const QByteArray text = FbEncodeText(sql, connection.CharSetId());
        IStatement* statement = attachment->prepare(status.get(), handle, unsigned(text.size()), text.constData(), 3,
                                                    IStatement::PREPARE_PREFETCH_METADATA);
        TFbReleaseGuard<IStatement> statementGuard{statement};

        IMessageMetadata* output = statement->getOutputMetadata(status.get());
        TFbReleaseGuard<IMessageMetadata> outputGuard{output};
        const unsigned columnCount = output->getCount(status.get());
        std::vector<TColumn> columns(columnCount);
        for (unsigned i = 0; i < columnCount; ++i) {
            TColumn& c = columns[i];
            c = {output->getType(status.get(), i) & ~1u, unsigned(output->getSubType(status.get(), i)),
                 output->getLength(status.get(), i),     unsigned(CharSetOf(output->getCharSet(status.get(), i))),
                 output->getOffset(status.get(), i),     output->getNullOffset(status.get(), i),
                 output->getScale(status.get(), i)};
            TFieldDef def;
            // The column alias becomes the field name; duplicate aliases get numbered suffixes.
            def.Name = UniqueFieldName(result.Defs, QString::fromUtf8(output->getAlias(status.get(), i)));
            def.DataType = FieldTypeOf(c);
            def.Relation = QString::fromUtf8(output->getRelation(status.get(), i));
            def.Origin = QString::fromUtf8(output->getField(status.get(), i));
            const int bytesPerChar = c.CharSet == fbcsUtf8 ? 4 : (c.CharSet == fbcsUnicodeFss ? 3 : 1);
            // Size counts characters, not bytes: a UTF8 VARCHAR(10) is reported as 40 bytes, 40 /
            // 4 gives 10.
            def.Size = (c.Type == SQL_TEXT || c.Type == SQL_VARYING) ? int(c.Length) / bytesPerChar : 0;
            result.Defs.append(def);
        }
        const unsigned type = statement->getType(status.get());
        // A select that finds nothing still returns rows in this sense, so Open accepts it.
        result.ReturnsRows = columnCount > 0;

        if (!describeOnly) {
            TInputMessage input;
            BuildInput(input, statement, values, attachment, handle, status.get());
            // One row buffer is reused for every fetch; decodeRow copies each value out before the
            // next fetch overwrites it.
            std::vector<unsigned char> row(columnCount ? output->getMessageLength(status.get()) : 0);
            auto decodeRow = [&] {
                auto record = TRecord(qsizetype(columnCount));
                for (unsigned i = 0; i < columnCount; ++i)
                    record[int(i)] = DecodeColumn(columns[i], row.data(), attachment, handle, status.get());
                result.Rows.push_back(std::move(record));
            };
            // Only selects get a cursor. Other statements with output columns, such as RETURNING
            // clauses or procedures, give one row through execute.
            if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
                IResultSet* cursor =
                    statement->openCursor(status.get(), handle, input.Metadata, input.Buffer.data(), output, 0);
                TFbReleaseGuard<IResultSet> cursorGuard{cursor};
                while (cursor->fetchNext(status.get(), row.data()) == IStatus::RESULT_OK)
                    decodeRow();
                cursor->close(status.get());
                cursor = nullptr;
            } else {
                statement->execute(status.get(), handle, input.Metadata, input.Buffer.data(),
                                   columnCount ? output : nullptr, columnCount ? row.data() : nullptr);
                if (columnCount)
                    decodeRow();
            }
            // Read after the cursor has been drained or the statement executed.
            result.RowsAffected = qint64(statement->getAffectedRecords(status.get()));
        }
        // A successful free releases the statement, so the pointer is cleared for its guard.
        statement->free(status.get());
        statement = nullptr;
    } catch (const FbException& error) {
        // The statement changed nothing; a transaction it started itself ends here too.
        const EIBCError e = client.Error(error.getStatus());
        // The Firebird status is turned into an EIBCError first. It is built before the rollback,
        // so a rollback that calls the client cannot replace the status it comes from.
        if (autoCommit && transaction.StartedByStatement())
            transaction.Rollback();
        throw e;
    } catch (...) {
        if (autoCommit && transaction.StartedByStatement())
            transaction.Rollback();
        throw;
    }
    // Reached only on success; with autocommit, the transaction this statement started is
    // committed here.
    transaction.AutoCommitIfStartedByStatement(autoCommit);
    return result;
}

// ---- Query ----------------------------------------------------------------------------

TIBCQuery::TIBCQuery(QObject* owner) : QObject(owner) {}

TIBCQuery::~TIBCQuery() = default;

void TIBCQuery::SetConnection(TIBCConnection* connection)
{
    // Closing first keeps open records from being tied to a different connection.
    if (connection != FConnection) {
        Close();
        FConnection = connection;
    }
}

void TIBCQuery::SetSQL(const QString& sql)
{
    Close();
    FSQL = sql;
    QStringList names;
    // The named parameters are replaced by marks, and names lists them for FParamOrder.
    FSQLWithMarks = SqlReplaceParams(sql, names);
    FParamOrder = names;
    std::vector<std::unique_ptr<TParam>> params;
    // Parameters are kept once per name, ignoring case. A name that appears twice in names gets
    // one TParam, and ParamValues sends its value for both marks.
    for (const QString& name : names) {
        const bool seen = std::any_of(params.begin(), params.end(),
                                      [&](const auto& p) { return p->Name().compare(name, Qt::CaseInsensitive) == 0; });
        if (seen)
            continue;
        auto param = std::unique_ptr<TParam>(new TParam(name));
        // A value set under the same name before the SQL changed is kept.
        if (TParam* old = FindParam(name))
            param->FValue = old->FValue;
        params.push_back(std::move(param));
    }
    FParams = std::move(params);
    // The old definitions described the old SQL.
    FFieldDefs.clear();
}

TParam* TIBCQuery::FindParam(const QString& name)
{
    for (const auto& param : FParams)
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
            return param.get();
    return nullptr;
}

TParam& TIBCQuery::ParamByName(const QString& name)
{
    if (TParam* param = FindParam(name))
        return *param;
    throw EDatabaseError(QStringLiteral("Parameter '%1' nicht gefunden").arg(name));
}

QVector<QVariant> TIBCQuery::ParamValues()
{
    QVector<QVariant> values;
    // One value per mark, in the order of the marks; an unknown name throws.
    for (const QString& name : FParamOrder)
        values.append(ParamByName(name).Value());
    return values;
}

TField* TIBCQuery::FindField(const QString& name) const
{
    for (const auto& field : FFields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField& TIBCQuery::FieldByName(const QString& name) const
{
    if (TField* field = FindField(name))
        return *field;
    throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(objectName(), name));
}

void TIBCQuery::UpdateFieldDefs()
{
    // Describes the statement without executing it, passing one null per mark, so only the column
    // definitions come back.
    FFieldDefs = Run(FSQLWithMarks, QVector<QVariant>(FParamOrder.size()), true).Defs;
}

void TIBCQuery::ClearFields()
{
    // Records hold one slot per field, so the list may change only while the set is closed.
    // User-added calculated fields are removed too.
    if (Active())
        throw EDatabaseError(QStringLiteral("Die Felder einer geöffneten Datenmenge können nicht entfernt werden."));
    FFields.clear();
    FFieldsMadeByOpen = false;
}

void TIBCQuery::CreateFields()
{
    for (const TFieldDef& def : FFieldDefs) {
        // Each field's FIndex is its position in FFields, and that position is its slot in every
        // record.
        auto field = std::unique_ptr<TField>(new TField(this, def.Name, def.DataType, false));
        field->FRelation = def.Relation;
        field->FOrigin = def.Origin;
        field->FIndex = int(FFields.size());
        FFields.push_back(std::move(field));
    }
}

TField& TIBCQuery::AddCalculatedField(const QString& name, TFieldType type)
{
    // Since TakeResult creates data fields only when FFields is empty, adding a calculated field
    // to an empty list means the next Open creates no data fields.
    if (Active())
        throw EDatabaseError(QStringLiteral("Einer geöffneten Datenmenge können keine Felder hinzugefügt werden."));
    auto field = std::unique_ptr<TField>(new TField(this, name, type, true));
    field->FIndex = int(FFields.size());
    FFields.push_back(std::move(field));
    return *FFields.back();
}

const TIBCQuery::TRecord* TIBCQuery::CurrentRecord() const
{
    // Picks the record that fields read: the one being calculated, the edit buffer while editing
    // or inserting, or the stored current row while browsing.
    switch (FState) {
    case TDataSetState::dsCalcFields: return FCalcRecord;
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert: return &FEditBuffer;
    case TDataSetState::dsBrowse: return FRecNo >= 0 ? &FRecords[size_t(FRecNo)] : nullptr;
    default: return nullptr;
    }
}

void TIBCQuery::ComputeCalcFields(TRecord& record)
{
    // Switches to dsCalcFields and points FCalcRecord at the record, so field writes in the hook
    // land there. The scope guard restores both even if the hook throws.
    if (!OnCalcFields)
        return;
    const TDataSetState state = FState;
    FState = TDataSetState::dsCalcFields;
    FCalcRecord = &record;
    const auto restore = qScopeGuard([this, state] {
        FState = state;
        FCalcRecord = nullptr;
    });
    OnCalcFields(*this);
}

void TIBCQuery::TakeResult(TResult& result)
{
    FFieldDefs = result.Defs;
    // Fields are created from the definitions only when none exist. An existing list, including
    // fields from an earlier Open that was not closed, is kept and matched by name.
    if (FFields.empty()) {
        CreateFields();
        FFieldsMadeByOpen = true;
    }
    for (const auto& field : FFields) {
        field->FSourceColumn = -1;
        if (field->Calculated())
            continue;
        // The match ignores case. Every data field must find its column, or the whole result is
        // refused.
        for (int i = 0; i < result.Defs.size(); ++i)
            if (result.Defs[i].Name.compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                field->FSourceColumn = i;
                field->FRelation = result.Defs[i].Relation;
                field->FOrigin = result.Defs[i].Origin;
                break;
            }
        if (field->FSourceColumn < 0)
            throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(objectName(), field->FieldName()));
    }
    // Built aside: a failing calculation hook leaves the records (and a refreshing data
    // set's current record) as they were.
    std::vector<TRecord> records;
    records.reserve(result.Rows.size());
    for (const TRecord& row : result.Rows) {
        // Records follow the order of FFields, not of the columns; calculated slots start null
        // until ComputeCalcFields runs.
        auto record = TRecord(qsizetype(FFields.size()));
        for (const auto& field : FFields)
            if (field->FSourceColumn >= 0)
                record[field->FIndex] = row[field->FSourceColumn];
        records.push_back(std::move(record));
    }
    for (TRecord& record : records)
        ComputeCalcFields(record);
    FRecords = std::move(records);
}

void TIBCQuery::Open()
{
    // Opening an open set does nothing and does not re-run the SQL.
    if (Active())
        return;
    DoBeforeOpen();
    TResult result = Run(FSQLWithMarks, ParamValues(), false);
    // The statement has already run, and was committed under autocommit, when this throws.
    if (!result.ReturnsRows)
        throw EDatabaseError(QStringLiteral("Die Anweisung liefert keine Datenmenge."));
    Opened(result);
}

void TIBCQuery::Opened(TResult& result)
{
    FRowsAffected = result.RowsAffected;
    // If mapping or calculating fails, the set stays inactive and drops only fields that this open
    // created.
    try {
        TakeResult(result);
    } catch (...) {
        FRecords.clear();
        if (FFieldsMadeByOpen) {
            FFields.clear();
            FFieldsMadeByOpen = false;
        }
        throw;
    }
    FState = TDataSetState::dsBrowse;
    // Starts on the first record. An empty result leaves FRecNo at -1 and sets both Bof and Eof.
    FRecNo = FRecords.empty() ? -1 : 0;
    FBof = true;
    FEof = FRecords.empty();
    FModified = false;
    DoAfterOpen();
    if (!IsEmpty())
        DoAfterScroll();
}

void TIBCQuery::Execute()
{
    Close();
    // Queries take the Open path; anything else runs once.
    if (SqlIsQuery(FSQL)) {
        Open();
        return;
    }
    TResult result = Run(FSQLWithMarks, ParamValues(), false);
    FRowsAffected = result.RowsAffected;
    if (!result.ReturnsRows)
        return;
    // A RETURNING clause or a procedure's output parameters: their one row.
    DoBeforeOpen();
    Opened(result);
}

void TIBCQuery::Close()
{
    // Closing a closed set fires no events.
    if (!Active())
        return;
    DoBeforeClose();
    FState = TDataSetState::dsInactive;
    FRecords.clear();
    FEditBuffer.clear();
    FRecNo = -1;
    FBof = FEof = true;
    FModified = false;
    // Fields that Open created are dropped; fields added by hand stay for the next Open.
    if (FFieldsMadeByOpen) {
        FFields.clear();
        FFieldsMadeByOpen = false;
    }
    DoAfterClose();
}

void TIBCQuery::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(
            QStringLiteral("%1: Operation bei geschlossener Datenmenge nicht ausführbar").arg(objectName()));
}

void TIBCQuery::CheckBrowseMode()
{
    CheckActive();
    // Leaving edit or insert mode posts if any field was set and cancels otherwise.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        if (FModified)
            Post();
        else
            Cancel();
    }
}

// Fires the scroll events around the move and does no bounds check; callers pass -1 for an empty
// set.
void TIBCQuery::MoveTo(int index)
{
    DoBeforeScroll();
    FRecNo = index;
    DoAfterScroll();
}

void TIBCQuery::First()
{
    CheckBrowseMode();
    // An empty set moves to -1, leaving Bof and Eof both true.
    MoveTo(FRecords.empty() ? -1 : 0);
    FBof = true;
    FEof = FRecords.empty();
}

void TIBCQuery::Last()
{
    CheckBrowseMode();
    // An empty set moves to -1, so Bof and Eof are both true.
    MoveTo(int(FRecords.size()) - 1);
    FEof = true;
    FBof = FRecords.empty();
}

void TIBCQuery::Next()
{
    Step(1);
}

void TIBCQuery::Prior()
{
    Step(-1);
}

// Moving past either end keeps FRecNo and fires no scroll events; only Eof or Bof is set. With
// three records at index 2, Next tries index 3 and only sets Eof.
void TIBCQuery::Step(int direction)
{
    CheckBrowseMode();
    const int target = FRecNo + direction;
    if (target >= 0 && target < int(FRecords.size())) {
        MoveTo(target);
        FBof = FEof = false;
    } else if (direction > 0) {
        FEof = true;
    } else {
        FBof = true;
    }
}

void TIBCQuery::Edit()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    // Editing an empty set starts an insert instead.
    if (FRecords.empty()) {
        Insert();
        return;
    }
    DoBeforeEdit();
    // The buffer is a copy, so Cancel can drop it and WriteRecord can compare it with the stored
    // row.
    FEditBuffer = FRecords[size_t(FRecNo)];
    FState = TDataSetState::dsEdit;
    FModified = false;
    DoAfterEdit();
}

void TIBCQuery::Insert()
{
    CheckBrowseMode();
    DoBeforeInsert();
    DoBeforeScroll();
    // The new record goes before the current row, or at 0 when there is none. FRecNo is left
    // unchanged, so Cancel returns to the same row.
    FInsertPos = qMax(FRecNo, 0);
    FEditBuffer = TRecord(qsizetype(FFields.size()));
    FState = TDataSetState::dsInsert;
    FModified = false;
    DoAfterInsert();
    DoAfterScroll();
}

void TIBCQuery::Append()
{
    Insert();
    // Set after Insert has fired its after-events, so handlers for those events still see the
    // insert position of Insert.
    FInsertPos = int(FRecords.size());
}

void TIBCQuery::Post()
{
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    // The database is written before the records change. If WriteRecord throws, the set stays in
    // edit or insert mode with the buffer intact.
    DoBeforePost();
    WriteRecord();
    // The record holds the buffer as posted; values the server fills in, such as defaults, are not
    // read back.
    ComputeCalcFields(FEditBuffer);
    if (FState == TDataSetState::dsInsert) {
        // Clamped because rows may have been deleted or refreshed since Insert set the position.
        FInsertPos = qBound(0, FInsertPos, int(FRecords.size()));
        FRecords.insert(FRecords.begin() + FInsertPos, FEditBuffer);
        FRecNo = FInsertPos;
    } else {
        FRecords[size_t(FRecNo)] = FEditBuffer;
    }
    FEditBuffer.clear();
    FState = TDataSetState::dsBrowse;
    FModified = false;
    FBof = FEof = false;
    DoAfterPost();
}

void TIBCQuery::Cancel()
{
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    DoBeforeCancel();
    FEditBuffer.clear();
    FState = TDataSetState::dsBrowse;
    FModified = false;
    // Keeps FRecNo inside the stored rows after a cancelled insert.
    FRecNo = qMin(FRecNo, int(FRecords.size()) - 1);
    if (FRecNo < 0 && !FRecords.empty())
        FRecNo = 0;
    DoAfterCancel();
}

void TIBCQuery::Delete()
{
    CheckActive();
    // A record that is being inserted exists only in memory, so deleting it just cancels it.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FRecords.empty())
        throw EDatabaseError(QStringLiteral("%1: Operation für leere Datenmenge nicht zulässig").arg(objectName()));
    DoBeforeDelete();
    // Any edit in progress is dropped before the row is deleted.
    FState = TDataSetState::dsBrowse;
    FEditBuffer.clear();
    FModified = false;
    const QList<TField*> keys = KeyFieldList();
    QVector<QVariant> values;
    const QString where = KeyCondition(keys, values, FRecords[size_t(FRecNo)]);
    const TResult result =
        Run(QStringLiteral("delete from %1 where %2").arg(QuoteIdent(TableToUpdate()), where), values, false);
    // Zero rows means the key no longer matched; the record stays in the set.
    if (result.RowsAffected == 0)
        throw EDatabaseError(
            QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde inzwischen geändert oder gelöscht."));
    FRecords.erase(FRecords.begin() + FRecNo);
    // Deleting the last of three records at index 2 leaves index 1. Deleting the only record
    // leaves -1 and Eof.
    FRecNo = qMin(FRecNo, int(FRecords.size()) - 1);
    FEof = FRecords.empty();
    DoAfterDelete();
    DoAfterScroll();
}

void TIBCQuery::Refresh()
{
    CheckBrowseMode();
    DoBeforeRefresh();
    QList<TField*> keys;
    QVariantList keyValues;
    // The current row's key values are saved before the reload, so the row can be found again
    // afterwards.
    if (FRecNo >= 0) {
        try {
            keys = KeyFieldList();
        } catch (const EDatabaseError&) {
            // Without a key, the row is found again by its position.
            keys.clear();  // no table or key: return by position
        }
        for (TField* key : keys)
            keyValues.append(FRecords[size_t(FRecNo)][key->FIndex]);
    }
    TResult result = Run(FSQLWithMarks, ParamValues(), false);
    const int oldPos = FRecNo;
    TakeResult(result);
    // A row that is no longer found by its key falls back to the old position, clamped to the new
    // size.
    int pos = keys.isEmpty() ? -1 : FindRecord(keys, keyValues, 0);
    if (pos < 0)
        pos = qMin(oldPos, int(FRecords.size()) - 1);
    if (pos < 0 && !FRecords.empty())
        pos = 0;
    FRecNo = pos;
    FBof = FEof = FRecords.empty();
    DoAfterRefresh();
}

// Returns the index of the first record whose values all match, or -1. Text fields honour
// loCaseInsensitive and loPartialKey: both set, "sch" matches "Schmidt". Other values are
// converted to the field type before comparing, so text can look up numbers.
int TIBCQuery::FindRecord(const QList<TField*>& fields, const QVariantList& values, TLocateOptions options) const
{
    for (int r = 0; r < int(FRecords.size()); ++r) {
        bool match = true;
        for (int k = 0; k < fields.size() && match; ++k) {
            const QVariant& have = FRecords[size_t(r)][fields[k]->FIndex];
            const QVariant& want = values[k];
            if (have.isNull() || want.isNull()) {
                match = have.isNull() && want.isNull();
            } else if (IsTextType(fields[k]->DataType())) {
                const QString h = have.toString();
                const QString w = want.toString();
                const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
                match = (options & loPartialKey) ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
            } else {
                match = VarSameValue(have, ConvertValue(want, fields[k]->DataType()));
            }
        }
        if (match)
            return r;
    }
    return -1;
}

bool TIBCQuery::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    QList<TField*> fields;
    for (const QString& name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields.append(&FieldByName(name.trimmed()));
    // One field takes keyValues as its value; several fields take it as a list of values in the
    // order of the names.
    const QVariantList values = fields.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (values.size() != fields.size())
        throw EDatabaseError(QStringLiteral("Locate: %1 Felder, aber %2 Werte").arg(fields.size()).arg(values.size()));
    const int pos = FindRecord(fields, values, options);
    if (pos < 0)
        return false;
    // A match fires the scroll events; a miss leaves the position unchanged.
    MoveTo(pos);
    FBof = FEof = false;
    return true;
}

// ---- Writing records back -------------------------------------------------------------

QString TIBCQuery::TableToUpdate() const
{
    // UpdatingTable, when set, overrides the relations that the fields report.
    if (!FUpdatingTable.isEmpty())
        return FUpdatingTable;
    QString table;
    for (const auto& field : FFields) {
        if (field->Calculated() || field->Relation().isEmpty())
            continue;
        // All data fields that come from a table must share the same one; calculated and
        // expression fields are ignored.
        if (!table.isEmpty() && table != field->Relation())
            throw EDatabaseError(
                QStringLiteral("Die Felder stammen aus mehreren Tabellen; UpdatingTable ist nicht gesetzt."));
        table = field->Relation();
    }
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("Die Datenmenge kann nicht geändert werden: keine Tabelle."));
    return table;
}

QList<TField*> TIBCQuery::KeyFieldList()
{
    QList<TField*> keys;
    // KeyFields, separated by ";", name dataset fields; otherwise the table's primary key is read
    // from the system tables.
    if (!FKeyFields.isEmpty()) {
        for (const QString& name : FKeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            keys.append(&FieldByName(name.trimmed()));
        return keys;
    }
    const QString table = TableToUpdate();
    // The lookup uses the same connection, transaction and autocommit setting, so it sees the same
    // data as this query.
    TIBCQuery lookup;
    lookup.SetConnection(&UsedConnection());
    lookup.SetTransaction(&UsedTransaction());
    lookup.SetAutoCommit(FAutoCommit);
    lookup.SetSQL(QStringLiteral("select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS c "
                                 "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                                 "where c.RDB$RELATION_NAME = :T and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                 "order by s.RDB$FIELD_POSITION"));
    lookup.ParamByName(QStringLiteral("T")).SetValue(table);
    lookup.Open();
    for (; !lookup.Eof(); lookup.Next()) {
        const QString column = lookup.Fields(0).AsString();
        TField* found = nullptr;
        for (const auto& field : FFields)
            if (!field->Calculated() && field->Relation() == table && field->Origin() == column)
                found = field.get();
        if (!found)
            throw EDatabaseError(
                QStringLiteral("Das Schlüsselfeld %1 der Tabelle %2 ist nicht in der Datenmenge.").arg(column, table));
        keys.append(found);
    }
    if (keys.isEmpty())
        throw EDatabaseError(
            QStringLiteral("Die Tabelle %1 hat keinen Primärschlüssel; KeyFields ist nicht gesetzt.").arg(table));
    return keys;
}

QString TIBCQuery::KeyFieldNames()
{
    QStringList names;
    for (const TField* field : KeyFieldList())
        names.append(field->FieldName());
    return names.join(QLatin1Char(';'));
}

QString TIBCQuery::KeyCondition(const QList<TField*>& keys, QVector<QVariant>& values, const TRecord& record) const
{
    QStringList parts;
    for (TField* key : keys) {
        // Uses the source column name, falling back to the field name for fields with no origin.
        const QString column = key->Origin().isEmpty() ? key->FieldName() : key->Origin();
        // IS NOT DISTINCT FROM also matches NULL keys. The values are appended after any already
        // in the vector, in the same order as the marks; two keys give "ID" is not distinct from ?
        // and "NR" is not distinct from ?.
        parts.append(QuoteIdent(column) + QStringLiteral(" is not distinct from ?"));
        values.append(record[key->FIndex]);
    }
    return parts.join(QStringLiteral(" and "));
}

void TIBCQuery::WriteRecord()
{
    const QString table = TableToUpdate();
    auto writable = [&](const TField& field) {
        // Only data fields from the target table with a known source column are written.
        return !field.Calculated() && field.Relation() == table && !field.Origin().isEmpty();
    };
    QStringList columns;
    QVector<QVariant> values;
    if (FState == TDataSetState::dsInsert) {
        for (const auto& field : FFields)
            if (writable(*field) && !FEditBuffer[field->FIndex].isNull()) {
                columns.append(QuoteIdent(field->Origin()));
                values.append(FEditBuffer[field->FIndex]);
            }
        const QString sql = columns.isEmpty()
                                ? QStringLiteral("insert into %1 default values").arg(QuoteIdent(table))
                                : QStringLiteral("insert into %1 (%2) values (%3)")
                                      .arg(QuoteIdent(table), columns.join(QStringLiteral(", ")),
                                           QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        Run(sql, values, false);
        return;
    }
    const TRecord& old = FRecords[size_t(FRecNo)];
    for (const auto& field : FFields)
        if (writable(*field) && !VarSameValue(FEditBuffer[field->FIndex], old[field->FIndex])) {
            columns.append(QuoteIdent(field->Origin()) + QStringLiteral(" = ?"));
            values.append(FEditBuffer[field->FIndex]);
        }
    // An edit that changed nothing runs no statement.
    if (columns.isEmpty())
        return;
    // The key is taken from the stored row, so an edit that changes a key column still finds its
    // row.
    const QString where = KeyCondition(KeyFieldList(), values, old);
    const TResult result = Run(
        QStringLiteral("update %1 set %2 where %3").arg(QuoteIdent(table), columns.join(QStringLiteral(", ")), where),
        values, false);
    // Zero rows means the stored key no longer matches; Post then keeps the edit buffer.
    if (result.RowsAffected == 0)
        throw EDatabaseError(
            QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde inzwischen geändert oder gelöscht."));
}
