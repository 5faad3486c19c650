#pragma once
// The session main module: the session globals and the session's data modules.

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/u_dm.hpp"
#include "data/u_globais.hpp"
#include "http/sessoes.hpp"
#include "reports/ReportClass.hpp"
#include "sessao/u_dm_conexao.hpp"

namespace ondaria {

/// What a launch decided, kept while its page waits for its first event without the main module
/// and main form (a launched page nobody used costs only this): the main module made again takes
/// it, so the launch record is not deciphered again and nothing is read again.
struct RegistroLancamento {
    /// The session globals as the launch left them (databases, service, key, versions).
    TGlobaisSessao globais;
    bool LancadoComUsuario = false;
    /// The user record the launch loaded (the main system's, or the installation's default user).
    DataPacket usuario;
    std::string db_conexao, lg_conexao, ft_conexao;
    bool ImportouCEP = false;
    std::shared_ptr<const DadosInstalacao> Instalacao;
    /// The main form's part: the visibility of its actions and menu entries after the
    /// permissions pass, and the crest it published.
    std::vector<bool> menus;
    std::string brasao_url;
    std::filesystem::path brasao_arquivo;
};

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

private:
    const Ajustes& m_ajustes;
    std::unique_ptr<Tdm> m_dm;
    /// What the launch found of the postal-code table, for a data module made after a rest.
    bool m_importou_cep = false;

public:
    /// The session's data module (connections, general datasets, ciphers), made on first use: a
    /// session that has only shown its page and forms never makes it.
    Tdm& dm();
    /// The data module, if something has made it.
    Tdm* dm_criado() const { return m_dm.get(); }
    TdmConexao dmConexao;
    /// The session was launched by the main system with an operator's user record (not a direct
    /// "tela=" launch, which works as the installation's default user).
    bool LancadoComUsuario = false;
    /// The installation row as this session's launch read it (the copy the sessions share): the
    /// module switches stay as they were at the launch for the whole session. Empty before.
    std::shared_ptr<const DadosInstalacao> Instalacao;
    /// The session's report object, made by the main form when it is created.
    std::unique_ptr<TReportClass> _REL;

    /// What the launch decided, to keep while the session rests (the main form adds its part).
    RegistroLancamento registro_lancamento();

private:
    /// Takes up a launch's outcome (the module made again after the session rested).
    void retoma(const RegistroLancamento& r);
    Sessao* m_sessao = nullptr;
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
