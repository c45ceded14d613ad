/*
 * Implements the postal address value and the customer address. Per-field work goes through tables
 * of member pointers. FieldMembers maps each TAdresseField to its string member in enum order, so
 * Assign, FieldValue and Equals simply loop over it. StoredTexts pairs each stored key with a
 * TAdresseReg member for loading and saving a settings section.
 */
#include "services/Adresse.h"

#include "foundation/MirkStrings.h"
#include "platform/IniFiles.h"

// The order must match TAdresseField exactly, since FieldValue indexes by the enum's number. The
// members' declaration order does not matter here.
const std::array<QString TAdresseBase::*, 11> TAdresseBase::FieldMembers = {
    &TAdresseBase::FFirma1,  &TAdresseBase::FFirma2, &TAdresseBase::FTitel,  &TAdresseBase::FAnrede,
    &TAdresseBase::FVorname, &TAdresseBase::FName,   &TAdresseBase::FZusatz, &TAdresseBase::FStrasse,
    &TAdresseBase::FLand,    &TAdresseBase::FPLZ,    &TAdresseBase::FOrt,
};

void TAdresseBase::Assign(const TPersistent* source)
{
    // Any address source is accepted, including a TAdresseReg assigned to a plain address or the
    // reverse; only base fields are copied.
    const auto* src = dynamic_cast<const TAdresseBase*>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    for (const auto member : FieldMembers)
        this->*member = src->*member;
    // The comparison sets of this object are left as they were.
    FTyp = src->FTyp;
    FGeprueft = src->FGeprueft;
}

const QString& TAdresseBase::FieldValue(TAdresseField f) const
{
    return this->*FieldMembers[static_cast<size_t>(f)];
}

bool TAdresseBase::Equals(const TObject* obj, TAdresseFields& differentFields) const
{
    differentFields = {};
    const auto* other = dynamic_cast<const TAdresseBase*>(obj);
    if (!other)
        return false;
    for (size_t i = 0; i < FieldMembers.size(); ++i) {
        const auto f = static_cast<TAdresseField>(i);
        const QString& own = FieldValue(f);
        // Example with Name in both sets: own "" against "Meier" is not counted; own "Müller"
        // against "" is counted.
        if (FCompareFields.Contains(f) && own != other->FieldValue(f) &&
            (!FIgnoreNullInFields.Contains(f) || !own.isEmpty()))
            differentFields.Include(f);
    }
    // With empty CompareFields, any two addresses compare equal.
    return differentFields.IsEmpty();
}

bool TAdresseBase::IsEmpty(bool checkLand) const
{
    return FFirma1.isEmpty() && FFirma2.isEmpty() && FAnrede.isEmpty() && FTitel.isEmpty() && FVorname.isEmpty() &&
           FName.isEmpty() && FStrasse.isEmpty() && FPLZ.isEmpty() && FOrt.isEmpty() && (!checkLand || FLand.isEmpty());
}

bool TAdresseBase::IsValid(QString& errorMsg) const
{
    errorMsg.clear();
    // Zusatz alone does not make an address valid, and Land is not checked.
    if (!IsEmpty(false))
        return true;
    errorMsg = QStringLiteral("Die Adresse darf nicht leer sein.");
    return false;
}

QString TAdresseBase::GetShortName() const
{
    if (!FFirma1.isEmpty())
        return FFirma1;
    if (!FFirma2.isEmpty())
        return FFirma2;
    return ConcatBlank(FVorname, FName);
}

QString TAdresseBase::FirmaFull() const
{
    return ConcatBlank(FFirma1, FFirma2);
}

QString TAdresseBase::VornameName() const
{
    if (FName.isEmpty())
        return {};
    return ConcatSepArray(QStringLiteral(" "), {FAnrede, FVorname, FName});
}

// Seventeen texts with the keys used in the section; their order is the order written.
const TAdresseReg::TStoredText TAdresseReg::StoredTexts[17] = {
    {"KdNr", &TAdresseReg::FKdNr},         {"Firma1", &TAdresseReg::FFirma1},   {"Firma2", &TAdresseReg::FFirma2},
    {"Anrede", &TAdresseReg::FAnrede},     {"Titel", &TAdresseReg::FTitel},     {"Vorname", &TAdresseReg::FVorname},
    {"Name", &TAdresseReg::FName},         {"Zusatz", &TAdresseReg::FZusatz},   {"Strasse", &TAdresseReg::FStrasse},
    {"PLZ", &TAdresseReg::FPLZ},           {"Ort", &TAdresseReg::FOrt},         {"Land", &TAdresseReg::FLand},
    {"Telefon", &TAdresseReg::FTelefon},   {"Fax", &TAdresseReg::FFax},         {"EMail", &TAdresseReg::FEMail},
    {"Webseite", &TAdresseReg::FWebseite}, {"UStIdNr", &TAdresseReg::FUStIdNr},
};

void TAdresseReg::LoadFromini(TCustomIniFile& ini, const QString& section)
{
    for (const TStoredText& t : StoredTexts)
        this->*t.Field = ini.ReadString(section, QLatin1String(t.Key), QString());
    FAGB = ini.ReadBool(section, QStringLiteral("AGB"), false);
}

void TAdresseReg::SaveToIni(TCustomIniFile& ini, const QString& section) const
{
    for (const TStoredText& t : StoredTexts)
        ini.WriteString(section, QLatin1String(t.Key), this->*t.Field);
    // AGB is written after the texts as a flag.
    ini.WriteBool(section, QStringLiteral("AGB"), FAGB);
}
