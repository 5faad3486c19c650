#pragma once
// The small web-framework layer the forms are built with. A form is a per-session object
// holding its controls; the browser shows what the server renders and sends every event back
// (htmx), where the form's handler runs. Service code only composes these classes; it never
// writes HTML.

#include <concepts>
#include <coroutine>
#include <cstdint>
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
#include "data/u_classe_permissao.hpp"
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

// The awaiters that answer something (MensagemConfirma, DialogoPergunta, PedeTexto) are awaited
// by name only: `MensagemConfirma pergunta(texto); if (co_await pergunta == mrYes)`. Awaiting a
// temporary one does not compile. g++ 12 lays out the coroutine's frame wrongly for a temporary
// awaiter awaited inside a condition (`if (co_await MensagemConfirma(...) != mrYes)`): the handle
// it gives await_suspend is not the coroutine's, and resuming it at the answer ends the process.
// A named awaiter is an ordinary local of the frame and is laid out right.

/// The Yes/No question of a handler: `MensagemConfirma p(texto); if (co_await p == mrYes)`.
/// Answers 0 at once outside a session.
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
    MensagemConfirma& operator co_await() & { return *this; }
    MensagemConfirma& operator co_await() && = delete;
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
    DialogoPergunta& operator co_await() & { return *this; }
    DialogoPergunta& operator co_await() && = delete;
};

/// A text a handler asks for: `PedeTexto p(...); std::optional<std::string> t = co_await p;`, the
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
    PedeTexto& operator co_await() & { return *this; }
    PedeTexto& operator co_await() && = delete;
};

/// Resumes a handler that waited for an answer or a form. A handle that cannot be resumed (empty,
/// or of a handler that has finished) is not: it is logged and the page goes on.
void retoma(std::coroutine_handle<> h);

// ---------------------------------------------------------------------------------------------
// Values a control shows

class Controle;
class Formulario;
struct Contexto;

template <class T>
class Propriedade;

namespace detalhe {
/// Tells the control's form that something it shows changed.
void altera(Controle* c) noexcept;

template <class A, class B>
concept Comparaveis = requires(const A& a, const B& b) {
    { a == b } -> std::convertible_to<bool>;
};

/// The element type of a list property (a stand-in for other values).
struct SemElemento {};
template <class T>
struct Elemento {
    using type = SemElemento;
};
template <class T>
requires requires {
    typename T::value_type;
}
struct Elemento<T> {
    using type = typename T::value_type;
};

template <class T>
inline constexpr bool eh_propriedade = false;
template <class T>
inline constexpr bool eh_propriedade<Propriedade<T>> = true;
}  // namespace detalhe

/// A value a control shows. Assigning a different value tells the control's form that it
/// changed, so that after an event the page looks again only at the forms something was changed
/// in (and sends them when their rendering differs). It reads as the value itself; a container is
/// changed through the operations below, each of which tells the form, or through altera().
template <class T>
class Propriedade {
public:
    explicit Propriedade(Controle* dono, T valor = T{}) : m_dono(dono), m_valor(std::move(valor)) {}
    Propriedade(const Propriedade&) = delete;
    Propriedade& operator=(const Propriedade& outra) {
        if (this == &outra) return *this;
        return *this = outra.m_valor;
    }

    template <class U>
    requires(!detalhe::eh_propriedade<std::remove_cvref_t<U>> && std::is_assignable_v<T&, U&&>) Propriedade& operator=(
        U&& valor) {
        if constexpr (detalhe::Comparaveis<T, std::remove_cvref_t<U>>) {
            if (m_valor == valor) return *this;
        }
        m_valor = std::forward<U>(valor);
        detalhe::altera(m_dono);
        return *this;
    }
    /// A list given in braces: `cb.Items = {{"a", "A"}}`.
    Propriedade& operator=(T valor) { return operator=<T>(std::move(valor)); }

    operator const T&() const noexcept { return m_valor; }  // NOLINT: reads as the value
    const T& get() const noexcept { return m_valor; }
    auto operator->() const noexcept {
        if constexpr (std::is_pointer_v<T>)
            return m_valor;
        else
            return &m_valor;
    }
    /// The value to change in place; the form is told at once.
    T& altera() {
        detalhe::altera(m_dono);
        return m_valor;
    }

    // Texts and lists, read without a copy.
    operator std::string_view() const noexcept  // NOLINT: a text reads as one
        requires std::is_same_v<T, std::string> {
        return m_valor;
    }
    bool empty() const requires requires(const T& v) { v.empty(); }
    { return m_valor.empty(); }
    auto size() const requires requires(const T& v) { v.size(); }
    { return m_valor.size(); }
    auto begin() const requires requires(const T& v) { v.begin(); }
    { return m_valor.begin(); }
    auto end() const requires requires(const T& v) { v.end(); }
    { return m_valor.end(); }
    decltype(auto) operator[](size_t i) const requires requires(const T& v, size_t n) { v[n]; }
    { return m_valor[i]; }
    decltype(auto) front() const requires requires(const T& v) { v.front(); }
    { return m_valor.front(); }
    decltype(auto) back() const requires requires(const T& v) { v.back(); }
    { return m_valor.back(); }
    template <class V = T, class... A>
    auto find(A&&... a) const -> decltype(std::declval<const V&>().find(std::forward<A>(a)...)) {
        return m_valor.find(std::forward<A>(a)...);
    }
    template <class V = T, class... A>
    auto rfind(A&&... a) const -> decltype(std::declval<const V&>().rfind(std::forward<A>(a)...)) {
        return m_valor.rfind(std::forward<A>(a)...);
    }
    template <class V = T, class... A>
    auto substr(A&&... a) const -> decltype(std::declval<const V&>().substr(std::forward<A>(a)...)) {
        return m_valor.substr(std::forward<A>(a)...);
    }
    const char* c_str() const noexcept requires std::is_same_v<T, std::string> { return m_valor.c_str(); }

    // Changes in place; each tells the form.
    auto begin() requires requires(T& v) { v.begin(); }
    { return altera().begin(); }
    auto end() requires requires(T& v) { v.end(); }
    { return altera().end(); }
    decltype(auto) operator[](size_t i) requires requires(T& v, size_t n) { v[n]; }
    { return altera()[i]; }
    decltype(auto) front() requires requires(T& v) { v.front(); }
    { return altera().front(); }
    decltype(auto) back() requires requires(T& v) { v.back(); }
    { return altera().back(); }
    void clear() requires requires(T& v) { v.clear(); }
    {
        if (!m_valor.empty()) altera().clear();
    }
    void push_back(typename detalhe::Elemento<T>::type v) { altera().push_back(std::move(v)); }
    template <class... A>
    decltype(auto) emplace_back(A&&... a) {
        return altera().emplace_back(std::forward<A>(a)...);
    }
    template <class U>
    Propriedade& operator+=(U&& u) requires requires(T& v) {
        v += std::forward<U>(u);
    }
    {
        altera() += std::forward<U>(u);
        return *this;
    }
    template <class... A>
    decltype(auto) erase(A&&... a) {
        return altera().erase(std::forward<A>(a)...);
    }

    friend bool operator==(const Propriedade& a, const Propriedade& b) { return a.m_valor == b.m_valor; }
    template <class U>
    requires(!detalhe::eh_propriedade<U> && detalhe::Comparaveis<T, U>) friend bool operator==(const Propriedade& a,
                                                                                               const U& b) {
        return a.m_valor == b;
    }
    template <class U>
    friend auto operator+(const Propriedade& a, U&& b) -> decltype(std::declval<const T&>() + std::forward<U>(b)) {
        return a.m_valor + std::forward<U>(b);
    }
    template <class U>
    requires(!detalhe::eh_propriedade<std::remove_cvref_t<U>>) friend auto operator+(U&& a, const Propriedade& b)
        -> decltype(std::forward<U>(a) + std::declval<const T&>()) {
        return std::forward<U>(a) + b.m_valor;
    }
    template <class S>
    requires requires(S& s, const T& v) { s << v; }
    friend S& operator<<(S& s, const Propriedade& p) {
        s << p.m_valor;
        return s;
    }

private:
    Controle* m_dono;
    T m_valor;
};

// ---------------------------------------------------------------------------------------------
// Controls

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

    Propriedade<bool> Visible{this, true};
    Propriedade<bool> Enabled{this, true};
    int Tag = 0;
    Propriedade<std::string> Hint{this};
    /// Size hints in pixels (0: automatic). Widths are maximums, so the page still fits a phone.
    Propriedade<int> Width{this}, Height{this};
    /// CSS classes added to the element.
    Propriedade<std::vector<std::string>> classes{this};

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
    /// A digest of what the control shows from state that is not kept in properties (a dataset's
    /// rows, a menu's entries changed in place): the controls that have such state register with
    /// their form (Formulario::observa), which asks this after every event.
    virtual uint64_t resumo_estado() const { return 0; }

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
    Propriedade<std::string> Caption;
    /// The control this text names (a screen reader announces it with that control).
    Propriedade<const Controle*> FocusControl{this, nullptr};
    Propriedade<bool> Negrito{this, false};
    /// A heading of this level (1 to 6); 0 is a plain text.
    Propriedade<int> Nivel{this, 0};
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
    Propriedade<std::string> Text{this};
    /// The label announced with the field (shown above it when not empty).
    Propriedade<std::string> FieldLabel;
    Propriedade<std::string> Mascara{this};
    Propriedade<int> MaxLength{this, 0};
    Propriedade<bool> UpperCase{this, false};
    Propriedade<bool> Senha{this, false};
    Propriedade<bool> ReadOnly{this, false};
    Propriedade<std::string> EmptyText{this};
    /// "text", "tel", "email", "search": the phone keyboard to offer.
    Propriedade<std::string> TipoEntrada{this, "text"};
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
    Propriedade<std::string> Text{this};
    Propriedade<std::string> FieldLabel;
    /// Latest date that may be picked (nullopt: none).
    Propriedade<std::optional<Date>> MaxDate{this}, MinDate{this};
    /// The typed date, when it is one.
    std::optional<Date> Date_() const;
    void SetDate(const std::optional<Date>& d);
    void Clear() { Text.clear(); }
    /// A time field ("hh:mm:ss", mask 99:99:99) instead of a date.
    bool Hora = false;
    Evento OnChange;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    void recebe(std::string_view valor) override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// Several lines of text.
class Memo : public Controle {
public:
    Memo(Controle* pai, std::string nome, std::string rotulo = {});
    Propriedade<std::string> Text{this};
    Propriedade<std::string> FieldLabel;
    Propriedade<bool> ReadOnly{this, false};
    Propriedade<int> Linhas{this, 4};
    /// Characters at most (0: the general limit of a posted text).
    Propriedade<int> MaxLength{this, 0};
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    void recebe(std::string_view valor) override;
};

/// A yes/no box.
class CheckBox : public Controle {
public:
    CheckBox(Controle* pai, std::string nome, std::string caption = {});
    Propriedade<std::string> Caption;
    Propriedade<bool> Checked{this, false};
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
        bool operator==(const Item&) const = default;
    };
    Propriedade<std::vector<Item>> Items{this};
    Propriedade<std::string> FieldLabel;
    /// The chosen item's value; empty: none.
    Propriedade<std::string> Value{this};
    Propriedade<std::string> EmptyText{this};
    Propriedade<bool> RemoteQuery{this, false};
    /// Text typed in a remote-query box.
    Propriedade<std::string> Consulta{this};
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
    Propriedade<std::string> Caption;
    /// Screen mask shown while the click is served (empty: the form's own, if any).
    Propriedade<std::string> ScreenMask{this};
    /// Picture of the button's image list (13: the search glass); -1 for none.
    int ImageIndex = -1;
    /// Reached with the Tab key (grey and red icon buttons are not).
    bool TabStop = true;
    Evento OnClick;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// A picture: an address under the files folder, or a published session file.
class Imagem : public Controle {
public:
    Imagem(Controle* pai, std::string nome, std::string url = {});
    Propriedade<std::string> Url;
    /// Alternative text; empty marks the picture as decorative.
    Propriedade<std::string> Alt{this};
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
};

/// A container. Layout "column" stacks, "row" lines up (wrapping on narrow screens).
class Painel : public Controle {
public:
    Painel(Controle* pai, std::string nome, std::string titulo = {});
    Propriedade<std::string> Title;
    Propriedade<std::string> Layout{this, "column"};
    Propriedade<std::string> Color{this};
    /// Collapsible to the side, with its hint.
    Propriedade<bool> Collapsible{this, false};
    Propriedade<bool> Collapsed{this, false};
    Propriedade<std::string> CollapseHint{this};
    /// The region's accessible role ("navigation", "banner"...).
    Propriedade<std::string> Papel{this};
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
    Propriedade<std::string> URL{this};
    Propriedade<std::string> Titulo{this};
    /// For a PDF: what the page shows instead where the browser cannot show a PDF inside a page
    /// (there the document also opens in a tab of its own).
    Propriedade<const Controle*> AlternativaPdf{this, nullptr};
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
};

/// A link to an address: opened in a new tab, or downloaded under a file name.
class Link : public Controle {
public:
    Link(Controle* pai, std::string nome, std::string caption = {});
    Propriedade<std::string> Caption;
    Propriedade<std::string> URL{this};
    /// The file name of a download (empty: the link opens the address).
    Propriedade<std::string> Download{this};
    Propriedade<bool> NovaAba{this, false};
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
};

/// A table of rows from a dataset. Clicking a row makes it current; double-clicking runs
/// OnDblClick. Cells can be drawn by the program (OnDrawCell).
class Grade : public Controle {
public:
    Grade(Controle* pai, std::string nome, std::string titulo = {});
    ~Grade() override;
    struct Coluna {
        std::string campo, titulo;
        int largura = 0;
        std::string alinhamento;  // "", "right", "center"
        bool visivel = true;
        /// A click on the title orders the rows by this column.
        bool ordenavel = false;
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
    /// The paging bar's refresh (the rows are drawn again from the dataset after it).
    Evento OnRefresh;
    /// The page size the grid was designed with (kept by PreparaFormulario, so that showing the
    /// form again computes the same size).
    int PageSizeDesenho = 0;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
    uint64_t resumo_estado() const override;
};

/// A tree of entries (the side menu).
class Arvore : public Controle {
public:
    Arvore(Controle* pai, std::string nome);
    ~Arvore() override;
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
    uint64_t resumo_estado() const override;
};

/// A menu bar with one level of drop-down entries (and a third level shown indented).
class Menu : public Controle {
public:
    Menu(Controle* pai, std::string nome);
    ~Menu() override;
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
    Propriedade<std::string> ScreenMask{this};
    /// Runs the action an entry names.
    std::function<Tarefa(const std::string& acao)> OnAcao;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
    uint64_t resumo_estado() const override;
};

/// A file the citizen sends: the browser sends it as soon as it is chosen; OnUpload then finds
/// it saved in the session's cache folder under a name of the server's own.
class Upload : public Controle {
public:
    Upload(Controle* pai, std::string nome, std::string rotulo = {});
    Propriedade<std::string> FieldLabel;
    /// File types offered by the browser's picker (".7z,.pdf").
    Propriedade<std::string> Accept{this};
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
    Propriedade<std::string> Tecla;
    Evento OnKey;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// Runs OnTimer at an interval while enabled.
class Temporizador : public Controle {
public:
    Temporizador(Controle* pai, std::string nome, int intervalo_ms = 1000);
    Propriedade<int> Interval;
    Evento OnTimer;
    void escreve(HtmlWriter& w, Contexto& ctx) const override;
    bool dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) override;
};

/// Tabs; each page holds controls or a form placed in it.
class Abas : public Controle {
public:
    Abas(Controle* pai, std::string nome);
    ~Abas() override;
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
    uint64_t resumo_estado() const override;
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
    Propriedade<std::string> Caption;
    Propriedade<std::string> Color{this};
    /// Screen mask text while any event of the form is served (empty: a plain one).
    Propriedade<std::string> MascaraPadrao{this};
    /// The form's wait mask (MascaraEspera); shown when not empty.
    Propriedade<std::string> Mascara{this};
    int MascaraTotal = 0;
    /// Enter moves to the next field and Ctrl+Up to the previous one.
    Propriedade<bool> NavegaEnter{this, false};
    /// The form's navigation keys are on (PreparaFormulario then sets the keys and the selection).
    bool TeclasNavegacao = true;
    /// A field's text is selected when it receives the focus.
    bool SelecionaAoEntrar = false;
    /// The form's own client datasets (PreparaFormulario wires the error handlers of those that
    /// have a provider).
    std::vector<TUniClientDataSet*> Datasets;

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

    /// Something the form shows changed since the browser last got it (property setters, controls
    /// made or removed, the form shown or closed). A new form counts as changed.
    bool alterado() const { return m_alterado; }
    void marca_alterado() { m_alterado = true; }
    /// The browser has the form as it is now.
    void marca_enviado() { m_alterado = false; }
    /// A control whose rendering depends on state outside its properties (resumo_estado): the
    /// form compares its digest after each event.
    void observa(Controle* c);
    void deixa_de_observar(Controle* c);
    /// Whether a visible observed control shows something else since the last call (each digest
    /// is taken again, so that the next call compares with now).
    bool observados_mudaram();

    void escreve(HtmlWriter& w, Contexto& ctx) const override;

private:
    void roda(const Evento& e);
    Sessao& m_sessao;
    Exibicao m_exibicao = Exibicao::Oculto;
    bool m_alterado = true;
    std::vector<Controle*> m_controles;
    struct Observado {
        Controle* controle;
        uint64_t resumo;
    };
    std::vector<Observado> m_observados;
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

/// The common preparation of a shown form: with its navigation keys on, Enter moves to the next
/// field, Ctrl+Up to the previous one and a field's text is selected on entry; the page control
/// "pg" shows its second page; with an option name, btnIncluir, btnAlterar and btnExcluir follow
/// the profile's permissions (no row: hidden); with organizar, the buttons beside btnIncluir form
/// its toolbar; grid columns become sortable and a paged grid takes its page size from its
/// height; datasets with a provider get the common error handlers; time fields (Tag 2) take the
/// mask 99:99:99; buttons marked by Tag 55/88 (or icon sizes) become grey, Tag 56 red, both out of
/// the tab order; a search button without caption waits under "Aguarde pesquisando...".
void PreparaFormulario(Formulario& f, const std::string& opcao = {}, bool organizar = true,
                       const ConsultaPermissao& permissoes = {});
/// The page size of a paged grid of a height: round((altura - 60) / 25), one more when the current
/// size is above 15; at least 1. A grid of unknown height (0) keeps its size.
int TamanhoPaginaGrade(int altura, int atual);

/// A named action a menu entry runs; a hidden action hides its entries.
struct Acao {
    std::string nome;
    bool Visible = true;
    std::function<Tarefa()> OnExecute;
};

/// Makes every entry of a menu visible, to three levels.
void ExibeTodosMenus(Menu& menu);
/// The permissions pass over a menu and its actions: every action visible; the postal-code
/// table checked (the answer goes to importou_cep); with a user code of 0 or less nothing else
/// changes (the main form always passes 0); above 0, an action stays visible only when the
/// user's profile has a PERMISSAO row for it (option: the action's name in upper case; no way to
/// ask hides them all); then each top-level entry is shown only when it still leads to a
/// visible entry (an entry whose action is hidden leads nowhere).
void AplicaPermissoesMenu(Menu& menu, std::vector<Acao>& acoes, int codigo, const std::string& modulo,
                          const std::function<bool()>& importou_cep, const ConsultaPermissao& permissoes = {});

/// Tells the browser to download a published file.
void Baixa(const std::string& url);
/// Tells the browser to print the PDF shown in a frame.
void ImprimeFrame(const FrameUrl& frame);

}  // namespace ondaria::ui
