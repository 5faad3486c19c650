// What the README promises a first-time user: every card number, birth date, confirmation
// datum, web key and protocol it prints works against the real code and the demo databases.
// The README is read as it stands, so a change to either side that breaks the promise fails
// here rather than in front of someone trying the portal.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/fonte.hpp"
#include "base/texto.hpp"
#include "data/u_criptografa.hpp"
#include "data/u_funcoes.hpp"
#include "db/criacao.hpp"
#include "tests/support/banco_teste.hpp"

using namespace ondaria;

namespace {

struct CidadaoReadme {
    std::string nome, cns, nascimento, cpf, celular;
};

std::string readme() {
    return le_arquivo(std::string(ONDARIA_SOURCE_DIR) + "/README.md");
}

std::vector<CidadaoReadme> cidadaos(const std::string& texto) {
    // | NAME (note) | 15 digits | dd/mm/yyyy | confirmation |
    static const std::regex linha(R"(\n\| ([^|(]+?)(?: \([^)]*\))? \| (\d{15}) \| (\d\d/\d\d/\d{4}) \| ([^|]*)\|)");
    static const std::regex cpf(R"(CPF (\d{3}\.\d{3}\.\d{3}-\d{2}))");
    static const std::regex cel(R"(cell (\(\d\d\)\d{4,5}-\d{4}))");
    std::vector<CidadaoReadme> r;
    for (std::sregex_iterator it(texto.begin(), texto.end(), linha), fim; it != fim; ++it) {
        CidadaoReadme c{(*it)[1], (*it)[2], (*it)[3], {}, {}};
        const std::string conf = (*it)[4];
        std::smatch m;
        if (std::regex_search(conf, m, cpf)) c.cpf = m[1];
        if (std::regex_search(conf, m, cel)) c.celular = m[1];
        r.push_back(std::move(c));
    }
    return r;
}

}  // namespace

TEST(Readme, CidadaosDeDemonstracaoExistemComCartaoValido) {
    const std::string texto = readme();
    const auto lista = cidadaos(texto);
    ASSERT_GE(lista.size(), 4u) << "the README's table of citizens to try was not found";

    teste::BancosTeste bancos;
    auto att = bancos.abre_principal();
    carrega_demo(*att, QualBanco::Principal);
    for (const auto& c : lista) {
        SCOPED_TRACE(c.nome);
        EXPECT_TRUE(ValidaCNS(c.cns, false)) << c.cns;
        Params p;
        p.set("CNS", c.cns);
        fb::Transaction tr(*att, true);
        auto& st = att->prepare(
            "SELECT NOME, DATANASCIMENTO, COALESCE(CPF, ''), COALESCE(CELULAR, '') FROM CADSOCIAL "
            "WHERE NCARTAO = :CNS");
        st.bind(p);
        st.execute(tr);
        ASSERT_TRUE(st.fetch()) << c.cns;
        EXPECT_EQ(st.value(0).as_string(), c.nome);
        EXPECT_EQ(format_date(st.value(1).as_date(), "dd/mm/yyyy"), c.nascimento);
        // Each confirmation datum the README offers is the citizen's; "neither" means none.
        const std::string cpf = st.value(2).as_string(), celular = st.value(3).as_string();
        if (!c.cpf.empty()) {
            EXPECT_EQ(cpf, c.cpf);
        }
        if (!c.celular.empty()) {
            EXPECT_EQ(celular, c.celular);
        }
        if (c.cpf.empty() && c.celular.empty()) {
            EXPECT_TRUE(cpf.empty() && celular.empty()) << cpf << celular;
        }
        EXPECT_FALSE(st.fetch()) << "two citizens with card " << c.cns;
        tr.commit();
    }
}

TEST(Readme, ChaveWebEProtocolosConferemComOCodigo) {
    const std::string texto = readme();
    // Every lab request of the README's table: its web key is the one the cipher makes with the
    // default key, reads back, and the request is in the demo database.
    teste::BancosTeste bancos;
    auto att = bancos.abre_principal();
    carrega_demo(*att, QualBanco::Principal);
    static const std::regex requisicao(R"(\| (\d{11}) \| [^|]+ \| `([0-9A-F]+)` \|)");
    int requisicoes = 0;
    for (std::sregex_iterator it(texto.begin(), texto.end(), requisicao), fim; it != fim; ++it) {
        const std::string nr = (*it)[1], chave = (*it)[2];
        TEvCriptografa crip = criptoWeb();
        EXPECT_EQ(GeraChaveWebRequisicao(crip, nr), chave);
        TEvCriptografa leitor = criptoWeb();
        EXPECT_EQ(LeChaveWebRequisicao(leitor, chave), nr);
        Params p;
        p.set("NR", nr);
        EXPECT_EQ(teste::escalar(*att, "SELECT COUNT(*) FROM EX_REQUISICAO WHERE NR_REQUI = :NR", p).as_int(), 1) << nr;
        ++requisicoes;
    }
    EXPECT_GE(requisicoes, 1) << "the README's table of web keys was not found";

    static const std::regex protocolo(R"(`([0-9A-Z]{16})`)");
    int protocolos = 0;
    for (std::sregex_iterator it(texto.begin(), texto.end(), protocolo), fim; it != fim; ++it) {
        Params q;
        q.set("P", (*it)[1].str());
        EXPECT_EQ(teste::escalar(*att, "SELECT COUNT(*) FROM DOCUMENTO_PROTOCOLO WHERE CD_PROTOCOLO = :P", q).as_int(),
                  1)
            << (*it)[1];
        ++protocolos;
    }
    EXPECT_GE(protocolos, 2);
}
