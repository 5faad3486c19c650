#pragma once
// The one family of exceptions that abandon a request. Expected failures are values.

#include <stdexcept>
#include <string>

namespace ondaria {

/// An error reported by the database (or raised by the data layer on its behalf).
struct DatabaseError : std::runtime_error {
    explicit DatabaseError(const std::string& msg, long gds = 0, int sqlcode = 0)
        : std::runtime_error(msg), gdscode(gds), sql_code(sqlcode) {}
    long gdscode;
    int sql_code;
    /// What was being done when it failed ("ao preparar"), for the log; never shown.
    std::string contexto;
};

/// A remote service that answered with a failure.
struct ExternalServiceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A programming error or broken invariant.
struct InternalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The error's text for the log: with what was being done, when the error says.
inline std::string descreve(const std::exception& e) {
    const auto* db = dynamic_cast<const DatabaseError*>(&e);
    if (!db || db->contexto.empty()) return e.what();
    return std::string(e.what()) + " (" + db->contexto + ")";
}

}  // namespace ondaria
