#include "platform/FileDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {
// "Text|*.a;*.b|All|*.*" in Qt's form "Text (*.a *.b);;All (*)".
QString QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(u';', u' ');
        if (masks.trimmed() == QLatin1String("*.*"))
            masks = QStringLiteral("*");
        result.append(parts[i] + QStringLiteral(" (") + masks + u')');
    }
    return result.join(QStringLiteral(";;"));
}

QWidget* ParentOf(QWidget* parent)
{
    return parent ? parent : QApplication::activeWindow();
}

class QtFileDialogService final : public TFileDialogService {
public:
    bool ExecuteOpen(TOpenDialog& dialog) override
    {
        const QString start = dialog.FileName.isEmpty() ? dialog.InitialDir : dialog.FileName;
        const QString chosen = QFileDialog::getOpenFileName(ParentOf(dialog.Parent), dialog.Title, start,
                                                            QtFilter(dialog.Filter));
        if (chosen.isEmpty())
            return false;
        dialog.FileName = chosen;
        return true;
    }

    bool ExecuteFolder(QString& folder, const QString& title) override
    {
        const QString chosen = QFileDialog::getExistingDirectory(ParentOf(nullptr), title, folder);
        if (chosen.isEmpty())
            return false;
        folder = chosen;
        return true;
    }

    bool ExecuteSave(TSaveDialog& dialog) override
    {
        const QString start = dialog.FileName.isEmpty() ? dialog.InitialDir : dialog.FileName;
        QString chosen = QFileDialog::getSaveFileName(ParentOf(dialog.Parent), dialog.Title, start,
                                                      QtFilter(dialog.Filter));
        if (chosen.isEmpty())
            return false;
        if (!dialog.DefaultExt.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
            chosen += u'.' + dialog.DefaultExt;
        dialog.FileName = chosen;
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
