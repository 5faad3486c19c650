#include "ui/ui.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/texto.hpp"
#include "http/html.hpp"
#include "http/sessoes.hpp"
#include "ui/pagina.hpp"

namespace ondaria::ui {

namespace {

std::string junta(const std::vector<std::string>& v, std::string_view sep) {
    std::string r;
    for (const auto& s : v) {
        if (s.empty()) continue;
        if (!r.empty()) r += sep;
        r += s;
    }
    return r;
}

std::optional<int> inteiro(std::string_view s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

/// The label of a field: above it when visible text is given, announced otherwise.
void rotulo_campo(HtmlWriter& w, const Controle& c, const std::string& rotulo) {
    if (!rotulo.empty()) w.open("label").attr("for", c.id()).text(rotulo).close();
}

void atributos_campo(HtmlWriter& w, const Controle& c, const std::string& rotulo) {
    w.attr("id", c.id()).attr("name", c.Name());
    if (rotulo.empty()) w.attr("aria-label", c.Hint.empty() ? c.Name() : c.Hint);
    if (!c.Hint.empty()) w.attr("title", c.Hint);
    if (!c.Enabled) w.attr("disabled");
}

void abre_campo(HtmlWriter& w, const Controle& c, std::string_view classe) {
    w.open("div").attr("class", junta({std::string("campo"), std::string(classe), junta(c.classes, " ")}, " "));
    if (c.Width > 0) w.attr("style", "max-width:" + std::to_string(c.Width) + "px");
}

}  // namespace

// --- Controle ----------------------------------------------------------------------------------

Controle::Controle(std::string nome) : m_nome(std::move(nome)) {}

Controle::Controle(Controle* pai, std::string nome) : m_nome(std::move(nome)), m_pai(pai) {
    if (m_pai) {
        m_dono = m_pai->m_dono;
        m_pai->m_filhos.push_back(this);
    }
    if (m_dono) m_dono->registra(this);
}

Controle::~Controle() {
    if (m_pai) std::erase(m_pai->m_filhos, this);
    if (m_dono && m_dono != this) m_dono->desregistra(this);
}

std::string Controle::id() const {
    if (m_dono == this || !m_dono) return "f-" + m_nome;
    return m_dono->Name() + "-" + m_nome;
}

bool Controle::Ativo() const {
    for (const Controle* c = this; c; c = c->m_pai)
        if (!c->Visible || !c->Enabled) return false;
    return true;
}

void Controle::AddCls(std::string classe) {
    if (std::find(classes.begin(), classes.end(), classe) == classes.end()) classes.push_back(std::move(classe));
}

void Controle::SetFocus() {
    if (Pagina* p = Pagina::atual()) p->foco(id());
}

void Controle::escreve_filhos(HtmlWriter& w, Contexto& ctx) const {
    for (const Controle* c : m_filhos)
        if (c->Visible) c->escreve(w, ctx);
}

void Controle::atributos(HtmlWriter& w, std::string_view classe_base) const {
    w.attr("id", id());
    const std::string cls = junta({std::string(classe_base), junta(classes, " ")}, " ");
    if (!cls.empty()) w.attr("class", cls);
    if (!Hint.empty()) w.attr("title", Hint);
    if (Width > 0) w.attr("style", "max-width:" + std::to_string(Width) + "px");
}

// --- Rotulo --------------------------------------------------------------------------------------

Rotulo::Rotulo(Controle* pai, std::string nome, std::string caption)
    : Controle(pai, std::move(nome)), Caption(std::move(caption)) {}

void Rotulo::escreve(HtmlWriter& w, Contexto&) const {
    if (FocusControl) {
        w.open("label").attr("for", FocusControl->id());
        atributos(w, Negrito ? "rotulo negrito" : "rotulo");
    } else {
        w.open("span");
        atributos(w, Negrito ? "rotulo negrito" : "rotulo");
    }
    // Line breaks of a caption are kept.
    size_t ini = 0;
    while (true) {
        const size_t fim = Caption.find_first_of("\r\n", ini);
        w.text(std::string_view(Caption).substr(ini, fim == std::string::npos ? std::string::npos : fim - ini));
        if (fim == std::string::npos) break;
        w.open("br").close();
        ini = fim + 1;
        if (Caption[fim] == '\r' && ini < Caption.size() && Caption[ini] == '\n') ++ini;
    }
    w.close();
}

// --- Edit ----------------------------------------------------------------------------------------

Edit::Edit(Controle* pai, std::string nome, std::string rotulo)
    : Controle(pai, std::move(nome)), FieldLabel(std::move(rotulo)) {}

void Edit::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-texto");
    rotulo_campo(w, *this, FieldLabel);
    w.open("input").attr("type", Senha ? "password" : TipoEntrada);
    atributos_campo(w, *this, FieldLabel);
    // A password is never written back into the page.
    if (!Senha) w.attr("value", Text);
    if (MaxLength > 0) w.attr("maxlength", std::to_string(MaxLength));
    if (!Mascara.empty()) {
        w.attr("data-mascara", Mascara);
        if (Mascara.find_first_not_of("9") == std::string::npos) w.attr("inputmode", "numeric");
    }
    if (UpperCase) w.attr("class", "maiusculas");
    if (ReadOnly) w.attr("readonly");
    if (!EmptyText.empty()) w.attr("placeholder", EmptyText);
    w.attr("autocomplete", "off");
    if (OnChange) ctx.evento(w, *this, "change", "change");
    w.close();
    w.close();
}

std::string corta_texto(std::string_view valor, size_t n) {
    size_t chars = 0, i = 0;
    for (; i < valor.size(); ++i) {
        if ((static_cast<unsigned char>(valor[i]) & 0xC0) == 0x80) continue;
        if (chars == n) break;
        ++chars;
    }
    return std::string(valor.substr(0, i));
}

void Edit::recebe(std::string_view valor) {
    if (ReadOnly) return;
    const std::string v = corta_texto(valor, MaxLength > 0 ? static_cast<size_t>(MaxLength) : kMaxTextoCampo);
    Text = UpperCase ? maiusculas(v) : v;
}

bool Edit::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "change") return false;
    tarefa = OnChange();
    return true;
}

// --- DataEdit ------------------------------------------------------------------------------------

DataEdit::DataEdit(Controle* pai, std::string nome, std::string rotulo)
    : Controle(pai, std::move(nome)), FieldLabel(std::move(rotulo)) {}

std::optional<Date> DataEdit::Date_() const {
    const auto d = parse_date(apara(Text));
    if (!d) return std::nullopt;
    // A date outside the allowed range cannot be picked, so it is no date for the form.
    if (MaxDate && *d > *MaxDate) return std::nullopt;
    if (MinDate && *d < *MinDate) return std::nullopt;
    return d;
}

void DataEdit::SetDate(const std::optional<Date>& d) {
    Text = d ? format_date(*d, "dd/mm/yyyy") : std::string();
}

void DataEdit::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-data");
    rotulo_campo(w, *this, FieldLabel);
    w.open("input").attr("type", "text");
    atributos_campo(w, *this, FieldLabel);
    w.attr("value", Text).attr("data-tipo", "data").attr("data-mascara", "99/99/9999").attr("inputmode", "numeric");
    w.attr("placeholder", "dd/mm/aaaa").attr("autocomplete", "off").attr("maxlength", "10");
    if (MaxDate) w.attr("data-max", format_date(*MaxDate, "dd/mm/yyyy"));
    if (MinDate) w.attr("data-min", format_date(*MinDate, "dd/mm/yyyy"));
    if (OnChange) ctx.evento(w, *this, "change", "change");
    w.close();
    w.close();
}

void DataEdit::recebe(std::string_view valor) {
    Text = corta_texto(valor, 10);
}

bool DataEdit::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "change") return false;
    tarefa = OnChange();
    return true;
}

// --- Memo ----------------------------------------------------------------------------------------

Memo::Memo(Controle* pai, std::string nome, std::string rotulo)
    : Controle(pai, std::move(nome)), FieldLabel(std::move(rotulo)) {}

void Memo::escreve(HtmlWriter& w, Contexto&) const {
    abre_campo(w, *this, "campo-memo");
    rotulo_campo(w, *this, FieldLabel);
    w.open("textarea");
    atributos_campo(w, *this, FieldLabel);
    w.attr("rows", std::to_string(Linhas)).attr("data-enter-livre", "1");
    if (ReadOnly) w.attr("readonly");
    if (MaxLength > 0) w.attr("maxlength", std::to_string(MaxLength));
    w.text(Text).close();
    w.close();
}

void Memo::recebe(std::string_view valor) {
    if (ReadOnly) return;
    Text = corta_texto(valor, MaxLength > 0 ? static_cast<size_t>(MaxLength) : kMaxTextoCampo);
}

// --- CheckBox ------------------------------------------------------------------------------------

CheckBox::CheckBox(Controle* pai, std::string nome, std::string caption)
    : Controle(pai, std::move(nome)), Caption(std::move(caption)) {}

void CheckBox::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-marca");
    w.open("input").attr("type", "checkbox");
    atributos_campo(w, *this, Caption);
    w.attr("value", "S");
    if (Checked) w.attr("checked");
    if (OnClick) ctx.evento(w, *this, "click", "change");
    w.close();
    if (!Caption.empty()) w.open("label").attr("for", id()).text(Caption).close();
    w.close();
}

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
    : Controle(pai, std::move(nome)), FieldLabel(std::move(rotulo)) {}

int ComboBox::ItemIndex() const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].valor == Value) return static_cast<int>(i);
    return -1;
}

const ComboBox::Item* ComboBox::Selecionado() const {
    const int i = ItemIndex();
    return i < 0 ? nullptr : &Items[i];
}

void ComboBox::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-lista");
    rotulo_campo(w, *this, FieldLabel);
    if (RemoteQuery) {
        w.open("input").attr("type", "search").attr("id", id() + "-q").attr("name", Name() + "__q");
        w.attr("value", Consulta).attr("autocomplete", "off");
        w.attr("aria-label", (FieldLabel.empty() ? Name() : FieldLabel) + " - pesquisa");
        if (!EmptyText.empty()) w.attr("placeholder", EmptyText);
        ctx.evento(w, *this, "consulta", "input changed delay:400ms, search");
        w.close();
    }
    w.open("select");
    atributos_campo(w, *this, FieldLabel);
    if (OnChange) ctx.evento(w, *this, "change", "change");
    w.open("option").attr("value", "");
    if (Value.empty()) w.attr("selected");
    w.text(EmptyText).close();
    for (const Item& it : Items) {
        w.open("option").attr("value", it.valor);
        if (it.valor == Value) w.attr("selected");
        w.text(it.texto).close();
    }
    w.close();
    w.close();
}

void ComboBox::recebe(std::string_view valor) {
    // Only a choice the list offers (or none): the server built the items, not the browser.
    if (!valor.empty() && std::none_of(Items.begin(), Items.end(), [&](const Item& i) { return i.valor == valor; }))
        return;
    Value = std::string(valor);
}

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
    : Controle(pai, std::move(nome)), Caption(std::move(caption)) {}

void Botao::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("button").attr("type", "button");
    atributos(w, "botao");
    if (!Enabled) w.attr("disabled");
    if (Caption.empty()) w.attr("aria-label", Hint.empty() ? Name() : Hint);
    ctx.evento(w, *this, "click", {}, {}, ScreenMask);
    w.text(Caption).close();
}

bool Botao::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "click" || !Enabled) return false;
    tarefa = OnClick();
    return true;
}

// --- Imagem --------------------------------------------------------------------------------------

Imagem::Imagem(Controle* pai, std::string nome, std::string url)
    : Controle(pai, std::move(nome)), Url(std::move(url)) {}

void Imagem::escreve(HtmlWriter& w, Contexto&) const {
    if (Url.empty()) return;
    w.open("img");
    atributos(w, "imagem");
    w.attr("src", Url).attr("alt", Alt);
    if (Width > 0) w.attr("width", std::to_string(Width));
    if (Height > 0) w.attr("height", std::to_string(Height));
    w.close();
}

// --- Painel --------------------------------------------------------------------------------------

Painel::Painel(Controle* pai, std::string nome, std::string titulo)
    : Controle(pai, std::move(nome)), Title(std::move(titulo)) {}

void Painel::remove(Controle& c) {
    std::erase_if(m_criados, [&](const auto& p) { return p.get() == &c; });
}

void Painel::escreve(HtmlWriter& w, Contexto& ctx) const {
    const std::string classe = Layout == "row" ? "painel painel-linha" : "painel painel-coluna";
    if (Collapsible) {
        w.open("details");
        atributos(w, classe + " recolhivel");
        if (!Collapsed) w.attr("open");
        if (!Papel.empty()) w.attr("role", Papel);
        w.open("summary").attr("title", CollapseHint).text(Title).close();
        escreve_filhos(w, ctx);
        w.close();
        return;
    }
    w.open(Papel == "banner" ? "header" : "div");
    atributos(w, classe);
    if (!Papel.empty() && Papel != "banner") w.attr("role", Papel);
    if (!Color.empty()) w.attr("style", "background:" + Color);
    if (!Title.empty()) w.open("h2").attr("class", "painel-titulo").text(Title).close();
    escreve_filhos(w, ctx);
    w.close();
}

bool Painel::dispara(std::string_view evento, std::string_view, Tarefa&) {
    if (evento == "recolhe" || evento == "expande") {
        Collapsed = evento == "recolhe";
        return true;
    }
    return false;
}

// --- FrameUrl ------------------------------------------------------------------------------------

FrameUrl::FrameUrl(Controle* pai, std::string nome) : Controle(pai, std::move(nome)) {}

void FrameUrl::escreve(HtmlWriter& w, Contexto&) const {
    w.open("iframe");
    atributos(w, "frame-url");
    w.attr("src", URL.empty() ? "about:blank" : URL).attr("title", Titulo.empty() ? Name() : Titulo);
    w.close();
}

// --- Grade ---------------------------------------------------------------------------------------

Grade::Grade(Controle* pai, std::string nome, std::string titulo)
    : Controle(pai, std::move(nome)), Titulo(std::move(titulo)) {}

void Grade::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("div");
    atributos(w, "grade");
    w.open("table");
    if (!Titulo.empty()) w.element("caption", Titulo);
    if (Cabecalho) {
        w.open("thead").open("tr");
        for (const Coluna& c : Columns) {
            if (!c.visivel) continue;
            w.open("th").attr("scope", "col");
            if (c.largura > 0) w.attr("style", "min-width:" + std::to_string(std::min(c.largura, 240)) + "px");
            w.text(c.titulo).close();
        }
        w.close().close();
    }
    w.open("tbody");
    if (!ReadOnly) w.attr("hx-sync", "closest table:queue all");
    TUniClientDataSet* ds = DataSource;
    if (ds && ds->active()) {
        const int atual = ds->rec_no();
        const int n = ds->record_count();
        int ini = 1, fim = n;
        if (PageSize > 0) {
            ini = Pagina * PageSize + 1;
            fim = std::min(n, ini + PageSize - 1);
        }
        for (int i = ini; i <= fim; ++i) {
            ds->move_to(i);
            w.open("tr");
            if (!ReadOnly) {
                w.attr("tabindex", "0").attr("data-linha", std::to_string(i));
                if (i == atual) w.attr("class", "selecionada").attr("aria-selected", "true");
                if (OnDblClick) ctx.evento(w, *this, "duplo", "dblclick", std::to_string(i));
            }
            for (const Coluna& c : Columns) {
                if (!c.visivel) continue;
                Celula cel;
                if (Field* f = ds->find_field(c.campo)) cel.texto = f->as_string();
                if (OnDrawCell) OnDrawCell(c, i, cel);
                w.open(cel.titulo ? "th" : "td");
                if (cel.titulo) w.attr("scope", "row");
                const std::string cls =
                    junta({c.alinhamento.empty() ? "" : "alinha-" + c.alinhamento, cel.classe}, " ");
                if (!cls.empty()) w.attr("class", cls);
                if (!cel.rotulo.empty()) w.attr("aria-label", cel.rotulo);
                // With a double click to catch, the click waits: answered at once, it would redraw
                // the row under the second click and the browser would never see the double one.
                if (!ReadOnly)
                    ctx.evento(w, *this, "linha", OnDblClick ? "click delay:400ms" : "click", std::to_string(i));
                if (!cel.icone.empty())
                    w.open("img").attr("src", cel.icone).attr("alt", "").attr("class", "icone-celula").close();
                w.text(cel.texto);
                for (const Linha& l : cel.linhas) {
                    w.open("span");
                    w.attr("class", l.classe.empty() ? "linha-celula" : "linha-celula " + l.classe);
                    w.text(l.texto).close();
                }
                w.close();
            }
            w.close();
        }
        if (atual > 0) ds->move_to(atual);
    }
    w.close().close();
    w.close();
}

bool Grade::dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) {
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

Arvore::Arvore(Controle* pai, std::string nome) : Controle(pai, std::move(nome)) {}

namespace {
void expande(std::vector<Arvore::No>& nos, bool sim) {
    for (auto& n : nos) {
        n.Expanded = sim;
        expande(n.filhos, sim);
    }
}

std::string caminho_no(const std::vector<size_t>& c) {
    std::string r;
    for (size_t i : c) r += (r.empty() ? "" : ".") + std::to_string(i);
    return r;
}

void escreve_nos(HtmlWriter& w, Contexto& ctx, const Arvore& a, const std::vector<Arvore::No>& nos,
                 std::vector<size_t>& caminho) {
    for (size_t i = 0; i < nos.size(); ++i) {
        const Arvore::No& n = nos[i];
        caminho.push_back(i);
        w.open("li").attr("role", "treeitem");
        if (!n.filhos.empty()) w.attr("aria-expanded", n.Expanded ? "true" : "false");
        if (a.Selected == caminho) w.attr("aria-selected", "true");
        w.open("button").attr("type", "button").attr("class", n.filhos.empty() ? "no-folha" : "no-raiz");
        if (n.ImageIndex >= 0) w.attr("data-icone", std::to_string(n.ImageIndex));
        ctx.evento(w, a, "clique", {}, caminho_no(caminho), "Aguarde Carregando ...");
        w.text(n.Text).close();
        if (!n.filhos.empty() && n.Expanded) {
            w.open("ul").attr("role", "group");
            escreve_nos(w, ctx, a, n.filhos, caminho);
            w.close();
        }
        w.close();
        caminho.pop_back();
    }
}
}  // namespace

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

void Arvore::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("ul").attr("role", "tree");
    atributos(w, "arvore");
    w.attr("aria-label", Hint.empty() ? Name() : Hint);
    std::vector<size_t> caminho;
    escreve_nos(w, ctx, *this, Items, caminho);
    w.close();
}

bool Arvore::dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) {
    if (evento != "clique") return false;
    std::vector<size_t> caminho;
    size_t ini = 0;
    while (ini <= argumento.size()) {
        const size_t fim = std::min(argumento.find('.', ini), argumento.size());
        const auto v = inteiro(argumento.substr(ini, fim - ini));
        if (!v || *v < 0) return false;
        caminho.push_back(static_cast<size_t>(*v));
        ini = fim + 1;
    }
    Selected = caminho;
    if (!SelectedNode()) {
        Selected.clear();
        return false;
    }
    tarefa = OnClick();
    return true;
}

// --- Menu ----------------------------------------------------------------------------------------

Menu::Menu(Controle* pai, std::string nome) : Controle(pai, std::move(nome)) {}

namespace {
void escreve_itens(HtmlWriter& w, Contexto& ctx, const Menu& m, const std::vector<Menu::Item>& itens, int nivel) {
    for (const Menu::Item& it : itens) {
        if (!it.Visible) continue;
        w.open("li");
        if (!it.Items.empty() && nivel == 0) {
            w.open("details").attr("class", "menu-grupo");
            w.open("summary").text(it.Caption).close();
            w.open("ul").attr("class", "menu-itens");
            escreve_itens(w, ctx, m, it.Items, nivel + 1);
            w.close().close();
        } else {
            w.open("button").attr("type", "button").attr("class", "menu-item");
            if (it.ImageIndex >= 0) w.attr("data-icone", std::to_string(it.ImageIndex));
            if (!it.Acao.empty()) ctx.evento(w, m, "acao", {}, it.Acao, m.ScreenMask);
            w.text(it.Caption).close();
            if (!it.Items.empty()) {
                w.open("ul").attr("class", "menu-itens");
                escreve_itens(w, ctx, m, it.Items, nivel + 1);
                w.close();
            }
        }
        w.close();
    }
}

bool acao_visivel(const std::vector<Menu::Item>& itens, std::string_view acao) {
    for (const auto& it : itens) {
        if (!it.Visible) continue;
        if (it.Acao == acao) return true;
        if (acao_visivel(it.Items, acao)) return true;
    }
    return false;
}
}  // namespace

void Menu::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("nav");
    atributos(w, "menu-topo");
    w.attr("aria-label", Hint.empty() ? Name() : Hint);
    w.open("ul");
    escreve_itens(w, ctx, *this, Items, 0);
    w.close();
    w.close();
}

bool Menu::dispara(std::string_view evento, std::string_view argumento, Tarefa& tarefa) {
    // Only an entry on the menu as shown may run its action.
    if (evento != "acao" || !OnAcao || !acao_visivel(Items, argumento)) return false;
    tarefa = OnAcao(std::string(argumento));
    return true;
}

// --- Upload --------------------------------------------------------------------------------------

Upload::Upload(Controle* pai, std::string nome, std::string rotulo)
    : Controle(pai, std::move(nome)), FieldLabel(std::move(rotulo)) {}

void Upload::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-arquivo");
    rotulo_campo(w, *this, FieldLabel);
    w.open("input").attr("type", "file");
    atributos_campo(w, *this, FieldLabel);
    if (!Accept.empty()) w.attr("accept", Accept);
    ctx.evento(w, *this, "upload", "change");
    w.attr("hx-encoding", "multipart/form-data");
    w.close();
    w.close();
}

bool Upload::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "upload" || !Recebido) return false;
    tarefa = OnUpload();
    return true;
}

// --- Temporizador --------------------------------------------------------------------------------

Temporizador::Temporizador(Controle* pai, std::string nome, int intervalo_ms)
    : Controle(pai, std::move(nome)), Interval(intervalo_ms) {}

void Temporizador::escreve(HtmlWriter& w, Contexto& ctx) const {
    if (!Enabled || Interval <= 0) return;
    w.open("div").attr("id", id()).attr("class", "temporizador").attr("hidden");
    ctx.evento(w, *this, "timer", "every " + std::to_string(Interval) + "ms");
    w.close();
}

bool Temporizador::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "timer" || !Enabled) return false;
    tarefa = OnTimer();
    return true;
}

// --- Atalho -------------------------------------------------------------------------------------

Atalho::Atalho(Controle* pai, std::string nome, std::string tecla)
    : Controle(pai, std::move(nome)), Tecla(std::move(tecla)) {}

void Atalho::escreve(HtmlWriter& w, Contexto& ctx) const {
    if (!Enabled || !OnKey) return;
    // The page's script finds the shortcut by its key and fires the event (see marvento.js).
    w.open("span").attr("id", id()).attr("class", "atalho").attr("hidden").attr("data-tecla", Tecla);
    ctx.evento(w, *this, "tecla", "ondaria-tecla");
    w.close();
}

bool Atalho::dispara(std::string_view evento, std::string_view, Tarefa& tarefa) {
    if (evento != "tecla" || !Enabled) return false;
    tarefa = OnKey();
    return true;
}

// --- Abas ----------------------------------------------------------------------------------------

Abas::Abas(Controle* pai, std::string nome) : Controle(pai, std::move(nome)) {}

Abas::Pagina* Abas::procura(std::string_view nome) const {
    for (const auto& p : Pages)
        if (p->nome == nome) return p.get();
    return nullptr;
}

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
        std::unique_ptr<Pagina> p = std::move(Pages[i]);
        Pages.erase(Pages.begin() + static_cast<long>(i));
        if (ActivePage >= static_cast<int>(Pages.size()) || ActivePage == static_cast<int>(i))
            ActivePage = Pages.empty() ? -1 : std::min<int>(static_cast<int>(i), static_cast<int>(Pages.size()) - 1);
        else if (ActivePage > static_cast<int>(i))
            --ActivePage;
        if (p->formulario && p->formulario->exibicao() == Exibicao::Embutido) p->formulario->Close();
        return;
    }
}

void Abas::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("div");
    atributos(w, "abas");
    if (TabBarVisible) {
        w.open("div").attr("role", "tablist").attr("class", "abas-barra");
        for (size_t i = 0; i < Pages.size(); ++i) {
            const Pagina& p = *Pages[i];
            if (!p.TabVisible) continue;
            // Which tab is active is not part of what tells a change: the browser switches tabs
            // by itself and only tells the server.
            const bool ativa = !ctx.marcadores && static_cast<int>(i) == ActivePage;
            w.open("span").attr("class", ativa ? "aba ativa" : "aba");
            w.open("button").attr("type", "button").attr("role", "tab").attr("id", id() + "-t-" + p.nome);
            w.attr("aria-controls", id() + "-p-" + p.nome).attr("aria-selected", ativa ? "true" : "false");
            w.attr("data-aba", id() + "-p-" + p.nome);
            ctx.evento(w, *this, "ativa", {}, p.nome);
            w.text(p.Caption).close();
            if (p.Closable) {
                w.open("button")
                    .attr("type", "button")
                    .attr("class", "aba-fechar")
                    .attr("aria-label", "Fechar " + p.Caption);
                ctx.evento(w, *this, "fecha", {}, p.nome);
                w.text("×").close();
            }
            w.close();
        }
        w.close();
    }
    for (size_t i = 0; i < Pages.size(); ++i) {
        const Pagina& p = *Pages[i];
        w.open("div").attr("role", "tabpanel").attr("id", id() + "-p-" + p.nome).attr("class", "aba-pagina");
        w.attr("aria-labelledby", id() + "-t-" + p.nome);
        if (!ctx.marcadores && static_cast<int>(i) != ActivePage) w.attr("hidden");
        if (p.painel) {
            for (const Controle* c : p.painel->filhos())
                if (c->Visible) c->escreve(w, ctx);
        }
        if (p.formulario && p.formulario->exibicao() == Exibicao::Embutido) ctx.escreve_embutido(w, *p.formulario);
        w.close();
    }
    w.close();
}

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
    : Controle(std::move(nome)), Caption(std::move(caption)), m_sessao(sessao) {
    m_dono = this;
    m_sessao.instancia<ui::Pagina>().registra(this);
}

Formulario::~Formulario() {
    if (ui::Pagina* p = m_sessao.procura<ui::Pagina>()) p->desregistra(this);
    m_dono = nullptr;
}

void Formulario::registra(Controle* c) {
    if (c != this) m_controles.push_back(c);
}

void Formulario::desregistra(Controle* c) {
    std::erase(m_controles, c);
}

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

void Formulario::ShowModal() {
    m_exibicao = Exibicao::Modal;
    m_sessao.instancia<ui::Pagina>().abre_modal(this);
    roda(OnShow);
}

void Formulario::ShowEmbutido() {
    m_exibicao = Exibicao::Embutido;
    roda(OnShow);
}

void Formulario::ShowPagina() {
    m_exibicao = Exibicao::Pagina;
    m_sessao.instancia<ui::Pagina>().define_principal(this);
    roda(OnShow);
}

void Formulario::Close() {
    if (m_exibicao == Exibicao::Oculto) return;
    const Exibicao antes = m_exibicao;
    m_exibicao = Exibicao::Oculto;
    if (antes == Exibicao::Modal) m_sessao.instancia<ui::Pagina>().fecha_modal(this);
    roda(OnClose);
    // The handlers that waited for this form go on, in the order they began to wait.
    for (auto h : std::exchange(m_esperando, {})) h.resume();
}

void Formulario::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("section");
    atributos(w, "formulario");
    if (!Caption.empty()) w.attr("aria-label", Caption);
    if (NavegaEnter) w.attr("data-enter-avanca", "1");
    if (!Color.empty()) w.attr("style", "background:" + Color);
    if (!Mascara.empty()) w.open("div").attr("class", "mascara-form").attr("role", "status").text(Mascara).close();
    escreve_filhos(w, ctx);
    w.close();
}

// --- Helpers -------------------------------------------------------------------------------------

void MascaraEspera(Formulario& f, bool mostrar, const std::string& texto, int total, int atual) {
    f.Mascara.clear();
    if (total > 0) f.MascaraTotal = total;
    if (atual > 0 && f.MascaraTotal > 0)
        f.Mascara = texto + "  ( " + std::to_string(atual) + " de " + std::to_string(f.MascaraTotal) + " )";
    else if (total > 0)
        f.Mascara = texto + "  ( 0 de " + std::to_string(total) + " )";
    else if (mostrar)
        f.Mascara = texto;
}

namespace {
void prepara(Controle& c) {
    if (auto* b = dynamic_cast<Botao*>(&c)) {
        const bool cinza = b->Tag == 55 || b->Tag == 88 || (b->Width == 26 && b->Height == 24) ||
                           (b->Width == 24 && b->Height == 24) || (b->Width == 26 && b->Height == 26);
        if (cinza)
            b->AddCls("btn-silver");
        else if (b->Tag == 56)
            b->AddCls("btn-red");
    }
    for (Controle* f : c.filhos()) prepara(*f);
}
}  // namespace

void PreparaFormulario(Formulario& f, const std::string& opcao, bool organizar) {
    f.NavegaEnter = true;
    prepara(f);
}

void ExibeTodosMenus(Menu& menu) {
    for (auto& g : menu.Items) {
        g.Visible = true;
        for (auto& i : g.Items) {
            i.Visible = true;
            for (auto& k : i.Items) k.Visible = true;
        }
    }
}

void AplicaPermissoesMenu(Menu& menu, std::vector<Acao>& acoes, int codigo, const std::string& modulo,
                          const std::function<bool()>& importou_cep) {
    for (Acao& a : acoes) a.Visible = true;
    if (importou_cep) importou_cep();
    (void)codigo;
    (void)modulo;
    auto leva_a_algo = [](const Menu::Item& it) { return it.Visible && it.Caption != "-"; };
    for (auto& g : menu.Items) {
        g.Visible = false;
        for (auto& i : g.Items) {
            const bool folha = i.Items.empty() && leva_a_algo(i);
            bool neto = false;
            for (auto& k : i.Items) neto = neto || leva_a_algo(k);
            if (folha || neto) {
                g.Visible = true;
                if (!i.Items.empty()) i.Visible = true;
            }
        }
    }
}

void Baixa(const std::string& url) {
    if (Pagina* p = Pagina::atual()) p->baixa(url);
}

void ImprimeFrame(const FrameUrl& frame) {
    if (Pagina* p = Pagina::atual()) p->imprime_frame(frame.id());
}

// --- Questions -----------------------------------------------------------------------------------

bool EsperaFechar::await_ready() const {
    return !formulario.Showing() || Pagina::atual() == nullptr;
}

bool MensagemConfirma::await_ready() {
    return Pagina::atual() == nullptr;
}

void MensagemConfirma::await_suspend(std::coroutine_handle<> h) {
    Pagina::atual()->pede_confirmacao(this, h);
}

}  // namespace ondaria::ui
