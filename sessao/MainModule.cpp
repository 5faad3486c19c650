#include "sessao/MainModule.hpp"

#include <utility>

#include "base/contexto.hpp"
#include "data/u_mensagens.hpp"

namespace ondaria {

TuMM::TuMM(std::string cache_path, const Ajustes& ajustes) : dm(*this, ajustes), dmConexao(*this, dm) {
    UniGUIMainModuleCreate(cache_path);
}

TuMM::TuMM(Sessao& sessao) : TuMM(sessao.caminho_cache().string() + "/") {
    // Made inside one of the session's requests: it is the thread's module from now until the
    // request ends, and again during each later request.
    define_uMM(this);
    sessao.ao_iniciar_requisicao([this] { define_uMM(this); });
    // The end of the request takes it out of the thread's context.
    sessao.ao_fim_requisicao([this] { dm.fim_requisicao(); });
}

TuMM::~TuMM() {
    if (uMM() == this) define_uMM(nullptr);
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
