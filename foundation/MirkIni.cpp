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

TMirkIni::TMirkIni(const QString& FileName) : TCustomIniFile(FileName) {}

TMirkIni::TMirkIni(const QString& FileName, TMirkIniFormat Format) : TCustomIniFile(FileName), FIniFormat(Format)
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
    FBackend->SetReplaceLink(ReplaceLink());
    InitDone = true;
}

void TMirkIni::SetPrivateFile(bool Value)
{
    TCustomIniFile::SetPrivateFile(Value);
    if (FBackend)
        FBackend->SetPrivateFile(Value);
}

void TMirkIni::SetReplaceLink(bool Value)
{
    TCustomIniFile::SetReplaceLink(Value);
    if (FBackend)
        FBackend->SetReplaceLink(Value);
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

QString TMirkIni::ReadString(const QString& Section, const QString& Ident, const QString& Default)
{
    return Backend().ReadString(Section, Ident, Default);
}

void TMirkIni::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    Backend().WriteString(Section, Ident, Value);
    Changed = true;
}

int TMirkIni::ReadInteger(const QString& Section, const QString& Ident, int Default)
{
    int value = Default;
    return TryStrToInt(ReadString(Section, Ident, QString::number(Default)), value) ? value : Default;
}

bool TMirkIni::ReadBool(const QString& Section, const QString& Ident, bool Default)
{
    return ReadString(Section, Ident, BoolTo01(Default)) == u"1";
}

int TMirkIni::ReadBinaryStream(const QString& Section, const QString& Ident, QIODevice& Value)
{
    Base64ToStream(Value, ReadString(Section, Ident, QString()));
    return int(Value.size());
}

TDateTime TMirkIni::ReadDate(const QString& Section, const QString& Ident, TDateTime Default)
{
    const QString text = ReadString(Section, Ident, FormatDateTime(IniDatePattern, Default));
    return StrToDateTimeFmt(IsGermanDate(text) ? QStringLiteral("DD.MM.YYYY") : IniDatePattern, text, 2000);
}

TDateTime TMirkIni::ReadDateTime(const QString& Section, const QString& Ident, TDateTime Default)
{
    const QString text = ReadString(Section, Ident, FormatDateTime(IniDateTimePattern, Default));
    return StrToDateTimeFmt(IsGermanDate(text) ? QStringLiteral("DD.MM.YYYY [HH:NN:SS]") : IniDateTimePattern, text,
                            2000);
}

double TMirkIni::ReadFloat(const QString& Section, const QString& Ident, double Default)
{
    return IniReadFloat(*this, Section, Ident, Default);
}

TDateTime TMirkIni::ReadTime(const QString& Section, const QString& Ident, TDateTime Default)
{
    return StrToDateTimeFmt(IniTimePattern, ReadString(Section, Ident, FormatDateTime(IniTimePattern, Default)), 2000);
}

void TMirkIni::WriteBinaryStream(const QString& Section, const QString& Ident, QIODevice& Value)
{
    WriteString(Section, Ident, StreamToBase64(Value));
}

void TMirkIni::WriteDate(const QString& Section, const QString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, FormatDateTime(IniDatePattern, Value));
}

void TMirkIni::WriteDateTime(const QString& Section, const QString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, FormatDateTime(IniDateTimePattern, Value));
}

void TMirkIni::WriteFloat(const QString& Section, const QString& Ident, double Value)
{
    IniWriteFloat(*this, Section, Ident, FFloatPrecision, Value);
}

void TMirkIni::WriteTime(const QString& Section, const QString& Ident, TDateTime Value)
{
    WriteString(Section, Ident, FormatDateTime(IniTimePattern, Value));
}

void TMirkIni::ReadSection(const QString& Section, QStringList& Strings)
{
    Backend().ReadSection(Section, Strings);
}

void TMirkIni::ReadSections(QStringList& Strings)
{
    Backend().ReadSections(Strings);
}

void TMirkIni::ReadSections(const QString& Section, QStringList& Strings)
{
    Backend().ReadSections(Section, Strings);
}

void TMirkIni::ReadSectionValues(const QString& Section, QStringList& Strings)
{
    Backend().ReadSectionValues(Section, Strings);
}

void TMirkIni::EraseSection(const QString& Section)
{
    if (SectionExists(Section))
        Backend().EraseSection(Section);
    Changed = true;
}

void TMirkIni::DeleteKey(const QString& Section, const QString& Ident)
{
    Backend().DeleteKey(Section, Ident);
    Changed = true;
}

bool TMirkIni::ValueExists(const QString& Section, const QString& Ident)
{
    return !Ident.isEmpty() && Backend().ValueExists(Section, Ident);
}

bool TMirkIni::SectionExists(const QString& Section)
{
    // The XML back end knows empty sections too; the others see a section by its entries.
    return FIniFormat == sifXML ? Xml().SectionExists(Section) : Backend().SectionExists(Section);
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

void TMirkIni::SaveToStream(QIODevice& Stream)
{
    Init();
    switch (FIniFormat) {
    case sifRegistry: return ShowMessage(QStringLiteral("TODO TMirkIni.SaveToStream"));
    case sifXML: Stream.write(Xml().DocumentBytes()); return;
    case sifUnicode:
    case sifANSI: break;
    }
    QStringList lines;
    TextIni().GetStrings(lines);
    QString text;
    for (const QString& line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    Stream.write(TEncoding::ANSI()->GetBytes(text));
}

void TMirkIni::LoadFromStream(QIODevice& Stream)
{
    Init();
    switch (FIniFormat) {
    case sifRegistry:
        return void(MessageDlg(QStringLiteral("TODO TMirkIni.LoadFromStream"), TMsgDlgType::mtError, mbOK));
    case sifXML: return Xml().LoadFromStream(Stream);
    case sifUnicode:
    case sifANSI: return MemIniLoadFromStream(TextIni(), Stream);
    }
}

void TMirkIni::SetStrings(const QStringList& Strings)
{
    Init();
    switch (FIniFormat) {
    case sifRegistry: return ShowMessage(QStringLiteral("TODO TMirkIni.SetStrings"));
    case sifXML: return Xml().SetText(Strings.join(QStringLiteral("\r\n")));
    case sifUnicode:
    case sifANSI: return TextIni().SetStrings(Strings);
    }
}

void TMirkIni::SetStrings(const QString& Text)
{
    Init();
    if (FIniFormat == sifXML)
        return Xml().SetText(Text);
    SetStrings(SplitTextLines(Text));
}
