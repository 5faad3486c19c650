// Form helpers the screens share: the common preparation of a shown form, the wait mask, menu permissions,
// downloads and printing through the page.
#include <algorithm>
#include <cmath>

#include "base/texto.hpp"
#include "data/u_dm.hpp"
#include "ui/pagina.hpp"
#include "ui/ui.hpp"

namespace ondaria::ui {

namespace {

bool eh_botao_cinza(const Botao& b) {
    return b.Tag == 55 || b.Tag == 88 || (b.Width == 26 && b.Height == 24) || (b.Width == 24 && b.Height == 24) ||
           (b.Width == 26 && b.Height == 26);
}

void prepara(Controle& c) {
    if (auto* b = dynamic_cast<Botao*>(&c)) {
        if (eh_botao_cinza(*b)) {
            b->AddCls("btn-silver");
            b->TabStop = false;
        } else if (b->Tag == 56) {
            b->AddCls("btn-red");
            b->TabStop = false;
        }
        if (b->ImageIndex == 13 && b->Caption.empty()) b->ScreenMask = "Aguarde pesquisando...";
    } else if (auto* g = dynamic_cast<Grade*>(&c)) {
        for (auto& col : g->Columns) col.ordenavel = true;
        if (g->PageSizeDesenho == 0) g->PageSizeDesenho = g->PageSize;
        if (g->PageSizeDesenho > 0) g->PageSize = TamanhoPaginaGrade(g->Height, g->PageSizeDesenho);
    } else if (auto* d = dynamic_cast<DataEdit*>(&c)) {
        if (d->Tag == 2) d->Hora = true;
    }
    for (Controle* f : c.filhos()) prepara(*f);
}

Controle* procura_sem_caixa(const Controle& c, std::string_view nome) {
    for (Controle* f : c.filhos()) {
        if (iguais_sem_caixa(f->Name(), nome)) return f;
        if (Controle* r = procura_sem_caixa(*f, nome)) return r;
    }
    return nullptr;
}

// The buttons beside "btnincluir" (same parent, visible, Tag other than 99) form its toolbar, in
// their order; the others of that parent stay after them.
void organiza_botoes(Formulario& f) {
    Controle* incluir = procura_sem_caixa(f, "btnincluir");
    if (!incluir || !incluir->pai()) return;
    Controle& barra = *incluir->pai();
    barra.AddCls("barra-botoes");
    for (Controle* irmao : barra.filhos()) {
        auto* b = dynamic_cast<Botao*>(irmao);
        if (b && b->Visible && b->Tag != 99) continue;
        irmao->AddCls("fora-da-barra");
    }
}

}  // namespace

int TamanhoPaginaGrade(int altura, int atual) {
    if (altura <= 0) return atual;
    const int linhas = static_cast<int>(std::lround((altura - 60) / 25.0)) + (atual > 15 ? 1 : 0);
    return std::max(1, linhas);
}

// --- Helpers -------------------------------------------------------------------------------------

void MascaraEspera(Formulario& f, bool mostrar, const std::string& texto, int total, int atual) {
    // One assignment: a mask shown and taken down within one event leaves the form unchanged.
    std::string mascara;
    if (total > 0) f.MascaraTotal = total;
    if (atual > 0 && f.MascaraTotal > 0)
        mascara = texto + "  ( " + std::to_string(atual) + " de " + std::to_string(f.MascaraTotal) + " )";
    else if (total > 0)
        mascara = texto + "  ( 0 de " + std::to_string(total) + " )";
    else if (mostrar)
        mascara = texto;
    f.Mascara = std::move(mascara);
}

void PreparaFormulario(Formulario& f, const std::string& opcao, bool organizar, const ConsultaPermissao& permissoes) {
    if (f.TeclasNavegacao) {
        f.NavegaEnter = true;  // Enter: next field; Ctrl+Up: the previous one; no wrapping
        f.SelecionaAoEntrar = true;
    }
    if (auto* pg = dynamic_cast<Abas*>(f.procura("pg")); pg && pg->Pages.size() > 1) pg->ActivePage = 1;
    if (!opcao.empty()) {
        std::optional<PermissaoOpcao> p;
        if (permissoes) p = permissoes(maiusculas(opcao));
        const PermissaoOpcao pode = p.value_or(PermissaoOpcao{});
        const std::pair<const char*, bool> botoes[] = {
            {"btnIncluir", pode.inc}, {"btnAlterar", pode.alt}, {"btnExcluir", pode.exc}};
        for (const auto& [nome, visivel] : botoes)
            if (Controle* b = f.procura(nome)) b->Visible = visivel;
    }
    if (organizar) organiza_botoes(f);
    prepara(f);
    for (TUniClientDataSet* ds : f.Datasets) {
        if (!ds || !ds->provider()) continue;
        ds->on_post_error = ErroPostPadrao;
        ds->on_reconcile_error = ErroReconciliacaoPadrao;
    }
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

namespace {
void esconde_itens_de_acoes_ocultas(std::vector<Menu::Item>& itens, const std::vector<Acao>& acoes) {
    for (auto& it : itens) {
        if (!it.Acao.empty())
            for (const Acao& a : acoes)
                if (a.nome == it.Acao && !a.Visible) it.Visible = false;
        esconde_itens_de_acoes_ocultas(it.Items, acoes);
    }
}
}  // namespace

void AplicaPermissoesMenu(Menu& menu, std::vector<Acao>& acoes, int codigo, const std::string& modulo,
                          const std::function<bool()>& importou_cep, const ConsultaPermissao& permissoes) {
    for (Acao& a : acoes) a.Visible = true;
    if (importou_cep) importou_cep();
    (void)modulo;
    if (codigo > 0) {
        // A real user: each action needs its row in the profile's permissions.
        for (Acao& a : acoes) a.Visible = permissoes && permissoes(maiusculas(a.nome)).has_value();
        esconde_itens_de_acoes_ocultas(menu.Items, acoes);
    }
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

}  // namespace ondaria::ui
