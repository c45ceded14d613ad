#include "foundation/MirkIni.h"

#include "foundation/MirkDates.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkIniSections.h"
#include "foundation/MirkMemIni.h"
#include "foundation/MirkMisc.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "foundation/MirkXmlIni.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/Format.h"
#include "platform/MessageBoxes.h"
#include "platform/RegistryIniFile.h"
#include "platform/TextEncoding.h"

#include <QFileInfo>
#include <QIODevice>

namespace {

// ---- Typed values -----------------------------------------------------------------------

// A date in the German form: the 3rd and 6th characters are dots.
bool IsGermanDate(const QString& text)
{
    return text.size() >= 6 && text[2] == u'.' && text[5] == u'.';
}

}  // namespace

TMirkIni::TMirkIni(const QString& fileName) : TCustomIniFile(fileName) {}

TMirkIni::TMirkIni(const QString& fileName, TMirkIniFormat format) : TCustomIniFile(fileName), FIniFormat(format)
{
    Init();
}

TMirkIni::~TMirkIni()
{
    // An object never used has nothing to save, and creating its back end here could raise.
    if (!InitDone || !FSaveAtFree)
        return;
    switch (FIniFormat) {
    case sifXML:
        if (Xml().Modified())
            UpdateFile();
        break;
    case sifRegistry: break;
    case sifUnicode:
    case sifANSI:
        if (!FileName().isEmpty() && Changed)
            TextIni().UpdateFile();
        break;
    }
}

void TMirkIni::Init()
{
    if (InitDone)
        return;
    switch (FIniFormat) {
    case sifUnicode: FBackend = std::make_unique<TMirkMemIniFile>(FileName(), TEncoding::Unicode()); break;
    case sifANSI: FBackend = std::make_unique<TMirkMemIniFile>(FileName(), TEncoding::ANSI()); break;
    case sifRegistry: FBackend = std::make_unique<TRegistryIniFile>(FileName()); break;
    case sifXML: FBackend = std::make_unique<TMirkXmlIniFile>(FileName()); break;
    }
    FBackend->SetPrivateFile(PrivateFile());
    InitDone = true;
}

void TMirkIni::SetPrivateFile(bool value)
{
    TCustomIniFile::SetPrivateFile(value);
    if (FBackend)
        FBackend->SetPrivateFile(value);
}

TCustomIniFile& TMirkIni::Backend()
{
    Init();
    return *FBackend;
}

TMirkMemIniFile& TMirkIni::TextIni()
{
    return static_cast<TMirkMemIniFile&>(Backend());
}

TMirkXmlIniFile& TMirkIni::Xml()
{
    return static_cast<TMirkXmlIniFile&>(Backend());
}

QString TMirkIni::ReadString(const QString& section, const QString& ident, const QString& def)
{
    return Backend().ReadString(section, ident, def);
}

void TMirkIni::WriteString(const QString& section, const QString& ident, const QString& value)
{
    Backend().WriteString(section, ident, value);
    Changed = true;
}

int TMirkIni::ReadInteger(const QString& section, const QString& ident, int def)
{
    int value = def;
    return TryStrToInt(ReadString(section, ident, QString::number(def)), value) ? value : def;
}

bool TMirkIni::ReadBool(const QString& section, const QString& ident, bool def)
{
    return ReadString(section, ident, BoolTo01(def)) == u"1";
}

int TMirkIni::ReadBinaryStream(const QString& section, const QString& ident, QIODevice& value)
{
    Base64ToStream(value, ReadString(section, ident, QString()));
    return int(value.size());
}

TDateTime TMirkIni::ReadDate(const QString& section, const QString& ident, TDateTime def)
{
    const QString text = ReadString(section, ident, FormatDateTime(IniDatePattern, def));
    return StrToDateTimeFmt(IsGermanDate(text) ? QStringLiteral("DD.MM.YYYY") : IniDatePattern, text, 2000);
}

TDateTime TMirkIni::ReadDateTime(const QString& section, const QString& ident, TDateTime def)
{
    const QString text = ReadString(section, ident, FormatDateTime(IniDateTimePattern, def));
    return StrToDateTimeFmt(IsGermanDate(text) ? QStringLiteral("DD.MM.YYYY [HH:NN:SS]") : IniDateTimePattern, text,
                            2000);
}

double TMirkIni::ReadFloat(const QString& section, const QString& ident, double def)
{
    return IniReadFloat(*this, section, ident, def);
}

TDateTime TMirkIni::ReadTime(const QString& section, const QString& ident, TDateTime def)
{
    return StrToDateTimeFmt(IniTimePattern, ReadString(section, ident, FormatDateTime(IniTimePattern, def)), 2000);
}

void TMirkIni::WriteBinaryStream(const QString& section, const QString& ident, QIODevice& value)
{
    WriteString(section, ident, StreamToBase64(value));
}

void TMirkIni::WriteDate(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, FormatDateTime(IniDatePattern, value));
}

void TMirkIni::WriteDateTime(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, FormatDateTime(IniDateTimePattern, value));
}

void TMirkIni::WriteFloat(const QString& section, const QString& ident, double value)
{
    IniWriteFloat(*this, section, ident, FFloatPrecision, value);
}

void TMirkIni::WriteTime(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, FormatDateTime(IniTimePattern, value));
}

void TMirkIni::ReadSection(const QString& section, QStringList& strings)
{
    Backend().ReadSection(section, strings);
}

void TMirkIni::ReadSections(QStringList& strings)
{
    Backend().ReadSections(strings);
}

void TMirkIni::ReadSections(const QString& section, QStringList& strings)
{
    Backend().ReadSections(section, strings);
}

void TMirkIni::ReadSectionValues(const QString& section, QStringList& strings)
{
    Backend().ReadSectionValues(section, strings);
}

void TMirkIni::EraseSection(const QString& section)
{
    if (SectionExists(section))
        Backend().EraseSection(section);
    Changed = true;
}

void TMirkIni::DeleteKey(const QString& section, const QString& ident)
{
    Backend().DeleteKey(section, ident);
    Changed = true;
}

bool TMirkIni::ValueExists(const QString& section, const QString& ident)
{
    return !ident.isEmpty() && Backend().ValueExists(section, ident);
}

bool TMirkIni::SectionExists(const QString& section)
{
    // The XML back end knows empty sections too; the others see a section by its entries.
    return FIniFormat == sifXML ? Xml().SectionExists(section) : Backend().SectionExists(section);
}

void TMirkIni::UpdateFile()
{
    if (FIniFormat == sifRegistry) {
        // Every write went to the registry at once.
        Backend().UpdateFile();
        Changed = false;
        return;
    }
    Init();
    if (FileName().isEmpty() || !QFileInfo(ExtractFilePath(FileName())).isDir())
        return;
    try {
        // The text file shows its own Cancel/Retry box. A save given up there is the
        // user's decision (the box says the settings are not saved): not asked again.
        Backend().UpdateFile();
        Changed = false;
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Fehler beim Speichern der Konfigurationdatei:\r\n") + e.Message(),
                   TMsgDlgType::mtError, mbOK);
    }
}

void TMirkIni::SaveToStream(QIODevice& stream)
{
    Init();
    switch (FIniFormat) {
    case sifRegistry: return ShowMessage(QStringLiteral("TODO TMirkIni.SaveToStream"));
    case sifXML: stream.write(Xml().DocumentBytes()); return;
    case sifUnicode:
    case sifANSI: break;
    }
    QStringList lines;
    TextIni().GetStrings(lines);
    QString text;
    for (const QString& line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    stream.write(TEncoding::ANSI()->GetBytes(text));
}

void TMirkIni::LoadFromStream(QIODevice& stream)
{
    Init();
    switch (FIniFormat) {
    case sifRegistry:
        return void(MessageDlg(QStringLiteral("TODO TMirkIni.LoadFromStream"), TMsgDlgType::mtError, mbOK));
    case sifXML: return Xml().LoadFromStream(stream);
    case sifUnicode:
    case sifANSI: return MemIniLoadFromStream(TextIni(), stream);
    }
}

void TMirkIni::SetStrings(const QStringList& strings)
{
    Init();
    switch (FIniFormat) {
    case sifRegistry: return ShowMessage(QStringLiteral("TODO TMirkIni.SetStrings"));
    case sifXML: return Xml().SetText(strings.join(QStringLiteral("\r\n")));
    case sifUnicode:
    case sifANSI: return TextIni().SetStrings(strings);
    }
}

void TMirkIni::SetStrings(const QString& text)
{
    Init();
    if (FIniFormat == sifXML)
        return Xml().SetText(text);
    SetStrings(SplitTextLines(text));
}
