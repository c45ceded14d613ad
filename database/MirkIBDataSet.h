#pragma once
// TMirkQuery: the system's query component. The data-access layer's query with
// confirmations before a record is deleted or unsaved changes are discarded, a
// snapshot of the record's values that tells whether anything was changed, events
// for changes of the record count and the current record, counters that switch the
// confirmations off for program-driven operations, and refreshing on request.

#include "platform/IBCQuery.h"

#include <QVariant>
#include <QVector>

#include <functional>

class TMirkQuery : public TIBCQuery {
public:
    using TNotifyEvent = std::function<void(TMirkQuery& sender)>;
    using TAfterCancelQuestionEvent = std::function<void(TMirkQuery& sender, bool doIt)>;
    using TRecordChangedEvent = std::function<void(TMirkQuery& dataSet, bool modified)>;

    explicit TMirkQuery(QObject* owner = nullptr);

    // Readable name of the data for the questions; empty: the component's name.
    const QString& NiceTableName() const { return FNiceTableName; }
    void SetNiceTableName(const QString& value) { FNiceTableName = value; }
    // Name of the main table, for the host.
    const QString& TableName() const { return FTableName; }
    void SetTableName(const QString& value) { FTableName = value; }
    bool AskCancel() const { return AskCancelCount == 0; }
    bool AskDelete() const { return AskDeleteCount == 0; }
    bool RefreshNeededMini() const { return FRefreshNeededMini; }
    void SetRefreshNeededMini(bool value) { FRefreshNeededMini = value; }
    bool RefreshNeeded() const { return FRefreshNeeded; }
    void SetRefreshNeeded(bool value) { FRefreshNeeded = value; }
    // Key value of the record to return to after ReActivate.
    const QString& LastActiveRecIDBeforeClose() const { return FLastActiveRecIDBeforeClose; }
    void SetLastActiveRecIDBeforeClose(const QString& value) { FLastActiveRecIDBeforeClose = value; }
    bool AllowOnRecordChanged() const { return FAllowOnRecordChanged; }
    void SetAllowOnRecordChanged(bool value) { FAllowOnRecordChanged = value; }

    TAfterCancelQuestionEvent OnAfterCancelQuestion;
    TRecordChangedEvent OnRecordChanged;
    TNotifyEvent OnRecordCountChanged;
    TNotifyEvent OnCreateCalculatedFields;
    TNotifyEvent OnBeforeLocate;

    bool CanceledNewRecord = false;
    bool RecDeleted = false;
    bool IsInCreateCalculatedFields = false;
    int AskCancelCount = 0;
    int AskDeleteCount = 0;
    int UpdateCount = 0;
    QVector<QVariant> OldValues;

    void DeleteSilent();
    void CancelSilent();
    void NoAskDeleteBegin() { ++AskDeleteCount; }
    void NoAskDeleteEnd() { --AskDeleteCount; }
    void NoAskCancelBegin() { ++AskCancelCount; }
    void NoAskCancelEnd() { --AskCancelCount; }
    void BeginUpdate() { ++UpdateCount; }
    void EndUpdate() { --UpdateCount; }
    bool IsUpdating() const { return UpdateCount > 0; }
    QString GetNiceTableName() const;
    void ExecQuery() { Execute(); }
    void RefreshSmart();
    void ReActivate(bool LocateActiveRecord);
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) override;

protected:
    void DoAfterCancel() override;
    void DoAfterDelete() override;
    void DoAfterInsert() override;
    void DoAfterOpen() override;
    void DoAfterPost() override;
    void DoAfterRefresh() override;
    void DoAfterScroll() override;
    void DoBeforeCancel() override;
    void DoBeforeDelete() override;
    void DoBeforeEdit() override;
    void DoBeforeOpen() override;

private:
    void TakeSnapshot();
    void RecordCountChanged();
    void RecordChanged(bool modified);

    QString FNiceTableName;
    QString FTableName;
    bool FRefreshNeededMini = false;
    bool FRefreshNeeded = false;
    QString FLastActiveRecIDBeforeClose;
    bool FAllowOnRecordChanged = true;
};
