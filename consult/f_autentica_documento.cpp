#include "consult/f_autentica_documento.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/texto.hpp"
#include "consult/f_abre_pdf.hpp"
#include "consult/u_armazem_pdf.hpp"
#include "consult/u_assinatura_pdf.hpp"
#include "data/u_dm.hpp"
#include "data/u_documento_protocolo.hpp"
#include "data/u_mensagens.hpp"
#include "http/sessoes.hpp"
#include "sessao/MainModule.hpp"
#include "sessao/u_limite_tentativas.hpp"

namespace ondaria {

namespace fs = std::filesystem;

TfrmAutenticar::TfrmAutenticar(Sessao& sessao)
    : ui::Formulario(sessao, "frmAutenticar", ".: Autenticação de Documentos Assinados") {
    AddCls("form-autenticar");
    UniImage1.Width = 753;
    UniImage1.Height = 60;
    UniImage1.Alt = "Exemplo de documento assinado com o protocolo da assinatura no rodapé";
    pnProtocolo.Layout = "row";
    edProtocolo.FieldLabel = "Protocolo";
    edProtocolo.UpperCase = true;
    edProtocolo.MaxLength = static_cast<int>(kTamanhoMaxProtocolo);
    edProtocolo.AddCls("protocolo");
    edProtocolo.OnChange = [this] { edProtocoloChange(); };
    lblTamanho.AddCls("tamanho-curto");
    pnBotoes.Layout = "row";
    pnBotoes.AddCls("botoes");
    btnAutenticar.ScreenMask = "Autenticando...";
    btnAutenticar.OnClick = [this] { btnAutenticarClick(); };
    btnSair.OnClick = [this] { btnSairClick(); };
    OnShow = [this] { UniFormShow(); };
}

void TfrmAutenticar::UniFormShow() {
    ui::PreparaFormulario(*this, "", true);
    edProtocolo.SetFocus();
    if (Tag == 1 && !edProtocolo.Text.empty()) {
        edProtocoloChange();
        btnAutenticarClick();
    }
}

void TfrmAutenticar::edProtocoloChange() {
    // Characters, not bytes: the citizen counts what they typed.
    size_t n = 0;
    for (const unsigned char c : edProtocolo.Text)
        if ((c & 0xC0) != 0x80) ++n;
    lblTamanho.Caption = std::to_string(n);
    lblTamanho.classes.clear();
    lblTamanho.AddCls(n < 16 ? "tamanho-curto" : "tamanho-ok");
}

void TfrmAutenticar::btnAutenticarClick() {
    // The protocol becomes a file name: only letters and digits; anything else is not found and
    // creates nothing.
    const std::optional<std::string> protocolo = NormalizaProtocolo(edProtocolo.Text);
    // Every protocol typed goes through the guessing limit, counted per session, client address
    // and protocol (kept apart from card numbers and web keys): refused before any look-up.
    const std::string chave = protocolo ? "protocolo:" + *protocolo : std::string();
    if (!TentativaPermitida(sessao(), chave)) return;
    if (!protocolo) {
        // A blank field is no guess; anything else that cannot be a protocol is a wrong one.
        if (!apara(edProtocolo.Text).empty()) TentativaFalhou(sessao(), chave);
        Mensagem(kNaoEncontrado, mtAjuda);
        return;
    }
    TuMM& mm = modulo_principal(sessao());
    const DocumentoAssinado doc = ResolveProtocolo(mm.dm().conexao, *protocolo);
    using S = DocumentoAssinado::Situacao;
    if (doc.situacao == S::Desconhecido) {
        TentativaFalhou(sessao(), chave);
        Mensagem(kNaoEncontrado, mtAjuda);
        return;
    }
    // The protocol exists: the session's count starts again, whether or not its document shows.
    TentativaConfirmada(sessao());
    switch (doc.situacao) {
        case S::Desconhecido:
            return;
        case S::NaoResolvido:
            Mensagem(kNaoResolvido, mtAlerta);
            return;
        case S::SemDocumento:
            Mensagem(kSemArquivo, mtAlerta);
            return;
        case S::Encontrado:
            break;
    }
    if (doc.pdf.empty()) {
        Mensagem(kSemArquivo, mtAlerta);
        return;
    }
    const std::string nome = NomeArquivoPDF(*protocolo, doc.assinado());
    const std::optional<fs::path> guardado = GravaPDFSeAusente(pasta_pdf(), nome, doc.pdf);
    if (!guardado) {
        Mensagem(kFalhaArquivo, mtErro);
        return;
    }
    // The session shows its own copy, reachable only by its own URL.
    const fs::path copia = sessao().pasta_cache() / nome;
    std::error_code ec;
    fs::copy_file(*guardado, copia, fs::copy_options::overwrite_existing, ec);
    std::string conteudo;
    if (!ec) {
        std::ifstream in(copia, std::ios::binary);
        conteudo.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (ec || conteudo.empty()) {
        fs::remove(copia, ec);
        Mensagem(kFalhaArquivo, mtErro);
        return;
    }
    TfrmAbre_PDF& viewer = sessao().instancia<TfrmAbre_PDF>();
    viewer.frPDF.URL = sessao().publica_arquivo(copia);
    viewer.frPDF.Titulo = "Documento do protocolo " + *protocolo;
    viewer.lnkBaixar.Download = nome;
    viewer.lnkBaixar.URL = sessao().publica_arquivo(copia, Disposicao::Anexo, nome);
    viewer.MostraAssinatura(VerificaAssinaturaPDF(conteudo));
    viewer.Tag = 1;
    viewer.ShowModal();
}

void TfrmAutenticar::btnSairClick() {
    Close();
}

}  // namespace ondaria
