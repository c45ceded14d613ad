#pragma once
// The path of a known folder of the user, named by its Windows folder id. Here the ids
// map to the XDG user folders (Downloads, Documents, ...) and the application-data
// folders; an id without a counterpart, or a folder that does not exist, gives an empty
// text, and callers fall back on a folder of their own.

#include <QString>
#include <QUuid>

// The user's Downloads folder: {374DE290-123F-4565-9164-39C4925E467B}.
inline const QUuid FOLDERID_Downloads = QUuid(QStringLiteral("{374DE290-123F-4565-9164-39C4925E467B}"));

// The folder's path without trailing "/"; empty when there is none.
QString GetKnownFolderPath(const QUuid& FolderID);
