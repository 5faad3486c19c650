/*
 * Implements the server side of each control: a control joins its parent and the form that owns
 * it, takes the value the browser posted through recebe, and turns an event name and argument into
 * a handler task through dispara. dispara returns false for events the control as it stands
 * refuses, such as a click on a disabled button. Adding or removing a control marks its form
 * changed. The grid, tree, menu and tabs keep state outside properties, so their form observes
 * them and compares an FNV-1a digest of each visible one after an event. Showing and closing forms
 * goes through the session's Pagina, which runs OnShow and OnClose as events.
 */
#include "ui/ui.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/texto.hpp"
#include "http/sessoes.hpp"
#include "ui/pagina.hpp"

// The control tree and its life: controls, their values and events, forms shown and closed.
// How each control is written as HTML is in ui_html.cpp; the awaiters in aguarda.cpp.

namespace ondaria::ui {

namespace {

// The whole text must be a decimal int: trailing characters, spaces, an empty text or overflow
// give nullopt, so "12" is 12 but "12a" is nullopt. A leading '-' is accepted ("-3" gives -3), so
// callers reject negatives themselves.
std::optional<int> inteiro(std::string_view s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Sets Expanded on every node at every depth, recursing through each node's filhos.
void expande(std::vector<Arvore::No>& nos, bool sim) {
    for (auto& n : nos) {
        n.Expanded = sim;
        expande(n.filhos, sim);
    }
}

/// A digest of a control's own state (FNV-1a), for the controls that keep it outside properties.
class Resumo {
public:
    // Bytes are mixed in order, so chained calls digest a sequence of values.
    Resumo& operator<<(std::string_view s) {
        for (unsigned char c : s) mistura(c);
        mistura(0xFF);  // where one text ends, so that "ab","c" and "a","bc" differ
        return *this;
    }
    // All eight bytes are mixed, least significant first, so a count or index weighs the same
    // whatever its size; for example, 1 mixes 0x01 and then seven 0x00.
    Resumo& operator<<(uint64_t v) {
        for (int i = 0; i < 8; ++i) mistura(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    uint64_t valor() const { return m_h; }

private:
    // One FNV-1a step: XOR the byte in, then multiply by the 64-bit FNV prime, with unsigned
    // overflow wrapping modulo 2^64.
    void mistura(unsigned char c) {
        m_h ^= c;
        m_h *= 1099511628211ull;
    }
    // The 64-bit FNV offset basis; a digest fed nothing keeps this value.
    uint64_t m_h = 1469598103934665603ull;
};

// Each list's size is mixed before its nodes, so the same texts in a different shape give another
// digest. An example is a node moved from a parent to its child. Each node's text, image and
// expanded flag follow, depth first.
void resume_nos(Resumo& r, const std::vector<Arvore::No>& nos) {
    r << nos.size();
    for (const auto& n : nos) {
        r << n.Text << static_cast<uint64_t>(n.ImageIndex) << static_cast<uint64_t>(n.Expanded);
        resume_nos(r, n.filhos);
    }
}

// As for tree nodes, with each entry's action and visibility mixed in, so hiding an entry or
// renaming its action changes the digest.
void resume_itens(Resumo& r, const std::vector<Menu::Item>& itens) {
    r << itens.size();
    for (const auto& it : itens) {
        r << it.Caption << it.Acao << static_cast<uint64_t>(it.ImageIndex) << static_cast<uint64_t>(it.Visible);
        resume_itens(r, it.Items);
    }
}

// Depth-first search for a visible entry with the action; a hidden entry is skipped together with
// its whole submenu.
bool acao_visivel(const std::vector<Menu::Item>& itens, std::string_view acao) {
    for (const auto& it : itens) {
        if (!it.Visible) continue;
        if (it.Acao == acao) return true;
        if (acao_visivel(it.Items, acao)) return true;
    }
    return false;
}

}  // namespace

// A control with no owning form (or none at all) is ignored; otherwise its form is marked changed
// so the next answer rewrites it.
void detalhe::altera(Controle* c) noexcept {
    if (c && c->dono()) c->dono()->marca_alterado();
}

// --- Controle ----------------------------------------------------------------------------------

Controle::Controle(std::string nome) : m_nome(std::move(nome)) {}

// The control takes its parent's owner and joins the parent's children. It then registers with
// that form and marks it changed, so a control added during an event is sent. A control made with
// a null parent has no owner and is not registered.
Controle::Controle(Controle* pai, std::string nome) : m_nome(std::move(nome)), m_pai(pai) {
    if (m_pai) {
        m_dono = m_pai->m_dono;
        m_pai->m_filhos.push_back(this);
    }
    if (m_dono) {
        m_dono->registra(this);
        m_dono->marca_alterado();
    }
}

// Undoes the constructor. A form is its own owner, and the form's destructor clears m_dono before
// this runs, so a form never deregisters from itself.
Controle::~Controle() {
    if (m_pai) std::erase(m_pai->m_filhos, this);
    if (m_dono && m_dono != this) {
        m_dono->desregistra(this);
        m_dono->marca_alterado();
    }
}

// A form, or a control without an owner, is "f-" plus its name; any other control is its owner's
// name, '-', its own name. For example, control "ok" in form "cad" is "cad-ok".
std::string Controle::id() const {
    if (m_dono == this || !m_dono) return "f-" + m_nome;
    return m_dono->Name() + "-" + m_nome;
}

// Walks up through every ancestor: a hidden or disabled panel makes each control inside it
// inactive.
bool Controle::Ativo() const {
    for (const Controle* c = this; c; c = c->m_pai)
        if (!c->Visible || !c->Enabled) return false;
    return true;
}

// Adds the class only when it is not there yet, so repeated calls leave one copy.
void Controle::AddCls(std::string classe) {
    const auto& atuais = classes.get();
    if (std::find(atuais.begin(), atuais.end(), classe) == atuais.end()) classes.push_back(std::move(classe));
}

// Outside a request there is no current page and nothing happens; otherwise a focus effect naming
// the element is queued.
void Controle::SetFocus() {
    if (Pagina* p = Pagina::atual()) p->foco(id());
}

// --- Rotulo --------------------------------------------------------------------------------------

Rotulo::Rotulo(Controle* pai, std::string nome, std::string caption)
    : Controle(pai, std::move(nome)), Caption(this, std::move(caption)) {}

// --- Edit ----------------------------------------------------------------------------------------

Edit::Edit(Controle* pai, std::string nome, std::string rotulo)
    : Controle(pai, std::move(nome)), FieldLabel(this, std::move(rotulo)) {}

// Cuts to at most n characters by counting UTF-8 lead bytes and passing over continuation bytes
// (10xxxxxx), so a character is never split. For "ação" with n=2: 'a' and the lead of 'ç' count,
// its second byte is passed, the lead of 'ã' breaks, giving "aç" (3 bytes). n=0 gives an empty
// text.
std::string corta_texto(std::string_view valor, size_t n) {
    size_t chars = 0, i = 0;
    for (; i < valor.size(); ++i) {
        if ((static_cast<unsigned char>(valor[i]) & 0xC0) == 0x80) continue;
        if (chars == n) break;
        ++chars;
    }
    return std::string(valor.substr(0, i));
}

// A read-only field ignores what was posted. The value is cut to MaxLength characters, or to
// kMaxTextoCampo when MaxLength is not positive, and passed through maiusculas when UpperCase is
// set.
void Edit::recebe(std::string_view valor) {
    if (ReadOnly) return;
    const std::string v = corta_texto(valor, MaxLength > 0 ? static_cast<size_t>(MaxLength) : kMaxTextoCampo);
    Text = UpperCase ? maiusculas(v) : v;
}

// Only "change" is taken; the handler's task goes back through tarefa for the caller to run.
bool Edit::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "change") return false;
    tarefa = OnChange();
    return true;
}

// --- DataEdit ------------------------------------------------------------------------------------

DataEdit::DataEdit(Controle* pai, std::string nome, std::string rotulo)
    : Controle(pai, std::move(nome)), FieldLabel(this, std::move(rotulo)) {}

// The text is trimmed before parsing; text that is not a date gives nullopt.
std::optional<Date> DataEdit::Date_() const {
    const auto d = parse_date(apara(Text));
    if (!d) return std::nullopt;
    // A date outside the allowed range cannot be picked, so it is no date for the form.
    if (const auto& max = MaxDate.get(); max && *d > *max) return std::nullopt;
    if (const auto& min = MinDate.get(); min && *d < *min) return std::nullopt;
    return d;
}

// nullopt empties the field; a date is written as dd/mm/yyyy.
void DataEdit::SetDate(const std::optional<Date>& d) {
    Text = d ? format_date(*d, "dd/mm/yyyy") : std::string();
}

void DataEdit::recebe(std::string_view valor) {
    // Eight digits are a date typed without its slashes (the mask writes them where the page's
    // script runs; a browser without it posts them bare): they are the date they spell.
    const std::string_view v = aparado(valor);
    // A field with Hora skips this; for example, "25122024" becomes "25/12/2024".
    if (!Hora && v.size() == 8 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        Text = std::string(v.substr(0, 2)) + "/" + std::string(v.substr(2, 2)) + "/" + std::string(v.substr(4));
        return;
    }
    // Any other text is kept untrimmed and cut to 10 characters, the length of dd/mm/yyyy; it is
    // parsed only when Date_ reads it.
    Text = corta_texto(valor, 10);
}

bool DataEdit::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "change") return false;
    tarefa = OnChange();
    return true;
}

// --- Memo ----------------------------------------------------------------------------------------

Memo::Memo(Controle* pai, std::string nome, std::string rotulo)
    : Controle(pai, std::move(nome)), FieldLabel(this, std::move(rotulo)) {}

// Same limits as Edit, without case folding.
void Memo::recebe(std::string_view valor) {
    if (ReadOnly) return;
    Text = corta_texto(valor, MaxLength > 0 ? static_cast<size_t>(MaxLength) : kMaxTextoCampo);
}

// --- CheckBox ------------------------------------------------------------------------------------

CheckBox::CheckBox(Controle* pai, std::string nome, std::string caption)
    : Controle(pai, std::move(nome)), Caption(this, std::move(caption)) {}

// Only "S" checks the box; anything else, an empty value included, unchecks it.
void CheckBox::recebe(std::string_view valor) {
    Checked = valor == "S";
}

bool CheckBox::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "click") return false;
    tarefa = OnClick();
    return true;
}

// --- ComboBox ------------------------------------------------------------------------------------

ComboBox::ComboBox(Controle* pai, std::string nome, std::string rotulo)
    : Controle(pai, std::move(nome)), FieldLabel(this, std::move(rotulo)) {}

// The first item whose value equals Value wins when values repeat; -1 when none matches.
int ComboBox::ItemIndex() const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].valor == Value) return static_cast<int>(i);
    return -1;
}

// nullptr when Value matches no item, an empty Value included unless an item's value is empty.
const ComboBox::Item* ComboBox::Selecionado() const {
    const int i = ItemIndex();
    return i < 0 ? nullptr : &Items[i];
}

void ComboBox::recebe(std::string_view valor) {
    // Only a choice the list offers (or none): the server built the items, not the browser.
    const auto& itens = Items.get();
    // An empty value clears the choice; a value the list lacks leaves Value as it was.
    if (!valor.empty() && std::none_of(itens.begin(), itens.end(), [&](const Item& i) { return i.valor == valor; }))
        return;
    Value = std::string(valor);
}

// "consulta" calls OnRemoteQuery at once with Consulta and hands back no task; a combo without
// RemoteQuery refuses it.
bool ComboBox::dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) {
    if (evento == "change") {
        tarefa = OnChange();
        return true;
    }
    if (evento == "consulta" && RemoteQuery) {
        if (OnRemoteQuery) OnRemoteQuery(Consulta);
        return true;
    }
    return false;
}

// --- Botao ---------------------------------------------------------------------------------------

Botao::Botao(Controle* pai, std::string nome, std::string caption)
    : Controle(pai, std::move(nome)), Caption(this, std::move(caption)) {}

// Checks the button's own Enabled, not its parents' (see Ativo).
bool Botao::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "click" || !Enabled) return false;
    tarefa = OnClick();
    return true;
}

// --- Imagem --------------------------------------------------------------------------------------

Imagem::Imagem(Controle* pai, std::string nome, std::string url)
    : Controle(pai, std::move(nome)), Url(this, std::move(url)) {}

// --- Painel --------------------------------------------------------------------------------------

Painel::Painel(Controle* pai, std::string nome, std::string titulo)
    : Controle(pai, std::move(nome)), Title(this, std::move(titulo)) {}

// Destroys a control the panel made and holds in m_criados; a control it does not hold is left
// alone.
void Painel::remove(Controle& c) {
    std::erase_if(m_criados, [&](const auto& p) { return p.get() == &c; });
}

// The collapsed state follows what the browser did; no handler runs.
bool Painel::dispara(std::string_view evento, std::string_view, Tarefa&) {
    if (evento == "recolhe" || evento == "expande") {
        Collapsed = evento == "recolhe";
        return true;
    }
    return false;
}

// --- FrameUrl ------------------------------------------------------------------------------------

FrameUrl::FrameUrl(Controle* pai, std::string nome) : Controle(pai, std::move(nome)) {}

Link::Link(Controle* pai, std::string nome, std::string caption)
    : Controle(pai, std::move(nome)), Caption(this, std::move(caption)) {}

// --- Grade ---------------------------------------------------------------------------------------

Grade::Grade(Controle* pai, std::string nome, std::string titulo)
    : Controle(pai, std::move(nome)), Titulo(std::move(titulo)) {
    // The rows come from a dataset and the program's drawing: the form compares them after
    // every event.
    if (dono()) dono()->observa(this);
}

// Stops the form from digesting a control that no longer exists.
Grade::~Grade() {
    if (dono()) dono()->deixa_de_observar(this);
}

bool Grade::dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) {
    if (evento == "ordena") {
        // Only a column offered as sortable orders the rows, and only by its own field.
        const auto i = inteiro(argumento);
        // Refused when the index names no column, the column is not sortable, or the dataset is
        // missing, inactive or lacks the field.
        if (!i || *i < 0 || static_cast<size_t>(*i) >= Columns.size() || !Columns[*i].ordenavel || !DataSource ||
            !DataSource->active() || !DataSource->find_field(Columns[*i].campo))
            return false;
        // Sorting returns to the first page, as old page numbers no longer point to the same rows.
        DataSource->set_index_field_names(Columns[*i].campo);
        Pagina = 0;
        return true;
    }
    if (evento == "pagina") {
        const auto p = inteiro(argumento);
        const int n = DataSource && DataSource->active() ? DataSource->record_count() : 0;
        // The page count is ceil(n / PageSize), at least 1. For example, 45 records at 20 per page
        // give (45+19)/20 = 3, so pages 0 to 2 pass. An empty dataset still has page 0, and
        // PageSize <= 0 refuses the event.
        if (PageSize <= 0 || !p || *p < 0 || *p >= std::max(1, (n + PageSize - 1) / PageSize)) return false;
        Pagina = *p;
        return true;
    }
    if (evento == "atualiza") {
        if (PageSize <= 0) return false;
        tarefa = OnRefresh();
        return true;
    }
    // Every other event takes a 1-based record number, checked against record_count before the
    // dataset moves there, so the handler finds that record current.
    const auto linha = inteiro(argumento);
    if (ReadOnly || !DataSource || !DataSource->active() || !linha || *linha < 1 || *linha > DataSource->record_count())
        return false;
    DataSource->move_to(*linha);
    if (evento == "linha") {
        tarefa = OnCellClick();
        return true;
    }
    if (evento == "duplo") {
        tarefa = OnDblClick();
        return true;
    }
    return false;
}

// --- Arvore --------------------------------------------------------------------------------------

Arvore::Arvore(Controle* pai, std::string nome) : Controle(pai, std::move(nome)) {
    // Its nodes are changed in place: the form compares them after every event.
    if (dono()) dono()->observa(this);
}

Arvore::~Arvore() {
    if (dono()) dono()->deixa_de_observar(this);
}

// The selected path is mixed in with the nodes, so a selection a handler changes is also sent.
uint64_t Arvore::resumo_estado() const {
    Resumo r;
    resume_nos(r, Items);
    r << Selected.size();
    for (size_t i : Selected) r << i;
    return r.valor();
}

// Follows the path one level at a time; for example, {1,0} is the first child of the second root
// node. An index past its level, or an empty path, gives nullptr.
const Arvore::No* Arvore::SelectedNode() const {
    const std::vector<No>* nivel = &Items;
    const No* no = nullptr;
    for (size_t i : Selected) {
        if (i >= nivel->size()) return nullptr;
        no = &(*nivel)[i];
        nivel = &no->filhos;
    }
    return no;
}

void Arvore::FullCollapse() {
    expande(Items, false);
}
void Arvore::FullExpand() {
    expande(Items, true);
}

bool Arvore::dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) {
    if (evento != "clique") return false;
    std::vector<size_t> caminho;
    size_t ini = 0;
    // The argument is a dot-separated path such as "2.0.1"; the last part ends at the text's end,
    // after which ini passes the size. An empty argument or an empty part ("2..1") fails inteiro.
    while (ini <= argumento.size()) {
        const size_t fim = std::min(argumento.find('.', ini), argumento.size());
        const auto v = inteiro(argumento.substr(ini, fim - ini));
        if (!v || *v < 0) return false;
        caminho.push_back(static_cast<size_t>(*v));
        ini = fim + 1;
    }
    // The path is stored first so SelectedNode can check it; a path naming no node clears the
    // selection and refuses the event.
    Selected = caminho;
    if (!SelectedNode()) {
        Selected.clear();
        return false;
    }
    tarefa = OnClick();
    return true;
}

// --- Menu ----------------------------------------------------------------------------------------

Menu::Menu(Controle* pai, std::string nome) : Controle(pai, std::move(nome)) {
    // Its entries are changed in place: the form compares them after every event.
    if (dono()) dono()->observa(this);
}

Menu::~Menu() {
    if (dono()) dono()->deixa_de_observar(this);
}

uint64_t Menu::resumo_estado() const {
    Resumo r;
    resume_itens(r, Items);
    return r.valor();
}

bool Menu::dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) {
    // Only an entry on the menu as shown may run its action.
    if (evento != "acao" || !OnAcao || !acao_visivel(Items, argumento)) return false;
    tarefa = OnAcao(std::string(argumento));
    return true;
}

// --- Upload --------------------------------------------------------------------------------------

Upload::Upload(Controle* pai, std::string nome, std::string rotulo)
    : Controle(pai, std::move(nome)), FieldLabel(this, std::move(rotulo)) {}

// The upload event is refused until something was received.
bool Upload::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "upload" || !Recebido) return false;
    tarefa = OnUpload();
    return true;
}

// --- Temporizador --------------------------------------------------------------------------------

Temporizador::Temporizador(Controle* pai, std::string nome, int intervalo_ms)
    : Controle(pai, std::move(nome)), Interval(this, intervalo_ms) {}

// Ticks that still arrive from the browser after the timer was disabled run nothing.
bool Temporizador::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "timer" || !Enabled) return false;
    tarefa = OnTimer();
    return true;
}

// --- Atalho -------------------------------------------------------------------------------------

Atalho::Atalho(Controle* pai, std::string nome, std::string tecla)
    : Controle(pai, std::move(nome)), Tecla(this, std::move(tecla)) {}

bool Atalho::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "tecla" || !Enabled) return false;
    tarefa = OnKey();
    return true;
}

// --- Abas ----------------------------------------------------------------------------------------

Abas::Abas(Controle* pai, std::string nome) : Controle(pai, std::move(nome)) {
    // Its pages are changed in place and hold forms shown and closed on their own: the form
    // compares them after every event.
    if (dono()) dono()->observa(this);
}

Abas::~Abas() {
    if (dono()) dono()->deixa_de_observar(this);
}

uint64_t Abas::resumo_estado() const {
    // Which page is active is left out, as it is when the page is written for a digest: the
    // browser switches pages by itself and only tells the server.
    Resumo r;
    r << static_cast<uint64_t>(TabBarVisible) << Pages.size();
    for (const auto& p : Pages) {
        r << p->nome << p->Caption << static_cast<uint64_t>(p->Closable) << static_cast<uint64_t>(p->TabVisible);
        // The form's address tells which form the tab holds, so putting another form there changes
        // the digest even with the same caption; whether it is shown embedded is mixed in too.
        r << reinterpret_cast<uintptr_t>(p->formulario)
          << static_cast<uint64_t>(p->formulario && p->formulario->exibicao() == Exibicao::Embutido);
    }
    return r.valor();
}

Abas::Pagina* Abas::procura(std::string_view nome) const {
    for (const auto& p : Pages)
        if (p->nome == nome) return p.get();
    return nullptr;
}

// Each page gets a Painel child of the tabs, named as the page, for its contents; the page owns
// it. Pages are held by unique_ptr, so the reference returned survives later additions.
Abas::Pagina& Abas::adiciona(std::string nome, std::string caption, Formulario* formulario) {
    auto p = std::make_unique<Pagina>();
    p->nome = std::move(nome);
    p->Caption = std::move(caption);
    p->formulario = formulario;
    p->painel = std::make_unique<Painel>(this, p->nome);
    Pages.push_back(std::move(p));
    return *Pages.back();
}

void Abas::fecha(std::string_view nome) {
    for (size_t i = 0; i < Pages.size(); ++i) {
        if (Pages[i]->nome != nome) continue;
        // Only the first page with the name is closed; it is taken out before its form is closed,
        // so OnClose already sees the tabs without it.
        std::unique_ptr<Pagina> p = std::move(Pages[i]);
        Pages.erase(Pages.begin() + static_cast<long>(i));
        // The next page takes the closed active one's place, the last when the active page was
        // last. For example, with three pages, closing active page 2 makes page 1 active, and
        // closing page 0 while 2 is active moves it to 1. Closing the only page gives -1.
        if (ActivePage >= static_cast<int>(Pages.size()) || ActivePage == static_cast<int>(i))
            ActivePage = Pages.empty() ? -1 : std::min<int>(static_cast<int>(i), static_cast<int>(Pages.size()) - 1);
        else if (ActivePage > static_cast<int>(i))
            --ActivePage;
        // A form the tab holds but does not show embedded is left as it is.
        if (p->formulario && p->formulario->exibicao() == Exibicao::Embutido) p->formulario->Close();
        return;
    }
}

// The argument names the page. "ativa" records the page the browser switched to. A closable page
// holding a form is handed to OnFechaFormulario when set, so the program decides; otherwise it
// closes at once.
bool Abas::dispara(std::string_view evento, std::string_view argumento, Tarefa&) {
    for (size_t i = 0; i < Pages.size(); ++i) {
        if (Pages[i]->nome != argumento) continue;
        if (evento == "ativa") {
            ActivePage = static_cast<int>(i);
            return true;
        }
        if (evento == "fecha" && Pages[i]->Closable) {
            Formulario* f = Pages[i]->formulario;
            if (f && OnFechaFormulario) {
                OnFechaFormulario(*f);
            } else {
                fecha(argumento);
            }
            return true;
        }
    }
    return false;
}

// --- Formulario ----------------------------------------------------------------------------------

Formulario::Formulario(Sessao& sessao, std::string nome, std::string caption)
    : Controle(std::move(nome)), Caption(this, std::move(caption)), m_sessao(sessao) {
    // A form owns itself, so the controls built with it as parent take it as their owner.
    m_dono = this;
    m_sessao.instancia<ui::Pagina>().registra(this);
}

Formulario::~Formulario() {
    // m_dono is cleared so Controle's destructor, which runs next, neither deregisters the form
    // nor marks it changed.
    if (ui::Pagina* p = m_sessao.procura<ui::Pagina>()) p->desregistra(this);
    m_dono = nullptr;
}

// The form is not in its own list, so procura finds only its controls.
void Formulario::registra(Controle* c) {
    if (c != this) m_controles.push_back(c);
}

void Formulario::desregistra(Controle* c) {
    std::erase(m_controles, c);
}

void Formulario::observa(Controle* c) {
    // The stored digest starts at 0, so the first check after observation began normally reports a
    // change.
    m_observados.push_back({c, 0});
}

void Formulario::deixa_de_observar(Controle* c) {
    std::erase_if(m_observados, [c](const Observado& o) { return o.controle == c; });
}

// Returns true when any visible observed control's digest differs from the one stored, storing the
// new ones. Visibility is checked up to the form, not on the form itself.
bool Formulario::observados_mudaram() {
    bool mudou = false;
    for (Observado& o : m_observados) {
        // A control out of sight shows nothing; when it comes into sight, a property changed.
        bool visivel = true;
        for (const Controle* c = o.controle; c && c != this; c = c->pai())
            if (!c->Visible) {
                visivel = false;
                break;
            }
        // A hidden control's stored digest is not updated, so changes made while it was hidden
        // show on the first check after it is seen again.
        if (!visivel) continue;
        const uint64_t r = o.controle->resumo_estado();
        if (r != o.resumo) {
            o.resumo = r;
            mudou = true;
        }
    }
    return mudou;
}

// Linear search; with repeated names the first registered control wins.
Controle* Formulario::procura(std::string_view nome) const {
    for (Controle* c : m_controles)
        if (c->Name() == nome) return c;
    return nullptr;
}

void Formulario::roda(const Evento& e) {
    // Through the page, so that a handler that waits (a question, a window) is kept until it
    // goes on, as the handlers of events are.
    m_sessao.instancia<ui::Pagina>().executa(e);
}

// The form is modal and on the page's list before OnShow runs, so the handler already finds it
// shown.
void Formulario::ShowModal() {
    m_exibicao = Exibicao::Modal;
    marca_alterado();
    m_sessao.instancia<ui::Pagina>().abre_modal(this);
    roda(OnShow);
}

// Neither listed as modal nor made the main form: placing it inside a tab is left to Abas.
void Formulario::ShowEmbutido() {
    m_exibicao = Exibicao::Embutido;
    marca_alterado();
    roda(OnShow);
}

// The page's main form is replaced by this one; the previous form is not closed here.
void Formulario::ShowPagina() {
    m_exibicao = Exibicao::Pagina;
    marca_alterado();
    m_sessao.instancia<ui::Pagina>().define_principal(this);
    roda(OnShow);
}

void Formulario::Close() {
    // Closing a hidden form does nothing, so OnClose runs once per showing.
    if (m_exibicao == Exibicao::Oculto) return;
    const Exibicao antes = m_exibicao;
    m_exibicao = Exibicao::Oculto;
    marca_alterado();
    if (antes == Exibicao::Modal) m_sessao.instancia<ui::Pagina>().fecha_modal(this);
    // OnClose runs before the waiting handlers resume. The waiting list is swapped for an empty
    // one first, so a resumed handler that waits on the form again joins a new list, not the one
    // being walked.
    roda(OnClose);
    // The handlers that waited for this form go on, in the order they began to wait.
    for (auto h : std::exchange(m_esperando, {})) retoma(h);
}

}  // namespace ondaria::ui
