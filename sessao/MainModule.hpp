#pragma once
// The session main module: the session globals and the session's data modules.

#include <memory>
#include <sstream>
#include <string>

#include "data/u_dm.hpp"
#include "data/u_globais.hpp"
#include "http/sessoes.hpp"
#include "reports/ReportClass.hpp"
#include "sessao/u_dm_conexao.hpp"

namespace ondaria {

class TuMM : public TGlobaisSessao {
public:
    /// Creates the session's modules; cache_path is the session's cache folder.
    /// Creates the session's modules over the installation's settings (the process's by default).
    explicit TuMM(std::string cache_path, const Ajustes& ajustes = ondaria::ajustes());
    /// The session's main module: its cache folder is the session's, and the pooled attachments
    /// go back at the end of each of its requests.
    explicit TuMM(Sessao& sessao);
    ~TuMM();

    /// Session creation: a fresh photo stream, the cache folder, empty launch parameters.
    void UniGUIMainModuleCreate(const std::string& cache_path);

    std::stringstream VELTO_FOTO;
    Tdm dm;
    TdmConexao dmConexao;
    /// The session was launched by the main system with an operator's user record (not a direct
    /// "tela=" launch, which works as the installation's default user).
    bool LancadoComUsuario = false;
    /// The installation row as this session's launch read it (the copy the sessions share): the
    /// module switches stay as they were at the launch for the whole session. Empty before.
    std::shared_ptr<const DadosInstalacao> Instalacao;
    /// The session's report object, made by the main form when it is created.
    std::unique_ptr<TReportClass> _REL;
};

/// The session's main module, created on first use together with the cache folder.
inline TuMM& modulo_principal(Sessao& sessao) {
    return sessao.modulo<TuMM>();
}

/// The main module of the session whose request runs on this thread (nullptr outside one).
TuMM* uMM();
/// Installs the current main module for this thread; gives the previous one.
TuMM* define_uMM(TuMM* mm);

/// The default stored layout of an origin into the report, through the session's report object
/// (false: keep the built-in design).
bool CarregaLayoutPadrao(TppReport& relatorio, const std::string& origem);
/// Renders the report and hands it to the print preview; failures are shown to the citizen.
void GeraImpressao(const std::string& arquivoNome, TppReport& relatorio);
/// A stored layout by name, cached for the rest of the session; false (the design untouched)
/// when there is none.
bool CarregaLayoutPorNome(TppReport& relatorio, const std::string& nome);

}  // namespace ondaria
