#include "platform/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>
#include <QStringList>

namespace {
// The masks of "*.a;*.b" or "*.a *.b" as Qt matches them ("*.*" is every file, "*").
QStringList QtMasks(const QString& masks)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    QStringList result = masks.split(separators, Qt::SkipEmptyParts);
    for (QString& mask : result)
        if (mask == QLatin1String("*.*"))
            mask = QStringLiteral("*");
    return result;
}

// "Text|*.a;*.b|All|*.*" in Qt's form "Text (*.a *.b);;All (*)". Descriptions usually
// name their masks already ("Daten (*.fdb)"): Qt then shows that part once, in its form.
QString QtFilter(const QString& filter)
{
    static const QRegularExpression trailingMasks(QStringLiteral("^(.*\\S)\\s*\\(([^()]*)\\)\\s*$"));
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList masks = QtMasks(parts[i + 1]);
        QString description = parts[i];
        const QRegularExpressionMatch named = trailingMasks.match(description);
        if (named.hasMatch() && QtMasks(named.captured(2)) == masks)
            description = named.captured(1);
        result.append(description + QStringLiteral(" (") + masks.join(u' ') + u')');
    }
    return result.join(QStringLiteral(";;"));
}

QWidget* ParentOf(QWidget* parent)
{
    return parent ? parent : QApplication::activeWindow();
}

class QtFileDialogService final : public TFileDialogService {
public:
    bool ExecuteOpen(TOpenDialog& dialog) override { return Run(dialog, QFileDialog::AcceptOpen); }

    bool ExecuteFolder(QString& folder, const QString& title) override
    {
        const QString chosen = QFileDialog::getExistingDirectory(ParentOf(nullptr), title, folder);
        if (chosen.isEmpty())
            return false;
        folder = chosen;
        return true;
    }

    bool ExecuteSave(TSaveDialog& dialog) override { return Run(dialog, QFileDialog::AcceptSave); }

private:
    // Qt's own dialog with the settings. A name typed without an extension gets the
    // default one before Qt checks it (Qt drops a leading point): the open dialog looks
    // that file up, the save dialog asks before replacing it.
    static bool Run(TOpenDialog& dialog, QFileDialog::AcceptMode mode)
    {
        const QString start = dialog.FileName.isEmpty() ? dialog.InitialDir : dialog.FileName;
        QFileDialog qtDialog(ParentOf(dialog.Parent), dialog.Title, start, QtFilter(dialog.Filter));
        qtDialog.setAcceptMode(mode);
        qtDialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        qtDialog.setDefaultSuffix(dialog.DefaultExt);
        if (qtDialog.exec() != QDialog::Accepted)
            return false;
        const QStringList chosen = qtDialog.selectedFiles();
        if (chosen.isEmpty() || chosen.first().isEmpty())
            return false;
        dialog.FileName = chosen.first();
        return true;
    }
};

TFileDialogService* gService = nullptr;
}  // namespace

bool TOpenDialog::Execute()
{
    return FileDialogService().ExecuteOpen(*this);
}

bool TSaveDialog::Execute()
{
    return FileDialogService().ExecuteSave(*this);
}

TFileDialogService& FileDialogService()
{
    static QtFileDialogService real;
    return gService ? *gService : real;
}

void SetFileDialogService(TFileDialogService* service)
{
    gService = service;
}
