#pragma once
// The proxy variables of the environment (http_proxy, https_proxy and no_proxy, in lower
// and upper case) for one test: set as given, the others cleared, and all cleared again
// at the end. Change them only while no thread of the program runs: setenv while another
// thread reads the environment can crash the process.

#include <QList>

#include <utility>

class TProxyEnvironment {
public:
    explicit TProxyEnvironment(const QList<std::pair<const char*, const char*>>& values);
    ~TProxyEnvironment();
    TProxyEnvironment(const TProxyEnvironment&) = delete;
    TProxyEnvironment& operator=(const TProxyEnvironment&) = delete;
};
