#pragma once
// The system's ini text file held in memory: read whole when created, every read and
// write answered from memory, written whole by UpdateFile.
//
// Format: sections "[Name]" with lines "Key=Value" below; names of sections and keys
// ignore case; lines are trimmed; ";" starts a comment line (not written back); lines
// without "=" are kept as they are; lines before the first section are dropped. A
// repeated section header makes a second section: lookups find the first, saving
// writes both. Saved: each section's header, its lines and one empty line, every line
// ended by CR LF, in the file's encoding with its byte-order mark.
//
// Read and save failures are shown in a Cancel/Retry box and never leave the class.
// A file that exists but could not be read is never overwritten by UpdateFile, so
// Cancel in the read box cannot turn into an emptied settings file later.

#include "platform/IniFiles.h"
#include "platform/TextEncoding.h"

#include <QHash>

#include <memory>
#include <vector>

// A section or key name as a hash key: the first Length characters of Text (shared with
// the line it names, so building a key never copies), equal to another name when both
// are equal after UpperText.
struct TIniName {
    QString Text;
    qsizetype Length;
    QStringView View() const { return QStringView(Text).left(Length); }
    friend bool operator==(const TIniName& a, const TIniName& b);
    friend size_t qHash(const TIniName& key, size_t seed);
};

class TMirkMemIniFile : public TCustomIniFile {
public:
    // Encoding nullptr: the byte-order mark of the file decides (UTF-8, UTF-16 LE/BE),
    // without one the ANSI code page is read and written. With an encoding, only its
    // own mark is recognised; a file without it is read in the ANSI code page and
    // written back in Encoding.
    explicit TMirkMemIniFile(const QString& fileName, const TEncoding* encoding = nullptr);
    ~TMirkMemIniFile() override;  // does not save

    const TEncoding* Encoding() const { return FEncoding; }

    void Clear();
    QString ReadString(const QString& section, const QString& ident, const QString& def) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, QStringList& strings) override;
    void ReadSections(QStringList& strings) override;
    using TCustomIniFile::ReadSections;
    void ReadSectionValues(const QString& section, QStringList& strings) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    // Writes the whole content, changed or not (Cancel/Retry box on failure).
    void UpdateFile() override;

    // Appends the file's text, one item per line (List is not cleared).
    void GetStrings(QStringList& list) const;
    // Replaces the whole content by the parsed lines; content set this way may be
    // saved even over a file that could not be read.
    void SetStrings(const QStringList& list);

    // The file existed but reading it was given up; UpdateFile refuses to replace it.
    bool LoadFailed() const { return FLoadFailed; }
    // Whether the last UpdateFile wrote the file (false after the user gave up).
    bool LastSaveOk() const { return FLastSaveOk; }

private:
    struct TLine {
        QString Text;          // "name=value", or a line without "="
        qsizetype NameLength;  // length of the name before the first "=", -1 without "="
    };
    struct TSection {
        QString Name;
        std::vector<TLine> Lines;
        // First line of each key name, built on demand.
        QHash<TIniName, qsizetype> Keys;
        bool KeysValid = false;
    };

    void LoadValues();
    void Parse(QStringView text);
    void ParseLine(QStringView line, TSection*& current);
    TSection& AddSection(const QString& name);
    TSection* FindSection(const QString& name);
    qsizetype FindKey(TSection& section, const QString& ident);
    // Every line of the saved text, in order: header, lines, one empty line per section.
    template <class F>
    void ForEachTextLine(F&& add) const;
    QString BuildText() const;
    void SaveOnce();

    const TEncoding* FEncoding;
    std::vector<std::unique_ptr<TSection>> FSections;
    // First section of each name, built on demand.
    QHash<TIniName, TSection*> FSectionIndex;
    bool FSectionIndexValid = false;
    bool FLoadFailed = false;
    bool FLastSaveOk = false;
};
