/*
 * Builds the session's main module and ties it to the session's requests. The connection module
 * reaches the data module only through dm(), which makes it on first use. Hooks installed on the
 * session set this module as the thread's current one at each request start, and end each request
 * on the data module if one exists. registro_lancamento and retoma carry the launch's outcome
 * across a rest of the session. The free report functions reach the session's report object
 * through the thread's current module.
 */
#include "sessao/MainModule.hpp"

#include <utility>

#include "base/contexto.hpp"
#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"

namespace ondaria {

TuMM::TuMM(std::string cache_path, const Ajustes& ajustes)
    : m_ajustes(ajustes), dmConexao(*this, ajustes, [this]() -> Tdm& { return dm(); }) {
    UniGUIMainModuleCreate(cache_path);
}

TuMM::TuMM(Sessao& sessao) : TuMM(sessao.caminho_cache().string() + "/") {
    m_sessao = &sessao;
    // Made inside one of the session's requests: it is the thread's module from now until the
    // request ends, and again during each later request.
    define_uMM(this);
    // Both hooks are registered with this as owner, so the destructor's esquece_ganchos removes
    // them.
    sessao.ao_iniciar_requisicao([this] { define_uMM(this); }, this);
    // The end of the request takes it out of the thread's context.
    sessao.ao_fim_requisicao(
        [this] {
            // Does not call dm(): a request that made no data module leaves none made.
            if (m_dm) m_dm->fim_requisicao();
        },
        this);
    // Made again after the session rested: the launch's outcome, as it was.
    if (const RegistroLancamento* r = sessao.procura<RegistroLancamento>()) retoma(*r);
}

Tdm& TuMM::dm() {
    if (!m_dm) {
        m_dm = std::make_unique<Tdm>(*this, m_ajustes);
        // Hands the postal-code flag taken up by retoma to a data module made after the rest.
        m_dm->ImportouCEP = m_importou_cep;
    }
    return *m_dm;
}

TuMM::~TuMM() {
    if (m_sessao) m_sessao->esquece_ganchos(this);
    // Clears the thread's context only when it still points at this module.
    if (uMM() == this) define_uMM(nullptr);
}

RegistroLancamento TuMM::registro_lancamento() {
    RegistroLancamento r;
    r.globais = static_cast<const TGlobaisSessao&>(*this);
    r.LancadoComUsuario = LancadoComUsuario;
    r.usuario = dmConexao.usuario();
    r.db_conexao = dmConexao._DBCONEXAO;
    r.lg_conexao = dmConexao._LGCONEXAO;
    r.ft_conexao = dmConexao._FTCONEXAO;
    r.ImportouCEP = m_dm && m_dm->ImportouCEP;
    r.Instalacao = Instalacao;
    return r;
}

void TuMM::retoma(const RegistroLancamento& r) {
    static_cast<TGlobaisSessao&>(*this) = r.globais;
    LancadoComUsuario = r.LancadoComUsuario;
    // A null user packet leaves the connection module's user as it is.
    if (!r.usuario.nulo) dmConexao.retoma_usuario(r.usuario);
    dmConexao._DBCONEXAO = r.db_conexao;
    dmConexao._LGCONEXAO = r.lg_conexao;
    dmConexao._FTCONEXAO = r.ft_conexao;
    m_importou_cep = r.ImportouCEP;
    Instalacao = r.Instalacao;
}

void TuMM::UniGUIMainModuleCreate(const std::string& cache_path) {
    VELTO_FOTO = std::stringstream();
    CAM_SESSAO = cache_path;
    CAM_TELA.clear();
    CAM_PROTOCOLO.clear();
}

TuMM* uMM() {
    return contexto::atual<TuMM>();
}

TuMM* define_uMM(TuMM* mm) {
    return contexto::define<TuMM>(mm);
}

bool CarregaLayoutPadrao(TppReport& relatorio, const std::string& origem) {
    TuMM* mm = uMM();
    // False when there is no current module or no report object, so the built-in design is kept.
    return mm && mm->_REL && CarregaLayoutPadrao(*mm->_REL, relatorio, origem);
}

void GeraImpressao(const std::string& arquivoNome, TppReport& relatorio) {
    TuMM* mm = uMM();
    if (!mm || !mm->_REL) {
        Mensagem("Erro, Não foi possível gerar a impressão do documento", mtErro);
        return;
    }
    GeraImpressao(*mm->_REL, arquivoNome, relatorio);
}

bool CarregaLayoutPorNome(TppReport& relatorio, const std::string& nome) {
    TuMM* mm = uMM();
    return mm && mm->_REL && CarregaLayoutPorNome(*mm->_REL, relatorio, nome);
}

}  // namespace ondaria
