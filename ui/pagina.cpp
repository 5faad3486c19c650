#include "ui/pagina.hpp"

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/contexto.hpp"
#include "base/texto.hpp"
#include "data/u_trata_erros.hpp"
#include "http/sessoes.hpp"
#include "ui/ServerModule.hpp"

namespace ondaria::ui {

namespace {

constexpr std::string_view kRotaEvento = "/ev";

/// The pieces of a message text: its lines ("\r" or "\n" break a line).
void texto_com_quebras(HtmlWriter& w, std::string_view texto) {
    size_t ini = 0;
    while (true) {
        const size_t fim = texto.find_first_of("\r\n", ini);
        w.text(texto.substr(ini, fim == std::string_view::npos ? std::string_view::npos : fim - ini));
        if (fim == std::string_view::npos) break;
        w.open("br").close();
        ini = fim + 1;
        if (texto[fim] == '\r' && ini < texto.size() && texto[ini] == '\n') ++ini;
    }
}

std::string icone(int tipo) {
    const std::string_view arq = icone_mensagem(tipo);
    return "files/imgs/marvento/icones/" + std::string(arq);
}

}  // namespace

// --- Contexto ------------------------------------------------------------------------------------

void Contexto::evento(HtmlWriter& w, const Controle& c, std::string_view evento, std::string_view gatilho,
                      std::string_view argumento, std::string_view mascara) const {
    const Formulario* f = c.dono();
    if (!f) return;
    std::string vals;
    vals.reserve(64 + argumento.size());
    vals += "{\"_f\":";
    acrescenta_texto_json(vals, f->Name());
    vals += ",\"_c\":";
    acrescenta_texto_json(vals, f == &c ? std::string_view() : std::string_view(c.Name()));
    vals += ",\"_e\":";
    acrescenta_texto_json(vals, evento);
    if (!argumento.empty()) {
        vals += ",\"_a\":";
        acrescenta_texto_json(vals, argumento);
    }
    vals += '}';
    w.attr("hx-post", kRotaEvento).attr("hx-vals", vals).attr("hx-include", "#" + f->id());
    w.attr("hx-swap", "none");
    if (!gatilho.empty()) w.attr("hx-trigger", gatilho);
    const std::string& m = mascara.empty() ? f->MascaraPadrao : std::string(mascara);
    if (!m.empty()) w.attr("data-mascara-espera", m);
}

void Contexto::escreve_embutido(HtmlWriter& w, const Formulario& f) {
    if (marcadores) {
        w.open("section").attr("id", f.id()).close();
        return;
    }
    const Formulario* antes = formulario;
    formulario = &f;
    f.escreve(w, *this);
    formulario = antes;
}

// --- Pagina --------------------------------------------------------------------------------------

namespace {

// A page used outside a request (its own start-up, tests) serves as one of its own, so that the
// session's start and end hooks run as they do for every request; inside a request nothing is
// set again.
class RequisicaoPropria {
public:
    explicit RequisicaoPropria(Sessao& sessao) : m_sessao(contexto::ativo() ? nullptr : &sessao) {
        if (m_sessao) m_sessao->inicia_requisicao();
    }
    ~RequisicaoPropria() {
        if (m_sessao) m_sessao->fim_requisicao();
    }
    RequisicaoPropria(const RequisicaoPropria&) = delete;
    RequisicaoPropria& operator=(const RequisicaoPropria&) = delete;

private:
    Sessao* m_sessao;
};

}  // namespace

Pagina::Pagina(Sessao& sessao) : m_sessao(sessao) {
    // Made inside a request: the page is that request's from now on, and each later one's.
    entra();
    sessao.ao_iniciar_requisicao([this] { entra(); });
}

Pagina::~Pagina() {
    // Suspended handlers go first: their frames may refer to forms.
    m_suspensas.clear();
    if (contexto::atual<Pagina>() == this) contexto::define<Pagina>(nullptr);
    if (mensageiro_atual() == this) define_mensageiro(nullptr);
}

Pagina* Pagina::atual() {
    return contexto::atual<Pagina>();
}

void Pagina::entra() {
    contexto::define<Pagina>(this);
    define_mensageiro(this);
    m_caixas.clear();
    m_remover.clear();
    m_efeitos_json.clear();
}

void Pagina::registra(Formulario* f) {
    m_formularios.push_back(f);
}

void Pagina::desregistra(Formulario* f) {
    std::erase(m_formularios, f);
    std::erase(m_modais, f);
    m_resumos.erase(f);
    if (m_principal == f) m_principal = nullptr;
}

Formulario* Pagina::procura(std::string_view nome) const {
    for (Formulario* f : m_formularios)
        if (f->Name() == nome) return f;
    return nullptr;
}

void Pagina::abre_modal(Formulario* f) {
    std::erase(m_modais, f);
    m_modais.push_back(f);
}

void Pagina::fecha_modal(Formulario* f) {
    std::erase(m_modais, f);
}

namespace {
/// A message box up to its buttons: the backdrop, the box and the icon with the text. The
/// caller writes the buttons and closes the three open elements.
void abre_caixa(HtmlWriter& w, const std::string& id, int tipo, std::string_view alt, std::string_view texto) {
    w.open("div").attr("class", "caixa-fundo").attr("id", id);
    w.open("div").attr("class", "caixa").attr("role", "alertdialog").attr("aria-modal", "true");
    w.attr("aria-labelledby", id + "-t");
    w.open("div").attr("class", "mensagem").attr("id", id + "-t");
    w.open("img").attr("width", "36px").attr("height", "36px").attr("src", icone(tipo)).attr("align", "middle");
    w.attr("alt", alt).close();
    w.text(" ").open("span");
    texto_com_quebras(w, texto);
    w.close().close();
    w.open("div").attr("class", "caixa-botoes");
}
}  // namespace

void Pagina::mensagem(const std::string& texto, int tipo) {
    const std::string id = "cx-" + hex_aleatorio(6);
    HtmlWriter w;
    abre_caixa(w, id, tipo,
               tipo == mtErro     ? "Erro"
               : tipo == mtAlerta ? "Atenção"
               : tipo == mtInfo   ? "Informação"
                                  : "Ajuda",
               texto);
    w.open("button").attr("type", "button").attr("class", "btn-silver").attr("data-fecha-caixa", id).attr("autofocus");
    w.text("OK").close();
    w.close().close().close();
    m_caixas += w.str();
}

void Pagina::efeito(const nlohmann::json& e) {
    if (!m_efeitos_json.empty()) m_efeitos_json += ",";
    m_efeitos_json += e.dump();
}

void Pagina::notifica(const std::string& texto, int tipo, int tempo_ms, bool espera_movimento, bool fecha_clique) {
    nlohmann::json e = {{"tipo", "notifica"},           {"kind", tipo},
                        {"timeout", tempo_ms},          {"waitForMove", espera_movimento},
                        {"clickToClose", fecha_clique}, {"texto", escape_html(texto)}};
    efeito(e);
}

void Pagina::foco(const std::string& id) {
    efeito(nlohmann::json{{"tipo", "foco"}, {"id", id}});
}

void Pagina::abre_janela(const std::string& url) {
    efeito(nlohmann::json{{"tipo", "abre-janela"}, {"url", url}});
}

void Pagina::baixa(const std::string& url) {
    efeito(nlohmann::json{{"tipo", "baixa"}, {"url", url}});
}

void Pagina::imprime_frame(const std::string& id) {
    efeito(nlohmann::json{{"tipo", "imprime"}, {"id", id}});
}

void Pagina::imprime_url(const std::string& url) {
    efeito(nlohmann::json{{"tipo", "imprime-url"}, {"url", url}});
}

void Pagina::encerra(std::string mensagem) {
    m_encerra = std::move(mensagem);
}

void Pagina::pede_confirmacao(MensagemConfirma* pergunta, std::coroutine_handle<> h) {
    m_pergunta = pergunta;
    m_continua = h;
    m_token_pergunta = hex_aleatorio(12);
    const std::string id = "cf-" + m_token_pergunta;
    HtmlWriter w;
    abre_caixa(w, id, mtAjuda, "Confirmação", pergunta->texto);
    for (const auto& [rotulo, resultado] : {std::pair{"Sim", mrYes}, std::pair{"Não", mrNo}}) {
        w.open("button").attr("type", "button").attr("class", "btn-silver").attr("data-fecha-caixa", id);
        if ((resultado == mrNo) == pergunta->padraoNao) w.attr("autofocus");
        nlohmann::json vals = {{"_e", "resposta"}, {"_k", m_token_pergunta}, {"_r", std::to_string(resultado)}};
        w.attr("hx-post", kRotaEvento).attr("hx-vals", vals.dump()).attr("hx-swap", "none");
        w.text(rotulo).close();
    }
    w.close().close().close();
    m_caixas += w.str();
}

uint64_t Pagina::resumo_formulario(const Formulario& f) const {
    HtmlWriter w{HtmlWriter::SoResumo{}};
    Contexto ctx;
    ctx.formulario = &f;
    ctx.marcadores = true;
    f.escreve(w, ctx);
    return w.resumo();
}

std::string Pagina::escreve_formulario(const Formulario& f, bool marcadores) const {
    HtmlWriter w;
    Contexto ctx;
    ctx.formulario = &f;
    ctx.marcadores = marcadores;
    f.escreve(w, ctx);
    return w.str();
}

std::string Pagina::escreve_modais() const {
    HtmlWriter w;
    for (const Formulario* f : m_modais) {
        w.open("div").attr("class", "modal-fundo").attr("id", "m-" + f->Name());
        w.open("div").attr("class", "modal").attr("role", "dialog").attr("aria-modal", "true");
        w.attr("aria-labelledby", "t-" + f->Name());
        w.open("div").attr("class", "modal-titulo");
        w.open("h2").attr("id", "t-" + f->Name()).text(f->Caption).close();
        nlohmann::json vals = {{"_f", f->Name()}, {"_c", ""}, {"_e", "fechar"}};
        w.open("button").attr("type", "button").attr("class", "modal-fechar").attr("aria-label", "Fechar");
        w.attr("hx-post", kRotaEvento).attr("hx-vals", vals.dump()).attr("hx-swap", "none").text("×").close();
        w.close();
        Contexto ctx;
        ctx.formulario = f;
        HtmlWriter corpo;
        f->escreve(corpo, ctx);
        w.raw(corpo.fragment());
        w.close().close();
    }
    return w.str();
}

void Pagina::executa_tarefa(Tarefa t) {
    if (t.concluida()) {
        t.verifica();
        return;
    }
    m_suspensas.push_back(std::move(t));
}

void Pagina::libera_concluidas() {
    // Handlers that finished are let go; an error one raised is shown (the others are kept).
    for (size_t i = 0; i < m_suspensas.size();) {
        if (!m_suspensas[i].concluida()) {
            ++i;
            continue;
        }
        Tarefa t = std::move(m_suspensas[i]);
        m_suspensas.erase(m_suspensas.begin() + static_cast<long>(i));
        t.verifica();
    }
}

void Pagina::executa(const Evento& e) {
    RequisicaoPropria requisicao(m_sessao);
    executa_tarefa(e());
}

namespace {
std::vector<std::string>& arquivos_da_pagina() {
    static std::vector<std::string> lista;
    return lista;
}
}  // namespace

std::string Pagina::documento() {
    const TUniServerModule& mod = UniServerModule();
    HtmlWriter w;
    w.doctype().open("html").attr("lang", "pt-BR").open("head");
    w.open("meta").attr("charset", "utf-8").close();
    w.open("meta").attr("name", "viewport").attr("content", "width=device-width, initial-scale=1").close();
    w.open("meta").attr("name", "htmx-config");
    w.attr(
        "content",
        R"({"includeIndicatorStyles":false,"allowEval":false,"allowScriptTags":false,"historyEnabled":false,"selfRequestsOnly":true})");
    w.close();
    w.element("title", m_principal && !m_principal->Caption.empty() ? m_principal->Caption : mod.Title);
    w.open("link").attr("rel", "icon").attr("href", "files/imgs/logo2.png").close();
    for (const std::string& arquivo : arquivos_da_pagina()) {
        const std::string url = "files/" + arquivo;
        if (arquivo.rfind("css/", 0) == 0)
            w.open("link").attr("rel", "stylesheet").attr("href", url).close();
        else
            w.open("script").attr("src", url).close();
    }
    w.open("script").attr("src", "files/js/htmx.min.js").close();
    w.close();  // head
    // Every request of the page names its session by this key (the cookie names the browser).
    nlohmann::json chave = {{std::string(kCabecalhoSessao), m_sessao.id().texto()}};
    w.open("body").attr("style", "background:" + mod.BGColor).attr("hx-headers", chave.dump());
    std::string pagina = w.str();
    // The body is written in pieces that writers produced.
    pagina.resize(pagina.size() - std::string_view("</body></html>").size());

    m_resumos.clear();
    for (const Formulario* f : m_formularios)
        if (f->Showing()) m_resumos[f] = resumo_formulario(*f);
    m_modais_mostrados.clear();
    for (const Formulario* f : m_modais) m_modais_mostrados.push_back(f->Name());

    pagina += "<div id=\"principal\">";
    if (m_principal && m_principal->Showing()) pagina += escreve_formulario(*m_principal, false);
    pagina += "</div><div id=\"modais\">" + escreve_modais() + "</div>";
    pagina += "<div id=\"mensagens\">" + m_caixas + "</div>";
    HtmlWriter fim;
    fim.open("div")
        .attr("id", "mascara-global")
        .attr("class", "mascara")
        .attr("role", "status")
        .attr("aria-live", "polite");
    fim.open("span").attr("class", "mascara-texto").text(mod.ServerMessages.LoadingMessage).close();
    fim.close();
    fim.open("div")
        .attr("id", "efeitos-iniciais")
        .attr("hidden")
        .attr("data-efeitos", "[" + m_efeitos_json + "]")
        .close();
    pagina += fim.str();
    pagina += "</body></html>";
    m_caixas.clear();
    m_efeitos_json.clear();
    return pagina;
}

Resposta Pagina::abre(Requisicao& req, const FabricaPrincipal& fabrica) {
    RequisicaoPropria requisicao(m_sessao);
    try {
        fabrica(m_sessao, req.query);
    } catch (const std::exception& e) {
        MostraErro(e);
    }
    // A refused launch shows the terminate page with its reason.
    if (m_encerra) return termina_sessao(req, *m_encerra);
    Resposta r;
    r.corpo = documento();
    r.cabecalho("Cache-Control", "no-store");
    return r;
}

Resposta Pagina::trata_evento(Requisicao& req) {
    RequisicaoPropria requisicao(m_sessao);

    const std::string e = req.form.valor("_e");
    try {
        if (e == "resposta") {
            // The answer to the question the page shows; any other is stale.
            if (m_pergunta && req.form.valor("_k") == m_token_pergunta) {
                int r = 0;
                try {
                    r = std::stoi(req.form.valor("_r"));
                } catch (...) {
                }
                m_pergunta->resultado = (r == mrYes || r == mrNo) ? r : mrNo;
                m_remover.push_back("cf-" + m_token_pergunta);
                m_pergunta = nullptr;
                m_token_pergunta.clear();
                auto h = std::exchange(m_continua, {});
                h.resume();
                libera_concluidas();
            }
            return resposta_evento(req);
        }
        // While a question waits, nothing else runs.
        if (m_pergunta) return resposta_evento(req);

        Formulario* f = procura(req.form.valor("_f"));
        if (!f || !f->Showing()) return resposta_evento(req);
        // Under a modal form only the topmost modal form takes events.
        if (!m_modais.empty() && f != m_modais.back()) return resposta_evento(req);

        // The posted values go into the form's controls: only into those the citizen can see and
        // use on the form shown (a hidden or disabled field keeps what the server put there).
        for (const auto& [nome, valor] : req.form.todos()) {
            if (nome.empty() || nome[0] == '_') continue;
            if (nome.size() > 3 && nome.compare(nome.size() - 3, 3, "__q") == 0) {
                if (auto* cb = dynamic_cast<ComboBox*>(f->procura(nome.substr(0, nome.size() - 3))); cb && cb->Ativo())
                    cb->Consulta = corta_texto(valor, 200);  // a search text, never longer than this
                continue;
            }
            if (Controle* c = f->procura(nome); c && c->Ativo()) c->recebe(valor);
        }
        // Files go into the session's cache folder under names of our own; the browser's name is
        // kept only as information.
        for (const ArquivoEnviado& a : req.arquivos) {
            auto* up = dynamic_cast<Upload*>(f->procura(a.campo));
            if (!up || !up->Ativo()) continue;
            const auto destino = m_sessao.pasta_cache() / ("envio-" + hex_aleatorio(8));
            std::ofstream(destino, std::ios::binary)
                .write(a.conteudo.data(), static_cast<std::streamsize>(a.conteudo.size()));
            up->Recebido = Upload::Arquivo{a.nome, a.tipo, destino.string(), a.conteudo.size()};
        }
        const std::string nome_controle = req.form.valor("_c");
        Tarefa tarefa;
        if (nome_controle.empty()) {
            if (e == "fechar") f->Close();
        } else if (Controle* c = f->procura(nome_controle); c && c->Ativo()) {
            c->dispara(e, req.form.valor("_a"), tarefa);
        }
        executa_tarefa(std::move(tarefa));
        // A handler waiting for a form may have gone on and finished with this event.
        libera_concluidas();
    } catch (const std::exception& ex) {
        MostraErro(ex);
    }
    return resposta_evento(req);
}

Resposta Pagina::resposta_evento(Requisicao& req) {
    if (m_encerra) return termina_sessao(req, *m_encerra);

    std::string corpo;
    // The modal forms, when the set of them changed.
    std::vector<std::string> nomes_modais;
    for (const Formulario* f : m_modais) nomes_modais.push_back(f->Name());
    const bool modais_mudaram = nomes_modais != m_modais_mostrados;

    std::map<const Formulario*, uint64_t> novos;
    for (const Formulario* f : m_formularios)
        if (f->Showing()) novos[f] = resumo_formulario(*f);

    auto mudou = [&](const Formulario* f) {
        auto a = m_resumos.find(f);
        return a == m_resumos.end() || a->second != novos[f];
    };
    const bool principal_mudou = m_principal && m_principal->Showing() && mudou(m_principal);
    if (principal_mudou) {
        corpo +=
            "<div id=\"principal\" hx-swap-oob=\"innerHTML\">" + escreve_formulario(*m_principal, false) + "</div>";
    }
    for (const Formulario* f : m_formularios) {
        if (!f->Showing() || f == m_principal || !mudou(f)) continue;
        if (f->exibicao() == Exibicao::Modal && modais_mudaram) continue;
        if (f->exibicao() == Exibicao::Embutido && principal_mudou) continue;
        std::string html = escreve_formulario(*f, false);
        // Replace the form's element by its id.
        const std::string abre = "<section ";
        if (html.compare(0, abre.size(), abre) == 0) html.insert(abre.size(), "hx-swap-oob=\"true\" ");
        corpo += html;
    }
    if (modais_mudaram) corpo += "<div id=\"modais\" hx-swap-oob=\"innerHTML\">" + escreve_modais() + "</div>";
    for (const std::string& id : m_remover) {
        HtmlWriter w;
        w.open("div").attr("id", id).attr("hx-swap-oob", "delete").close();
        corpo += w.str();
    }
    if (!m_caixas.empty()) corpo += "<div id=\"mensagens\" hx-swap-oob=\"beforeend\">" + m_caixas + "</div>";

    m_resumos = std::move(novos);
    m_modais_mostrados = std::move(nomes_modais);

    Resposta r;
    r.corpo = std::move(corpo);
    r.cabecalho("Cache-Control", "no-store");
    if (!m_efeitos_json.empty())
        r.cabecalho("HX-Trigger-After-Settle", "{\"ondaria-efeitos\":{\"lista\":[" + m_efeitos_json + "]}}");
    m_caixas.clear();
    m_remover.clear();
    m_efeitos_json.clear();
    return r;
}

// --- Routes --------------------------------------------------------------------------------------

void registra_rotas(Servidor& servidor, FabricaPrincipal principal) {
    // The files every page loads, as far as the files folder has them (read once).
    auto& lista = arquivos_da_pagina();
    lista.clear();
    for (const std::string& arquivo : UniServerModule().CustomFiles) {
        const std::string caminho = arquivo.substr(0, arquivo.find('?'));
        if (std::filesystem::is_regular_file(servidor.config().pasta_web / "files" / caminho)) lista.push_back(arquivo);
    }
    // Every page load (a launch, a reload, another tab) is a session of its own; the others of
    // the same browser go on.
    servidor.rota("GET", "/", UsoSessao::Cria,
                  [principal](Requisicao& req) { return req.sessao().instancia<Pagina>().abre(req, principal); });
    servidor.rota("POST", std::string(kRotaEvento), UsoSessao::Exige, [](Requisicao& req) {
        // Events come only from the page's own scripts (htmx sends HX-Request; a form of another
        // site cannot).
        if (!req.htmx) return Resposta::texto("Requisição recusada.", 403);
        Sessao& s = req.sessao();
        Pagina* pg = s.procura<Pagina>();
        if (!pg || !pg->principal()) return pagina_inteira(req, UniServerModule().pagina_sessao_invalida("/"));
        return pg->trata_evento(req);
    });
}

}  // namespace ondaria::ui
