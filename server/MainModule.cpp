/*
 * Builds a session's main module, creating both data modules and then resetting the session
 * globals for its cache folder.
 */
#include "server/MainModule.hpp"

namespace ondaria {

TuMM::TuMM(std::string cache_path) : dm(*this), dmConexao(*this, dm) { UniGUIMainModuleCreate(cache_path); }

void TuMM::UniGUIMainModuleCreate(const std::string& cache_path) {
    VELTO_FOTO = std::stringstream();
    CAM_SESSAO = cache_path;
    CAM_TELA.clear();
    CAM_PROTOCOLO.clear();
}

}  // namespace ondaria
