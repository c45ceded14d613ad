#pragma once
// Postal addresses: the address value with its field-set comparison, and the customer
// address with the contact data that is stored in a settings section.

#include "platform/Classes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>

class TCustomIniFile;

enum class TAdresseField {
    kfFirma1,
    kfFirma2,
    kfTitel,
    kfAnrede,
    kfVorname,
    kfName,
    kfZusatz,
    kfStrasse,
    kfLand,
    kfPLZ,
    kfOrt,
};

// A set of address fields (one bit a field, in the order of TAdresseField).
class TAdresseFields {
public:
    TAdresseFields() = default;
    TAdresseFields(std::initializer_list<TAdresseField> fields)
    {
        for (TAdresseField f : fields)
            Include(f);
    }
    static TAdresseFields All() { return TAdresseFields(AllBits); }

    bool Contains(TAdresseField f) const { return (FBits & Bit(f)) != 0; }
    void Include(TAdresseField f) { FBits |= Bit(f); }
    void Exclude(TAdresseField f) { FBits &= ~Bit(f); }
    bool IsEmpty() const { return FBits == 0; }
    std::uint16_t Bits() const { return FBits; }
    bool operator==(const TAdresseFields&) const = default;

private:
    static constexpr std::uint16_t AllBits = 0x07FF;
    explicit TAdresseFields(std::uint16_t bits) : FBits(bits) {}
    static std::uint16_t Bit(TAdresseField f) { return std::uint16_t(1u << static_cast<int>(f)); }
    std::uint16_t FBits = 0;
};

class TAdresseBase : public TPersistent {
public:
    TAdresseBase() = default;

    // From another address: the postal fields, Typ and Geprueft (not the comparison sets).
    // Any other source is the base's conversion error.
    void Assign(const TPersistent* source) override;

    // True when no field of CompareFields differs from Obj (exact comparison). A field in
    // IgnoreNullInFields does not count while this object's own value is empty. Obj of
    // another class: false with an empty DifferentFields.
    virtual bool Equals(const TObject* obj, TAdresseFields& differentFields) const;
    // True unless the address is empty (IsEmpty(false)); else ErrorMsg says so.
    virtual bool IsValid(QString& errorMsg) const;

    void CompareFieldsAddAll() { FCompareFields = TAdresseFields::All(); }
    // Company, salutation, title, names, street, postal code and town all empty (and the
    // country too when CheckLand); Zusatz and Typ do not count.
    bool IsEmpty(bool checkLand) const;
    bool IsFirma() const { return !FFirma1.isEmpty(); }
    // Firma1, else Firma2, else first and last name.
    QString GetShortName() const;
    QString FirmaFull() const;
    // Salutation, first and last name; empty without a last name.
    QString VornameName() const;

    const QString& Firma1() const { return FFirma1; }
    void SetFirma1(const QString& v) { FFirma1 = v; }
    const QString& Firma2() const { return FFirma2; }
    void SetFirma2(const QString& v) { FFirma2 = v; }
    const QString& Anrede() const { return FAnrede; }
    void SetAnrede(const QString& v) { FAnrede = v; }
    const QString& Titel() const { return FTitel; }
    void SetTitel(const QString& v) { FTitel = v; }
    const QString& Vorname() const { return FVorname; }
    void SetVorname(const QString& v) { FVorname = v; }
    const QString& Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    const QString& Zusatz() const { return FZusatz; }
    void SetZusatz(const QString& v) { FZusatz = v; }
    const QString& Strasse() const { return FStrasse; }
    void SetStrasse(const QString& v) { FStrasse = v; }
    const QString& Land() const { return FLand; }
    void SetLand(const QString& v) { FLand = v; }
    const QString& PLZ() const { return FPLZ; }
    void SetPLZ(const QString& v) { FPLZ = v; }
    const QString& Ort() const { return FOrt; }
    void SetOrt(const QString& v) { FOrt = v; }
    const QString& Typ() const { return FTyp; }
    void SetTyp(const QString& v) { FTyp = v; }
    bool Geprueft() const { return FGeprueft; }
    void SetGeprueft(bool v) { FGeprueft = v; }
    TAdresseFields CompareFields() const { return FCompareFields; }
    void SetCompareFields(TAdresseFields v) { FCompareFields = v; }
    TAdresseFields IgnoreNullInFields() const { return FIgnoreNullInFields; }
    void SetIgnoreNullInFields(TAdresseFields v) { FIgnoreNullInFields = v; }

    // The value of one postal field.
    const QString& FieldValue(TAdresseField f) const;

protected:
    QString FOrt;
    QString FFirma2;
    QString FPLZ;
    QString FLand;
    QString FFirma1;
    QString FVorname;
    QString FAnrede;
    QString FStrasse;
    QString FName;
    TAdresseFields FCompareFields;
    QString FZusatz;
    QString FTyp;
    QString FTitel;
    bool FGeprueft = false;
    TAdresseFields FIgnoreNullInFields;

private:
    // The member of each postal field, in the order of TAdresseField.
    static const std::array<QString TAdresseBase::*, 11> FieldMembers;
};

// The customer address: the postal address with customer number, contact data and the
// accepted terms. Assign between two of them copies only the postal address.
class TAdresseReg : public TAdresseBase {
public:
    TAdresseReg() = default;

    // Reads every stored value of Section into the fields (missing texts give empty, a
    // missing "AGB" false).
    void LoadFromini(TCustomIniFile& ini, const QString& section);
    void SaveToIni(TCustomIniFile& ini, const QString& section) const;

    const QString& KdNr() const { return FKdNr; }
    void SetKdNr(const QString& v) { FKdNr = v; }
    const QString& Telefon() const { return FTelefon; }
    void SetTelefon(const QString& v) { FTelefon = v; }
    const QString& Fax() const { return FFax; }
    void SetFax(const QString& v) { FFax = v; }
    const QString& EMail() const { return FEMail; }
    void SetEMail(const QString& v) { FEMail = v; }
    const QString& Webseite() const { return FWebseite; }
    void SetWebseite(const QString& v) { FWebseite = v; }
    const QString& UStIdNr() const { return FUStIdNr; }
    void SetUStIdNr(const QString& v) { FUStIdNr = v; }
    bool AGB() const { return FAGB; }
    void SetAGB(bool v) { FAGB = v; }

private:
    QString FKdNr;
    QString FWebseite;
    QString FEMail;
    QString FFax;
    QString FTelefon;
    QString FUStIdNr;
    bool FAGB = false;

    // A text value of the stored form: its name and its field.
    struct TStoredText {
        const char* Key;
        QString TAdresseReg::*Field;
    };
    // In the order of the stored form; "AGB" follows as a flag.
    static const TStoredText StoredTexts[17];
};
