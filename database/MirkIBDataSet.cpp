/*
 * Hooks the query's dataset events to add two confirmations: one before a delete, and one before a
 * cancel that appears only when a field differs from the snapshot taken at edit or insert. The
 * same hooks raise record-count and current-record events. The Silent methods raise a suppression
 * counter around one operation and lower it again even when the operation throws. RefreshSmart
 * turns the two refresh flags into a full reopen or a plain refresh.
 */
#include "database/MirkIBDataSet.h"

#include "platform/Format.h"
#include "platform/MessageBoxes.h"

#include <QScopeGuard>

TMirkQuery::TMirkQuery(QObject* owner) : TIBCQuery(owner) {}

QString TMirkQuery::GetNiceTableName() const
{
    return FNiceTableName.isEmpty() ? objectName() : FNiceTableName;
}

void TMirkQuery::DeleteSilent()
{
    NoAskDeleteBegin();
    // The guard lowers the counter again when Delete throws; without it AskDelete would stay false
    // from then on.
    const auto end = qScopeGuard([this] { NoAskDeleteEnd(); });
    Delete();
}

void TMirkQuery::CancelSilent()
{
    NoAskCancelBegin();
    const auto end = qScopeGuard([this] { NoAskCancelEnd(); });
    Cancel();
}

void TMirkQuery::RefreshSmart()
{
    // A pending full reopen includes a pending mini refresh, so both flags are cleared before it
    // runs.
    if (FRefreshNeeded) {
        FRefreshNeeded = false;
        FRefreshNeededMini = false;
        ReActivate(true);
    } else if (FRefreshNeededMini) {
        FRefreshNeededMini = false;
        if (Active())
            Refresh();
    }
}

void TMirkQuery::ReActivate(bool LocateActiveRecord)
{
    Close();
    Open();
    if (LocateActiveRecord && !FLastActiveRecIDBeforeClose.isEmpty())
        Locate(KeyFieldNames(), FLastActiveRecIDBeforeClose, 0);
}

bool TMirkQuery::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    if (OnBeforeLocate)
        OnBeforeLocate(*this);
    return TIBCQuery::Locate(keyFields, keyValues, options);
}

void TMirkQuery::TakeSnapshot()
{
    // Values are taken index by index, so OldValues follows the field order that DoBeforeCancel
    // compares against.
    OldValues.resize(FieldCount());
    for (int i = 0; i < FieldCount(); ++i)
        OldValues[i] = Fields(i).NewValue();
}

void TMirkQuery::RecordCountChanged()
{
    if (OnRecordCountChanged)
        OnRecordCountChanged(*this);
}

void TMirkQuery::RecordChanged(bool modified)
{
    if (FAllowOnRecordChanged && OnRecordChanged)
        OnRecordChanged(*this, modified);
}

void TMirkQuery::DoBeforeDelete()
{
    TIBCQuery::DoBeforeDelete();
    if (AskDelete() &&
        MessageDlg(Format(QStringLiteral("ACHTUNG!\r\n\r\nAktuellen Datensatz aus %s unwiderruflich LÖSCHEN?"),
                          {GetNiceTableName()}),
                   TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        Abort();
}

void TMirkQuery::DoBeforeEdit()
{
    TIBCQuery::DoBeforeEdit();
    TakeSnapshot();
}

void TMirkQuery::DoAfterInsert()
{
    TIBCQuery::DoAfterInsert();
    TakeSnapshot();
    if (State() == TDataSetState::dsInsert)
        RecordCountChanged();
}

void TMirkQuery::DoBeforeCancel()
{
    bool modified = false;
    // Stops at the first differing field; a field beyond the snapshot is compared with an invalid
    // QVariant.
    for (int i = 0; i < FieldCount() && !modified; ++i)
        modified = !VarSameValue(Fields(i).Value(), i < OldValues.size() ? OldValues[i] : QVariant());
    // A record that has not changed, or a question switched off by the counter, cancels without
    // asking; the event learns the answer before a refusal aborts.
    if (AskCancel() && modified) {
        const bool doIt = MessageDlg(Format(QStringLiteral("Änderungen an \"%s\" verwerfen?"), {GetNiceTableName()}),
                                     TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
        if (OnAfterCancelQuestion)
            OnAfterCancelQuestion(*this, doIt);
        if (!doIt)
            Abort();
    }
    TIBCQuery::DoBeforeCancel();
    // Read while the state still shows insert, so DoAfterCancel knows a new record vanished and
    // the count changed.
    CanceledNewRecord = State() == TDataSetState::dsInsert;
}

void TMirkQuery::DoAfterCancel()
{
    TIBCQuery::DoAfterCancel();
    if (CanceledNewRecord)
        RecordCountChanged();
}

void TMirkQuery::DoAfterDelete()
{
    TIBCQuery::DoAfterDelete();
    RecDeleted = true;
    RecordCountChanged();
}

void TMirkQuery::DoAfterOpen()
{
    TIBCQuery::DoAfterOpen();
    RecordCountChanged();
    // Covers a result with no current record, e.g. ActiveRecord 0 with RecordCount 0, where
    // listeners are still told with modified false.
    if (ActiveRecord() >= RecordCount())
        RecordChanged(false);
}

void TMirkQuery::DoAfterPost()
{
    TIBCQuery::DoAfterPost();
    RecordChanged(true);
}

void TMirkQuery::DoAfterRefresh()
{
    TIBCQuery::DoAfterRefresh();
    RecordCountChanged();
}

void TMirkQuery::DoAfterScroll()
{
    TIBCQuery::DoAfterScroll();
    RecordChanged(false);
    RecDeleted = false;
}

void TMirkQuery::DoBeforeOpen()
{
    TIBCQuery::DoBeforeOpen();
    // The flag keeps an open that reenters during the rebuild from rebuilding the fields again.
    if (!OnCreateCalculatedFields || IsInCreateCalculatedFields)
        return;
    IsInCreateCalculatedFields = true;
    const auto done = qScopeGuard([this] { IsInCreateCalculatedFields = false; });
    // Fields are rebuilt from fresh definitions before the handler runs, so it works on the
    // complete field list.
    ClearFields();
    ClearFieldDefs();
    UpdateFieldDefs();
    CreateFields();
    OnCreateCalculatedFields(*this);
}
