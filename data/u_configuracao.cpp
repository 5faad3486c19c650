#include "data/u_configuracao.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/texto.hpp"
#include "data/conexao.hpp"
#include "data/fb_motor.hpp"
#include "data/u_chaves.hpp"
#include "data/u_dm.hpp"

namespace ondaria {

namespace {
std::atomic<bool> g_design{false};
}  // namespace

bool modo_design() {
    return g_design;
}
void define_modo_design(bool d) {
    g_design = d;
}

namespace {}  // namespace

ArquivoIni ArquivoIni::de_texto(const std::string& texto) {
    ArquivoIni ini;
    std::istringstream in(texto);
    std::string linha, secao;
    while (std::getline(in, linha)) {
        linha = apara(linha);
        if (linha.empty() || linha[0] == ';' || linha[0] == '#') continue;
        if (linha.front() == '[' && linha.back() == ']') {
            secao = maiusculas(apara(linha.substr(1, linha.size() - 2)));
            continue;
        }
        size_t eq = linha.find('=');
        if (eq == std::string::npos) continue;
        std::string chave = maiusculas(apara(linha.substr(0, eq)));
        ini.m_valores.emplace(secao + '\x01' + chave, apara(linha.substr(eq + 1)));
    }
    return ini;
}

ArquivoIni ArquivoIni::de_arquivo(const std::string& caminho) {
    std::ifstream in(caminho, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return de_texto(ss.str());
}

std::optional<std::string> ArquivoIni::le(const std::string& secao, const std::string& chave) const {
    auto it = m_valores.find(maiusculas(secao) + '\x01' + maiusculas(chave));
    if (it == m_valores.end()) return std::nullopt;
    return it->second;
}

std::string ArquivoIni::le(const std::string& secao, const std::string& chave, const std::string& padrao) const {
    return le(secao, chave).value_or(padrao);
}

Configuracao Configuracao::carrega() {
    const char* p = std::getenv("ONDARIA_CONFIG");
    return Configuracao(ArquivoIni::de_arquivo(p && *p ? p : "ondaria.ini"));
}

std::string Configuracao::le(const std::string& secao, const std::string& chave, const std::string& padrao) const {
    std::string env = "ONDARIA_" + maiusculas(secao) + "_" + maiusculas(chave);
    if (const char* v = std::getenv(env.c_str())) return v;
    return m_ini.le(secao, chave, padrao);
}

long long Configuracao::le_inteiro(const std::string& secao, const std::string& chave, long long padrao) const {
    std::string v = le(secao, chave, "");
    if (v.empty()) return padrao;
    try {
        return std::stoll(v);
    } catch (...) {
        return padrao;
    }
}

void Configuracao::aplica() const {
    fb::Credenciais c;
    c.usuario = le("banco", "usuario", "SYSDBA");
    c.senha = le("banco", "senha", "masterkey");
    c.charset = le("banco", "charset", "UTF8");
    define_credenciais_banco(c);
    std::string local = le("banco", "local_embutido", "S");
    define_local_embutido(local == "S" || local == "s" || local == "1");
    // The embedded engine shares the database files with the installation's other programs.
    fb::prepara_motor_embutido(le("banco", "raiz_motor", "var/firebird"), le("banco", "modo_motor", "SuperClassic"));
    ChavesCifra k = chaves_cifra();
    k.web = le("cifra", "chave_web", k.web);
    k.marvento = le("cifra", "chave_marvento", k.marvento);
    k.geral = le("cifra", "chave_geral", k.geral);
    k.relatorios = le("cifra", "chave_relatorios", k.relatorios);
    k.deslocamento_guia = le_inteiro("cifra", "deslocamento_guia", k.deslocamento_guia);
    k.senha_arquivo_layout = le("cifra", "senha_arquivo_layout", k.senha_arquivo_layout);
    define_chaves_cifra(k);
}

}  // namespace ondaria
