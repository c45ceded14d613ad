#pragma once
// The SQL scripts that bring a product database to a new structure version or repair
// it: one script (TMirkSqlScript), the ordered list of scripts (TMirkSqlScripts) and
// the script index file that stores such a list.
//
// Index file: text, UTF-8 unless a byte-order mark says otherwise; written as UTF-8
// with mark and CR LF. Each script starts with a line of exactly 150 "=", followed by
// header lines "Key=Value" (Name, MaxVer, IgnoreErrors, ExecuteLastGroup,
// ForEmptyOrExampleDB, Condition, FileName; keys ignore case), a line "[SQL]", and the
// SQL lines up to the next separator line or the end of the file.

#include "foundation/MirkList.h"

#include <QString>

#include <memory>
#include <vector>

class TMirkSqlScript {
public:
    TMirkSqlScript() = default;
    TMirkSqlScript(const TMirkSqlScript&) = delete;
    TMirkSqlScript& operator=(const TMirkSqlScript&) = delete;

    // Key against duplicates, shown in the updater's log lines and error texts.
    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    // The statements with their terminators, as the script executor runs them.
    const QString& SQL() const { return FSQL; }
    void SetSQL(const QString& value) { FSQL = value; }
    // Further database versions at which the script runs although MaxVer lies below.
    TIntegerList& Versions() { return FVersions; }
    const TIntegerList& Versions() const { return FVersions; }
    void SetVersions(const TIntegerList& value) { FVersions.Assign(&value); }
    // Highest database version at which the script runs; negative: no limit.
    int MaxVer() const { return FMaxVer; }
    void SetMaxVer(int value) { FMaxVer = value; }
    // File whose whole text replaces SQL when the updater selects the script.
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    // A failing statement is passed over and the script goes on.
    bool IgnoreErrors() const { return FIgnoreErrors; }
    void SetIgnoreErrors(bool value) { FIgnoreErrors = value; }
    // Of all scripts of one group (names ignore case) only the last one takes part.
    const QString& ExecuteLastGroup() const { return FExecuteLastGroup; }
    void SetExecuteLastGroup(const QString& value) { FExecuteLastGroup = value; }
    // Runs only against an empty or example template database.
    bool ForEmptyOrExampleDB() const { return FForEmptyOrExampleDB; }
    void SetForEmptyOrExampleDB(bool value) { FForEmptyOrExampleDB = value; }
    // An SQL query; the script runs only when its boolean column "res" is true.
    const QString& Condition() const { return FCondition; }
    void SetCondition(const QString& value) { FCondition = value; }

private:
    QString FSQL;
    TIntegerList FVersions;
    QString FName;
    QString FFileName;
    bool FIgnoreErrors = false;
    QString FExecuteLastGroup;
    bool FForEmptyOrExampleDB = false;
    QString FCondition;
    int FMaxVer = -1;
};

// An ordered list that owns its scripts.
class TMirkSqlScripts {
public:
    TMirkSqlScripts() = default;
    TMirkSqlScripts(const TMirkSqlScripts&) = delete;
    TMirkSqlScripts& operator=(const TMirkSqlScripts&) = delete;

    int Count() const { return int(FItems.size()); }
    TMirkSqlScript& Items(int index) const { return *FItems.at(size_t(index)); }
    // Frees the script.
    void Delete(int index);
    void Clear() { FItems.clear(); }

    // Versions text (numbers and "a-b" ranges, comma-separated) of every script that
    // Add(Name, SQL) creates.
    const QString& VersionForAdd() const { return FVersionForAdd; }
    void SetVersionForAdd(const QString& value) { FVersionForAdd = value; }
    // The index file the updater loads at the start of a run.
    const QString& AutoLoadFile() const { return FAutoLoadFile; }
    void SetAutoLoadFile(const QString& value) { FAutoLoadFile = value; }
    // Folder of the index file loaded last, with trailing "/": the base of file names
    // without a folder.
    QString ScriptDir;

    // Index of the first script whose Name (FileName) equals the text ignoring case; -1.
    int IndexOfName(const QString& Name) const;
    int IndexOfFileName(const QString& FileName) const;
    // Checks the script (no duplicate name; no duplicate file outside a group) and
    // appends it; returns its index. A refused script is freed.
    int Add(std::unique_ptr<TMirkSqlScript> Script);
    // Creates a script with Versions from VersionForAdd, checks and appends it.
    TMirkSqlScript* Add(const QString& Name, const QString& SQL);
    // Add(Name, ""), then the new script's FileName; the file name is not checked.
    void AddFile(const QString& Name, const QString& FileName);
    // The highest version the list names (MaxVer values and Versions); -1 for none.
    int GetMaxVer() const;

    // Replaces the list by the scripts of an index file. An unknown key shows an error
    // box and reading goes on; a bad boolean value raises EConvertError; after an error
    // the list holds the scripts read so far.
    void LoadFromFile(const QString& FileName);
    // Writes the list as an index file: MaxVer is the largest of Versions (-9999 for
    // none), the text of a FileName file goes into the SQL block.
    void SaveToFile(const QString& FileName) const;

private:
    std::vector<std::unique_ptr<TMirkSqlScript>> FItems;
    QString FVersionForAdd;
    QString FAutoLoadFile;
};
