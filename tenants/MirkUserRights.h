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
#include "platform/ObjectList.h"

#include <QString>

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

private:
    QString FCryptKey;
    QString FPasswordHash;
};
