#pragma once
// The viewer of a finished server report: the PDF shown in a frame, printed by the browser, and
// saved as PDF or converted by the installation's conversion program into .DOC, .XLS, .TXT or
// .HTML (a page with pictures goes as a .zip).

#include <filesystem>
#include <string>

#include "ui/ui.hpp"

namespace ondaria {

class TUniFormImpressao : public ui::Formulario {
public:
    explicit TUniFormImpressao(Sessao& sessao);

    /// The report's PDF in the session's cache folder.
    std::filesystem::path Arquivo;

    ui::FrameUrl fmeRelatorio{this, "fmeRelatorio"};
    ui::Painel pnRodape{this, "pnRodape"};
    ui::Menu btnSalvar{&pnRodape, "btnSalvar"};
    ui::Botao btnImprimir{&pnRodape, "btnImprimir", "Imprimir"};
    ui::Botao btnSair{&pnRodape, "btnSair", "Sair"};

    void btnImprimirClick();
    /// "Salvar para .PDF": the PDF itself, as "download.pdf".
    void SalvarPdfClick();
    /// "Salvar para .DOC" (0), ".XLS" (1), ".TXT" (2), ".HTML" (3): converted beside the PDF and
    /// sent as "download-" followed by the file's name, only when the conversion answered "OK".
    void SalvarConvertidoClick(int tipo);

    /// Shows a server report's PDF, which must be a file of the session's cache folder; false
    /// (and a message) otherwise.
    static bool Mostra(Sessao& sessao, const std::filesystem::path& pdf);

private:
    void envia(const std::filesystem::path& arquivo, const std::string& nome);
};

}  // namespace ondaria
