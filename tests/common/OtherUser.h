#pragma once
// A second local user for tests of what one user can do to another: the test program
// runs as root and runs a piece of code in a child process that has switched to an
// unprivileged account. No account needs to exist: the ids are switched directly.

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>

// The account of the child: the ids Debian gives "nobody" and "nogroup".
constexpr uid_t OtherUserId = 65534;
constexpr gid_t OtherGroupId = 65534;

// The test program may switch users (it runs as root).
bool CanSwitchUser();

// Lets the other user pass through every folder above and including Path that this
// program owns below /tmp (the test folders are private), without letting them list or
// change any.
void LetOtherUserReach(const QString& path);

// Runs Action in a forked child as Uid/Gid (no supplementary groups) and returns what it
// returned. A child that fails to switch, throws or dies gives "child failed: ...".
QByteArray RunAsOtherUser(const std::function<QByteArray()>& action, uid_t uid = OtherUserId, gid_t gid = OtherGroupId);
