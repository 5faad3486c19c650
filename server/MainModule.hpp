#pragma once
// The session main module: the session globals and the session's data modules.

#include <memory>
#include <sstream>
#include <string>

#include "data/u_dm.hpp"
#include "data/u_globais.hpp"
#include "server/u_dm_conexao.hpp"

namespace ondaria {

class TuMM : public TGlobaisSessao {
public:
    /// Creates the session's modules; cache_path is the session's cache folder.
    explicit TuMM(std::string cache_path);

    /// Session creation: a fresh photo stream, the cache folder, empty launch parameters.
    void UniGUIMainModuleCreate(const std::string& cache_path);

    std::stringstream VELTO_FOTO;
    Tdm dm;
    TdmConexao dmConexao;
};

}  // namespace ondaria
