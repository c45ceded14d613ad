/*
 * Runs test code as another account by forking, dropping supplementary groups and then the group
 * and user ids in the child, and passing the action's bytes back through a pipe. LetOtherUserReach
 * adds search rights to this program's folders under /tmp so the child can reach the test files.
 */
#include "tests/common/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool CanSwitchUser()
{
    return ::geteuid() == 0;
}

void LetOtherUserReach(const QString& path)
{
    // Only the test folders below the shared temporary folder; never a home folder.
    QString folder = QFileInfo(path).absoluteFilePath();
    // Walks upward: "/tmp/a/b", then "/tmp/a"; "/tmp" itself ends the loop because it lacks the
    // trailing slash.
    while (folder.startsWith(QLatin1String("/tmp/"))) {
        struct stat st {};
        const QByteArray native = QFile::encodeName(folder);
        // lstat leaves symbolic links alone; only owned folders change, and only search for group
        // and others is added to the existing bits.
        if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            ::chmod(native.constData(), (st.st_mode & 07777) | S_IXGRP | S_IXOTH);
        folder = QFileInfo(folder).path();
    }
}

QByteArray RunAsOtherUser(const std::function<QByteArray()>& action, uid_t uid, gid_t gid)
{
    int out[2];
    if (::pipe(out) != 0)
        return "child failed: no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "child failed: no fork";
    if (child == 0) {
        ::close(out[0]);
        QByteArray result;
        int code = 0;
        // Groups must change while still root, since setuid drops the right to change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            result = "child failed: cannot switch user";
            code = 1;
        } else {
            try {
                result = action();
            } catch (const std::exception& e) {
                result = QByteArray("child failed: ") + e.what();
                code = 1;
            } catch (...) {
                result = "child failed: exception";
                code = 1;
            }
        }
        for (qsizetype done = 0; done < result.size();) {
            const ssize_t n = ::write(out[1], result.constData() + done, size_t(result.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::_exit(code);  // no destructors or exit handlers of the parent's objects
    }
    ::close(out[1]);
    QByteArray result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.append(buffer, n);
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only a child ended by a signal counts as died; a failing child exits with 1 but its text
    // already starts with "child failed".
    if (!WIFEXITED(status))
        return "child failed: died";
    return result;
}
