#pragma once
// The query of the Firebird data-access layer: SQL text with ":Name" parameters, which
// are always sent as bound values and never put into the text, and a data set that
// holds the whole result in memory. Opening fetches every row and frees the statement
// at once, so an open query holds nothing in the database. Records can be edited,
// inserted and deleted; the changes are written to the one table the fields come from,
// found by its primary key (or KeyFields).

#include "platform/Exceptions.h"
#include "platform/IBCConnection.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class TIBCQuery;

// Misuse of a data set: wrong state, unknown field or parameter, nothing to update.
MIRK_EXCEPTION_CLASS(EDatabaseError, Exception)

enum class TFieldType {
    ftUnknown,
    ftString,     // VARCHAR
    ftFixedChar,  // CHAR, trailing blanks removed
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftFloat,  // floating point and NUMERIC/DECIMAL with decimals
    ftBoolean,
    ftDate,      // QDate
    ftTime,      // QTime
    ftDateTime,  // QDateTime
    ftMemo,      // text blob, read as text
    ftBlob,      // binary blob, QByteArray
    ftBytes,     // CHAR/VARCHAR in OCTETS, QByteArray
};

// The platform's same-value test for field values: nulls equal only each other, other
// values compare after conversion (1 equals 1.0).
bool VarSameValue(const QVariant& a, const QVariant& b);

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum TLocateOption : unsigned { loCaseInsensitive = 1u << 0, loPartialKey = 1u << 1 };
using TLocateOptions = unsigned;

// A result column as the database describes it.
struct TFieldDef {
    QString Name;  // the column's name in the result (its alias)
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;      // characters of a text column
    QString Relation;  // table the column comes from; empty for expressions
    QString Origin;    // the column's name in that table
};

class TField {
public:
    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    bool Calculated() const { return FCalculated; }
    TIBCQuery* DataSet() const { return FDataSet; }
    const QString& Relation() const { return FRelation; }
    const QString& Origin() const { return FOrigin; }

    // The current record's value (the edit buffer while editing); null when there is
    // no current record.
    QVariant Value() const;
    // Converts Value to the field's type (EConvertError when it cannot); the data set
    // must be editing or inserting (calculated fields: computing).
    void SetValue(const QVariant& value);
    QVariant NewValue() const { return Value(); }
    // While editing: the value before the edit; otherwise the current value.
    QVariant OldValue() const;
    bool IsNull() const { return Value().isNull(); }
    void Clear() { SetValue(QVariant()); }

    // Conversions; a null value reads as "", 0, false or an invalid date-time.
    QString AsString() const;
    void SetAsString(const QString& value) { SetValue(value); }
    int AsInteger() const;
    void SetAsInteger(int value) { SetValue(value); }
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value) { SetValue(value); }
    // Dates and times read as the platform's date-time number (days since 30.12.1899).
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(value); }
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(value); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& value) { SetValue(value); }

private:
    friend class TIBCQuery;
    TField(TIBCQuery* dataSet, const QString& name, TFieldType type, bool calculated)
        : FDataSet(dataSet),
          FFieldName(name),
          FDataType(type),
          FCalculated(calculated)
    {}

    TIBCQuery* FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    bool FCalculated;
    QString FRelation;
    QString FOrigin;
    int FIndex = 0;          // position in the record buffers
    int FSourceColumn = -1;  // column of the result while open
};

class TParam {
public:
    const QString& Name() const { return FName; }
    const QVariant& Value() const { return FValue; }
    void SetValue(const QVariant& value) { FValue = value; }
    bool IsNull() const { return FValue.isNull(); }
    void Clear() { FValue = QVariant(); }
    void SetAsString(const QString& value) { FValue = value; }
    void SetAsInteger(int value) { FValue = value; }
    void SetAsLargeInt(qint64 value) { FValue = value; }
    void SetAsFloat(double value) { FValue = value; }
    void SetAsBoolean(bool value) { FValue = value; }
    void SetAsDateTime(const QDateTime& value) { FValue = value; }
    void SetAsDate(const QDate& value) { FValue = value; }

private:
    friend class TIBCQuery;
    explicit TParam(const QString& name) : FName(name) {}
    QString FName;
    QVariant FValue;
};

class TIBCQuery : public QObject {
public:
    using TDataSetNotify = std::function<void(TIBCQuery& dataSet)>;

    explicit TIBCQuery(QObject* owner = nullptr);
    ~TIBCQuery() override;

    // The connection; none: the default connection. The transaction; none: the
    // connection's default transaction.
    TIBCConnection* Connection() const { return FConnection; }
    void SetConnection(TIBCConnection* connection);
    TIBCTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TIBCTransaction* transaction) { FTransaction = transaction; }
    // On (the default) and the connection's auto-commit on: a transaction that a
    // statement of this query started is committed when the statement is done.
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool value) { FAutoCommit = value; }

    // Setting the text closes the query; parameters keep their values by name.
    const QString& SQL() const { return FSQL; }
    void SetSQL(const QString& sql);

    int ParamCount() const { return int(FParams.size()); }
    TParam& Params(int index) { return *FParams[size_t(index)]; }
    TParam* FindParam(const QString& name);
    // Names ignore case; an unknown name raises EDatabaseError.
    TParam& ParamByName(const QString& name);

    // Table that edits are written to; empty: the one table the fields come from.
    const QString& UpdatingTable() const { return FUpdatingTable; }
    void SetUpdatingTable(const QString& value) { FUpdatingTable = value; }
    // Key fields separated by ";"; empty: the primary key of the updating table.
    const QString& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& value) { FKeyFields = value; }
    // The names of the key fields in use (KeyFields, else the primary key's fields),
    // separated by ";"; raises EDatabaseError when there is none.
    QString KeyFieldNames();

    // Runs the statement: one that returns rows opens the data set, any other is just
    // executed (RowsAffected tells how many rows it changed).
    void Execute();
    qint64 RowsAffected() const { return FRowsAffected; }

    void Open();
    // Drops the records (an unposted edit is lost) and the fields created by Open.
    void Close();
    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    TDataSetState State() const { return FState; }

    int FieldCount() const { return int(FFields.size()); }
    TField& Fields(int index) { return *FFields[size_t(index)]; }
    // Names ignore case; FieldByName raises EDatabaseError for an unknown name.
    TField* FindField(const QString& name) const;
    TField& FieldByName(const QString& name) const;

    // Field definitions and fields made before Open stay until ClearFields; Open adds
    // none then, and calculated fields can be added to them.
    const QList<TFieldDef>& FieldDefs() const { return FFieldDefs; }
    void UpdateFieldDefs();  // describes the statement without running it
    void ClearFieldDefs() { FFieldDefs.clear(); }
    void ClearFields();
    void CreateFields();  // one field per definition
    TField& AddCalculatedField(const QString& name, TFieldType type);

    int RecordCount() const { return int(FRecords.size()); }
    // 1-based number of the current record; 0 when there is none.
    int RecNo() const { return FRecNo + 1; }
    // The current record's position among the buffered records and their number.
    int ActiveRecord() const { return FRecNo < 0 ? int(FRecords.size()) : FRecNo; }
    bool IsEmpty() const { return FRecords.empty(); }
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool Modified() const { return FModified; }

    void First();
    void Last();
    void Next();
    void Prior();

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Runs the query again and returns to the same record (by key, else by position).
    void Refresh();
    // Makes the current record the first one whose KeyFields (";"-separated) hold
    // KeyValues (one value, or a QVariantList with one value per field).
    virtual bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);

    // The host's events; each fires from the hook of the same moment.
    TDataSetNotify BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeEdit, AfterEdit, BeforeInsert, AfterInsert,
        BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll,
        BeforeRefresh, AfterRefresh;
    // Fills the calculated fields of each record.
    TDataSetNotify OnCalcFields;

protected:
    virtual void DoBeforeOpen() { Fire(BeforeOpen); }
    virtual void DoAfterOpen() { Fire(AfterOpen); }
    virtual void DoBeforeClose() { Fire(BeforeClose); }
    virtual void DoAfterClose() { Fire(AfterClose); }
    virtual void DoBeforeEdit() { Fire(BeforeEdit); }
    virtual void DoAfterEdit() { Fire(AfterEdit); }
    virtual void DoBeforeInsert() { Fire(BeforeInsert); }
    virtual void DoAfterInsert() { Fire(AfterInsert); }
    virtual void DoBeforePost() { Fire(BeforePost); }
    virtual void DoAfterPost() { Fire(AfterPost); }
    virtual void DoBeforeCancel() { Fire(BeforeCancel); }
    virtual void DoAfterCancel() { Fire(AfterCancel); }
    virtual void DoBeforeDelete() { Fire(BeforeDelete); }
    virtual void DoAfterDelete() { Fire(AfterDelete); }
    virtual void DoBeforeScroll() { Fire(BeforeScroll); }
    virtual void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
    virtual void DoAfterRefresh() { Fire(AfterRefresh); }

private:
    friend class TField;
    using TRecord = QVector<QVariant>;
    struct TResult;

    void Fire(const TDataSetNotify& event)
    {
        if (event)
            event(*this);
    }
    TIBCConnection& UsedConnection() const;
    TIBCTransaction& UsedTransaction() const;
    TResult Run(const QString& sql, const QVector<QVariant>& values, bool describeOnly);
    QVector<QVariant> ParamValues();
    void TakeResult(TResult& result);
    void Opened(TResult& result);
    void ComputeCalcFields(TRecord& record);
    void CheckActive() const;
    void CheckBrowseMode();
    void MoveTo(int index);
    // One record forwards (1) or backwards (-1); past the end sets Eof, before the start Bof.
    void Step(int direction);
    QString TableToUpdate() const;
    QList<TField*> KeyFieldList();
    QString KeyCondition(const QList<TField*>& keys, QVector<QVariant>& values, const TRecord& record) const;
    void WriteRecord();
    int FindRecord(const QList<TField*>& fields, const QVariantList& values, TLocateOptions options) const;
    const TRecord* CurrentRecord() const;

    QPointer<TIBCConnection> FConnection;
    QPointer<TIBCTransaction> FTransaction;
    bool FAutoCommit = true;
    QString FSQL;
    QString FSQLWithMarks;  // FSQL with "?" for each parameter
    QStringList FParamOrder;
    std::vector<std::unique_ptr<TParam>> FParams;
    QString FUpdatingTable;
    QString FKeyFields;
    qint64 FRowsAffected = 0;

    TDataSetState FState = TDataSetState::dsInactive;
    QList<TFieldDef> FFieldDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    bool FFieldsMadeByOpen = false;
    std::vector<TRecord> FRecords;
    int FRecNo = -1;
    bool FBof = true;
    bool FEof = true;
    TRecord FEditBuffer;
    int FInsertPos = 0;
    bool FModified = false;
    TRecord* FCalcRecord = nullptr;
};
