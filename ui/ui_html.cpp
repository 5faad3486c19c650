// How each control is written as HTML: the rendering half of the controls of ui.hpp, kept apart
// from their state and events (ui.cpp) so that a form's model never depends on markup.
#include <algorithm>
#include <string>
#include <vector>

#include "http/html.hpp"
#include "ui/pagina.hpp"
#include "ui/ui.hpp"

namespace ondaria::ui {

namespace {

// Joins the strings with sep, skipping empty ones so that no doubled or trailing separator
// appears. For example, {"campo", "", "x"} with " " gives "campo x", and an empty or all-empty
// vector gives "".
std::string junta(const std::vector<std::string>& v, std::string_view sep) {
    std::string r;
    for (const auto& s : v) {
        if (s.empty()) continue;
        if (!r.empty()) r += sep;
        r += s;
    }
    return r;
}

/// The label of a field: above it when visible text is given, announced otherwise.
void rotulo_campo(HtmlWriter& w, const Controle& c, const std::string& rotulo) {
    // The for attribute uses c.id(), the same id that atributos_campo writes on the field, so the
    // label points at the input opened right after it.
    if (!rotulo.empty()) w.open("label").attr("for", c.id()).text(rotulo).close();
}

// Callers pass the same rotulo they gave rotulo_campo, so the field is named by either a visible
// label or an aria-label, never both. The aria-label falls back from Hint to Name(), and Hint also
// becomes the tooltip.
void atributos_campo(HtmlWriter& w, const Controle& c, const std::string& rotulo) {
    w.attr("id", c.id()).attr("name", c.Name());
    if (rotulo.empty()) w.attr("aria-label", c.Hint.empty() ? c.Name() : c.Hint);
    if (!c.Hint.empty()) w.attr("title", c.Hint);
    if (!c.Enabled) w.attr("disabled");
}

// Opens the wrapper div and leaves it open, so every caller must close it after the field. For
// example, classe "campo-texto" with classes {"a", "b"} gives class "campo campo-texto a b".
void abre_campo(HtmlWriter& w, const Controle& c, std::string_view classe) {
    w.open("div").attr("class", junta({std::string("campo"), std::string(classe), junta(c.classes, " ")}, " "));
    if (c.Width > 0) w.attr("style", "max-width:" + std::to_string(c.Width) + "px");
}

// Turns a node path into dotted text. For example, {0, 2, 1} gives "0.2.1", and an empty path
// gives "".
std::string caminho_no(const std::vector<size_t>& c) {
    std::string r;
    for (size_t i : c) r += (r.empty() ? "" : ".") + std::to_string(i);
    return r;
}

// Walks the nodes recursively, sharing one caminho stack: each node pushes its index and pops it
// before the next, so the stack holds the full path from the root and is back as it was on return.
// Children of a collapsed node are not written at all.
void escreve_nos(HtmlWriter& w, Contexto& ctx, const Arvore& a, const std::vector<Arvore::No>& nos,
                 std::vector<size_t>& caminho) {
    for (size_t i = 0; i < nos.size(); ++i) {
        const Arvore::No& n = nos[i];
        caminho.push_back(i);
        w.open("li").attr("role", "treeitem");
        if (!n.filhos.empty()) w.attr("aria-expanded", n.Expanded ? "true" : "false");
        // Selection is matched on the whole path from the root, not on the index among siblings.
        if (a.Selected == caminho) w.attr("aria-selected", "true");
        w.open("button").attr("type", "button").attr("class", n.filhos.empty() ? "no-folha" : "no-raiz");
        if (n.ImageIndex >= 0) w.attr("data-icone", std::to_string(n.ImageIndex));
        // The click carries the node's dotted path; for example, the second child of the first
        // root node sends "0.1".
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

// Top-level items with children become details/summary groups. Deeper items become a button,
// followed by a nested list when they have children. Invisible items are skipped together with all
// of their sub-items. nivel only tells level 0 from deeper levels.
void escreve_itens(HtmlWriter& w, Contexto& ctx, const Menu& m, const std::vector<Menu::Item>& itens, int nivel) {
    for (const Menu::Item& it : itens) {
        if (!it.Visible) continue;
        w.open("li");
        if (!it.Items.empty() && nivel == 0) {
            w.open("details").attr("class", "menu-grupo");
            w.open("summary").text(it.Caption).close();
            w.open("ul").attr("class", "menu-itens");
            escreve_itens(w, ctx, m, it.Items, nivel + 1);
            // Closes the item list, then the details element.
            w.close().close();
        } else {
            w.open("button").attr("type", "button").attr("class", "menu-item");
            if (it.ImageIndex >= 0) w.attr("data-icone", std::to_string(it.ImageIndex));
            // Only items with an Acao get an event, and the Acao text is the event's argument;
            // top-level group headers never fire one.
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

}  // namespace

// --- Controle -------------------------------------------------------------------------------

void Controle::escreve_filhos(HtmlWriter& w, Contexto& ctx) const {
    // Hidden children write nothing at all, so they are absent from the markup.
    for (const Controle* c : m_filhos)
        if (c->Visible) c->escreve(w, ctx);
}
// Shared attributes for controls that are not form fields: no name and no disabled are written
// here, so controls that need disabled add it themselves. The class attribute is left out when it
// comes out empty.
void Controle::atributos(HtmlWriter& w, std::string_view classe_base) const {
    w.attr("id", id());
    const std::string cls = junta({std::string(classe_base), junta(classes, " ")}, " ");
    if (!cls.empty()) w.attr("class", cls);
    if (!Hint.empty()) w.attr("title", Hint);
    if (Width > 0) w.attr("style", "max-width:" + std::to_string(Width) + "px");
}
void Rotulo::escreve(HtmlWriter& w, Contexto&) const {
    // A heading level from 1 to 6 takes precedence over FocusControl; otherwise the caption
    // becomes a label for that control, or a plain span.
    if (Nivel >= 1 && Nivel <= 6) {
        w.open("h" + std::to_string(Nivel));
        atributos(w, Negrito ? "rotulo negrito" : "rotulo");
    } else if (FocusControl) {
        w.open("label").attr("for", FocusControl->id());
        atributos(w, Negrito ? "rotulo negrito" : "rotulo");
    } else {
        w.open("span");
        atributos(w, Negrito ? "rotulo negrito" : "rotulo");
    }
    // Line breaks of a caption are kept.
    size_t ini = 0;
    while (true) {
        // Each CR or LF ends a line of text and writes a br. "a\r\nb" gives "a", br, "b"; a
        // trailing newline gives a final br followed by empty text.
        const size_t fim = Caption.find_first_of("\r\n", ini);
        w.text(std::string_view(Caption).substr(ini, fim == std::string::npos ? std::string::npos : fim - ini));
        if (fim == std::string::npos) break;
        w.open("br").close();
        ini = fim + 1;
        // A CR followed by LF counts as one break, so the pair yields a single br rather than two.
        if (Caption[fim] == '\r' && ini < Caption.size() && Caption[ini] == '\n') ++ini;
    }
    // Closes the heading, label or span opened above.
    w.close();
}
void Edit::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-texto");
    rotulo_campo(w, *this, FieldLabel);
    // Senha overrides TipoEntrada.
    w.open("input").attr("type", Senha ? "password" : TipoEntrada);
    atributos_campo(w, *this, FieldLabel);
    // A password is never written back into the page.
    if (!Senha) w.attr("value", Text);
    if (MaxLength > 0) w.attr("maxlength", std::to_string(MaxLength));
    if (!Mascara.empty()) {
        w.attr("data-mascara", Mascara);
        // Only digits to type (the mask writes its punctuation): the phone's number keyboard.
        if (Mascara.find_first_of("aA*") == std::string::npos) w.attr("inputmode", "numeric");
    }
    // The input gets its own class attribute; the control's classes sit on the wrapper div.
    if (UpperCase) w.attr("class", "maiusculas");
    if (ReadOnly) w.attr("readonly");
    if (!EmptyText.empty()) w.attr("placeholder", EmptyText);
    w.attr("autocomplete", "off");
    // The change event is wired only when there is a handler to receive it.
    if (OnChange) ctx.evento(w, *this, "change", "change");
    // Closes the input, then the field wrapper on the next line.
    w.close();
    w.close();
}
void DataEdit::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-data");
    rotulo_campo(w, *this, FieldLabel);
    w.open("input").attr("type", "text");
    atributos_campo(w, *this, FieldLabel);
    // The fixed mask 99/99/9999 has exactly ten characters, which matches the maxlength of 10.
    w.attr("value", Text).attr("data-tipo", "data").attr("data-mascara", "99/99/9999").attr("inputmode", "numeric");
    w.attr("placeholder", "dd/mm/aaaa").attr("autocomplete", "off").attr("maxlength", "10");
    // The bounds use the same day/month/year order as the mask, so the page can compare them with
    // the typed text.
    if (MaxDate) w.attr("data-max", format_date(*MaxDate, "dd/mm/yyyy"));
    if (MinDate) w.attr("data-min", format_date(*MinDate, "dd/mm/yyyy"));
    if (OnChange) ctx.evento(w, *this, "change", "change");
    w.close();
    w.close();
}
void Memo::escreve(HtmlWriter& w, Contexto&) const {
    abre_campo(w, *this, "campo-memo");
    rotulo_campo(w, *this, FieldLabel);
    w.open("textarea");
    atributos_campo(w, *this, FieldLabel);
    w.attr("rows", std::to_string(Linhas)).attr("data-enter-livre", "1");
    if (ReadOnly) w.attr("readonly");
    if (MaxLength > 0) w.attr("maxlength", std::to_string(MaxLength));
    // The text becomes the textarea's content (its value). This closes the textarea, then the
    // wrapper.
    w.text(Text).close();
    w.close();
}
void CheckBox::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-marca");
    w.open("input").attr("type", "checkbox");
    // Caption is passed as rotulo, so an aria-label is written only when no caption exists. The
    // label is written after the input, so the box comes before its text.
    atributos_campo(w, *this, Caption);
    // A checked box submits "S"; an unchecked one submits nothing, as browsers do for checkboxes.
    w.attr("value", "S");
    if (Checked) w.attr("checked");
    if (OnClick) ctx.evento(w, *this, "click", "change");
    w.close();
    if (!Caption.empty()) w.open("label").attr("for", id()).text(Caption).close();
    w.close();
}
void ComboBox::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-lista");
    rotulo_campo(w, *this, FieldLabel);
    // The search box gets the suffixes "-q" and "__q", so its id and name never clash with the
    // select's. Its text Consulta is written back on every render.
    if (RemoteQuery) {
        w.open("input").attr("type", "search").attr("id", id() + "-q").attr("name", Name() + "__q");
        w.attr("value", Consulta).attr("autocomplete", "off");
        w.attr("aria-label", (FieldLabel.empty() ? Name() : FieldLabel) + " - pesquisa");
        if (!EmptyText.empty()) w.attr("placeholder", EmptyText);
        // The trigger waits for a 400 ms pause in typing, or for a search action, before querying.
        ctx.evento(w, *this, "consulta", "input changed delay:400ms, search");
        w.close();
    }
    w.open("select");
    atributos_campo(w, *this, FieldLabel);
    // The page's script sends a change once per choice (arrow keys on a closed list would send
    // one per key): see marvento.js.
    if (OnChange) {
        w.attr("data-muda", "1");
        ctx.evento(w, *this, "change", "ondaria-muda");
    }
    // The leading empty option stands for "no value", with EmptyText as its prompt. It is selected
    // when Value is empty, and if Value matches no item, no option is marked selected.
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
void Botao::escreve(HtmlWriter& w, Contexto& ctx) const {
    // atributos does not write disabled, so Botao adds it itself; the click is wired even then,
    // and a disabled button never fires it.
    w.open("button").attr("type", "button");
    atributos(w, "botao");
    if (!Enabled) w.attr("disabled");
    if (Caption.empty()) w.attr("aria-label", Hint.empty() ? Name() : Hint);
    ctx.evento(w, *this, "click", {}, {}, ScreenMask);
    w.text(Caption).close();
}
void Imagem::escreve(HtmlWriter& w, Contexto&) const {
    // Without a URL the image writes nothing at all, not even an empty element.
    if (Url.empty()) return;
    w.open("img");
    atributos(w, "imagem");
    w.attr("src", Url).attr("alt", Alt);
    // Width also reaches the element as a max-width style through atributos.
    if (Width > 0) w.attr("width", std::to_string(Width));
    if (Height > 0) w.attr("height", std::to_string(Height));
    w.close();
}
void Painel::escreve(HtmlWriter& w, Contexto& ctx) const {
    // Any Layout other than "row" is treated as a column.
    const std::string classe = Layout == "row" ? "painel painel-linha" : "painel painel-coluna";
    // Landmarks are written as their elements.
    const char* elemento = Papel == "banner"       ? "header"
                           : Papel == "main"       ? "main"
                           : Papel == "navigation" ? "nav"
                                                   : "div";
    // marco is true only for banner, main and navigation.
    const bool marco = std::string_view(elemento) != "div";
    if (Collapsible) {
        // A landmark holds the folding panel (a details element takes no role of its own).
        if (marco) {
            w.open(elemento);
            atributos(w, classe);
            if (!Title.empty()) w.attr("aria-label", Title);
            w.open("details").attr("class", "recolhivel");
        } else {
            w.open("details");
            atributos(w, classe + " recolhivel");
            if (!Papel.empty()) w.attr("role", Papel);
        }
        // In both branches the details element is the last one opened, so open lands on it.
        if (!Collapsed) w.attr("open");
        w.open("summary").attr("title", CollapseHint).text(Title).close();
        escreve_filhos(w, ctx);
        w.close();
        // For a landmark, the details element is closed first and then the landmark around it.
        if (marco) w.close();
        return;
    }
    w.open(elemento);
    atributos(w, classe);
    // A header inside a form's section is no banner unless it says so.
    if (!Papel.empty() && (!marco || Papel == "banner")) w.attr("role", Papel);
    if (!Color.empty()) w.attr("style", "background:" + Color);
    if (!Title.empty()) w.open("h2").attr("class", "painel-titulo").text(Title).close();
    escreve_filhos(w, ctx);
    w.close();
}
void FrameUrl::escreve(HtmlWriter& w, Contexto&) const {
    w.open("iframe");
    atributos(w, "frame-url");
    // An empty URL becomes about:blank, so the frame always has a src; the title falls back to
    // Name().
    w.attr("src", URL.empty() ? "about:blank" : URL).attr("title", Titulo.empty() ? Name() : Titulo);
    // data-pdf holds the id of another control that the page can show in its place.
    if (AlternativaPdf) w.attr("data-pdf", AlternativaPdf->id());
    w.close();
}
void Link::escreve(HtmlWriter& w, Contexto&) const {
    if (URL.empty()) return;
    w.open("a");
    atributos(w, "link-botao");
    w.attr("href", URL);
    if (!Download.empty()) w.attr("download", Download);
    // noopener goes with every new-tab link.
    if (NovaAba) w.attr("target", "_blank").attr("rel", "noopener");
    w.text(Caption).close();
}
void Grade::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("div");
    atributos(w, Cartoes ? "grade grade-cartoes" : "grade");
    w.open("table");
    if (!Titulo.empty()) w.element("caption", Titulo);
    if (Cabecalho) {
        w.open("thead").open("tr");
        for (const Coluna& c : Columns) {
            if (!c.visivel) continue;
            w.open("th").attr("scope", "col");
            // Column width is capped at 240 px: largura 300 gives min-width 240px, while 120 stays
            // 120px.
            if (c.largura > 0) w.attr("style", "min-width:" + std::to_string(std::min(c.largura, 240)) + "px");
            w.text(c.titulo).close();
        }
        w.close().close();
    }
    w.open("tbody");
    // Requests from the rows are queued on the enclosing table, so quick clicks run one after
    // another.
    if (!ReadOnly) w.attr("hx-sync", "closest table:queue all");
    TUniClientDataSet* ds = DataSource;
    if (ds && ds->active()) {
        // The current record is saved so the cursor can be restored after the rows are walked.
        const int atual = ds->rec_no();
        const int n = ds->record_count();
        int ini = 1, fim = n;
        // Records are numbered from 1 and Pagina from 0. With PageSize 20 and Pagina 2, rows 41 to
        // min(n, 60) are written; a page past the end writes no rows.
        if (PageSize > 0) {
            ini = Pagina * PageSize + 1;
            fim = std::min(n, ini + PageSize - 1);
        }
        for (int i = ini; i <= fim; ++i) {
            // The cursor is moved to row i so that find_field reads that row's values.
            ds->move_to(i);
            w.open("tr");
            if (!ReadOnly) {
                w.attr("tabindex", "0").attr("data-linha", std::to_string(i));
                if (i == atual) w.attr("class", "selecionada").attr("aria-selected", "true");
                // A double click sends the row number as its argument.
                if (OnDblClick) ctx.evento(w, *this, "duplo", "dblclick", std::to_string(i));
            }
            for (const Coluna& c : Columns) {
                if (!c.visivel) continue;
                Celula cel;
                // A column whose field is missing shows empty text.
                if (Field* f = ds->find_field(c.campo)) cel.texto = f->as_string();
                // The handler may rewrite the cell before it is written: its text, header flag,
                // class, label, icon and extra lines.
                if (OnDrawCell) OnDrawCell(c, i, cel);
                w.open(cel.titulo ? "th" : "td");
                if (cel.titulo) w.attr("scope", "row");
                const std::string cls =
                    junta({c.alinhamento.empty() ? "" : "alinha-" + c.alinhamento, cel.classe}, " ");
                if (!cls.empty()) w.attr("class", cls);
                // In card layout, each cell carries its column title so the page can show it
                // beside the value.
                if (Cartoes) w.attr("data-rotulo", c.titulo);
                if (!cel.rotulo.empty()) w.attr("aria-label", cel.rotulo);
                // With a double click to catch, the click waits: answered at once, it would redraw
                // the row under the second click and the browser would never see the double one.
                if (!ReadOnly)
                    ctx.evento(w, *this, "linha", OnDblClick ? "click delay:400ms" : "click", std::to_string(i));
                if (!cel.icone.empty())
                    w.open("img").attr("src", cel.icone).attr("alt", "").attr("class", "icone-celula").close();
                w.text(cel.texto);
                // Extra lines follow the main text, each in its own span.
                for (const Linha& l : cel.linhas) {
                    w.open("span");
                    w.attr("class", l.classe.empty() ? "linha-celula" : "linha-celula " + l.classe);
                    w.text(l.texto).close();
                }
                w.close();
            }
            w.close();
        }
        // The cursor is restored only when it pointed at a record (atual greater than 0);
        // otherwise it stays on the last row written.
        if (atual > 0) ds->move_to(atual);
    }
    // Closes the tbody and the table, then the wrapper div.
    w.close().close();
    w.close();
}
void Arvore::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("ul").attr("role", "tree");
    atributos(w, "arvore");
    w.attr("aria-label", Hint.empty() ? Name() : Hint);
    // The path starts empty, and escreve_nos leaves it empty again.
    std::vector<size_t> caminho;
    escreve_nos(w, ctx, *this, Items, caminho);
    w.close();
}
void Menu::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("nav");
    atributos(w, "menu-topo");
    w.attr("aria-label", Hint.empty() ? Name() : Hint);
    w.open("ul");
    escreve_itens(w, ctx, *this, Items, 0);
    w.close();
    w.close();
}
void Upload::escreve(HtmlWriter& w, Contexto& ctx) const {
    abre_campo(w, *this, "campo-arquivo");
    rotulo_campo(w, *this, FieldLabel);
    w.open("input").attr("type", "file");
    atributos_campo(w, *this, FieldLabel);
    if (!Accept.empty()) w.attr("accept", Accept);
    ctx.evento(w, *this, "upload", "change");
    // The file input's request is sent as multipart so the file content travels with it.
    w.attr("hx-encoding", "multipart/form-data");
    w.close();
    w.close();
}
void Temporizador::escreve(HtmlWriter& w, Contexto& ctx) const {
    // A disabled timer or a non-positive interval writes nothing, so no polling starts.
    if (!Enabled || Interval <= 0) return;
    w.open("div").attr("id", id()).attr("class", "temporizador").attr("hidden");
    // Polls the server every Interval milliseconds while the element stays on the page.
    ctx.evento(w, *this, "timer", "every " + std::to_string(Interval) + "ms");
    w.close();
}
void Atalho::escreve(HtmlWriter& w, Contexto& ctx) const {
    // A disabled shortcut, or one without a handler, writes nothing.
    if (!Enabled || !OnKey) return;
    // The page's script finds the shortcut by its key and fires the event (see marvento.js).
    w.open("span").attr("id", id()).attr("class", "atalho").attr("hidden").attr("data-tecla", Tecla);
    ctx.evento(w, *this, "tecla", "ondaria-tecla");
    w.close();
}

void Abas::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("div");
    atributos(w, "abas");
    if (TabBarVisible) {
        // The tab list holds only tabs; each tab's close button follows it in the bar (by its
        // order), outside the list.
        w.open("div").attr("class", "abas-barra");
        // Tabs and their close buttons share the bar and are interleaved by CSS order.
        w.open("div").attr("role", "tablist").attr("class", "abas-lista");
        for (size_t i = 0; i < Pages.size(); ++i) {
            const Pagina& p = *Pages[i];
            if (!p.TabVisible) continue;
            // Which tab is active is not part of what tells a change: the browser switches tabs
            // by itself and only tells the server.
            const bool ativa = !ctx.marcadores && static_cast<int>(i) == ActivePage;
            w.open("button").attr("type", "button").attr("role", "tab").attr("id", id() + "-t-" + p.nome);
            // Tab i gets order 2i and its close button 2i+1, so tab 3 (order 6) is followed by its
            // close button (order 7). Orders use the index among all pages, so skipped pages leave
            // only gaps.
            w.attr("class", ativa ? "aba ativa" : "aba").attr("style", "order:" + std::to_string(2 * i));
            w.attr("aria-controls", id() + "-p-" + p.nome).attr("aria-selected", ativa ? "true" : "false");
            w.attr("data-aba", id() + "-p-" + p.nome);
            // Activation sends the page's name as its argument.
            ctx.evento(w, *this, "ativa", {}, p.nome);
            w.text(p.Caption).close();
        }
        w.close();
        for (size_t i = 0; i < Pages.size(); ++i) {
            const Pagina& p = *Pages[i];
            if (!p.TabVisible || !p.Closable) continue;
            const bool ativa = !ctx.marcadores && static_cast<int>(i) == ActivePage;
            w.open("button")
                .attr("type", "button")
                .attr("class", ativa ? "aba-fechar ativa" : "aba-fechar")
                .attr("style", "order:" + std::to_string(2 * i + 1))
                .attr("data-fecha-aba", id() + "-t-" + p.nome)
                .attr("aria-label", "Fechar " + p.Caption);
            // Closing also sends the page's name as its argument.
            ctx.evento(w, *this, "fecha", {}, p.nome);
            w.text("×").close();
        }
        w.close();
    }
    // A panel is written for every page, even one whose tab is not shown; every panel other than
    // the active one is hidden.
    for (size_t i = 0; i < Pages.size(); ++i) {
        const Pagina& p = *Pages[i];
        w.open("div").attr("role", "tabpanel").attr("id", id() + "-p-" + p.nome).attr("class", "aba-pagina");
        w.attr("aria-labelledby", id() + "-t-" + p.nome);
        if (!ctx.marcadores && static_cast<int>(i) != ActivePage) w.attr("hidden");
        // Only the visible children of the page's panel are written, not the panel element itself.
        if (p.painel) {
            for (const Controle* c : p.painel->filhos())
                if (c->Visible) c->escreve(w, ctx);
        }
        // A page's form is written inside the tab only when it is displayed as embedded, and the
        // context writes it.
        if (p.formulario && p.formulario->exibicao() == Exibicao::Embutido) ctx.escreve_embutido(w, *p.formulario);
        w.close();
    }
    w.close();
}
void Formulario::escreve(HtmlWriter& w, Contexto& ctx) const {
    w.open("section");
    atributos(w, "formulario");
    // A form shown in a tab or a window is a named region; the page's form holds the page's own
    // landmarks (banner, main), which must not sit inside another.
    if (!Caption.empty() && exibicao() != Exibicao::Pagina) w.attr("aria-label", Caption);
    // Flags the form for the page's script.
    if (NavegaEnter) w.attr("data-enter-avanca", "1");
    if (!Color.empty()) w.attr("style", "background:" + Color);
    // Mascara text is shown in a status region before the form's children.
    if (!Mascara.empty()) w.open("div").attr("class", "mascara-form").attr("role", "status").text(Mascara).close();
    escreve_filhos(w, ctx);
    w.close();
}

}  // namespace ondaria::ui
