#pragma once
// The browser side of a session: which forms are on the page, what an event changed, and the
// effects a handler queued (message boxes, questions, notifications, focus, downloads). One
// instance per session; it is the session's messenger while a request runs.

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/u_mensagens.hpp"
#include "http/html.hpp"
#include "http/servidor.hpp"
#include "ui/ui.hpp"

namespace ondaria::ui {

/// What a control needs while it is written: its form, and how events are wired.
struct Contexto {
    const Formulario* formulario = nullptr;
    /// Forms shown inside another form are written as empty places (to tell what changed).
    bool marcadores = false;
    /// The htmx attributes that send an event of a control to the server.
    void evento(HtmlWriter& w, const Controle& c, std::string_view evento, std::string_view gatilho = {},
                std::string_view argumento = {}, std::string_view mascara = {}) const;
    /// Writes a form shown inside a control (a tab).
    void escreve_embutido(HtmlWriter& w, const Formulario& f);
};

/// How a launched page rests until its first event: the main form, and what it was built on, are
/// let go once the page is written, and made again, as the launch left them, when the first event
/// comes (most launched pages never have one).
struct Repouso {
    /// Lets go of the main form and what it was built on; false (nothing let go) when the launch
    /// left more than that.
    bool (*adormece)(Sessao&);
    /// Makes the main form again as the launch left it, shown as the page.
    Formulario& (*desperta)(Sessao&);
};

class Pagina : public Mensageiro {
public:
    explicit Pagina(Sessao& sessao);
    ~Pagina() override;

    /// The page of the request running on this thread (nullptr outside one).
    static Pagina* atual();

    Sessao& sessao() const { return m_sessao; }

    /// The form that fills the page (nullptr while the page rests).
    Formulario* principal() const { return m_principal; }
    /// The page rests: its main form is made again by its first event.
    bool repousando() const { return m_repouso != nullptr; }
    void define_principal(Formulario* f) { m_principal = f; }

    // Forms register themselves while they exist.
    void registra(Formulario* f);
    void desregistra(Formulario* f);
    Formulario* procura(std::string_view nome) const;
    /// A form became modal, or stopped being shown.
    void abre_modal(Formulario* f);
    void fecha_modal(Formulario* f);
    const std::vector<Formulario*>& modais() const { return m_modais; }

    // Messenger: message boxes and notifications of the current request.
    void mensagem(const std::string& texto, int tipo) override;
    void notifica(const std::string& texto, int tipo, int tempo_ms, bool espera_movimento, bool fecha_clique) override;

    // Effects of the current request.
    void foco(const std::string& id);
    /// Brings a service just opened into view (on a phone: at the top of the screen, the menu
    /// folded) with the focus on its first control.
    void mostra(const std::string& id);
    void baixa(const std::string& url);
    void imprime_frame(const std::string& id);
    /// Loads an address out of sight and opens the browser's print dialog for it.
    void imprime_url(const std::string& url);
    /// Opens an address in a new browser window (without a handle back to this page); with a
    /// size, a resizable window of that size in pixels.
    void abre_janela(const std::string& url, int largura = 0, int altura = 0);
    /// Ends the session when the current request ends, showing the terminate page with the text.
    void encerra(std::string mensagem);
    bool encerrando() const { return m_encerra.has_value(); }
    /// A question waiting for its answer (MensagemConfirma).
    void pede_confirmacao(MensagemConfirma* pergunta, std::coroutine_handle<> h);
    /// The run-time question dialog and the text prompt, waiting for their answers.
    void pede_dialogo(DialogoPergunta* dialogo, std::coroutine_handle<> h);
    void pede_texto(PedeTexto* pergunta, std::coroutine_handle<> h);
    bool aguardando_resposta() const { return static_cast<bool>(m_responde); }

    /// The whole page as it stands.
    std::string documento();
    /// Whether the page's load was a navigation of the browser's window (Sec-Fetch-Dest
    /// "document", or a browser that does not say): not an image, frame or script of another page
    /// that names the address. Only then may the launch act on its own (check a protocol).
    bool navegacao() const { return m_navegacao; }
    /// Serves the page's first load: makes the main form with the launch parameters. With a
    /// repouso, a page that shows only its main form then rests until its first event.
    Resposta abre(Requisicao& req, const std::function<Formulario&(Sessao&, const Parametros&)>& fabrica,
                  const Repouso* repouso = nullptr);
    /// Serves a POST of an event: copies the posted values into the form, runs the handler and
    /// answers with what changed. An event posted again with the number ("_s") of the last one
    /// (the network repeating a request whose answer was lost) gets that event's answer again
    /// and runs nothing.
    Resposta trata_evento(Requisicao& req);
    /// Runs a handler as an event would (the page's own start-up, tests).
    void executa(const Evento& e);

private:
    /// Starts waiting for an answer: a new token, the box's id, what the answer does.
    std::string espera_resposta(const std::string& prefixo, std::function<void(const Parametros&)> responde,
                                std::coroutine_handle<> h);
    /// Adds a client effect (sent with the answer, run after the page settled).
    void efeito(const nlohmann::json& e);
    /// An effect that names one element: {"id": id, "tipo": tipo}.
    void efeito_id(std::string_view tipo, std::string_view id);
    std::string escreve_formulario(const Formulario& f, bool marcadores) const;
    uint64_t resumo_formulario(const Formulario& f) const;
    std::string escreve_modais() const;
    void executa_tarefa(Tarefa t);
    void libera_concluidas();
    Resposta resposta_evento(Requisicao& req);
    /// Runs one event and answers it (trata_evento, for an event not seen before).
    Resposta executa_evento(Requisicao& req);
    /// Makes this page the current request's page and messenger, with no effects queued yet.
    void entra();
    /// Lets the main form go when the page shows nothing else; desperta makes it again.
    void adormece(const Repouso& repouso);
    void desperta();

    Sessao& m_sessao;
    Formulario* m_principal = nullptr;
    std::vector<Formulario*> m_formularios;
    std::vector<Formulario*> m_modais;
    // What the browser shows now: a digest per form, and the list of modal forms.
    std::map<const Formulario*, uint64_t> m_resumos;
    std::vector<std::string> m_modais_mostrados;
    // While the page rests: how its main form is made again, and that form's digest.
    const Repouso* m_repouso = nullptr;
    uint64_t m_resumo_repouso = 0;

    // The current request's effects.
    std::string m_caixas;                // message boxes and questions to add to the page
    uint64_t m_caixas_feitas = 0;        // message boxes made in this page (their ids)
    std::vector<std::string> m_remover;  // ids of elements to take off the page
    std::string m_efeitos_json;          // client effects, a JSON array's items
    std::optional<std::string> m_encerra;
    // The address the page was launched with: the ended session's "Reiniciar Aplicação" opens it.
    std::string m_lancamento = "/";
    bool m_navegacao = true;

    // The question waiting for its answer, and the handler suspended on it.
    /// Takes the posted answer ("_r", and "_t" for a text) into the waiting awaiter.
    std::function<void(const Parametros& resposta)> m_responde;
    std::string m_caixa_pergunta;  // the box's element id
    std::coroutine_handle<> m_continua;
    std::string m_token_pergunta;
    std::vector<Tarefa> m_suspensas;

    // The last event's number in this page and the answer it was given, for a repeated post.
    std::string m_numero_evento;
    std::optional<Resposta> m_resposta_evento;
};

/// The main form of a session, made on the page's first load with the launch parameters.
using FabricaPrincipal = std::function<Formulario&(Sessao&, const Parametros& lancamento)>;

/// Registers "GET /" (the page) and "POST /ev" (events) on the server; with a repouso, launched
/// pages rest until their first event.
void registra_rotas(Servidor& servidor, FabricaPrincipal principal, const Repouso* repouso = nullptr);

/// The addresses (under the files folder) of the style sheets and scripts a page loads, from the
/// list of files: each file once, where it is first listed, with a version its address keeps as
/// long as the file does not change: a stamp listed with it ("?v=..."), or else the version of
/// its content. versao gives nullopt for a file the folder does not have (left out).
std::vector<std::string> enderecos_arquivos(
    const std::vector<std::string>& lista, const std::function<std::optional<std::string>(const std::string&)>& versao);

}  // namespace ondaria::ui
