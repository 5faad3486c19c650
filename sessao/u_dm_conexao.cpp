#include "sessao/u_dm_conexao.hpp"

#include <atomic>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/codificacao.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_criptografa.hpp"

namespace ondaria {

namespace {

std::string troca_barras(std::string s) {
    for (auto& c : s)
        if (c == '|') c = '\\';
    return s;
}

// Text of a JSON value as the record keeps it.
std::string texto_json(const nlohmann::ordered_json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

constexpr std::string_view kBancoPrincipal = "ORVO.FDB";

// The folder of a path that names the main database file itself ("…/ORVO.FDB", any case),
// with its closing separator; empty for any other path.
std::string pasta_do_banco(const std::string& caminho) {
    const size_t n = kBancoPrincipal.size();
    if (caminho.size() <= n) return {};
    const char sep = caminho[caminho.size() - n - 1];
    if ((sep != '/' && sep != '\\') ||
        !iguais_sem_caixa(std::string_view(caminho).substr(caminho.size() - n), kBancoPrincipal))
        return {};
    return caminho.substr(0, caminho.size() - n);
}

// A folder compared as a place: either separator, doubled separators once, any case.
std::string como_lugar(std::string_view pasta) {
    std::string r;
    for (char c : pasta) {
        if (c == '\\') c = '/';
        if (c == '/' && !r.empty() && r.back() == '/') continue;
        r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return r;
}

}  // namespace

std::string CaminhoSistemaDe(const std::string& texto_ini, const std::string& tipo) {
    (void)tipo;  // the module only asks for the data folder
    ArquivoIni ini = ArquivoIni::de_texto(texto_ini);
    std::string base = ini.le("Conexao", "DataBase", "");
    std::string servidor, caminho;
    size_t p = base.find(':');
    if (p == std::string::npos) {
        caminho = base;
    } else {
        servidor = base.substr(0, p);
        caminho = base.substr(p + 1);
    }
    const std::string inteiro = apara(caminho);
    caminho = apara(caminho.substr(0, 200));
    if (size_t d = caminho.find("DADOS\\ORVO.FDB"); d != std::string::npos) caminho.erase(d, 14);
    std::string so = ini.le("Conexao", "SO_Servidor", "WINDOWS");
    if (caminho.find('/') != std::string::npos) so = "LINUX";
    if (servidor.empty()) servidor = "localhost/3050";
    if (caminho.empty()) {
        caminho = "C:\\MARVENTO\\VELTO\\";
    } else if (size_t v = maiusculas(caminho).find("VELTO"); v != std::string::npos) {
        caminho = caminho.substr(0, v + 5);
    }
    std::string sep = maiusculas(so) == "LINUX" ? "/" : "\\";
    std::string pasta = caminho + sep + "DADOS" + sep;
    // A text that names the main database outside a …VELTO\DADOS folder would give a folder
    // where no database is (…/ORVO.FDB/DADOS/): the databases are where it says they are.
    if (const std::string pasta_banco = pasta_do_banco(inteiro);
        !pasta_banco.empty() && como_lugar(pasta_banco) != como_lugar(pasta))
        pasta = pasta_banco;
    return servidor + ":" + pasta;
}

std::string CaminhoSistema(const std::string& tipo, const Ajustes& ajustes) {
    // A missing Config.ini gives the defaults.
    return CaminhoSistemaDe(le_arquivo_se_existe(ajustes.pasta_arquivos + "Config.ini").value_or(""), tipo);
}

DataPacket JSONParaDados(const std::string& json) {
    // Keys keep the order they have in the text: the fields follow the first object.
    auto arr = nlohmann::ordered_json::parse(json);
    if (!arr.is_array() || arr.empty() || !arr.front().is_object())
        throw std::invalid_argument("user record is not an array of objects");
    DataPacket pk;
    pk.nulo = false;
    for (auto& [k, v] : arr.front().items()) {
        std::string nome = apara(k);
        bool existe = false;
        for (auto& f : pk.campos) existe = existe || f.name == nome;
        if (!existe) pk.campos.push_back(FieldDef{nome, FieldType::String, 256});
    }
    for (auto& obj : arr) {
        if (!obj.is_object()) throw std::invalid_argument("user record is not an array of objects");
        Row r;
        r.atual.resize(pk.campos.size());
        r.estado = RowState::Unmodified;
        for (auto& [k, v] : obj.items()) {
            std::string nome = apara(k);
            for (size_t i = 0; i < pk.campos.size(); ++i)
                if (pk.campos[i].name == nome) {
                    std::string t = apara(texto_json(v));
                    if (t.size() > 256) t.resize(256);
                    r.atual[i] = t.empty() ? Value{} : Value(t);
                }
        }
        pk.linhas.push_back(std::move(r));
    }
    return pk;
}

TUniClientDataSet& TdmConexao::cdsUser() {
    if (m_usuario) {
        m_cdsUser.set_data(std::move(*m_usuario));
        m_usuario.reset();
    }
    return m_cdsUser;
}

DataPacket TdmConexao::usuario() const {
    return m_usuario ? *m_usuario : m_cdsUser.data();
}

void TdmConexao::retoma_usuario(DataPacket usuario) {
    m_cdsUser.close();
    m_usuario = std::move(usuario);
}

bool TdmConexao::CarregaVariaveisGlobais(const std::string& strJSON) {
    m_dm().conexao.disconnect();
    m_dm().conexaoFotos.disconnect();
    m_dm().conexaoLog.disconnect();
    m_usuario.reset();
    if (!m_ajustes.design) {
        m_cdsUser.close();
        try {
            // The main system writes its record one byte per character (Windows-1252); this program
            // writes UTF-8. Both are accepted.
            m_cdsUser.set_data(JSONParaDados(como_utf8(strJSON)));
        } catch (const std::exception&) {
            // The launch is refused for want of a user. The parser's text may quote the record
            // (a user's data, a password), so only the fact is logged.
            registro::aviso("registro do usuário do lançamento ilegível");
            m_cdsUser.set_data(DataPacket{});
        }
    } else {
        std::string b = CaminhoSistema("B", m_ajustes);
        _DBCONEXAO = b + "ORVO.FDB";
        _LGCONEXAO = b + "SYSTEM.DAT";
        _FTCONEXAO = b + "ORVO_FOTOS.FDB";
        m_globais.CAM_BANCO = _DBCONEXAO;
        m_globais.CAM_FOTOS = _FTCONEXAO;
        m_globais.CAM_LOG = _LGCONEXAO;
        CarregaUsuarioPadrao();
    }
    return !m_cdsUser.is_empty();
}

void TdmConexao::CarregaUsuarioPadrao() {
    m_dm().cdsGet_Data.close();
    m_dm().cdsGet_Data.command_text = "SELECT * FROM USUARIOS WHERE CODIGO = 1";
    m_dm().cdsGet_Data.params.clear();
    m_usuario.reset();
    m_dm().cdsGet_Data.OpenSetDataTo(m_cdsUser);
}

std::string TdmConexao::coluna(const char* nome) {
    return cdsUser().field_by_name(nome).as_string();
}

std::string TdmConexao::getCAMINHODB() {
    return m_ajustes.design ? _DBCONEXAO : troca_barras(coluna("CAMINHODB"));
}
std::string TdmConexao::getCAMINHOLOG() {
    return m_ajustes.design ? _LGCONEXAO : troca_barras(coluna("CAMINHOLOG"));
}
std::string TdmConexao::getCAMINHOFOTOS() {
    return m_ajustes.design ? _FTCONEXAO : troca_barras(coluna("CAMINHOFOTOS"));
}
std::string TdmConexao::getCODIGO() {
    return coluna("CODIGO");
}
std::string TdmConexao::getNOME() {
    return coluna("NOME");
}
std::string TdmConexao::getNOMECOMPLETO() {
    return coluna("NOMECOMPLETO");
}
std::string TdmConexao::getCD_MEDICO() {
    return coluna("CD_MEDICO");
}
std::string TdmConexao::getCD_PERFIL() {
    return coluna("CD_PERFIL");
}
std::string TdmConexao::getCD_PROF() {
    return coluna("CD_PROF");
}
std::string TdmConexao::getSECAOPAI() {
    return m_ajustes.design ? std::string() : coluna("SECAOPAI");
}
std::string TdmConexao::getDE_CARGO() {
    return coluna("DE_CARGO");
}
std::string TdmConexao::getPERMITE_PUBLICAR_REL() {
    return coluna("PERMITE_PUBLICAR_REL");
}

std::string TdmConexao::getCODIGO_CRIP() {
    if (!m_ajustes.design) return coluna("CODIGO_CRIP");
    TEvCriptografa c = criptoGeral();
    c.SetText(coluna("CODIGO"));
    return c.CriptoHex();
}

}  // namespace ondaria
