/*
 * Shows a report PDF from the session's cache folder and lets the user print it or download it.
 * Mostra checks that the file lies inside that folder, stores it in Arquivo and points the frame
 * at a published URL. The save handlers later read Arquivo, so Mostra must run first. The save
 * menu either sends the PDF as it is or has TclRep convert it into a file beside it. envia
 * publishes the chosen file as an attachment and starts the download on the current page.
 */
#include "services/UnitImpressao.hpp"

#include <algorithm>

#include "base/texto.hpp"
#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"
#include "reports/arquivo_7z.hpp"
#include "reports/clSrvReports.hpp"
#include "sessao/MainModule.hpp"
#include "ui/pagina.hpp"

namespace ondaria {

namespace fs = std::filesystem;

namespace {

// A path inside the folder (both made absolute and normal): no "..", no other folder.
bool dentro_de(const fs::path& arquivo, const fs::path& pasta) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(arquivo, ec), p = fs::weakly_canonical(pasta, ec);
    if (ec) return false;
    // Example: pasta /cache and arquivo /cache/r.pdf give a mismatch that uses up all of pasta and
    // leaves r.pdf, so the result is true. /cache itself leaves nothing of arquivo, so it is
    // false, and /cache/../r.pdf resolves to /r.pdf and fails at cache.
    const auto [fim_p, fim_a] = std::mismatch(p.begin(), p.end(), a.begin(), a.end());
    return fim_p == p.end() && fim_a != a.end();
}

}  // namespace

TUniFormImpressao::TUniFormImpressao(Sessao& sessao)
    : ui::Formulario(sessao, "UniFormImpressao", "Visualizar Relatório") {
    AddCls("maximizado");
    Color = "#FFFFFF";
    fmeRelatorio.Titulo = "Relatório";
    pnRodape.Layout = "row";
    pnRodape.AddCls("rodape-impressao");
    btnSalvar.ScreenMask = "Aguarde, Preparando Arquivo....";
    auto& salvar = btnSalvar.Add("Salvar Arquivo");
    salvar.Add("Salvar para .PDF", "pdf");
    salvar.Add("Salvar para .DOC", "0");
    salvar.Add("Salvar para .XLS", "1");
    salvar.Add("Salvar para .TXT", "2");
    salvar.Add("Salvar para .HTML", "3");
    btnSalvar.OnAcao = [this](const std::string& acao) {
        if (acao == "pdf")
            SalvarPdfClick();
        else if (acao.size() == 1 && acao[0] >= '0' && acao[0] <= '3')
            SalvarConvertidoClick(acao[0] - '0');
        return ui::Tarefa{};
    };
    btnImprimir.OnClick = [this] { btnImprimirClick(); };
    btnSair.OnClick = [this] { Close(); };
}

void TUniFormImpressao::btnImprimirClick() {
    ui::ImprimeFrame(fmeRelatorio);
}

void TUniFormImpressao::envia(const fs::path& arquivo, const std::string& nome) {
    const std::string url = sessao().publica_arquivo(arquivo, Disposicao::Anexo, nome);
    if (auto* pg = ui::Pagina::atual()) pg->baixa(url);
}

void TUniFormImpressao::SalvarPdfClick() {
    std::error_code ec;
    if (!fs::is_regular_file(Arquivo, ec)) {
        Mensagem("O relatório não está mais disponível.", mtAlerta);
        return;
    }
    envia(Arquivo, "download" + minusculas(Arquivo.extension().string()));
}

void TUniFormImpressao::SalvarConvertidoClick(int tipo) {
    TclRep rep;
    // The type's name is taken before the check so the message below can show it even when no
    // conversion exists.
    const std::string nome_tipo = TclRep::getTipo(tipo);
    if (!rep.TemConversao()) {
        Mensagem("A conversão para ." + nome_tipo +
                     " não está disponível: esta instalação não tem um programa de conversão configurado. Use "
                     "\"Salvar para .PDF\".",
                 mtInfo);
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(Arquivo, ec)) {
        Mensagem("O relatório não está mais disponível.", mtAlerta);
        return;
    }
    fs::path destino = Arquivo;
    // Example: a PDF /cache/r.pdf gives a destination /cache/r with the type's extension, and a
    // picture folder /cache/r_images.
    destino.replace_extension("." + minusculas(nome_tipo));
    const fs::path imagens = destino.parent_path() / (destino.stem().string() + "_images");
    // A text converted before is sent again as it is.
    const bool reaproveita = tipo == 2 && fs::is_regular_file(destino, ec);
    if (!reaproveita) {
        // What an earlier try left must not pass for this one's result.
        fs::remove(destino, ec);
        fs::remove_all(imagens, ec);
        ParametrosConversao p;
        p.ArqOrigem = fs::absolute(Arquivo).string();
        p.ArqDestino = fs::absolute(destino).string();
        p.Tipo = tipo;
        p.Usuario = modulo_principal(sessao()).US_CODIGO;
        const std::string resposta = rep.getVUD2U(Arquivo.parent_path().string(), p, true);
        // A conversion counts only if it answers kRespostaOk and the destination file really
        // exists.
        if (resposta != kRespostaOk || !fs::is_regular_file(destino, ec)) {
            // Nothing half-made stays behind to be sent later.
            fs::remove(destino, ec);
            fs::remove_all(imagens, ec);
            Mensagem("Não foi possível converter o relatório para ." + nome_tipo + ".", mtErro);
            return;
        }
    }
    fs::path envio = destino;
    // Only type 3 with a picture folder is zipped. The archive sits beside the page and holds both
    // the page and the folder, so for r.pdf the download is named download-r.zip.
    if (tipo == 3 && fs::is_directory(imagens, ec)) {
        // The page and its pictures go together.
        envio.replace_extension(".zip");
        try {
            EmpacotaZip(envio, destino.parent_path(), {destino.filename().string(), imagens.filename().string()});
        } catch (const Erro7z&) {
            Mensagem("Não foi possível converter o relatório para ." + nome_tipo + ".", mtErro);
            return;
        }
    }
    envia(envio, "download-" + envio.filename().string());
}

bool TUniFormImpressao::Mostra(Sessao& sessao, const fs::path& pdf) {
    std::error_code ec;
    // Both checks come before publishing, so a missing file or one outside the cache folder never
    // gets a URL.
    if (!fs::is_regular_file(pdf, ec) || !dentro_de(pdf, sessao.pasta_cache())) {
        Mensagem("O relatório não está disponível.", mtAlerta);
        return false;
    }
    TUniFormImpressao& f = sessao.instancia<TUniFormImpressao>();
    f.Arquivo = pdf;
    f.fmeRelatorio.URL = sessao.publica_arquivo(pdf);
    // When the form is already showing, only its file and frame change; otherwise it opens
    // modally.
    if (!f.Showing()) f.ShowModal();
    return true;
}

}  // namespace ondaria
