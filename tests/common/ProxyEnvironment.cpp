/*
 * Clears all six proxy variables, then sets the given ones; the destructor clears them again
 * instead of restoring earlier values.
 */
#include "tests/common/ProxyEnvironment.h"

#include <cstdlib>

namespace {
void ClearProxyVariables()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(name);
}
}  // namespace

TProxyEnvironment::TProxyEnvironment(const QList<std::pair<const char*, const char*>>& values)
{
    ClearProxyVariables();
    for (const auto& [name, value] : values)
        setenv(name, value, 1);
}

TProxyEnvironment::~TProxyEnvironment()
{
    ClearProxyVariables();
}
