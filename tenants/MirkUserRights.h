#pragma once
// Users and their rights. Every function that the host program protects has a right: it
// may be used always, never, or after entering a password. A tenant database keeps a
// rights text for every user (table Benutzer) and every user group (BenutzerGruppe); a
// user's effective rights are the own text merged with the texts of the user's groups.
//
// The rights text, lines ending with CR LF:
//   Ver=<version>
//   [IDs]
//   <ID>=<code>      one line per right: 0 always, 2 password, 1 never
// It is stored enciphered (EncryptText) under the rights key of its database, which is
// the installation's rights-key prefix followed by the database's SET_DB.ID, so a text
// copied into another database cannot be read there.

#include "foundation/MirkMisc.h"
#include "platform/Classes.h"
#include "platform/NotifyEvent.h"
#include "platform/ObjectList.h"

#include <QObject>
#include <QString>

class TMirkQuery;

// The prefix of every database's rights key: a setting of the installation, 8 characters
// by default. An empty prefix keeps the default.
QString DefaultUserRightsKeyPrefix();
const QString& UserRightsKeyPrefix();
void SetUserRightsKeyPrefix(const QString& Prefix);
// The rights key of the database whose SET_DB.ID is DbID.
QString MakeUserRightsKey(const QString& DbID);

class TMirkUserRight : public TPersistent {
public:
    TMirkUserRight() = default;

    // From another right: everything but the two EnabledBy flags. Any other source is the
    // base's conversion error.
    void Assign(const TPersistent* Source) override;

    // The protected function; compared ignoring case.
    const QString& ID() const { return FID; }
    void SetID(const QString& Value) { FID = Value; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value) { FCaption = Value; }
    const QString& Desc() const { return FDesc; }
    void SetDesc(const QString& Value) { FDesc = Value; }
    const QString& Category() const { return FCategory; }
    void SetCategory(const QString& Value) { FCategory = Value; }
    TExecRight ExecRight() const { return FExecRight; }
    void SetExecRight(TExecRight Value) { FExecRight = Value; }
    // Kept for the host's rights editor.
    TExecRight ExecRightInherited() const { return FExecRightInherited; }
    void SetExecRightInherited(TExecRight Value) { FExecRightInherited = Value; }
    bool PasswordPossible() const { return FPasswordPossible; }
    void SetPasswordPossible(bool Value) { FPasswordPossible = Value; }
    // The group whose text gave this entry; empty for a user's own entry or a possible right.
    const QString& FromUserGroup() const { return FFromUserGroup; }
    void SetFromUserGroup(const QString& Value) { FFromUserGroup = Value; }
    // The rights-text version that introduced the right.
    int NewInVersion() const { return FNewInVersion; }
    void SetNewInVersion(int Value) { FNewInVersion = Value; }
    bool EnabledByFeature() const { return FEnabledByFeature; }
    void SetEnabledByFeature(bool Value) { FEnabledByFeature = Value; }
    bool EnabledByUser() const { return FEnabledByUser; }
    void SetEnabledByUser(bool Value) { FEnabledByUser = Value; }

private:
    QString FID;
    QString FCaption;
    QString FDesc;
    QString FCategory;
    TExecRight FExecRight = erAlways;
    TExecRight FExecRightInherited = erUndefined;
    bool FPasswordPossible = false;
    QString FFromUserGroup;
    int FNewInVersion = 0;
    bool FEnabledByFeature = true;
    bool FEnabledByUser = true;
};

// An owning list of rights with the text form and the checks the host calls before a
// protected function.
class TMirkUserRights : public TObjectList<TMirkUserRight> {
public:
    TMirkUserRights() : TObjectList<TMirkUserRight>(true) {}

    // The key of the rights texts of the open database.
    const QString& CryptKey() const { return FCryptKey; }
    void SetCryptKey(const QString& Value) { FCryptKey = Value; }
    // Bcrypt hash of the password that unlocks the functions protected by a password.
    const QString& PasswordHash() const { return FPasswordHash; }
    void SetPasswordHash(const QString& Value) { FPasswordHash = Value; }

    // The first right whose ID equals ID ignoring case; -1 when none.
    int IndexOfID(const QString& ID) const;
    // Replaces the list by copies of Source's rights and takes its CryptKey; PasswordHash
    // stays. The copies are enabled, whatever the originals were.
    void Assign(const TMirkUserRights& Source);

    // The rights text of the list for Version; with Encrypt enciphered under CryptKey.
    QString SaveToStr(bool Encrypt, const QString& CryptKey, int Version) const;
    // Merges the rights text S (deciphered under CryptKey when Decrypt) into the list.
    // Only rights among PossibleRights are taken, each as a copy of its possible right.
    // A user's own text (FromUserGroup empty) replaces any entry; a group's line replaces
    // only an entry of another group that is less permissive; an entry of the user's own
    // text stays. For the group of all users (UserGroupID 1) every possible right newer
    // than the text's version and still missing is added with its preset value. A text
    // that cannot be deciphered merges nothing.
    void AddFromStr(const QString& S, bool Decrypt, const QString& CryptKey, const TMirkUserRights& PossibleRights,
                    const QString& FromUserGroup, int UserGroupID);

    // The right exists, is enabled by feature and user, and may be used always or after
    // the password. Shows nothing.
    bool HasRight(const QString& ID) const;
    // The check before the function CommandName: a right to be used always is HasRight; a
    // right behind a password asks for it (an empty PasswordHash grants at once); any
    // other right, or an unknown ID, is refused, with a message when ShowMsgIfHasNoRight.
    bool HasRightMsg(const QString& ID, const QString& CommandName, bool ShowMsgIfHasNoRight) const;
    // erNever for an unknown ID.
    TExecRight GetExecRight(const QString& ID) const;
    // Sets both EnabledBy flags of the right; an unknown ID is ignored.
    void Enable(const QString& ID, bool ByFeature, bool ByUser);

private:
    QString FCryptKey;
    QString FPasswordHash;
};

// Loads a user's effective rights from the open tenant database: the user's own text
// (Benutzer.Rechte) merged with the texts of the user's groups (BenutzerGruppe.Rechte
// through BenutzerGruppeBenutzer), all under the rights key PossibleUserRights.CryptKey.
class TMirkUserRightsMgr : public QObject {
public:
    TMirkUserRightsMgr();
    ~TMirkUserRightsMgr() override;

    // The query that runs the statements; not owned.
    TMirkQuery* QueryQuick() const { return FQueryQuick; }
    void SetQueryQuick(TMirkQuery* Value) { FQueryQuick = Value; }
    // Every right the host protects, with its preset value; setting copies.
    TMirkUserRights& PossibleUserRights() { return FPossibleUserRights; }
    const TMirkUserRights& PossibleUserRights() const { return FPossibleUserRights; }
    void SetPossibleUserRights(const TMirkUserRights& Value) { FPossibleUserRights.Assign(Value); }
    // Kept for the host.
    int RightsVer() const { return FRightsVer; }
    void SetRightsVer(int Value) { FRightsVer = Value; }

    // The host fills PossibleUserRights here (Init).
    TNotifyEvent OnFillPossibleUserRights;
    // After AddUserGroupEverybody.
    TNotifyEvent OnAddUserGroup;

    void Init();
    // Clears Dest, merges the user's own rights text and then AddInheritedUserRights.
    void LoadRights(TMirkUserRights& Dest, int UserID);
    // Merges the rights texts of every group of the user, in the order the database
    // returns them.
    void AddInheritedUserRights(TMirkUserRights& Dest, int UserID);
    // Makes the user a member of the group of all users (ID 1); a membership that exists
    // already is no error. Then OnAddUserGroup.
    void AddUserGroupEverybody(int UserID);

private:
    TMirkQuery& Query() const;

    TMirkQuery* FQueryQuick = nullptr;
    TMirkUserRights FPossibleUserRights;
    int FRightsVer = 0;
};
