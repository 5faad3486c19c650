// Form helpers the screens share: button styling by Tag, the wait mask, menu permissions,
// downloads and printing through the page.
#include "ui/pagina.hpp"
#include "ui/ui.hpp"

namespace ondaria::ui {

namespace {

void prepara(Controle& c) {
    if (auto* b = dynamic_cast<Botao*>(&c)) {
        // A button turns grey on Tag 55 or 88 or on sizes 26x24, 24x24 or 26x26; grey is checked
        // first, so a 24x24 button with Tag 56 gets btn-silver, not btn-red.
        const bool cinza = b->Tag == 55 || b->Tag == 88 || (b->Width == 26 && b->Height == 24) ||
                           (b->Width == 24 && b->Height == 24) || (b->Width == 26 && b->Height == 26);
        if (cinza)
            b->AddCls("btn-silver");
        else if (b->Tag == 56)
            b->AddCls("btn-red");
    }
    // Walks every child depth-first, so buttons nested in panels get styled too.
    for (Controle* f : c.filhos()) prepara(*f);
}

}  // namespace

// --- Helpers -------------------------------------------------------------------------------------

void MascaraEspera(Formulario& f, bool mostrar, const std::string& texto, int total, int atual) {
    f.Mascara.clear();
    // The total is kept on the form: after a call with total 10, a later call with atual 3 and
    // total 0 shows "texto  ( 3 de 10 )".
    if (total > 0) f.MascaraTotal = total;
    if (atual > 0 && f.MascaraTotal > 0)
        f.Mascara = texto + "  ( " + std::to_string(atual) + " de " + std::to_string(f.MascaraTotal) + " )";
    else if (total > 0)
        f.Mascara = texto + "  ( 0 de " + std::to_string(total) + " )";
    else if (mostrar)
        f.Mascara = texto;
}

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
    // A separator ("-") or a hidden item leads nowhere.
    auto leva_a_algo = [](const Menu::Item& it) { return it.Visible && it.Caption != "-"; };
    // A group is shown only when some item is a visible leaf or has a visible non-separator child.
    for (auto& g : menu.Items) {
        g.Visible = false;
        for (auto& i : g.Items) {
            const bool folha = i.Items.empty() && leva_a_algo(i);
            bool neto = false;
            for (auto& k : i.Items) neto = neto || leva_a_algo(k);
            if (folha || neto) {
                g.Visible = true;
                // Only submenus are switched on here; a leaf keeps its own visibility.
                if (!i.Items.empty()) i.Visible = true;
            }
        }
    }
}

void Baixa(const std::string& url) {
    // With no current page the call does nothing; otherwise the download goes out as an effect
    // with the page's next answer.
    if (Pagina* p = Pagina::atual()) p->baixa(url);
}

void ImprimeFrame(const FrameUrl& frame) {
    if (Pagina* p = Pagina::atual()) p->imprime_frame(frame.id());
}

}  // namespace ondaria::ui
