/*
 * Sends a local file to the document-flow service through TDossivaFiles in three dependent calls.
 * It creates a record with a fresh origin code, a folder under that record, and then uploads the
 * file into the folder. The first failure stops the chain, sets the operator message and flags a
 * refused login from that call's HTTP status. url_pagina_envio builds the address where the
 * operator finishes the sending.
 */
#include "docflow/Dossiva.Envio.hpp"

#include <openssl/rand.h>

#include <cctype>
#include <filesystem>

#include "base/erros.hpp"
#include "docflow/Dossiva.Request.hpp"

namespace ondaria {

std::string origem_de_guid(const std::string& guid) {
    std::string digitos;
    for (char c : guid)
        if (std::isxdigit(static_cast<unsigned char>(c))) digitos += c;
    std::string r;
    // Keeps the odd indexes 1, 3, ... 31, which is sixteen digits for a full GUID. A GUID starting
    // "{01234567" yields "1357". Braces and hyphens are dropped before counting.
    for (size_t i = 1; i < digitos.size() && i < 32; i += 2) r += digitos[i];
    return r;
}

std::string novo_guid() {
    unsigned char b[16];
    // RAND_bytes returns 1 only on success. Otherwise no GUID is produced.
    if (RAND_bytes(b, sizeof b) != 1) throw InternalError("sem números aleatórios");
    b[6] = (b[6] & 0x0F) | 0x40;  // version 4
    b[8] = (b[8] & 0x3F) | 0x80;  // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string r = "{";
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) r += '-';
        r += hex[b[i] >> 4];
        r += hex[b[i] & 15];
    }
    return r + "}";
}

namespace {
bool recusado(int status) {
    return status == 401 || status == 403;
}
}  // namespace

ResultadoEnvio EnviaDocumento(TDossiva& dossiva, const std::string& arquivo) {
    ResultadoEnvio res;
    TDossivaFiles& files = dossiva.Files();

    TDossivaFilesCadastro cadastro;
    cadastro.FTabela = "doc_fluxo";
    cadastro.FOrigem = origem_de_guid(novo_guid());
    res.cadastro = files.CriaCadastro(cadastro);
    if (res.cadastro <= 0) {
        res.erro = "O Dossiva não criou o cadastro do documento.";
        // The status read here belongs to the call that just failed, because each TDossivaFiles
        // call overwrites it.
        res.login_recusado = recusado(files.ultimo_status());
        return res;
    }

    TDossivaFilesPasta pasta;
    pasta.FCadastro = res.cadastro;
    res.pasta = files.CriaPasta(pasta);
    if (res.pasta <= 0) {
        res.erro = "O Dossiva não criou a pasta do documento.";
        res.login_recusado = recusado(files.ultimo_status());
        return res;
    }

    TDossivaFilesArquivo arq;
    arq.FArquivo = arquivo;
    arq.FPasta = res.pasta;
    arq.FDescricao = std::filesystem::path(arquivo).filename().string();
    const int64_t destino = files.UploadArquivo(arq);
    if (destino <= 0) {
        res.erro = "O Dossiva não recebeu o arquivo do documento.";
        res.login_recusado = recusado(files.ultimo_status());
        return res;
    }
    // The upload's answer names the folder the file landed in, and that folder replaces the one
    // just created.
    res.pasta = destino;
    res.ok = true;
    return res;
}

std::string url_pagina_envio(const std::string& url_web, const std::string& login, const std::string& sistema,
                             int64_t pasta) {
    std::string base = url_web;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // The continueTo path is encoded whole, so its ? and = stay inside that one parameter. For
    // folder 42 it becomes %2Finbox%2Fsend%3FfolderId%3D42.
    return base + "/credentials/login?user=" + codifica_url(login) + "&sys=" + codifica_url(sistema) +
           "&continueTo=" + codifica_url("/inbox/send?folderId=" + std::to_string(pasta));
}

}  // namespace ondaria
