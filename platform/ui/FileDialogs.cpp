#include "platform/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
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

// Qt's dialog, deciding itself what a typed name means. Qt looks a relative name up in the
// program's current folder, not the dialog's, to decide whether it names a folder (which gets
// no default extension): a folder of the dialog's folder was refused as "<name>.fdb" not
// found, and a name that is a folder only where the program runs lost its extension. Here the
// name is looked up in the dialog's folder: a folder is entered, any other name goes on to Qt
// with the default extension already added. Without Q_OBJECT Qt still shows a platform's own
// dialog where there is one; that one has no name field, and its choice is left to Qt.
class TQtFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        QLineEdit* const edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text() : QString();
        // Several quoted names, a name from the home folder ("~/…") and Qt's own ".." stay Qt's.
        if (typed.isEmpty() || typed.contains(u'"') || typed.startsWith(u'~') || typed == QLatin1String("..")) {
            QFileDialog::accept();
            return;
        }
        const QString path = QDir::cleanPath(directory().absoluteFilePath(typed));
        const QFileInfo info(path);
        if (info.isDir()) {
            setDirectory(path);
            edit->clear();
            return;
        }
        const QString suffix = defaultSuffix();
        if (suffix.isEmpty() || info.fileName().contains(u'.')) {
            QFileDialog::accept();
            return;
        }
        // The field shows the name as typed again when the dialog stays open (not found, not
        // replaced); the blocker keeps Qt's completion and selection out of this.
        {
            const QSignalBlocker blocker(edit);
            edit->setText(typed + u'.' + suffix);
        }
        QFileDialog::accept();
        if (isVisible()) {
            const QSignalBlocker blocker(edit);
            edit->setText(typed);
        }
    }
};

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
        TQtFileDialog qtDialog(ParentOf(dialog.Parent), dialog.Title, start, QtFilter(dialog.Filter));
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
