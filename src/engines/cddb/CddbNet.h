#pragma once
#include <QString>

#include <chrono>

// Plain socket helpers of the CD database client, safe to call from any thread.
namespace cddb {

// True when host:port takes a TCP connection before the deadline (the name lookup included).
bool CanConnect(const QString &host, qint32 port, std::chrono::steady_clock::time_point deadline);

// The host's first IPv4 address in dotted form ("" when it has none). libcddb speaks IPv4 only
// and resolves names with a call that is not safe on several threads at once, so it is handed
// the address instead of the name.
QString ResolveIPv4(const QString &host);

} // namespace cddb
