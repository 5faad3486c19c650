#pragma once
// The embedded engine's own root folder: a firebird.conf of the program's, beside links to the
// installed engine's plugins and messages, so that the server mode is the program's choice.

#include <filesystem>
#include <string>

namespace ondaria::fb {

/// The installed engine's root folder (plugins, messages, character sets); empty when none is
/// found.
std::filesystem::path raiz_instalada();

/// Makes (or refreshes) the root folder `pasta` with a firebird.conf that sets `modo` ("Super",
/// "SuperClassic" or "Classic") and points this process's engine at it through FIREBIRD. In
/// SuperClassic or Classic mode other processes (isql-fb, another node, the installation's
/// programs) may open the same database files while this one holds them, as long as they run in
/// a compatible mode. Must run before the first database call. Does nothing when FIREBIRD is
/// already set (the administrator's choice wins) or when no engine is installed; gives the
/// folder in use, empty when nothing was done.
std::filesystem::path prepara_motor_embutido(const std::filesystem::path& pasta, const std::string& modo);

}  // namespace ondaria::fb
