#include "ui/pagina.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "base/contexto.hpp"
#include "base/texto.hpp"
#include "data/u_trata_erros.hpp"
#include "http/estaticos.hpp"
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
    // Unique in the page, which is all a box's id needs.
    const std::string id = "cx-" + std::to_string(++m_caixas_feitas);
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

void Pagina::efeito_id(std::string_view tipo, std::string_view id) {
    // The most frequent effects (every check moves the focus) are written without a JSON object.
    if (!m_efeitos_json.empty()) m_efeitos_json += ",";
    m_efeitos_json += "{\"id\":";
    acrescenta_texto_json(m_efeitos_json, id);
    m_efeitos_json += ",\"tipo\":";
    acrescenta_texto_json(m_efeitos_json, tipo);
    m_efeitos_json += '}';
}

void Pagina::foco(const std::string& id) {
    efeito_id("foco", id);
}

void Pagina::abre_janela(const std::string& url, int largura, int altura) {
    nlohmann::json e{{"tipo", "abre-janela"}, {"url", url}};
    if (largura > 0 && altura > 0) {
        e["largura"] = largura;
        e["altura"] = altura;
    }
    efeito(e);
}

void Pagina::mostra(const std::string& id) {
    efeito_id("mostra", id);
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

std::string Pagina::espera_resposta(const std::string& prefixo, std::function<void(const Parametros&)> responde,
                                    std::coroutine_handle<> h) {
    m_responde = std::move(responde);
    m_continua = h;
    m_token_pergunta = hex_aleatorio(12);
    m_caixa_pergunta = prefixo + m_token_pergunta;
    return m_caixa_pergunta;
}

namespace {
/// The attributes of a button that answers the waiting question with a result.
void responde_com(HtmlWriter& w, const std::string& token, int resultado) {
    nlohmann::json vals = {{"_e", "resposta"}, {"_k", token}, {"_r", std::to_string(resultado)}};
    w.attr("hx-post", kRotaEvento).attr("hx-vals", vals.dump()).attr("hx-swap", "none");
}

/// The title bar of a dialog box, with the close button that answers "cancel".
void titulo_caixa(HtmlWriter& w, const std::string& id, const std::string& token, const std::string& titulo) {
    w.open("div").attr("class", "modal-titulo");
    w.open("h2").attr("id", id + "-t").text(titulo).close();
    w.open("button").attr("type", "button").attr("class", "modal-fechar").attr("aria-label", "Fechar");
    w.attr("data-fecha-caixa", id).attr("data-cancela");
    responde_com(w, token, mrCancel);
    w.text("×").close();
    w.close();
}
}  // namespace

void Pagina::pede_confirmacao(MensagemConfirma* pergunta, std::coroutine_handle<> h) {
    const std::string id = espera_resposta(
        "cf-",
        [pergunta](const Parametros& p) {
            int r = 0;
            try {
                r = std::stoi(p.valor("_r"));
            } catch (...) {
            }
            pergunta->resultado = (r == mrYes || r == mrNo) ? r : mrNo;
        },
        h);
    HtmlWriter w;
    abre_caixa(w, id, mtAjuda, "Confirmação", pergunta->texto);
    for (const auto& [rotulo, resultado] : {std::pair{"Sim", mrYes}, std::pair{"Não", mrNo}}) {
        w.open("button").attr("type", "button").attr("class", "btn-silver").attr("data-fecha-caixa", id);
        if ((resultado == mrNo) == pergunta->padraoNao) w.attr("autofocus");
        responde_com(w, m_token_pergunta, resultado);
        w.text(rotulo).close();
    }
    w.close().close().close();
    m_caixas += w.str();
}

void Pagina::pede_dialogo(DialogoPergunta* d, std::coroutine_handle<> h) {
    const std::vector<DialogoPergunta::Botao> botoes = d->Botoes();
    const std::string id = espera_resposta(
        "dg-",
        [d, botoes](const Parametros& p) {
            // Only a result that one of the buttons offered counts; anything else is a close.
            int r = mrCancel;
            try {
                r = std::stoi(p.valor("_r"));
            } catch (...) {
            }
            bool oferecido = false;
            for (const auto& b : botoes) oferecido = oferecido || b.resultado == r;
            d->Fecha(oferecido ? r : mrCancel);
        },
        h);
    HtmlWriter w;
    w.open("div").attr("class", "caixa-fundo").attr("id", id);
    w.open("div").attr("class", "caixa dialogo").attr("id", "FormDialogRunTime").attr("role", "alertdialog");
    w.attr("aria-modal", "true").attr("aria-labelledby", id + "-t").attr("aria-describedby", id + "-m");
    w.attr("style", "max-width:" + std::to_string(d->Largura() + 250) + "px");
    titulo_caixa(w, id, m_token_pergunta, d->titulo);
    w.open("div").attr("class", "dialogo-corpo");
    w.open("img").attr("width", "32").attr("height", "32").attr("src", icone(d->tipo)).attr("alt", "").close();
    std::string texto = d->mensagem;
    for (char& c : texto)
        if (c == '\r') c = '\n';
    w.open("textarea").attr("id", id + "-m").attr("class", "memo-dialogo").attr("name", "MemoFormDialog");
    w.attr("readonly").attr("rows", "5").attr("aria-label", "Mensagem").text(texto).close();
    w.close();
    w.open("div").attr("class", "caixa-botoes");
    bool primeiro = true;
    for (const auto& b : botoes) {
        w.open("button").attr("type", "button").attr("class", "btn-silver").attr("data-fecha-caixa", id);
        w.attr("data-mascara-espera", "Processando...");
        if (std::exchange(primeiro, false)) w.attr("autofocus");
        responde_com(w, m_token_pergunta, b.resultado);
        w.text(b.legenda).close();
    }
    w.close().close().close();
    m_caixas += w.str();
}

void Pagina::pede_texto(PedeTexto* pergunta, std::coroutine_handle<> h) {
    const std::string id = espera_resposta(
        "tx-",
        [pergunta](const Parametros& p) {
            if (p.valor("_r") == std::to_string(mrOk))
                pergunta->resultado = corta_texto(p.valor("_t"), pergunta->max);
            else
                pergunta->resultado.reset();
        },
        h);
    HtmlWriter w;
    w.open("div").attr("class", "caixa-fundo").attr("id", id);
    w.open("div").attr("class", "caixa").attr("role", "dialog").attr("aria-modal", "true");
    w.attr("aria-labelledby", id + "-t");
    titulo_caixa(w, id, m_token_pergunta, pergunta->titulo);
    // Enter sends the text: the answer goes out as the form's submission.
    w.open("form").attr("class", "pede-texto");
    responde_com(w, m_token_pergunta, mrOk);
    w.open("label").attr("for", id + "-i").text(pergunta->pergunta).close();
    w.open("input").attr("type", "text").attr("id", id + "-i").attr("name", "_t").attr("value", pergunta->valor);
    w.attr("maxlength", std::to_string(pergunta->max)).attr("autocomplete", "off").attr("autofocus").close();
    w.open("div").attr("class", "caixa-botoes");
    // The box stays until the answer is in (the server takes it off): a box taken off at the
    // click would take the form with it before it is sent.
    w.open("button").attr("type", "submit").attr("class", "btn-silver").text("OK").close();
    w.open("button").attr("type", "button").attr("class", "btn-silver").attr("data-fecha-caixa", id);
    responde_com(w, m_token_pergunta, mrCancel);
    w.text("Cancelar").close();
    w.close().close().close().close();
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
// The page's picture and the htmx script, with their versions.
std::string& icone_da_pagina() {
    static std::string url = "files/imgs/logo2.png";
    return url;
}
std::string& htmx_da_pagina() {
    static std::string url = "files/js/htmx.min.js";
    return url;
}
}  // namespace

std::vector<std::string> enderecos_arquivos(
    const std::vector<std::string>& lista,
    const std::function<std::optional<std::string>(const std::string&)>& versao) {
    std::vector<std::string> caminhos;
    std::map<std::string, std::string> carimbo;
    for (const std::string& arquivo : lista) {
        const size_t q = arquivo.find('?');
        const std::string caminho = arquivo.substr(0, q);
        if (std::find(caminhos.begin(), caminhos.end(), caminho) == caminhos.end()) caminhos.push_back(caminho);
        // A later entry with its own version stamp gives the address (the file keeps the place
        // of its first entry).
        if (q != std::string::npos) carimbo[caminho] = arquivo.substr(q);
    }
    std::vector<std::string> r;
    for (const std::string& caminho : caminhos) {
        const std::optional<std::string> v = versao(caminho);
        if (!v) continue;  // not in the files folder
        const auto c = carimbo.find(caminho);
        r.push_back(caminho + (c != carimbo.end() ? c->second : "?v=" + *v));
    }
    return r;
}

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
    w.open("link").attr("rel", "icon").attr("href", icone_da_pagina()).close();
    // Scripts are deferred: they run in order once the page is parsed, so it shows while they load.
    for (const std::string& arquivo : arquivos_da_pagina()) {
        const std::string url = "files/" + arquivo;
        if (arquivo.rfind("css/", 0) == 0)
            w.open("link").attr("rel", "stylesheet").attr("href", url).close();
        else
            w.open("script").attr("src", url).attr("defer").close();
    }
    w.open("script").attr("src", htmx_da_pagina()).attr("defer").close();
    w.close();  // head
    // Every request of the page names its session by this key (the cookie names the browser).
    nlohmann::json chave = {{std::string(kCabecalhoSessao), m_sessao.id().texto()}};
    w.open("body").attr("style", "background:" + mod.BGColor).attr("hx-headers", chave.dump());
    std::string pagina = w.str();
    // The body is written in pieces that writers produced.
    pagina.resize(pagina.size() - std::string_view("</body></html>").size());

    m_resumos.clear();
    for (Formulario* f : m_formularios) {
        if (!f->Showing()) continue;
        m_resumos[f] = resumo_formulario(*f);
        // The digests of the observed controls start from what the browser now has.
        f->observados_mudaram();
        f->marca_enviado();
    }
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
    fim.open("span").attr("class", "mascara-texto").attr("data-padrao", mod.ServerMessages.LoadingMessage);
    fim.text(mod.ServerMessages.LoadingMessage).close();
    fim.close();
    // Shown by the page's script while the connection to the server is lost.
    const RecuperacaoConexao& rec = mod.ConnectionFailureRecovery;
    fim.open("div")
        .attr("id", "conexao-perdida")
        .attr("class", "conexao-perdida")
        .attr("role", "alert")
        .attr("data-erro", rec.ErrorMessage)
        .attr("data-tentando", rec.RetryMessage)
        .attr("hidden");
    fim.open("span").attr("class", "conexao-texto").text(rec.ErrorMessage).close();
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

Resposta Pagina::abre(Requisicao& req, const FabricaPrincipal& fabrica, const Repouso* repouso) {
    RequisicaoPropria requisicao(m_sessao);
    m_lancamento = endereco_lancamento(req.query);
    const auto destino = req.cabecalho("Sec-Fetch-Dest");
    m_navegacao = !destino || iguais_sem_caixa(*destino, "document");
    try {
        fabrica(m_sessao, req.query);
    } catch (const std::exception& e) {
        MostraErro(e);
    }
    // A refused launch shows the terminate page with its reason.
    if (m_encerra) return termina_sessao(req, *m_encerra, m_lancamento);
    // A launch that told the citizen something (an error, a notice) keeps its page as it is.
    const bool sem_avisos = m_caixas.empty() && m_efeitos_json.empty();
    Resposta r;
    r.corpo = documento();
    r.cabecalho("Cache-Control", "no-store");
    if (repouso && sem_avisos) adormece(*repouso);
    return r;
}

void Pagina::adormece(const Repouso& repouso) {
    // Only a page that shows its main form alone, with nothing pending.
    if (!m_principal || !m_principal->Showing() || m_formularios.size() != 1 || !m_modais.empty() ||
        !m_suspensas.empty() || m_responde || m_encerra)
        return;
    const auto r = m_resumos.find(m_principal);
    if (r == m_resumos.end()) return;
    const uint64_t resumo = r->second;
    if (!repouso.adormece(m_sessao)) return;
    m_principal = nullptr;
    m_resumos.clear();
    m_repouso = &repouso;
    m_resumo_repouso = resumo;
}

void Pagina::desperta() {
    const Repouso* repouso = std::exchange(m_repouso, nullptr);
    Formulario& f = repouso->desperta(m_sessao);
    // The browser shows what the launch wrote: the event's answer compares the form made again
    // with that (a new form is always looked at) and sends it only if it differs.
    m_resumos[&f] = m_resumo_repouso;
    f.observados_mudaram();
}

Resposta Pagina::trata_evento(Requisicao& req) {
    // The page's script numbers its events. A browser sends a request again when the connection
    // closed before any answer came (a request that outlived the server's time limit, say): the
    // event has already run, and running it again would find its question answered, or book twice.
    // The repeated post gets the answer the first one was given, which the citizen never saw.
    const std::string numero = req.form.valor("_s");
    if (!numero.empty() && numero == m_numero_evento && m_resposta_evento) return *m_resposta_evento;
    Resposta r = executa_evento(req);
    if (!numero.empty()) {
        m_numero_evento = numero;
        m_resposta_evento = r;
    }
    return r;
}

Resposta Pagina::executa_evento(Requisicao& req) {
    RequisicaoPropria requisicao(m_sessao);

    const std::string e = req.form.valor("_e");
    try {
        if (m_repouso) desperta();
        if (e == "resposta") {
            // The answer to the question the page shows; any other is stale.
            if (m_responde && req.form.valor("_k") == m_token_pergunta) {
                auto responde = std::exchange(m_responde, {});
                m_remover.push_back(m_caixa_pergunta);
                m_token_pergunta.clear();
                responde(req.form);
                retoma(std::exchange(m_continua, {}));
                libera_concluidas();
            }
            return resposta_evento(req);
        }
        // While a question waits, nothing else runs.
        if (m_responde) return resposta_evento(req);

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
    if (m_encerra) return termina_sessao(req, *m_encerra, m_lancamento);

    std::string corpo;
    // The modal forms, when the set of them changed.
    std::vector<std::string> nomes_modais;
    for (const Formulario* f : m_modais) nomes_modais.push_back(f->Name());
    const bool modais_mudaram = nomes_modais != m_modais_mostrados;

    // Only a form that something was changed in is written again for a digest (a property set,
    // a control made or removed, an observed control showing something else); the others are as
    // the browser has them. A changed form is sent only when its digest differs, so that a value
    // set and set back within one event sends nothing.
    std::map<const Formulario*, uint64_t> novos;
    std::vector<const Formulario*> mudaram;
    for (Formulario* f : m_formularios) {
        if (!f->Showing()) continue;
        const bool observados = f->observados_mudaram();
        auto a = m_resumos.find(f);
        if (a != m_resumos.end() && !f->alterado() && !observados) {
            novos[f] = a->second;
            continue;
        }
        const uint64_t r = resumo_formulario(*f);
        novos[f] = r;
        if (a == m_resumos.end() || a->second != r) mudaram.push_back(f);
    }

    auto mudou = [&](const Formulario* f) { return std::find(mudaram.begin(), mudaram.end(), f) != mudaram.end(); };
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
    for (Formulario* f : m_formularios)
        if (f->Showing()) f->marca_enviado();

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

void registra_rotas(Servidor& servidor, FabricaPrincipal principal, const Repouso* repouso) {
    // The files every page loads, as far as the files folder has them (read once).
    // A file listed twice is loaded once; every address carries the file's version, so browsers
    // keep it until the file changes.
    const std::filesystem::path pasta = servidor.config().pasta_web / "files";
    const auto versao = [&pasta](const std::string& caminho) -> std::optional<std::string> {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(pasta / caminho, ec)) return std::nullopt;
        return versao_arquivo(pasta / caminho);
    };
    arquivos_da_pagina() = enderecos_arquivos(UniServerModule().CustomFiles, versao);
    for (auto [url, caminho] :
         {std::pair{&icone_da_pagina(), "imgs/logo2.png"}, std::pair{&htmx_da_pagina(), "js/htmx.min.js"}})
        if (const auto v = versao(caminho)) *url = "files/" + std::string(caminho) + "?v=" + *v;
    // Every page load (a launch, a reload, another tab) is a session of its own; the others of
    // the same browser go on.
    servidor.rota("GET", "/", UsoSessao::Cria, [principal, repouso](Requisicao& req) {
        return req.sessao().instancia<Pagina>().abre(req, principal, repouso);
    });
    servidor.rota("POST", std::string(kRotaEvento), UsoSessao::Exige, [](Requisicao& req) {
        // Events come only from the page's own scripts (htmx sends HX-Request; a form of another
        // site cannot).
        if (!req.htmx) return Resposta::texto("Requisição recusada.", 403);
        Sessao& s = req.sessao();
        Pagina* pg = s.procura<Pagina>();
        if (!pg || (!pg->principal() && !pg->repousando()))
            return pagina_inteira(req, UniServerModule().pagina_sessao_invalida(endereco_de_lancamento(req)));
        return pg->trata_evento(req);
    });
}

}  // namespace ondaria::ui
