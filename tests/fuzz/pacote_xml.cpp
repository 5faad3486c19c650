// XML data packets, as the layout archive's members (CABREL.XML, the pipelines, the datasets)
// bring them back from the desktop designer: any text is a packet or ErroPacoteXML, and a packet
// written again from what was read reads back to the same fields and values.
#include <set>

#include "data/u_pacote_xml.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace ondaria;

namespace {

bool nome_xml(const std::string& n) {
    if (n.empty() || n == "RowState") return false;
    for (const char c : n)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80))
            return false;
    return true;
}

// What an attribute keeps of a value: XML 1.0 has no place for control characters but tab, line
// feed and carriage return.
std::string como_atributo(const std::string& v) {
    std::string r;
    for (const char c : v)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') r += c;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    PacoteLido lido;
    try {
        lido = LePacoteXML(fuzz::texto(dados, n));
    } catch (const ErroPacoteXML&) {
        return 0;
    }
    std::vector<std::pair<std::string, int>> campos;
    std::set<std::string> nomes;
    for (const auto& c : lido.campos) {
        if (!nome_xml(c.nome) || !nomes.insert(c.nome).second) return 0;
        campos.emplace_back(c.nome, c.largura);
    }
    std::vector<std::vector<std::string>> linhas;
    for (const auto& l : lido.linhas) {
        std::vector<std::string> v;
        for (const auto& [nome, largura] : campos) {
            const auto it = l.find(nome);
            v.push_back(it == l.end() ? std::string() : it->second);
        }
        linhas.push_back(std::move(v));
    }
    PacoteLido relido;
    try {
        relido = LePacoteXML(PacoteXMLTextos(campos, linhas));
    } catch (const ErroPacoteXML& e) {
        fuzz::falha(std::string("o pacote escrito de novo não lê: ") + e.what());
    }
    fuzz::exige(relido.campos.size() == campos.size() && relido.linhas.size() == linhas.size(),
                "o pacote escrito de novo tem outros campos ou linhas");
    for (size_t i = 0; i < linhas.size(); ++i)
        for (size_t c = 0; c < campos.size(); ++c) {
            const auto it = relido.linhas[i].find(campos[c].first);
            fuzz::exige(it != relido.linhas[i].end() && it->second == como_atributo(linhas[i][c]),
                        "um valor muda ao ser escrito e lido de novo");
        }
    return 0;
}
