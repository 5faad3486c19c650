#pragma once
// The small web-framework layer the forms are built with. A form is a per-session object
// holding its controls; the browser shows what the server renders and sends every event back
// (htmx), where the form's handler runs. Service code only composes these classes; it never
// writes HTML.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/u_UniClientDataSet.hpp"
#include "data/u_mensagens.hpp"
#include "data/valor.hpp"

namespace ondaria {
class HtmlWriter;
class Sessao;
}  // namespace ondaria

namespace ondaria::ui {

// ---------------------------------------------------------------------------------------------
// Handlers that may wait for the citizen

/// The result of a handler written as a coroutine. A handler that asks a question suspends at
/// `co_await MensagemConfirma(...)` and resumes when the answer arrives with a later request.
class Tarefa {
public:
    struct promise_type {
        std::coroutine_handle<> continuacao;
        std::exception_ptr erro;
        Tarefa get_return_object() { return Tarefa{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto c = h.promise().continuacao;
                return c ? c : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { erro = std::current_exception(); }
    };

    Tarefa() = default;
    explicit Tarefa(std::coroutine_handle<promise_type> h) : m_h(h) {}
    Tarefa(Tarefa&& o) noexcept : m_h(std::exchange(o.m_h, {})) {}
    Tarefa& operator=(Tarefa&& o) noexcept {
        if (this != &o) {
            destroi();
            m_h = std::exchange(o.m_h, {});
        }
        return *this;
    }
    ~Tarefa() { destroi(); }

    bool concluida() const { return !m_h || m_h.done(); }
    /// Rethrows what the handler threw, once it has finished.
    void verifica() const {
        if (m_h && m_h.done() && m_h.promise().erro) std::rethrow_exception(m_h.promise().erro);
    }

    // Awaiting another handler: the caller goes on when it has finished.
    bool await_ready() const noexcept { return concluida(); }
    void await_suspend(std::coroutine_handle<> chamador) noexcept { m_h.promise().continuacao = chamador; }
    void await_resume() const { verifica(); }

private:
    void destroi() {
        if (m_h) m_h.destroy();
        m_h = {};
    }
    std::coroutine_handle<promise_type> m_h;
};

/// An event handler: a plain function, or a coroutine that returns Tarefa.
class Evento {
public:
    Evento() = default;
    template <class F>
    requires std::is_invocable_v<F&> Evento(F f) {  // NOLINT: handlers are assigned from lambdas
        if constexpr (std::is_same_v<std::invoke_result_t<F&>, Tarefa>)
            m_f = std::move(f);
        else
            m_f = [g = std::move(f)]() mutable -> Tarefa {
                g();
                return Tarefa{};
            };
    }
    explicit operator bool() const { return static_cast<bool>(m_f); }
    Tarefa operator()() const { return m_f ? m_f() : Tarefa{}; }

private:
    std::function<Tarefa()> m_f;
};

/// The Yes/No question of a handler: `if (co_await MensagemConfirma(texto) == mrYes)`. Answers 0
/// at once outside a session.
struct MensagemConfirma {
    explicit MensagemConfirma(std::string texto, int tipo = 3, bool padraoNao = false)
        : texto(std::move(texto)), tipo(tipo), padraoNao(padraoNao) {}
    std::string texto;
    int tipo;
    bool padraoNao;
    int resultado = 0;

    bool await_ready();
    void await_suspend(std::coroutine_handle<> h);
    int await_resume() const { return resultado; }
};

/// The kinds of button of the run-time question dialog.
enum BotaoDialogo : int {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

/// The run-time question dialog of a handler: a title, an icon of the message kind beside the
/// message (read-only, bold) and one button per kind asked for, side by side. A button takes the
/// next of the captions given, else its kind's own ("Sim", "Nao", "OK", "Repetir", "Cancelar",
/// "Abortar", "Ignorar"; other kinds "Sair"). `co_await` answers the modal result of the button
/// pressed (Sim 6, Nao 7, OK 1, Cancelar 2, Abortar 3, Repetir 4, Ignorar 5, the others 8);
/// closing the dialog answers mrCancel. The callback, when given, receives the same result when
/// the dialog goes away. Outside a session it answers mrCancel at once.
struct DialogoPergunta {
    DialogoPergunta(std::string titulo, std::string mensagem, int tipo, std::vector<BotaoDialogo> botoes,
                    std::vector<std::string> legendas = {}, std::function<void(int)> callback = {});
    std::string titulo, mensagem;
    int tipo;
    std::vector<BotaoDialogo> botoes;
    std::vector<std::string> legendas;
    std::function<void(int)> callback;
    int resultado = mrCancel;

    struct Botao {
        std::string legenda;
        int resultado;
    };
    /// The buttons as shown: caption and result, in order.
    std::vector<Botao> Botoes() const;
    /// The dialog's width in pixels: 90 per button plus 100.
    int Largura() const { return 90 * static_cast<int>(botoes.size()) + 100; }
    /// Ends the dialog with a result (the callback runs).
    void Fecha(int r);

    bool await_ready();
    void await_suspend(std::coroutine_handle<> h);
    int await_resume() const { return resultado; }
};

/// A text a handler asks for: `std::optional<std::string> t = co_await PedeTexto(...)`, the
/// field pre-filled with valor; nullopt when the operator cancels or closes the prompt (and
/// outside a session). The answer is cut to max characters.
struct PedeTexto {
    PedeTexto(std::string titulo, std::string pergunta, std::string valor = {}, size_t max = 60)
        : titulo(std::move(titulo)), pergunta(std::move(pergunta)), valor(std::move(valor)), max(max) {}
    std::string titulo, pergunta, valor;
    size_t max;
    std::optional<std::string> resultado;

    bool await_ready();
    void await_suspend(std::coroutine_handle<> h);
    std::optional<std::string> await_resume() const { return resultado; }
};

// ---------------------------------------------------------------------------------------------
// Controls

class Formulario;
struct Contexto;

class Controle {
public:
    /// A control placed in a parent (a form, a panel, a tab). The name is unique in its form.
    Controle(Controle* pai, std::string nome);
    virtual ~Controle();
    Controle(const Controle&) = delete;
    Controle& operator=(const Controle&) = delete;

    const std::string& Name() const { return m_nome; }
    /// The element id in the page: the form's id and the name.
    std::string id() const;
    Formulario* dono() const { return m_dono; }
    Controle* pai() const { return m_pai; }
    const std::vector<Controle*>& filhos() const { return m_filhos; }

    bool Visible = true;
    bool Enabled = true;
    int Tag = 0;
    std::string Hint;
    /// Size hints in pixels (0: automatic). Widths are maximums, so the page still fits a phone.
    int Width = 0, Height = 0;
    /// CSS classes added to the element.
    std::vector<std::string> classes;

    /// Visible and enabled, and so is every container up to its form: only such a control is on
    /// the page for the citizen to type in or press.
    bool Ativo() const;

    void AddCls(std::string classe);
    /// Asks the browser to put the focus here after the current event.
    void SetFocus();

    /// Writes the control (hidden ones write nothing).
    virtual void escreve(HtmlWriter& w, Contexto& ctx) const = 0;
    /// Takes the value the browser posted for this control (the page posts only to active ones).
    virtual void recebe(std::string_view valor) {}
    /// Runs an event the browser sent for this control; false for an unknown one.
    virtual bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) { return false; }

protected:
    void escreve_filhos(HtmlWriter& w, Contexto& ctx) const;
    /// The common attributes: id, classes, hint, maximum width.
    void atributos(HtmlWriter& w, std::string_view classe_base) const;

private:
    friend class Formulario;
    Controle(std::string nome);  // a form
    std::string m_nome;
    Controle* m_pai = nullptr;
    Formulario* m_dono = nullptr;
    std::vector<Controle*> m_filhos;
};

/// A text.
class Rotulo : public Controle {
public:
    Rotulo(Controle* pai, std::string nome, std::string caption = {});
    std::string Caption;
    /// The control this text names (a screen reader announces it with that control).
    const Controle* FocusControl = nullptr;
    bool Negrito = false;
    /// A heading of this level (1 to 6); 0 is a plain text.
    int Nivel = 0;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
};

/// Characters a posted text keeps when its control sets no limit of its own.
inline constexpr size_t kMaxTextoCampo = 4000;
/// At most n characters of a UTF-8 text: a posted value longer than its field allows is cut on
/// the server (the browser's maxlength is no guarantee).
std::string corta_texto(std::string_view valor, size_t n);

/// A text field, with an optional input mask ("9" a digit, "a" a letter, "*" any) and upper case.
class Edit : public Controle {
public:
    Edit(Controle* pai, std::string nome, std::string rotulo = {});
    std::string Text;
    /// The label announced with the field (shown above it when not empty).
    std::string FieldLabel;
    std::string Mascara;
    int MaxLength = 0;
    bool UpperCase = false;
    bool Senha = false;
    bool ReadOnly = false;
    std::string EmptyText;
    /// "text", "tel", "email", "search": the phone keyboard to offer.
    std::string TipoEntrada = "text";
    Evento OnChange;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    void recebe(std::string_view valor) override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// A date field typed dd/mm/yyyy, completed when left (day only: this month; day and month:
/// this year).
class DataEdit : public Controle {
public:
    DataEdit(Controle* pai, std::string nome, std::string rotulo = {});
    /// What is typed, as the browser sent it.
    std::string Text;
    std::string FieldLabel;
    /// Latest date that may be picked (nullopt: none).
    std::optional<Date> MaxDate, MinDate;
    /// The typed date, when it is one.
    std::optional<Date> Date_() const;
    void SetDate(const std::optional<Date>& d);
    void Clear() { Text.clear(); }
    Evento OnChange;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    void recebe(std::string_view valor) override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// Several lines of text.
class Memo : public Controle {
public:
    Memo(Controle* pai, std::string nome, std::string rotulo = {});
    std::string Text;
    std::string FieldLabel;
    bool ReadOnly = false;
    int Linhas = 4;
    /// Characters at most (0: the general limit of a posted text).
    int MaxLength = 0;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    void recebe(std::string_view valor) override;
};

/// A yes/no box.
class CheckBox : public Controle {
public:
    CheckBox(Controle* pai, std::string nome, std::string caption = {});
    std::string Caption;
    bool Checked = false;
    Evento OnClick;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    void recebe(std::string_view valor) override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
    /// Browsers post nothing for an unticked box: the form clears it before copying values.
    void limpa_antes() { Checked = false; }
};

/// A list to choose from. With a remote query the list is filled by OnRemoteQuery from what the
/// citizen types.
class ComboBox : public Controle {
public:
    ComboBox(Controle* pai, std::string nome, std::string rotulo = {});
    struct Item {
        std::string valor, texto;
    };
    std::vector<Item> Items;
    std::string FieldLabel;
    /// The chosen item's value; empty: none.
    std::string Value;
    std::string EmptyText;
    bool RemoteQuery = false;
    /// Text typed in a remote-query box.
    std::string Consulta;
    Evento OnChange;
    std::function<void(const std::string& consulta)> OnRemoteQuery;
    int ItemIndex() const;
    const Item* Selecionado() const;
    void Clear() {
        Items.clear();
        Value.clear();
    }
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    void recebe(std::string_view valor) override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

class Botao : public Controle {
public:
    Botao(Controle* pai, std::string nome, std::string caption = {});
    std::string Caption;
    /// Screen mask shown while the click is served (empty: the form's own, if any).
    std::string ScreenMask;
    Evento OnClick;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// A picture: an address under the files folder, or a published session file.
class Imagem : public Controle {
public:
    Imagem(Controle* pai, std::string nome, std::string url = {});
    std::string Url;
    /// Alternative text; empty marks the picture as decorative.
    std::string Alt;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
};

/// A container. Layout "column" stacks, "row" lines up (wrapping on narrow screens).
class Painel : public Controle {
public:
    Painel(Controle* pai, std::string nome, std::string titulo = {});
    std::string Title;
    std::string Layout = "column";
    std::string Color;
    /// Collapsible to the side, with its hint.
    bool Collapsible = false;
    bool Collapsed = false;
    std::string CollapseHint;
    /// The region's accessible role ("navigation", "banner"...).
    std::string Papel;
    /// Controls made at run time, owned by the panel.
    template <class T, class... A>
    T& cria(A&&... args) {
        auto p = std::make_unique<T>(this, std::forward<A>(args)...);
        T& r = *p;
        m_criados.push_back(std::move(p));
        return r;
    }
    void remove(Controle& c);
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;

protected:
    std::vector<std::unique_ptr<Controle>> m_criados;
};

/// An address shown in a frame (a PDF, a page of this server).
class FrameUrl : public Controle {
public:
    FrameUrl(Controle* pai, std::string nome);
    std::string URL;
    std::string Titulo;
    /// For a PDF: what the page shows instead where the browser cannot show a PDF inside a page
    /// (there the document also opens in a tab of its own).
    const Controle* AlternativaPdf = nullptr;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
};

/// A link to an address: opened in a new tab, or downloaded under a file name.
class Link : public Controle {
public:
    Link(Controle* pai, std::string nome, std::string caption = {});
    std::string Caption;
    std::string URL;
    /// The file name of a download (empty: the link opens the address).
    std::string Download;
    bool NovaAba = false;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
};

/// A table of rows from a dataset. Clicking a row makes it current; double-clicking runs
/// OnDblClick. Cells can be drawn by the program (OnDrawCell).
class Grade : public Controle {
public:
    Grade(Controle* pai, std::string nome, std::string titulo = {});
    struct Coluna {
        std::string campo, titulo;
        int largura = 0;
        std::string alinhamento;  // "", "right", "center"
        bool visivel = true;
    };
    struct Linha {
        std::string texto, classe;
    };
    struct Celula {
        std::string texto;
        std::string icone;   // picture under the files folder, shown before the text
        std::string classe;  // CSS class of the cell
        /// Lines written below the text, each with its own CSS class (a small card).
        std::vector<Linha> linhas;
        /// What a screen reader says for the cell, when the lines alone would not tell it.
        std::string rotulo;
        /// The cell heads its row (the row's title).
        bool titulo = false;
    };
    std::vector<Coluna> Columns;
    std::string Titulo;
    /// The row of column titles (off for a board whose columns have none).
    bool Cabecalho = true;
    /// Rows are not chosen: no row events, no row in the tab order.
    bool ReadOnly = false;
    /// On a phone each row shows as a card of label and value, readable without sideways scrolling.
    bool Cartoes = false;
    TUniClientDataSet* DataSource = nullptr;
    /// Rows per page (0: all).
    int PageSize = 0;
    int Pagina = 0;
    std::function<void(const Coluna&, int linha, Celula&)> OnDrawCell;
    Evento OnCellClick, OnDblClick;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// A tree of entries (the side menu).
class Arvore : public Controle {
public:
    Arvore(Controle* pai, std::string nome);
    struct No {
        std::string Text;
        int ImageIndex = -1;
        bool Expanded = true;
        std::vector<No> filhos;
        No& Add(std::string texto, int icone) {
            filhos.push_back({std::move(texto), icone});
            return filhos.back();
        }
    };
    std::vector<No> Items;
    /// Path of the clicked node (indices from the root); empty: none.
    std::vector<size_t> Selected;
    const No* SelectedNode() const;
    No& Add(std::string texto, int icone) {
        Items.push_back({std::move(texto), icone});
        return Items.back();
    }
    void FullCollapse();
    void FullExpand();
    Evento OnClick;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// A menu bar with one level of drop-down entries (and a third level shown indented).
class Menu : public Controle {
public:
    Menu(Controle* pai, std::string nome);
    struct Item {
        std::string Caption;
        std::string Acao;  // name of the action it runs
        int ImageIndex = -1;
        bool Visible = true;
        std::vector<Item> Items;
        Item& Add(std::string caption, std::string acao = {}, int icone = -1) {
            Items.push_back({std::move(caption), std::move(acao), icone});
            return Items.back();
        }
    };
    std::vector<Item> Items;
    Item& Add(std::string caption, std::string acao = {}, int icone = -1) {
        Items.push_back({std::move(caption), std::move(acao), icone});
        return Items.back();
    }
    std::string ScreenMask;
    /// Runs the action an entry names.
    std::function<Tarefa(const std::string& acao)> OnAcao;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// A file the citizen sends: the browser sends it as soon as it is chosen; OnUpload then finds
/// it saved in the session's cache folder under a name of the server's own.
class Upload : public Controle {
public:
    Upload(Controle* pai, std::string nome, std::string rotulo = {});
    std::string FieldLabel;
    /// File types offered by the browser's picker (".7z,.pdf").
    std::string Accept;
    struct Arquivo {
        std::string nome;  // as the browser named it
        std::string tipo;
        std::string caminho;  // where it was saved
        size_t tamanho = 0;
    };
    std::optional<Arquivo> Recebido;
    Evento OnUpload;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// A keyboard shortcut of a form ("F2", "Escape"): the key runs OnKey while the form is on screen,
/// on top (no modal window above it) and no message box is open.
class Atalho : public Controle {
public:
    Atalho(Controle* pai, std::string nome, std::string tecla);
    std::string Tecla;
    Evento OnKey;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// Runs OnTimer at an interval while enabled.
class Temporizador : public Controle {
public:
    Temporizador(Controle* pai, std::string nome, int intervalo_ms = 1000);
    int Interval;
    Evento OnTimer;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// Tabs; each page holds controls or a form placed in it.
class Abas : public Controle {
public:
    Abas(Controle* pai, std::string nome);
    struct Pagina {
        std::string nome, Caption;
        bool Closable = true;
        bool TabVisible = true;
        Formulario* formulario = nullptr;
        std::unique_ptr<Painel> painel;
    };
    std::vector<std::unique_ptr<Pagina>> Pages;
    int ActivePage = -1;
    bool TabBarVisible = true;
    Pagina* procura(std::string_view nome) const;
    Pagina& adiciona(std::string nome, std::string caption, Formulario* formulario);
    /// Closes a page (its form, if any, is closed with it).
    void fecha(std::string_view nome);
    std::function<void(Formulario&)> OnFechaFormulario;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

// ---------------------------------------------------------------------------------------------
// Forms

enum class Exibicao { Oculto, Modal, Embutido, Pagina };

/// A screen. Derived forms declare their controls as members and are the session's single
/// instance of their class (Sessao::instancia<T>()).
class Formulario : public Controle {
public:
    /// nome: the form's id in the page (its class name, unique in the session).
    Formulario(Sessao& sessao, std::string nome, std::string caption = {});
    ~Formulario() override;

    Sessao& sessao() const { return m_sessao; }
    std::string Caption;
    std::string Color;
    /// Screen mask text while any event of the form is served (empty: a plain one).
    std::string MascaraPadrao;
    /// The form's wait mask (MascaraEspera); shown when not empty.
    std::string Mascara;
    int MascaraTotal = 0;
    /// Enter moves to the next field and Ctrl+Up to the previous one.
    bool NavegaEnter = false;

    Evento OnShow;
    Evento OnClose;

    Exibicao exibicao() const { return m_exibicao; }
    bool Showing() const { return m_exibicao != Exibicao::Oculto; }
    /// Shows the form over the page; the citizen works only in it until it closes.
    void ShowModal();
    /// Shows the form inside a tab or panel (the tab control calls this).
    void ShowEmbutido();
    /// Shows the form as the whole page (the main form).
    void ShowPagina();
    /// Hides the form, runs OnClose and lets the handlers waiting for it (EsperaFechar) go on.
    void Close();
    /// A handler waits here until the form closes.
    void espera_fechar(std::coroutine_handle<> h) { m_esperando.push_back(h); }

    /// The control of this form with a name.
    Controle* procura(std::string_view nome) const;
    /// Registers a control (controls call it when made).
    void registra(Controle* c);
    void desregistra(Controle* c);

    void escreve(HtmlWriter& w, Contexto& ctx) const override;

private:
    void roda(const Evento& e);
    Sessao& m_sessao;
    Exibicao m_exibicao = Exibicao::Oculto;
    std::vector<Controle*> m_controles;
    std::vector<std::coroutine_handle<>> m_esperando;
};

/// Waits until a form shown modally is closed: `co_await EsperaFechar(previa);`. Goes on at once
/// when the form is not shown, or outside a session.
struct EsperaFechar {
    Formulario& formulario;
    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> h) { formulario.espera_fechar(h); }
    void await_resume() const {}
};

/// Shows or hides the form's wait mask: with counts, "texto  ( atual de total )".
void MascaraEspera(Formulario& f, bool mostrar, const std::string& texto = {}, int total = 0, int atual = 0);

/// The common preparation of a shown form: Enter moves to the next field; buttons marked by
/// Tag 55/88 (or icon sizes) become grey, Tag 56 red; date fields get their mask and completion.
void PreparaFormulario(Formulario& f, const std::string& opcao = {}, bool organizar = true);

/// A named action a menu entry runs; a hidden action hides its entries.
struct Acao {
    std::string nome;
    bool Visible = true;
    std::function<Tarefa()> OnExecute;
};

/// Makes every entry of a menu visible, to three levels.
void ExibeTodosMenus(Menu& menu);
/// The permissions pass over a menu and its actions: every action visible; the postal-code
/// table checked (the answer goes to importou_cep); with a user code above 0 the profile's
/// permissions would apply (this module always runs with 0); then each top-level entry is shown
/// only when it still leads to a visible entry.
void AplicaPermissoesMenu(Menu& menu, std::vector<Acao>& acoes, int codigo, const std::string& modulo,
                          const std::function<bool()>& importou_cep);

/// Tells the browser to download a published file.
void Baixa(const std::string& url);
/// Tells the browser to print the PDF shown in a frame.
void ImprimeFrame(const FrameUrl& frame);

}  // namespace ondaria::ui
