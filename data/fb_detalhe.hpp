#pragma once
// The Firebird client API, for the files of the database layer only: the public header keeps
// the handles opaque, these checks keep them the client library's own types.

#include <ibase.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace ondaria::fb {

static_assert(std::is_same_v<FB_API_HANDLE, unsigned int>, "handles are kept as unsigned int in fb.hpp");
static_assert(std::is_same_v<ISC_STATUS, intptr_t>, "status vectors are kept as intptr_t in fb.hpp");

/// How many times a call failed because the connection to the server was lost or the server shut
/// the database down. An attachment given back to its pool before the latest such failure is
/// checked before it is handed out again.
extern std::atomic<uint64_t> g_quedas;
/// Attachments open in the process.
extern std::atomic<long long> g_abertas;

/// The descriptor kept in a statement's buffer.
inline XSQLDA* sqlda(void* p) {
    return static_cast<XSQLDA*>(p);
}

}  // namespace ondaria::fb
