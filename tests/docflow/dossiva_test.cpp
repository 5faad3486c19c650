// The document-flow client against the local stand-in of the service: signed login, refresh and
// repeat, certificates, time-outs, every resource, and the document sending.
#include "docflow/Dossiva.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/erros.hpp"
#include "data/u_UniClientDataSet.hpp"
#include "docflow/Dossiva.Envio.hpp"
#include "docflow/Dossiva.Request.hpp"
#include "tests/docflow/dossiva_simulado.hpp"

using namespace ondaria;
using nlohmann::json;

namespace {

/// "METHOD path" of each logged request.
std::vector<std::string> chamadas(const json& log) {
    // Joins each logged request's "metodo" and "caminho" so whole call sequences can be compared
    // as one vector; get<std::string> throws if an entry lacks either field or holds a non-string.
    std::vector<std::string> r;
    for (const auto& e : log) r.push_back(e["metodo"].get<std::string>() + " " + e["caminho"].get<std::string>());
    return r;
}

// Encodes bytes as unpadded base64url, the form of the sections of a dotted token; used below to
// build a token whose middle section carries a chosen JSON payload.
std::string b64url(const std::string& s) {
    // EVP_EncodeBlock writes 4 characters for every 3 input bytes, rounding up, plus a terminating
    // NUL; 10 bytes need 4 * 4 = 16 characters and 1 more.
    std::string r(4 * ((s.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                  reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
    // The returned count excludes the NUL, so resizing to it drops the terminator.
    r.resize(n);
    while (!r.empty() && r.back() == '=') r.pop_back();
    // Switches to the URL-safe alphabet after the padding is gone; '=' never appears in that
    // alphabet.
    for (char& c : r) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return r;
}

}  // namespace

TEST(DossivaAssinatura, HmacOrigemEEnderecos) {
    struct Caso {
        const char* chave;
        const char* mensagem;
        const char* esperado;
    } casos[] = {
        {"priv456", "pub123:operador:VELTO", "ecbe8560e10f43935284aa1ad8d16fe2666c58ff"},
        {"key", "The quick brown fox jumps over the lazy dog", "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9"},
        {"", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
    };
    // Each failure prints its message so the failing row is identifiable; the last row covers an
    // empty key and an empty message.
    for (const auto& c : casos) EXPECT_EQ(hmac_sha1_hex(c.chave, c.mensagem), c.esperado) << c.mensagem;

    // The origin keeps the 2nd, 4th, ... 32nd hexadecimal digit of the GUID.
    EXPECT_EQ(origem_de_guid("{0123456789ABCDEF-0123-4567-89AB-CDEF01234567}"), "13579BDF13579BDF");
    // The pattern demands upper-case digits, braces, the version digit 4 and a variant digit 8 to
    // B, the layout of a random version-4 UUID.
    const std::string g = novo_guid();
    EXPECT_TRUE(
        std::regex_match(g, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
        << g;
    // Two calls in a row must differ.
    EXPECT_NE(novo_guid(), g);

    // The send page: every value encoded, no password.
    EXPECT_EQ(url_pagina_envio("https://app.exemplo/", "jo&ão", "VELTO", 123),
              "https://app.exemplo/credentials/login?user=jo%26%C3%A3o&sys=VELTO"
              "&continueTo=%2Finbox%2Fsend%3FfolderId%3D123");
    // Filter values cannot add conditions of their own.
    EXPECT_EQ(filtro_igual("documento_pes", "123"), "documento_pes,eq,123");
    // A ';' would start a second condition, so filtro_igual yields a false value instead of a
    // filter.
    EXPECT_FALSE(filtro_igual("documento_pes", "1;tipo_usr,eq,0"));
    // A ',' separates field, operator and value, so a value holding one is refused too.
    EXPECT_FALSE(filtro_igual("sigla_sis", "A,eq,B"));
}

class DossivaTest : public ::testing::Test {
protected:
    // Created once per suite and shared by all its tests; TearDownTestSuite deletes it.
    static void SetUpTestSuite() { s_simulado = new teste::DossivaSimulado(); }
    static void TearDownTestSuite() {
        delete s_simulado;
        s_simulado = nullptr;
    }
    void SetUp() override {
        // The reset comes first so rules and log entries from the previous test cannot reach this
        // one.
        sim().controle("/_teste/reinicia");
        DossivaAjustes a;
        a.base_url = sim().base();
        a.url_web = sim().base();
        a.ca = sim().ca();
        // The configuration is a process-wide instance; tests that change it rely on this
        // redefinition before the next test.
        TDossivaConfig::GetInstance().define(a);
    }
    static teste::DossivaSimulado& sim() { return *s_simulado; }
    /// Logs in and forgets the login's requests.
    void entra() {
        // An ASSERT in a void helper returns only from entra, so the calling test keeps running
        // after a failed login.
        ASSERT_TRUE(TDossiva(tokens).Login("operador", "segredo", "VELTO"));
        sim().controle("/_teste/reinicia_log");
        m_inicio_log = sim().log().size();
    }
    /// The requests since entra().
    json log() {
        json l = sim().log();
        return json(l.begin() + static_cast<long>(std::min(m_inicio_log, l.size())), l.end());
    }
    void regras(const json& r) { sim().controle("/_teste/regras", r); }

    // The session shared by every TDossiva built in a test; logins and refreshes write into it, as
    // the comparisons after each call show.
    TDossivaTokens tokens;
    size_t m_inicio_log = 0;
    static teste::DossivaSimulado* s_simulado;
};
teste::DossivaSimulado* DossivaTest::s_simulado = nullptr;

// A wrong password, then the two-step signed login: credentials by POST, then a signed GET.
TEST_F(DossivaTest, LoginAssinadoEmDoisPassos) {
    // A wrong password: no token, and the second step never runs.
    EXPECT_FALSE(TDossiva(tokens).Login("operador", "errada", "VELTO"));
    EXPECT_FALSE(tokens.logado());
    // Only the credentials POST was logged, so a refused first step stops the login.
    EXPECT_EQ(sim().log().size(), 1u);

    auto token = TDossiva(tokens).Login("operador", "segredo", "VELTO");
    ASSERT_TRUE(token);
    // The access token already starts with "Bearer ", and is later sent unchanged as the
    // Authorization value.
    EXPECT_EQ(token->FAccess.rfind("Bearer ", 0), 0u);
    EXPECT_EQ(tokens.FAccessToken(), token->FAccess);
    EXPECT_EQ(tokens.FRefreshToken(), token->FRefresh);
    const json l = sim().log();
    // Three entries: the failed POST is still in the log, since this test did not call entra.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(chamadas(l),
              (std::vector<std::string>{"POST /api/auth/login", "POST /api/auth/login", "GET /api/auth/login"}));
    EXPECT_EQ(json::parse(l[1]["corpo"].get<std::string>()), (json{{"username", "operador"}, {"password", "segredo"}}));
    EXPECT_EQ(l[1]["cabecalhos"]["x-system"], "VELTO");
    EXPECT_EQ(l[1]["cabecalhos"]["content-type"], "application/json; charset=utf-8");
    // The stand-in checked the signature; the second step carries no body, the key and the
    // lower-case hexadecimal signature.
    EXPECT_EQ(l[2]["corpo"], "");
    EXPECT_EQ(l[2]["cabecalhos"]["x-system"], "VELTO");
    // Forty lower-case hexadecimal characters are the 20 bytes of a SHA-1 digest.
    EXPECT_TRUE(std::regex_match(l[2]["cabecalhos"]["authorization"].get<std::string>(), std::regex("[0-9a-f]{40}")));
    EXPECT_FALSE(l[2]["cabecalhos"]["x-public-key"].get<std::string>().empty());
    // The password never travels in a path or query string.
    for (const auto& e : l) EXPECT_EQ(e["caminho"].get<std::string>().find("segredo"), std::string::npos);

    // Each session keeps its own tokens: another session has not logged in.
    TDossivaTokens outra;
    EXPECT_FALSE(outra.logado());
    EXPECT_EQ(TDossiva(outra).NaoLidas(), 0);
    EXPECT_EQ(TDossiva(tokens).NaoLidas(), 3);
}

// A 403 triggers one refresh with the refresh token and one repeat of the request, no more.
TEST_F(DossivaTest, Um403RenovaUmaVezERepete) {
    // Before any login: an empty Authorization, a 403, nothing to refresh with; the call fails.
    EXPECT_EQ(TDossiva(tokens).NaoLidas(), 0);
    json l = sim().log();
    ASSERT_EQ(l.size(), 1u);
    // An absent header and an empty one are both accepted here.
    EXPECT_TRUE(l[0]["cabecalhos"]["authorization"].is_null() || l[0]["cabecalhos"]["authorization"] == "");

    entra();
    const std::string antigo = tokens.FAccessToken();
    sim().controle("/_teste/expira");
    EXPECT_EQ(TDossiva(tokens).NaoLidas(), 3);
    l = log();
    EXPECT_EQ(chamadas(l), (std::vector<std::string>{"GET /api/fluxo/inbox/unread", "GET /api/auth/refresh",
                                                     "GET /api/fluxo/inbox/unread"}));
    EXPECT_EQ(l[0]["cabecalhos"]["authorization"], antigo);
    // Compared after the refresh: the refresh request carried the refresh token, which the refresh
    // left as it was.
    EXPECT_EQ(l[1]["cabecalhos"]["authorization"], tokens.FRefreshToken());
    EXPECT_NE(tokens.FAccessToken(), antigo);
    EXPECT_EQ(l[2]["cabecalhos"]["authorization"], tokens.FAccessToken());

    // A service that keeps answering 403 gets exactly one refresh per call.
    regras(json::array({{{"caminho", "/api/fluxo/inbox/unread"}, {"status", 403}}}));
    // Counted within log(), so the slice below holds only this call's requests.
    const size_t antes = log().size();
    EXPECT_EQ(TDossiva(tokens).NaoLidas(), 0);
    l = log();
    // Still three requests against a path that always answers 403: no second refresh, no loop.
    EXPECT_EQ(chamadas(json(l.begin() + static_cast<long>(antes), l.end())),
              (std::vector<std::string>{"GET /api/fluxo/inbox/unread", "GET /api/auth/refresh",
                                        "GET /api/fluxo/inbox/unread"}));

    // A refused refresh leaves the tokens as they were.
    const std::string acesso = tokens.FAccessToken();
    regras(json::array({{{"caminho", "/api/auth/refresh"}, {"status", 401}}}));
    EXPECT_EQ(TDossiva(tokens).NaoLidas(), 0);
    // A 401 on refresh makes the call return 0 and keeps the old access token.
    EXPECT_EQ(tokens.FAccessToken(), acesso);
}

// Transport checks: a foreign CA, a plain http address and a reply slower than the time-out each
// raise ExternalServiceError with a fixed message.
TEST_F(DossivaTest, CertificadoEnderecoETempoEsgotado) {
    entra();
    // A certificate from another CA is refused before anything is sent.
    DossivaAjustes a = TDossivaConfig::GetInstance().ajustes();
    a.ca = sim().outra_ca();
    TDossivaConfig::GetInstance().define(a);
    try {
        TDossiva(tokens).NaoLidas();
        ADD_FAILURE() << "certificado aceito";
    } catch (const ExternalServiceError& e) {
        // rfind at position 0 equals 0 only when the message starts with the prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Certificado do Dossiva recusado: ", 0), 0u) << e.what();
    }
    // Plain http is never used.
    a.ca = sim().ca();
    a.base_url = "http://127.0.0.1:" + std::to_string(sim().porta);
    TDossivaConfig::GetInstance().define(a);
    try {
        TDossiva(tokens).NaoLidas();
        ADD_FAILURE() << "http aceito";
    } catch (const ExternalServiceError& e) {
        // The message names the full address, base plus resource.
        EXPECT_EQ(std::string(e.what()),
                  "O endereço do Dossiva precisa usar https: " + a.base_url + "/api/fluxo/inbox/unread");
    }
    EXPECT_TRUE(log().empty());

    // A service slower than the time-out.
    a.base_url = sim().base();
    TDossivaConfig::GetInstance().define(a);
    regras(json::array({{{"caminho", "/api/fluxo/inbox/unread"}, {"atraso_ms", 3000}}}));
    TDossivaRequest r(tokens);
    r.Resource("/api/fluxo/inbox/unread").Timeout(300);
    const auto t0 = std::chrono::steady_clock::now();
    try {
        r.Get();
        ADD_FAILURE() << "sem tempo esgotado";
    } catch (const ExternalServiceError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "O Dossiva não respondeu em 300 ms (" + sim().base() + "/api/fluxo/inbox/unread).");
    }
    // Finishing well under the 3000 ms delay shows the client gave up at its time-out instead of
    // waiting for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
}

// The send: create a record, find its root folder, create a dated folder under it, then upload the
// file as multipart.
TEST_F(DossivaTest, EnvioDoDocumentoEmQuatroPassos) {
    entra();
    const auto arquivo = sim().pasta / "Comprovante_agenda_consulta-101010.123.pdf";
    std::string pdf = "%PDF-1.4\n";
    // Each byte is i * 7 cut to a char, so the file holds NULs and high bytes and the hash proves
    // a byte-exact upload.
    for (int i = 0; i < 5000; ++i) pdf += static_cast<char>(i * 7);
    // The temporary stream is flushed and closed at the end of the statement, before
    // EnviaDocumento reads the file.
    std::ofstream(arquivo, std::ios::binary) << pdf;

    TDossiva d(tokens);
    const ResultadoEnvio res = EnviaDocumento(d, arquivo.string());
    ASSERT_TRUE(res.ok) << res.erro;
    const json l = log();
    ASSERT_EQ(l.size(), 4u) << l.dump();
    const json cadastro = json::parse(l[0]["corpo"].get<std::string>());
    EXPECT_EQ(chamadas(l)[0], "POST /api/files/cadastros");
    EXPECT_EQ(cadastro["tabela_cad"], "doc_fluxo");
    EXPECT_EQ(cadastro["sistema_cad"], "KVZ");
    EXPECT_TRUE(std::regex_match(cadastro["origem_cad"].get<std::string>(), std::regex("[0-9A-F]{16}")));
    // The record body has exactly the three fields checked above.
    EXPECT_EQ(cadastro.size(), 3u);
    EXPECT_EQ(chamadas(l)[1],
              "GET /api/files/cadastros/" + std::to_string(res.cadastro) + "/pastas?fields=raiz_pas%2Ceq%2CS");
    const int64_t raiz = res.cadastro + 1;  // the stand-in numbers the root folder right after its record
    EXPECT_EQ(chamadas(l)[2], "POST /api/files/pastas/" + std::to_string(raiz));
    const json pasta = json::parse(l[2]["corpo"].get<std::string>());
    EXPECT_EQ(pasta["cod_cad_pas"], res.cadastro);
    EXPECT_EQ(pasta["raiz_pas"], "N");
    for (const char* k : {"alterar_pas", "excluir_pas", "abrir_pas", "criar_pas", "upload_pas"})
        EXPECT_EQ(pasta[k], "S") << k;
    // The folder's description is the send time as dd/mm/yyyy - hh:mm:ss.
    EXPECT_TRUE(
        std::regex_match(pasta["descr_pas"].get<std::string>(), std::regex(R"(\d\d/\d\d/\d{4} - \d\d:\d\d:\d\d)")))
        << pasta["descr_pas"];

    EXPECT_EQ(chamadas(l)[3], "POST /api/files/arquivos");
    EXPECT_EQ(l[3]["cabecalhos"]["authorization"], tokens.FAccessToken());
    const json& partes = l[3]["partes"];
    ASSERT_EQ(partes.size(), 2u);
    EXPECT_EQ(partes[0]["nome"], "file");
    EXPECT_EQ(partes[0]["arquivo"], "Comprovante_agenda_consulta-101010.123.pdf");
    EXPECT_EQ(partes[0]["tipo"], "application/pdf");
    // The file part's hash equals that of the bytes written above.
    EXPECT_EQ(partes[0]["sha256"], teste::sha256_hex(pdf));
    EXPECT_EQ(partes[1]["nome"], "json");
    EXPECT_EQ(partes[1]["tipo"], "application/json; charset=utf-8");
    EXPECT_EQ(partes[1]["cabecalhos"]["content-transfer-encoding"], "8bit");
    const json arq = json::parse(partes[1]["texto"].get<std::string>());
    EXPECT_EQ(arq, (json{{"download_arq", "S"},
                         {"alterar_arq", "S"},
                         {"excluir_arq", "S"},
                         {"status_arq", 0},
                         {"content_type_arq", "application/pdf"},
                         {"cod_pas_arq", res.pasta},
                         {"descricao_arq", "Comprovante_agenda_consulta-101010.123.pdf"},
                         {"ocerizar_arq", "S"},
                         {"assinar_arq", "N"}}));
    const json guardados = sim().controle("/_teste/arquivos");
    EXPECT_EQ(guardados.back()["sha256"], teste::sha256_hex(pdf));
    EXPECT_EQ(guardados.back()["cod_pas_arq"], res.pasta);

    // An upload answered 204 (no body) went into the folder it was sent to.
    regras(json::array({{{"metodo", "POST"}, {"caminho", "/api/files/arquivos"}, {"status", 204}}}));
    const ResultadoEnvio res204 = EnviaDocumento(d, arquivo.string());
    ASSERT_TRUE(res204.ok) << res204.erro;
    EXPECT_GT(res204.pasta, res.pasta);
}

// Each case fails one step and expects the send to stop there with the step's message.
TEST_F(DossivaTest, PassoQueFalhaParaOEnvio) {
    const auto arquivo = sim().pasta / "doc.pdf";
    std::ofstream(arquivo) << "%PDF-1.4 teste";
    struct Caso {
        json regra;
        // Requests logged after entra: failing at step k leaves k; the 403 case adds the refresh
        // and the repeat, giving 3.
        size_t chamadas;
        const char* erro;
        bool login_recusado;
    } casos[] = {
        {{{"metodo", "POST"}, {"caminho", "/api/files/cadastros"}, {"status", 500}},
         1,
         "O Dossiva não criou o cadastro do documento.",
         false},
        {{{"metodo", "GET"}, {"caminho", "/api/files/cadastros/"}, {"status", 200}, {"corpo", json::array()}},
         2,
         "O Dossiva não criou a pasta do documento.",
         false},
        {{{"metodo", "POST"}, {"caminho", "/api/files/pastas/"}, {"status", 500}},
         3,
         "O Dossiva não criou a pasta do documento.",
         false},
        {{{"metodo", "POST"}, {"caminho", "/api/files/arquivos"}, {"status", 500}},
         4,
         "O Dossiva não recebeu o arquivo do documento.",
         false},
        // Refused even after the refresh: the session must log in again.
        {{{"metodo", "POST"}, {"caminho", "/api/files/cadastros"}, {"status", 403}},
         3,
         "O Dossiva não criou o cadastro do documento.",
         true},
    };
    for (const auto& c : casos) {
        sim().controle("/_teste/reinicia");
        tokens.limpa();
        // Reset and cleared tokens first, so each case logs in afresh with no rule of the previous
        // case left.
        entra();
        regras(json::array({c.regra}));
        TDossiva d(tokens);
        const ResultadoEnvio res = EnviaDocumento(d, arquivo.string());
        EXPECT_FALSE(res.ok) << c.regra;
        EXPECT_EQ(res.erro, c.erro) << c.regra;
        EXPECT_EQ(res.login_recusado, c.login_recusado) << c.regra;
        EXPECT_EQ(log().size(), c.chamadas) << c.regra << log().dump();
        EXPECT_TRUE(sim().controle("/_teste/arquivos").size() == 1u) << "nada guardado além da foto";
    }
}

TEST_F(DossivaTest, RecursosDoServico) {
    entra();
    TDossiva d(tokens);

    // Flows and transits.
    const int64_t fluxo = d.CriaFluxo({{"assunto", "Encaminhamento"}});
    ASSERT_GT(fluxo, 0);
    EXPECT_EQ(d.LeFluxo(fluxo)["assunto"], "Encaminhamento");
    // An unknown flow reads as a null JSON value.
    EXPECT_TRUE(d.LeFluxo(99999).is_null());
    TDossivaTramite t;
    t.FIdFluxo = fluxo;
    t.FDados = {{"obs_tra", "ok"}};
    EXPECT_TRUE(d.AdicionaTramite(&t));
    EXPECT_EQ(d.NaoLidas(), 4);
    // The inner catch checks the message and rethrows, so EXPECT_THROW still checks the type.
    EXPECT_THROW(
        try { d.AdicionaTramite(nullptr); } catch (const ExternalServiceError& e) {
            EXPECT_STREQ(e.what(), "Trâmite não instanciado");
            throw;
        },
        ExternalServiceError);
    t.FIdFluxo = 0;
    EXPECT_THROW(
        try { d.AdicionaTramite(&t); } catch (const ExternalServiceError& e) {
            EXPECT_STREQ(e.what(), "Identificador de processo inválido");
            throw;
        },
        ExternalServiceError);

    // Password change: true only on 204, the password in the body.
    EXPECT_TRUE(d.AlteraSenha("nova senha", 7));
    json l = log();
    EXPECT_EQ(chamadas(l).back(), "PUT /api/auth/users/7");
    EXPECT_EQ(json::parse(l.back()["corpo"].get<std::string>()), (json{{"senha_usr", "nova senha"}}));

    // Person by document: the anonymous start, then the two look-ups with encoded filters.
    const size_t antes = l.size();
    auto p = d.PessoaPorDocumento("28615493782");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->FId, 70);
    EXPECT_EQ(p->FNome, "OPERADOR DE TESTE");
    EXPECT_EQ(p->FIdUsuario, 7);
    EXPECT_EQ(p->FLogin, "operador");
    l = log();
    // The person's id 70 from the second request feeds the user filter of the third; the ';'
    // joining two conditions travels as %3B.
    EXPECT_EQ(chamadas(json(l.begin() + static_cast<long>(antes), l.end())),
              (std::vector<std::string>{"GET /api/auth/anonymous",
                                        "GET /api/fluxo/pessoas?fields=documento_pes%2Ceq%2C28615493782",
                                        "GET /api/auth/users?fields=id_pes_usr%2Ceq%2C70%3Btipo_usr%2Ceq%2C0"}));
    EXPECT_FALSE(d.PessoaPorDocumento("00000000000"));
    // A value that would add a condition is never sent.
    const size_t n = log().size();
    EXPECT_FALSE(d.PessoaPorDocumento("1;tipo_usr,eq,0"));
    EXPECT_FALSE(d.AutorizadoSistema(7, "VELTO;x,eq,y"));
    // No request at all went out for either refused value.
    EXPECT_EQ(log().size(), n);

    // Systems.
    EXPECT_TRUE(d.AutorizadoSistema(7, "VELTO"));
    EXPECT_FALSE(d.AutorizadoSistema(7, "OUTRO"));
    EXPECT_TRUE(d.ConcedeSistema("VELTO", 7));
    l = log();
    EXPECT_EQ(chamadas(l).back(), "PUT /api/auth/users/7");
    EXPECT_EQ(json::parse(l.back()["corpo"].get<std::string>()),
              (json{{"grupos", json::array({{{"id_grp_gru", "9"}, {"object_state", "INSERTED"}}})}}));
    try {
        d.ConcedeSistema("XYZ", 7);
        ADD_FAILURE();
    } catch (const ExternalServiceError& e) {
        EXPECT_STREQ(e.what(), "Nenhum sistema cadastrado com a sigla XYZ");
    }
    // The groups look-up now answers no rows, so the grant fails on a known system.
    regras(json::array({{{"caminho", "/api/auth/groups"}, {"status", 200}, {"corpo", {{"data", json::array()}}}}}));
    try {
        d.ConcedeSistema("VELTO", 7);
        ADD_FAILURE();
    } catch (const ExternalServiceError& e) {
        EXPECT_STREQ(e.what(), "Nenhum grupo de usuário cadastrado para o sistema VELTO");
    }

    // Records.
    TDossivaFilesCadastro cad;
    cad.FTabela = "doc_fluxo";
    cad.FOrigem = "ABC";
    cad.FId = d.Files().CriaCadastro(cad);
    ASSERT_GT(cad.FId, 0);
    cad.FOrigem = "DEF";
    EXPECT_TRUE(d.Files().AtualizaCadastro(cad));
    EXPECT_EQ(chamadas(log()).back(), "PUT /api/files/cadastros/" + std::to_string(cad.FId));
    cad.FId = 99999;
    // Updating an unknown record returns false instead of throwing.
    EXPECT_FALSE(d.Files().AtualizaCadastro(cad));

    // The photo: its id from the access token, digits only.
    std::stringstream foto;
    EXPECT_TRUE(d.BaixaFoto(foto));
    EXPECT_EQ(foto.str(), "FOTO-JPEG");
    // The photo's id, 42, comes from the access token.
    EXPECT_EQ(chamadas(log()).back(), "GET /api/files/arquivos/42/download");
    TDossivaTokens forjado;
    // A dotted token whose middle section holds a photo id that is not digits; BaixaFoto must
    // refuse it without sending anything.
    forjado.define("x." + b64url(R"({"id_photo":"../../api/auth/users"})") + ".y", "r");
    const size_t m = log().size();
    std::stringstream nada;
    EXPECT_FALSE(TDossiva(forjado).BaixaFoto(nada));
    EXPECT_EQ(log().size(), m);

    // Answers that lack a number, or hold something else.
    regras(json::array(
        {{{"caminho", "/api/fluxo/inbox/unread"}, {"status", 200}, {"corpo", json::object()}, {"vezes", 1}},
         {{"caminho", "/api/fluxo/inbox/unread"}, {"status", 200}, {"corpo", {{"count", "muitos"}}}, {"vezes", 1}}}));
    try {
        d.NaoLidas();
        ADD_FAILURE();
    } catch (const ExternalServiceError& e) {
        EXPECT_STREQ(e.what(), "Value 'count' not found");
    }
    try {
        d.NaoLidas();
        ADD_FAILURE();
    } catch (const ExternalServiceError& e) {
        EXPECT_STREQ(e.what(), "Conversion from string to Int64 is not supported");
    }
}

// DataSetAdapter fills a dataset from a "data" array's rows, or from a whole object as one row.
TEST_F(DossivaTest, AdaptadorPreencheODataset) {
    entra();
    TUniClientDataSet ds("cdsPessoas");
    // A "data" array: its rows.
    TDossivaRequest r(tokens);
    r.Resource("/api/fluxo/pessoas").DataSetAdapter(&ds);
    ASSERT_TRUE(r.Get());
    ASSERT_EQ(ds.record_count(), 1);
    ds.first();
    EXPECT_EQ(ds["nome_pes"].as_string(), "OPERADOR DE TESTE");
    EXPECT_EQ(ds["id_pes"].as_int(), 70);
    // No "data": the whole answer, an object as one row.
    const int64_t fluxo = TDossiva(tokens).CriaFluxo({{"assunto", "A"}, {"prazo", 3}});
    TDossivaRequest r2(tokens);
    // A resource without a leading slash plus a suffix still reaches the flow just created.
    r2.Resource("api/fluxo/fluxos").ResourceSuffix(std::to_string(fluxo)).DataSetAdapter(&ds);
    ASSERT_TRUE(r2.Get());
    ASSERT_EQ(ds.record_count(), 1);
    EXPECT_EQ(ds["assunto"].as_string(), "A");
    EXPECT_EQ(ds["prazo"].as_int(), 3);
    // Reusing the dataset replaces its rows and fields: one row, and no field left from the
    // earlier answer.
    EXPECT_EQ(ds.find_field("nome_pes"), nullptr);
}
