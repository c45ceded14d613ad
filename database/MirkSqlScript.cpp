/*
 * Keeps the script list and moves it to and from the index file. LoadFromFile reads line by line:
 * a separator line opens a new script, header lines set its properties until "[SQL]", and the
 * lines after that are gathered and attached at the next separator or at the end of the read.
 * SaveToFile writes the same layout and puts the text of any referenced file into the SQL block,
 * so the saved index stands alone.
 */
#include "database/MirkSqlScript.h"

#include "foundation/MirkMisc.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "foundation/MirkTextFiles.h"
#include "platform/Classes.h"
#include "platform/FileIO.h"
#include "platform/Format.h"
#include "platform/MessageBoxes.h"
#include "platform/TextEncoding.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace {

// Compared as a whole line in LoadFromFile; a line of 149 or 151 "=" is read as a header or SQL
// line.
const QString SeparatorLine(150, QLatin1Char('='));

// The text of a script file: a byte-order mark decides, else valid UTF-8 is read as
// UTF-8, anything else as ANSI; lines end in CR LF as in the index file.
QString ReadScriptFile(const QString& fileName)
{
    // Static so the pattern is built once; every kind of line break becomes CR LF, the break
    // SaveToFile writes.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return ReadTextFile(fileName, true).split(lineBreak).join(CrLf);
}

}  // namespace

void TMirkSqlScripts::Delete(int index)
{
    if (index < 0 || index >= Count())
        RaiseListIndexError(index);
    FItems.erase(FItems.begin() + index);
}

int TMirkSqlScripts::IndexOfName(const QString& Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[size_t(i)]->Name(), Name))
            return i;
    return -1;
}

int TMirkSqlScripts::IndexOfFileName(const QString& FileName) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[size_t(i)]->FileName(), FileName))
            return i;
    return -1;
}

int TMirkSqlScripts::Add(std::unique_ptr<TMirkSqlScript> Script)
{
    // Duplicate names are checked ignoring case; on the throw the unique_ptr goes out of scope and
    // frees the script.
    if (IndexOfName(Script->Name()) >= 0)
        throw Exception(QStringLiteral("TMirkSqlScripts.Add: Duplicate Name: ") + Script->Name());
    // Scripts of one group may share a file.
    if (Script->ExecuteLastGroup().isEmpty() && !Script->FileName().isEmpty() &&
        IndexOfFileName(Script->FileName()) >= 0)
        throw Exception(QStringLiteral("TMirkSqlScripts.Add: Duplicate Filename: ") + Script->FileName());
    FItems.push_back(std::move(Script));
    return Count() - 1;
}

TMirkSqlScript* TMirkSqlScripts::Add(const QString& Name, const QString& SQL)
{
    MirkAssert(!Name.isEmpty(), QStringLiteral("TMirkSqlScripts.Add: Name must filled."));
    auto script = std::make_unique<TMirkSqlScript>();
    script->SetName(Name);
    script->SetSQL(SQL);
    script->Versions().FromString(FVersionForAdd, 0, true);
    // The pointer is taken before the move; after Add it still points to the script the list now
    // owns, and a throwing Add frees the script before it could be used.
    TMirkSqlScript* added = script.get();
    Add(std::move(script));
    return added;
}

void TMirkSqlScripts::AddFile(const QString& Name, const QString& FileName)
{
    Add(Name, QString())->SetFileName(FileName);
}

int TMirkSqlScripts::GetMaxVer() const
{
    // Starting at -1 means an empty list, or scripts with MaxVer -1 and no Versions, give -1.
    int result = -1;
    for (const auto& script : FItems) {
        result = qMax(result, script->MaxVer());
        // highest counts only when MaxValue reports a value, so its start of 0 never enters the
        // result.
        int highest = 0;
        if (script->Versions().MaxValue(highest))
            result = qMax(result, highest);
    }
    return result;
}

void TMirkSqlScripts::LoadFromFile(const QString& FileName)
{
    // The list is emptied first, so a failed load leaves only the scripts read so far.
    Clear();
    ScriptDir = ExtractFilePath(FileName);
    std::unique_ptr<TStreamReader> reader = OpenTextReader(FileName, TEncoding::UTF8());
    TMirkSqlScript* script = nullptr;
    bool inSql = false;
    // The lines of the SQL block, joined once at its end: appending each line to the
    // text so far would take time with the square of the block's size.
    QStringList sqlLines;
    // Appends to the SQL already set and ends with CR LF; e.g. the lines a and b give a CR LF b CR
    // LF.
    const auto takeSql = [&] {
        if (script && !sqlLines.isEmpty())
            script->SetSQL(script->SQL() + sqlLines.join(CrLf) + CrLf);
        sqlLines.clear();
    };
    // Whatever ends the load, the block read so far belongs to its script.
    const auto finish = qScopeGuard(takeSql);
    while (!reader->EndOfStream()) {
        const QString line = reader->ReadLine();
        if (line == SeparatorLine) {
            // The previous script's block is attached before script moves on to the new one.
            takeSql();
            auto created = std::make_unique<TMirkSqlScript>();
            script = created.get();
            // Added before its header is read, so Add checks an empty name and file. It throws
            // only when an earlier script had no Name line, and names and files read later are not
            // checked for duplicates.
            Add(std::move(created));
            inSql = false;
        } else if (!script) {
            // Lines before the first script belong to none and are passed over.
        } else if (inSql) {
            sqlLines.append(line);
        } else if (SameText(line, QStringLiteral("[SQL]"))) {
            inSql = true;
        } else {
            // A line without "=" is taken whole as the key, with an empty value.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString key = eq < 0 ? line : line.left(eq);
            const QString value = eq < 0 ? QString() : line.mid(eq + 1);
            if (SameText(key, QStringLiteral("Name"))) {
                script->SetName(value);
            } else if (SameText(key, QStringLiteral("MaxVer"))) {
                int maxVer = 0;
                // A MaxVer that is not an integer becomes -9999, the value SaveToFile also writes
                // when there is none.
                script->SetMaxVer(TryStrToInt(value, maxVer) ? maxVer : -9999);
            } else if (SameText(key, QStringLiteral("IgnoreErrors"))) {
                script->SetIgnoreErrors(StrToBool(value));
            } else if (SameText(key, QStringLiteral("ExecuteLastGroup"))) {
                script->SetExecuteLastGroup(value);
            } else if (SameText(key, QStringLiteral("ForEmptyOrExampleDB"))) {
                script->SetForEmptyOrExampleDB(StrToBool(value));
            } else if (SameText(key, QStringLiteral("Condition"))) {
                script->SetCondition(value);
            } else if (SameText(key, QStringLiteral("FileName"))) {
                // A bare file name is resolved against the index file's folder, e.g. x.sql with
                // ScriptDir /s/ gives /s/x.sql.
                script->SetFileName(HasFolderPart(value) ? value : IncludePath(ScriptDir, value, true));
            } else {
                MessageDlg(Format(QStringLiteral("TMirkSqlScripts.LoadFromFile: Key \"%s\" unbekannt. Name=\"%s\""),
                                  {key, script->Name()}),
                           TMsgDlgType::mtError, mbOK);
            }
        }
    }
}

void TMirkSqlScripts::SaveToFile(const QString& FileName) const
{
    QString text;
    auto write = [&](const QString& item) { text += item + CrLf; };
    for (const auto& script : FItems) {
        write(SeparatorLine);
        write(QStringLiteral("Name=") + script->Name());
        // A script without Versions keeps its own MaxVer (a loaded one has no Versions).
        write(QStringLiteral("MaxVer=") +
              QString::number(script->Versions().MaxValueDef(script->MaxVer() >= 0 ? script->MaxVer() : -9999)));
        if (script->IgnoreErrors())
            write(QStringLiteral("IgnoreErrors=1"));
        if (!script->ExecuteLastGroup().isEmpty())
            write(QStringLiteral("ExecuteLastGroup=") + script->ExecuteLastGroup());
        if (script->ForEmptyOrExampleDB())
            write(QStringLiteral("ForEmptyOrExampleDB=1"));
        if (!script->Condition().isEmpty())
            write(QStringLiteral("Condition=") + script->Condition());
        write(QStringLiteral("[SQL]"));
        if (!script->SQL().isEmpty())
            write(Trim(script->SQL()));
        // No FileName line is written, so when the list is loaded again that text is part of SQL;
        // the file must be readable at the time of saving.
        if (!script->FileName().isEmpty())
            write(Trim(ReadScriptFile(script->FileName())));
    }
    const TEncoding* utf8 = TEncoding::UTF8();
    WriteFileAtomic(FileName, utf8->GetPreamble() + utf8->GetBytes(text));
}
