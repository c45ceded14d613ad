/*
 * Finds a folder's path by a linear search of KnownFolders. Each entry's Location holds either a
 * QStandardPaths location (0 or more) or a Csidl value stored as -1 minus the value. The search
 * returns an empty string when the id is not in the table, or when the matched path is empty or is
 * not an existing directory.
 */
#include "services/uGetKnownFolderPath.h"

#include "foundation/MirkPaths.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
struct TKnownFolder {
    const char* Id;
    int Location;  // a QStandardPaths location, or -1 - a Csidl value
};

// The known folders with a counterpart on Linux.
const TKnownFolder KnownFolders[] = {
    {"{374DE290-123F-4565-9164-39C4925E467B}", QStandardPaths::DownloadLocation},
    {"{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", QStandardPaths::DocumentsLocation},
    {"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", QStandardPaths::DesktopLocation},
    {"{33E28130-4E1E-4676-835A-98395C3BC3BB}", QStandardPaths::PicturesLocation},
    {"{4BD8D571-6D19-48D3-BE97-422220080E43}", QStandardPaths::MusicLocation},
    {"{18989B1D-99B5-455B-841C-AB7C74E4DDFC}", QStandardPaths::MoviesLocation},
    {"{5E6C858F-0E22-4760-9AFE-EA3317B67173}", -1 - Csidl::Profile},
    {"{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}", -1 - Csidl::AppData},
    {"{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}", -1 - Csidl::LocalAppData},
    {"{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}", -1 - Csidl::CommonAppData},
};
}  // namespace

QString GetKnownFolderPath(const QUuid& FolderID)
{
    for (const TKnownFolder& folder : KnownFolders) {
        // Each entry's id text is parsed again on every comparison.
        if (QUuid(QLatin1String(folder.Id)) != FolderID)
            continue;
        // Undoes the encoding: a Csidl value 5 is stored as -6, and -1 - (-6) gives 5 back.
        const QString path = folder.Location >= 0
                                 ? UserLocation(static_cast<QStandardPaths::StandardLocation>(folder.Location))
                                 : GetSpecialFolder(-1 - folder.Location);
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return {};
        // cleanPath drops any trailing separator and doubled separators.
        return QDir::cleanPath(path);
    }
    return {};
}
