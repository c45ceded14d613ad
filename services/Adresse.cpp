#include "services/Adresse.h"

#include "foundation/MirkStrings.h"
#include "platform/IniFiles.h"

void TAdresseBase::Assign(const TPersistent* source)
{
    const auto* src = dynamic_cast<const TAdresseBase*>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    FFirma1 = src->FFirma1;
    FFirma2 = src->FFirma2;
    FAnrede = src->FAnrede;
    FTitel = src->FTitel;
    FVorname = src->FVorname;
    FName = src->FName;
    FZusatz = src->FZusatz;
    FStrasse = src->FStrasse;
    FLand = src->FLand;
    FPLZ = src->FPLZ;
    FOrt = src->FOrt;
    FTyp = src->FTyp;
    FGeprueft = src->FGeprueft;
}

const QString& TAdresseBase::FieldValue(TAdresseField f) const
{
    switch (f) {
    case TAdresseField::kfFirma1: return FFirma1;
    case TAdresseField::kfFirma2: return FFirma2;
    case TAdresseField::kfTitel: return FTitel;
    case TAdresseField::kfAnrede: return FAnrede;
    case TAdresseField::kfVorname: return FVorname;
    case TAdresseField::kfName: return FName;
    case TAdresseField::kfZusatz: return FZusatz;
    case TAdresseField::kfStrasse: return FStrasse;
    case TAdresseField::kfLand: return FLand;
    case TAdresseField::kfPLZ: return FPLZ;
    case TAdresseField::kfOrt: return FOrt;
    }
    return FOrt;  // not reached: every field is listed above
}

bool TAdresseBase::Equals(const TObject* obj, TAdresseFields& differentFields) const
{
    using enum TAdresseField;
    differentFields = {};
    const auto* other = dynamic_cast<const TAdresseBase*>(obj);
    if (!other)
        return false;
    for (TAdresseField f : {kfFirma1, kfFirma2, kfAnrede, kfTitel, kfVorname, kfName, kfZusatz, kfStrasse, kfLand,
                            kfPLZ, kfOrt}) {
        const QString& own = FieldValue(f);
        if (FCompareFields.Contains(f) && own != other->FieldValue(f) &&
            (!FIgnoreNullInFields.Contains(f) || !own.isEmpty()))
            differentFields.Include(f);
    }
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

void TAdresseReg::LoadFromini(TCustomIniFile& ini, const QString& section)
{
    auto text = [&](const char* key) { return ini.ReadString(section, QLatin1String(key), QString()); };
    FKdNr = text("KdNr");
    SetFirma1(text("Firma1"));
    SetFirma2(text("Firma2"));
    SetAnrede(text("Anrede"));
    SetTitel(text("Titel"));
    SetVorname(text("Vorname"));
    SetName(text("Name"));
    SetZusatz(text("Zusatz"));
    SetStrasse(text("Strasse"));
    SetPLZ(text("PLZ"));
    SetOrt(text("Ort"));
    SetLand(text("Land"));
    FTelefon = text("Telefon");
    FFax = text("Fax");
    FEMail = text("EMail");
    FWebseite = text("Webseite");
    FUStIdNr = text("UStIdNr");
    FAGB = ini.ReadBool(section, QStringLiteral("AGB"), false);
}

void TAdresseReg::SaveToIni(TCustomIniFile& ini, const QString& section) const
{
    auto text = [&](const char* key, const QString& value) { ini.WriteString(section, QLatin1String(key), value); };
    text("KdNr", FKdNr);
    text("Firma1", Firma1());
    text("Firma2", Firma2());
    text("Anrede", Anrede());
    text("Titel", Titel());
    text("Vorname", Vorname());
    text("Name", Name());
    text("Zusatz", Zusatz());
    text("Strasse", Strasse());
    text("PLZ", PLZ());
    text("Ort", Ort());
    text("Land", Land());
    text("Telefon", FTelefon);
    text("Fax", FFax);
    text("EMail", FEMail);
    text("Webseite", FWebseite);
    text("UStIdNr", FUStIdNr);
    ini.WriteBool(section, QStringLiteral("AGB"), FAGB);
}
