// The demonstration data (db/demo_main.sql, db/demo_fotos.sql): they load into fresh databases
// of both default character sets and hold what the demonstrations of every service rely on.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/fb.hpp"
#include "data/u_dm.hpp"
#include "data/u_funcoes.hpp"
#include "db/criacao.hpp"
#include "tests/support/banco_teste.hpp"

using namespace ondaria;

namespace {

std::vector<std::vector<Value>> linhas(fb::Attachment& att, const std::string& sql) {
    fb::Transaction tr(att, true);
    auto& st = att.prepare(sql);
    st.execute(tr);
    std::vector<std::vector<Value>> r;
    while (st.fetch()) {
        std::vector<Value> l;
        for (size_t i = 0; i < st.colunas().size(); ++i) l.push_back(st.value(i));
        r.push_back(std::move(l));
    }
    tr.commit();
    return r;
}

int64_t conta(fb::Attachment& att, const std::string& sql) {
    return teste::escalar(att, sql).as_int();
}

bool eh_pdf(const Value& v) {
    return !v.is_null() && v.as_string().rfind("%PDF-", 0) == 0;
}

void confere_demo(const std::string& charset) {
    SCOPED_TRACE(charset);
    teste::BancosTeste bancos(charset);
    auto att = bancos.abre_principal();
    carrega_demo(*att, QualBanco::Principal);
    fb::Attachment fotos(bancos.fotos, credenciais_banco());
    carrega_demo(fotos, QualBanco::Fotos);

    // Installation: every service switched on, a crest, the user of a direct launch.
    auto cfg = linhas(*att,
                      "SELECT FLG_ONDARIA_DASHBOARD, FLG_ONDARIA_ESTOQUE, FLG_ONDARIA_AUTENTICA_ASS, "
                      "FLG_ONDARIA_ESTOQUE_DETALHADO, FLG_ONDARIA_AGENDA, FLG_ONDARIA_LAUDO_EX, FLG_ONDARIA_GUIA, "
                      "FLG_ONDARIA_VACINA, FLAG_AGENDA_FA, BRASAO FROM DADOSMUNICIPIOS WHERE CONT = 1");
    ASSERT_EQ(cfg.size(), 1u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(cfg[0][i].as_string(), "S") << "column " << i;
    EXPECT_EQ(cfg[0][9].as_string().rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(conta(*att, "SELECT COUNT(*) FROM USUARIOS WHERE CODIGO = 1"), 1);

    // Citizens: valid card numbers, accents intact, exactly one without CPF and cell phone.
    auto cns = linhas(*att, "SELECT NCARTAO FROM CADSOCIAL");
    EXPECT_GE(cns.size(), 50u);
    for (auto& l : cns) EXPECT_TRUE(ValidaCNS(l[0].as_string(), false)) << l[0].as_string();
    EXPECT_EQ(conta(*att,
                    "SELECT COUNT(*) FROM CADSOCIAL WHERE NOME = 'MARIA DA CONCEIÇÃO SILVA SANTOS' "
                    "AND DATANASCIMENTO = '12.04.1985' AND CPF = '286.154.937-82'"),
              1);
    EXPECT_EQ(conta(*att, "SELECT COUNT(*) FROM CADSOCIAL WHERE COALESCE(CPF, '') = '' AND COALESCE(CELULAR, '') = ''"),
              1);

    // Schedule: blocks only from tomorrow on, free web places, full blocks whose counts the
    // trigger kept from real appointments, a holiday that falls on a block day.
    EXPECT_EQ(conta(*att, "SELECT COUNT(*) FROM AGENDA_VAGAS WHERE DATA <= CURRENT_DATE"), 0);
    EXPECT_GE(conta(*att,
                    "SELECT COUNT(*) FROM AGENDA_VAGAS A JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA "
                    "WHERE A.DATA > CURRENT_DATE AND T.FLG_WEB = 'S' AND COALESCE(A.QTD_AGENDADA,0) < A.QTD_VAGAS"),
              50);
    EXPECT_GE(conta(*att,
                    "SELECT COUNT(*) FROM AGENDA_VAGAS A JOIN TIPO_VAGA T ON T.CD_TIPO_VAGA = A.CD_TIPO_VAGA "
                    "WHERE T.FLG_WEB = 'S' AND A.QTD_AGENDADA >= A.QTD_VAGAS"),
              2);
    EXPECT_EQ(conta(*att,
                    "SELECT COUNT(*) FROM AGENDA_VAGAS V WHERE V.QTD_AGENDADA <> (SELECT COUNT(*) FROM AGENDA A "
                    "WHERE A.CD_UNIDADE = V.CD_UNIDADE AND A.CD_MEDICO = V.CD_MEDICO AND A.CD_ESPEC = V.CD_ESPEC "
                    "AND A.CD_TIPO_VAGA = V.CD_TIPO_VAGA AND A.DATARETORNO = V.DATA "
                    "AND A.HORA BETWEEN V.HR_INI AND V.HR_FIM)"),
              0);
    EXPECT_GE(conta(*att,
                    "SELECT COUNT(*) FROM FERIADO F WHERE EXISTS (SELECT 1 FROM AGENDA_VAGAS V "
                    "WHERE V.DATA = F.DT_FERIADO)"),
              1);
    EXPECT_GE(conta(*att, "SELECT COUNT(*) FROM AGENDA WHERE FLG_REALIZOU = 'N' AND DATARETORNO < CURRENT_DATE"), 1);

    // Key counters continue after the demonstration's keys.
    EXPECT_EQ(conta(*att, "SELECT ID FROM PK WHERE TABELA = 'AGENDA'"),
              conta(*att, "SELECT MAX(CD_AGENDA) FROM AGENDA"));
    EXPECT_EQ(conta(*att,
                    "SELECT COUNT(*) FROM (SELECT CD_UNIDADE, MAX(NFICHA) AS N FROM FICHAATENDIMENTO "
                    "GROUP BY CD_UNIDADE) F LEFT JOIN PK ON PK.TABELA = 'FA-' || LPAD(F.CD_UNIDADE, 7, '0') "
                    "WHERE PK.ID IS DISTINCT FROM F.N"),
              0);

    // Laboratory request numbers carry web keys: 11 characters beginning with "20".
    EXPECT_EQ(conta(*att,
                    "SELECT COUNT(*) FROM EX_REQUISICAO WHERE CHAR_LENGTH(NR_REQUI) <> 11 "
                    "OR NR_REQUI NOT STARTING WITH '20'"),
              0);

    // Every protocol resolves to a stored PDF, and every stored PDF is one, but for the cases the
    // authentication must tell apart, kept on purpose: an origin that holds no documents, an
    // index row without its document, an empty PDF and a missing one.
    const std::set<std::string> documentos = {"FICHAATENDIMENTO_PDF", "ATESTADO_PDF", "RECEITA_PDF",
                                              "ENCAMINHAMENTO_PDF"};
    const std::string casos_sem_documento =
        "'LDO5XK8P2MZQ7T4N', 'SD4N6V8B2C1X3Z5M', 'VZ0P1D2F3G4H5J6K', 'NL7PDF8Q9R1S2T3U'";
    EXPECT_EQ(conta(*att,
                    "SELECT COUNT(*) FROM DOCUMENTO_PROTOCOLO WHERE CD_PROTOCOLO = 'LDO5XK8P2MZQ7T4N' "
                    "AND ORIGEM NOT IN ('FICHAATENDIMENTO_PDF', 'ATESTADO_PDF', 'RECEITA_PDF', "
                    "'ENCAMINHAMENTO_PDF')"),
              1);
    EXPECT_EQ(conta(*att, "SELECT COUNT(*) FROM FICHAATENDIMENTO_PDF WHERE CD_PROTOCOLO = 'SD4N6V8B2C1X3Z5M'"), 0);
    EXPECT_EQ(conta(*att,
                    "SELECT COUNT(*) FROM ATESTADO_PDF WHERE CD_PROTOCOLO = 'VZ0P1D2F3G4H5J6K' "
                    "AND OCTET_LENGTH(PDF_ARQUIVO) = 0"),
              1);
    EXPECT_EQ(conta(*att,
                    "SELECT COUNT(*) FROM RECEITA_PDF WHERE CD_PROTOCOLO = 'NL7PDF8Q9R1S2T3U' "
                    "AND PDF_ARQUIVO IS NULL"),
              1);
    auto protocolos = linhas(*att, "SELECT CD_PROTOCOLO, ORIGEM FROM DOCUMENTO_PROTOCOLO WHERE CD_PROTOCOLO NOT IN (" +
                                       casos_sem_documento + ")");
    EXPECT_GE(protocolos.size(), 4u);
    for (auto& p : protocolos) {
        const std::string tabela = p[1].as_string();
        ASSERT_TRUE(documentos.count(tabela)) << tabela;
        auto pdf =
            linhas(*att, "SELECT PDF_ARQUIVO FROM " + tabela + " WHERE CD_PROTOCOLO = '" + p[0].as_string() + "'");
        ASSERT_EQ(pdf.size(), 1u) << p[0].as_string();
        EXPECT_TRUE(eh_pdf(pdf[0][0])) << p[0].as_string();
    }
    for (const auto& tabela : documentos)
        for (auto& l : linhas(*att, "SELECT PDF_ARQUIVO FROM " + tabela + " WHERE COALESCE(CD_PROTOCOLO, '') NOT IN (" +
                                        casos_sem_documento + ")"))
            EXPECT_TRUE(eh_pdf(l[0])) << tabela;

    // The photo database holds the attachments the main database indexes, and one photo.
    auto indice = linhas(*att, "SELECT ID_ANEXO FROM DOCUMENTO_ANEXO ORDER BY ID_ANEXO");
    auto anexos = linhas(fotos, "SELECT ID_ANEXO, ANEXO FROM ANEXOS ORDER BY ID_ANEXO");
    ASSERT_EQ(anexos.size(), indice.size());
    for (size_t i = 0; i < anexos.size(); ++i) {
        EXPECT_EQ(anexos[i][0].as_int(), indice[i][0].as_int());
        EXPECT_FALSE(anexos[i][1].is_null());
    }
    EXPECT_EQ(conta(fotos, "SELECT COUNT(*) FROM FOTOS"), 1);
}

}  // namespace

TEST(Demo, CarregaEmUTF8) {
    confere_demo("UTF8");
}

TEST(Demo, CarregaEmWIN1252) {
    confere_demo("WIN1252");
}
