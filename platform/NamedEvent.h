#pragma once
// A named, automatically resetting event shared between processes of the same user, as
// the platform's named event objects are: one process sets it, another waits for it.
//
// The event lives as files in the user's session folder (SessionFolder), named by a hash of the event's
// name: "<hash>.handles" carries a shared lock for every open handle, so the first
// handle can tell that it creates the event (initially unset) rather than opening one
// that exists; "<hash>.set" exists while the event is set. A wait takes the set state by
// removing that file, so exactly one waiter wakes per Set.

#include <QString>

// "<session folder>/velmora-<Kind>-<hash of Name>": where a named object of the user's
// session keeps its files, in a folder only the user can enter (SessionFolder); empty
// when there is no such folder.
QString SessionObjectBase(const QString& kind, const QString& name);

class TNamedEvent {
public:
    // Creates the event, or opens it when another handle holds it already.
    explicit TNamedEvent(const QString& name);
    ~TNamedEvent();
    TNamedEvent(const TNamedEvent&) = delete;
    TNamedEvent& operator=(const TNamedEvent&) = delete;

    // The handle could be opened.
    bool IsValid() const { return FHandle >= 0; }
    // Another handle had the event open already when this one was made.
    bool Existed() const { return FExisted; }
    void Set();
    void Reset();
    // Waits up to TimeoutMs (negative: without limit) for the event to be set and
    // resets it; false when the time ran out.
    bool Wait(int timeoutMs);

private:
    QString FSetFile;
    int FHandle = -1;
    bool FExisted = false;
};
