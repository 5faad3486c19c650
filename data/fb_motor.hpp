#pragma once
// The embedded engine's own root folder: a firebird.conf of the program's, beside links to the
// installed engine's plugins and messages and a copy of its character-set modules, so that the
// server mode is the program's choice.

#include <cstddef>
#include <filesystem>
#include <string>

namespace ondaria::fb {

/// The installed engine's root folder (plugins, messages, character sets); empty when none is
/// found.
std::filesystem::path raiz_instalada();

/// The file that marks a root folder as made by this program: a folder without it is never
/// written into, unless it is empty.
inline constexpr const char* kMarcaRaiz = ".ondaria-raiz-motor";

/// Makes (or refreshes) the root folder `pasta` from the installed engine at `instalada`: a
/// firebird.conf that sets `modo` ("Super", "SuperClassic" or "Classic"), links to the engine's
/// plugins, libraries and messages, and an `intl` folder holding the engine's character-set
/// modules under their own names (the engine refuses a module it reached through a link). Writes
/// only in a folder it created (marked with kMarcaRaiz), an empty one, or a root an earlier
/// version of the program left; anything else is refused with an InternalError naming the setting
/// `[banco] raiz_motor`. Every file is replaced whole (written aside, then renamed), so that
/// another process starting on the same root never finds one missing. Gives the folder's
/// canonical path.
std::filesystem::path constroi_raiz(const std::filesystem::path& pasta, const std::string& modo,
                                    const std::filesystem::path& instalada);

/// Builds the root folder `pasta` (constroi_raiz, from the installed engine) and points this
/// process's engine at it through FIREBIRD. In SuperClassic or Classic mode other processes
/// (isql-fb, another node, the installation's programs) may open the same database files while
/// this one holds them, as long as they run in a compatible mode. Must run before the first
/// database call. Does nothing when FIREBIRD is already set (the administrator's choice wins) or
/// when no engine is installed; gives the folder in use, empty when nothing was done.
std::filesystem::path prepara_motor_embutido(const std::filesystem::path& pasta, const std::string& modo);

/// Detaches the attachments waiting in every pool, which keep none from then on (one given back
/// later is detached at once): the program's end, before encerra_motor. Gives how many.
size_t fecha_pools();

/// Shuts the engine down (fb_shutdown): its threads stop and its files are closed. The last
/// database call of the process; every attachment must have been let go before.
void encerra_motor();

}  // namespace ondaria::fb
