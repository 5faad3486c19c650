#include "tests/support/banco_teste.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "data/conexao.hpp"
#include "data/u_configuracao.hpp"
#include "db/criacao.hpp"

namespace fs = std::filesystem;

namespace ondaria::teste {

namespace {

std::mutex g_mx;
std::atomic<int> g_seq{0};

std::string pasta_processo() {
    // Never freed: the clean-up at exit still needs it after other statics are gone.
    // A fresh folder per process (mkdtemp): a folder left by an earlier process with the same
    // id must not be taken for this one's.
    static const std::string& p = *new std::string([] {
        std::string modelo = (fs::temp_directory_path() / "ondaria-teste-XXXXXX").string();
        if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp: " + modelo);
        return modelo;
    }());
    return p;
}

// Template databases per character set, created on first use in this process.
std::string modelo(QualBanco qual, const std::string& charset) {
    static std::map<std::string, std::string> feitos;
    std::lock_guard lk(g_mx);
    std::string chave = std::to_string(static_cast<int>(qual)) + charset;
    auto it = feitos.find(chave);
    if (it != feitos.end()) return it->second;
    std::string caminho = pasta_processo() + "/modelo_" + chave + ".fdb";
    cria_banco(caminho, qual, credenciais_banco(), charset);
    feitos[chave] = caminho;
    return caminho;
}

struct Limpeza {
    ~Limpeza() {
        std::error_code ec;
        fs::remove_all(pasta_processo(), ec);
    }
} g_limpeza;

}  // namespace

// With ONDARIA_TESTE_SERVIDOR ("127.0.0.1/3057") the copies are reached through that Firebird
// server as "host/port:path": the tests then run as the installation's nodes do. The templates
// are still made in-process, and the copies are never opened in-process.
static std::string servidor_teste() {
    const char* s = std::getenv("ONDARIA_TESTE_SERVIDOR");
    return s ? s : "";
}

BancosTeste::BancosTeste(const std::string& charset) {
    pasta = pasta_processo() + "/b" + std::to_string(++g_seq);
    fs::create_directories(pasta);
    principal = pasta + "/ORVO.FDB";
    log = pasta + "/SYSTEM.DAT";
    fotos = pasta + "/ORVO_FOTOS.FDB";
    fs::copy_file(modelo(QualBanco::Principal, charset), principal);
    fs::copy_file(modelo(QualBanco::Log, charset), log);
    fs::copy_file(modelo(QualBanco::Fotos, charset), fotos);
    if (const std::string servidor = servidor_teste(); !servidor.empty()) {
        // The test process's settings, made once: server texts are never opened in-process.
        static const bool instalado = [] {
            Ajustes a = ajustes();
            a.local_embutido = false;
            instala_ajustes(std::move(a));
            return true;
        }();
        (void)instalado;
        principal = servidor + ":" + principal;
        log = servidor + ":" + log;
        fotos = servidor + ":" + fotos;
    }
}

BancosTeste::~BancosTeste() = default;

TGlobaisSessao BancosTeste::globais() const {
    TGlobaisSessao g;
    g.CAM_BANCO = principal;
    g.CAM_LOG = log;
    g.CAM_FOTOS = fotos;
    return g;
}

std::unique_ptr<fb::Attachment> BancosTeste::abre_principal() const {
    return std::make_unique<fb::Attachment>(principal, credenciais_banco());
}

std::unique_ptr<fb::Attachment> BancosTeste::abre_log() const {
    return std::make_unique<fb::Attachment>(log, credenciais_banco());
}

SessaoTeste::SessaoTeste(const std::string& charset) : bancos(charset), globais(bancos.globais()) {
    dm = std::make_unique<Tdm>(globais);
}

Value escalar(fb::Attachment& att, const std::string& sql, const Params& p) {
    fb::Transaction tr(att, true);
    auto& st = att.prepare(sql);
    st.bind(p);
    st.execute(tr);
    Value v;
    if (st.fetch()) v = st.value(0);
    st.close_cursor();
    tr.commit();
    return v;
}

}  // namespace ondaria::teste
