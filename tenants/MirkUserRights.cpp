/*
 * Implements the rights list's text form and checks, and the manager that builds a user's
 * effective rights from the open tenant database. The rights-key prefix is a function-local static
 * that SetUserRightsKeyPrefix replaces and MakeUserRightsKey reads. LoadRights clears the
 * destination, merges the user's own text with an empty group name, then AddInheritedUserRights
 * merges each group's text; AddFromStr's rules let own entries win over group entries and, among
 * groups, the entry with the higher ExecRightRank. Every statement runs on the one query from
 * Query, so SetQueryQuick must come before any load, and TQueryCloser closes it when each
 * statement's scope ends.
 */
#include "tenants/MirkUserRights.h"

#include "database/MirkIBDataSet.h"
#include "foundation/MirkCrypt.h"
#include "foundation/MirkStrings.h"
#include "platform/Convert.h"
#include "platform/FbClient.h"
#include "platform/Format.h"
#include "platform/MessageBoxes.h"
#include "services/PassDlg.h"

#include <climits>
#include <memory>

namespace {
const QString VerName = QStringLiteral("Ver");
const QString IDsLine = QStringLiteral("[IDs]");
// The user is a member of that group already.
constexpr int UniqueKeyViolation = 335544665;
// The group every user belongs to.
constexpr int UserGroupEverybody = 1;

// A function-local static is built from the default on first use, and every later
// MakeUserRightsKey call sees whatever SetUserRightsKeyPrefix stored last.
QString& KeyPrefix()
{
    static QString prefix = DefaultUserRightsKeyPrefix();
    return prefix;
}

// Closes the query when the statement is done, also after an error.
class TQueryCloser {
public:
    explicit TQueryCloser(TMirkQuery& Query) : FQuery(Query) {}
    ~TQueryCloser() { FQuery.Close(); }
    TQueryCloser(const TQueryCloser&) = delete;
    TQueryCloser& operator=(const TQueryCloser&) = delete;

private:
    TMirkQuery& FQuery;
};
}  // namespace

QString DefaultUserRightsKeyPrefix()
{
    return QStringLiteral("Rq8Vm3Lz");
}

const QString& UserRightsKeyPrefix()
{
    return KeyPrefix();
}

void SetUserRightsKeyPrefix(const QString& Prefix)
{
    // An empty prefix goes back to the default, not to the previously set custom prefix.
    KeyPrefix() = IfEmpty(Prefix, DefaultUserRightsKeyPrefix());
}

QString MakeUserRightsKey(const QString& DbID)
{
    // DbID "42" gives the current prefix followed by "42"; databases differ only in this suffix.
    return UserRightsKeyPrefix() + DbID;
}

void TMirkUserRight::Assign(const TPersistent* Source)
{
    // A null Source also yields null here and goes to the base. The EnabledBy flags are not
    // copied, so a freshly made target keeps its own true flags.
    const auto* source = dynamic_cast<const TMirkUserRight*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    FID = source->FID;
    FCaption = source->FCaption;
    FDesc = source->FDesc;
    FCategory = source->FCategory;
    FExecRight = source->FExecRight;
    FPasswordPossible = source->FPasswordPossible;
    FNewInVersion = source->FNewInVersion;
    FFromUserGroup = source->FFromUserGroup;
    FExecRightInherited = source->FExecRightInherited;
}

// Linear scan; when two entries share an ID, later ones are never found.
int TMirkUserRights::IndexOfID(const QString& ID) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->ID(), ID))
            return i;
    return -1;
}

void TMirkUserRights::Assign(const TMirkUserRights& Source)
{
    // Without this guard Clear would delete the source's entries before they are copied.
    if (&Source == this)
        return;
    Clear();
    FCryptKey = Source.FCryptKey;
    for (const TMirkUserRight* right : Source) {
        // The unique_ptr frees the copy if Assign throws; the list, made owning, takes it only at
        // Add.
        auto copy = std::make_unique<TMirkUserRight>();
        copy->Assign(right);
        Add(copy.release());
    }
}

QString TMirkUserRights::SaveToStr(bool Encrypt, const QString& CryptKey, int Version) const
{
    // For Version 5 and one right Print with code 0 the text is "Ver=5", "[IDs]", "Print=0", each
    // line ended by CrLf.
    QString text = VerName + QLatin1Char('=') + QString::number(Version) + CrLf + IDsLine + CrLf;
    for (const TMirkUserRight* right : *this)
        text += right->ID() + QLatin1Char('=') + QString::number(ExecRightToInt(right->ExecRight())) + CrLf;
    return Encrypt ? EncryptText(text, CryptKey) : text;
}

void TMirkUserRights::AddFromStr(const QString& S, bool Decrypt, const QString& CryptKey,
                                 const TMirkUserRights& PossibleRights, const QString& FromUserGroup, int UserGroupID)
{
    QString text = S;
    // An empty S skips deciphering and yields no lines, so nothing is merged and no newer rights
    // are added for group 1.
    if (Decrypt && !S.isEmpty()) {
        // A text of another database or a damaged one gives no rights, and no message:
        // the user keeps what the groups give.
        try {
            text = DecryptText(S, CryptKey);
        } catch (const std::exception&) {
            text.clear();
        }
    }

    // A text with no Ver line, or one that is not a number, counts as newest: every NewInVersion
    // is at most INT_MAX, so the loop after the lines adds nothing.
    int version = INT_MAX;
    bool inIDs = false;
    for (const QString& line : SplitTextLines(text)) {
        QString name, value;
        const bool hasValue = SplitAt(line, name, value, QStringLiteral("="));
        // Before "[IDs]" only the Ver line counts; after it a "Ver=" line is treated as a right ID
        // and, unless a possible right has that ID, skipped.
        if (!inIDs) {
            if (SameText(line, IDsLine))
                inIDs = true;
            else if (hasValue && SameText(name, VerName) && !TryStrToInt(value, version))
                version = INT_MAX;
            continue;
        }
        if (!hasValue)
            continue;
        // IDs the host does not list as possible are dropped, so rights unknown to this host
        // vanish silently.
        const int possible = PossibleRights.IndexOfID(name);
        if (possible < 0)
            continue;
        // A code that is not a number counts as 1.
        int code = 1;
        if (!TryStrToInt(value, code))
            code = 1;
        const TExecRight right = IntToExecRight(code);
        const int existing = IndexOfID(name);
        // Say group A's entry has rank 2 and group B's line rank 3: B replaces it; with equal
        // ranks A's entry stays, so group order decides ties. An own entry (empty FromUserGroup)
        // is never replaced by a group.
        if (existing >= 0 && !FromUserGroup.isEmpty()) {
            const TMirkUserRight* entry = Items(existing);
            if (entry->FromUserGroup().isEmpty() || ExecRightRank(entry->ExecRight()) >= ExecRightRank(right))
                continue;
        }
        // For the user's own text a later line for the same ID overwrites an earlier one; Delete
        // then Add also moves the entry to the list's end.
        if (existing >= 0)
            Delete(existing);
        auto taken = std::make_unique<TMirkUserRight>();
        // The copy brings caption, description and category from the possible right; the ID is
        // then set as the text spells it, whose case may differ.
        taken->Assign(PossibleRights[possible]);
        taken->SetID(name);
        taken->SetExecRight(right);
        taken->SetFromUserGroup(FromUserGroup);
        Add(taken.release());
    }

    // Rights introduced after the group text was stored take their preset value.
    if (UserGroupID != UserGroupEverybody)
        return;
    // With Ver=3, a possible right with NewInVersion 5 that is still missing gets its preset
    // ExecRight and this group's name; one with NewInVersion 3 is skipped because the text already
    // decided it.
    for (const TMirkUserRight* possible : PossibleRights) {
        if (possible->NewInVersion() <= version || IndexOfID(possible->ID()) >= 0)
            continue;
        auto added = std::make_unique<TMirkUserRight>();
        added->Assign(possible);
        added->SetFromUserGroup(FromUserGroup);
        Add(added.release());
    }
}

bool TMirkUserRights::HasRight(const QString& ID) const
{
    const int index = IndexOfID(ID);
    if (index < 0)
        return false;
    const TMirkUserRight* right = Items(index);
    // A cleared EnabledBy flag refuses even a right of erAlways, and with no message.
    return right->EnabledByFeature() && right->EnabledByUser() &&
           (right->ExecRight() == erAlways || right->ExecRight() == erPassword);
}

bool TMirkUserRights::HasRightMsg(const QString& ID, const QString& CommandName, bool ShowMsgIfHasNoRight) const
{
    QString suffix;
    // An unknown ID starts at erNever, so it reaches the refusal branch and its message has no
    // suffix.
    TExecRight execRight = erNever;
    const int index = IndexOfID(ID);
    if (index >= 0) {
        const TMirkUserRight* right = Items(index);
        // Added after the command is filled in, so a "%" in a caption is just text.
        suffix = CrLf + CrLf + QStringLiteral(" (Erforderliches Recht: \"") + right->Caption() + QStringLiteral("\")");
        execRight = right->ExecRight();
    }
    switch (execRight) {
    case erAlways: return HasRight(ID);
    case erPassword: {
        // A disabled password right is refused silently: no prompt and no message.
        if (!HasRight(ID))
            return false;
        // With no password set the prompt grants at once without showing anything.
        TPassDlg dlg;
        dlg.UsePwHash = true;
        dlg.Info = Format(QStringLiteral("Die Funktion \"%s\" wurde von Ihrem Administrator mit einem Passwort "
                                         "geschützt."),
                          {CommandName}) +
                   suffix;
        // The answer is whatever the dialog's Execute returns against this list's hash.
        dlg.Password = FPasswordHash;
        return dlg.Execute();
    }
    default:
        // Also covers erUndefined and any other value, not only erNever.
        if (ShowMsgIfHasNoRight)
            MessageDlg(Format(QStringLiteral("Sie dürfen die Funktion \"%s\" nicht ausführen. Diese Funktion wurde "
                                             "von Ihrem Administrator gesperrt."),
                              {CommandName}) +
                           suffix,
                       TMsgDlgType::mtInformation, mbOK);
        return false;
    }
}

TExecRight TMirkUserRights::GetExecRight(const QString& ID) const
{
    const int index = IndexOfID(ID);
    return index < 0 ? erNever : Items(index)->ExecRight();
}

void TMirkUserRights::Enable(const QString& ID, bool ByFeature, bool ByUser)
{
    const int index = IndexOfID(ID);
    if (index < 0)
        return;
    Items(index)->SetEnabledByFeature(ByFeature);
    // Both flags are always set together, so a caller changing one must pass the current value of
    // the other.
    Items(index)->SetEnabledByUser(ByUser);
}

TMirkUserRightsMgr::TMirkUserRightsMgr() = default;

TMirkUserRightsMgr::~TMirkUserRightsMgr() = default;

TMirkQuery& TMirkUserRightsMgr::Query() const
{
    // Checked before the dereference; every statement of the manager goes through here.
    MirkAssert(FQueryQuick != nullptr, QStringLiteral("TMirkUserRightsMgr.QueryQuick must be assigned."));
    return *FQueryQuick;
}

void TMirkUserRightsMgr::Init()
{
    // Without a handler the possible rights stay as they are, possibly empty, and every loaded
    // line is then dropped.
    if (OnFillPossibleUserRights)
        OnFillPossibleUserRights(this);
}

void TMirkUserRightsMgr::LoadRights(TMirkUserRights& Dest, int UserID)
{
    // Cleared first so a previous user's rights never survive into this user's list.
    Dest.Clear();
    TMirkQuery& query = Query();
    QString text;
    {
        TQueryCloser closer(query);
        query.SetSQL(QStringLiteral("select Rechte from Benutzer where ID = :BenutzerID"));
        query.ParamByName(QStringLiteral("BenutzerID")).SetAsInteger(UserID);
        query.Open();
        // A user without a row gets an empty text, so only group rights follow.
        if (!query.IsEmpty())
            text = query.FieldByName(QStringLiteral("Rechte")).AsString();
    }
    // UserGroupID -1 keeps newer possible rights from being added for the own text.
    Dest.AddFromStr(text, true, FPossibleUserRights.CryptKey(), FPossibleUserRights, QString(), -1);
    AddInheritedUserRights(Dest, UserID);
}

void TMirkUserRightsMgr::AddInheritedUserRights(TMirkUserRights& Dest, int UserID)
{
    TMirkQuery& query = Query();
    TQueryCloser closer(query);
    // The where on bgb drops groups without a matching membership, so each row is one group of the
    // user; with no order by, tie order is the database's.
    query.SetSQL(QStringLiteral("select ID, Name, Rechte from BenutzerGruppe bg") + CrLf +
                 QStringLiteral("left join BenutzerGruppeBenutzer bgb on bgb.BenutzerGruppeID = bg.ID") + CrLf +
                 QStringLiteral("where bgb.BenutzerID = :BenutzerID"));
    query.ParamByName(QStringLiteral("BenutzerID")).SetAsInteger(UserID);
    query.Open();
    // Passing the group ID lets AddFromStr add newer preset rights only for group 1.
    for (query.First(); !query.Eof(); query.Next())
        Dest.AddFromStr(query.FieldByName(QStringLiteral("Rechte")).AsString(), true, FPossibleUserRights.CryptKey(),
                        FPossibleUserRights, query.FieldByName(QStringLiteral("Name")).AsString(),
                        query.FieldByName(QStringLiteral("ID")).AsInteger());
}

void TMirkUserRightsMgr::AddUserGroupEverybody(int UserID)
{
    TMirkQuery& query = Query();
    {
        TQueryCloser closer(query);
        query.SetSQL(QStringLiteral("insert into BenutzerGruppeBenutzer (BenutzerID, BenutzerGruppeID) values "
                                    "(:BenutzerID, :BenutzerGruppeID)"));
        query.ParamByName(QStringLiteral("BenutzerID")).SetAsInteger(UserID);
        query.ParamByName(QStringLiteral("BenutzerGruppeID")).SetAsInteger(UserGroupEverybody);
        // Only the duplicate-membership code is ignored; other errors propagate after the closer
        // has closed the query during unwinding.
        try {
            query.Execute();
        } catch (const EIBCError& e) {
            if (e.ErrorCode() != UniqueKeyViolation)
                throw;
        }
    }
    // Fires also when the membership already existed.
    if (OnAddUserGroup)
        OnAddUserGroup(this);
}
