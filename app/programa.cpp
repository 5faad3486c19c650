// The program's subcommands: serve, create-databases, seed, launch-url.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/Main.hpp"
#include "app/metricas.hpp"
#include "app/saude.hpp"
#include "base/registro.hpp"
#include "base/texto.hpp"
#include "consult/u_armazem_pdf.hpp"
#include "consult/u_assinatura_pdf.hpp"
#include "consult/u_painel.hpp"
#include "data/fb.hpp"
#include "data/fb_motor.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_criptografa.hpp"
#include "data/u_dm.hpp"
#include "db/criacao.hpp"
#include "db/semeadura.hpp"
#include "docflow/Dossiva.Config.hpp"
#include "http/html.hpp"
#include "http/servidor.hpp"
#include "services/u_dm_solicitaoes_guias.hpp"
#include "sessao/lancamento.hpp"
#include "sessao/u_dm_conexao.hpp"
#include "sessao/u_limite_tentativas.hpp"
#include "ui/ServerModule.hpp"
#include "ui/pagina.hpp"

namespace fs = std::filesystem;
using namespace ondaria;

namespace {

struct Banco {
    const char* nome;
    QualBanco qual;
};
constexpr Banco kBancos[] = {
    {"ORVO.FDB", QualBanco::Principal}, {"SYSTEM.DAT", QualBanco::Log}, {"ORVO_FOTOS.FDB", QualBanco::Fotos}};

// Creates the databases that are missing, each under a temporary name first so that a failed
// creation never leaves a half-made database under the real name.
int cria_bancos(const std::string& pasta) {
    fs::create_directories(pasta);
    for (const Banco& b : kBancos) {
        std::string caminho = fs::absolute(fs::path(pasta) / b.nome).string();
        if (fs::exists(caminho)) {
            std::cout << "já existe: " << caminho << "\n";
            continue;
        }
        std::string temp = caminho + ".criando";
        fs::remove(temp);
        try {
            {
                auto att = fb::Attachment::create(temp, credenciais_banco());
                fb::executa_script(*att, script_schema(b.qual));
                carrega_demo(*att, b.qual);
            }
            fs::rename(temp, caminho);
        } catch (const std::exception& e) {
            std::error_code ec;
            fs::remove(temp, ec);
            registro::erro("falha ao criar " + caminho + ": " + e.what());
            return 1;
        }
        std::cout << "criado: " << caminho << "\n";
    }
    return 0;
}

// The line that marks a Config.ini as written by create-databases: such a file is rewritten when
// the databases are created elsewhere; one written by the main system is never touched.
constexpr const char* kMarcaConfigIni = "; escrito por ondaria create-databases";

// Whether the direct launches (Config.ini of the files folder) reach the databases of a folder.
bool lancamento_direto_alcanca(const std::string& pasta_dados) {
    return banco_permitido(CaminhoSistema("B") + "ORVO.FDB",
                           {fs::absolute(fs::path(pasta_dados) / "ORVO.FDB").string()});
}

// Config.ini of the installation's files folder, pointing the direct launches at these databases.
void escreve_config_ini(const std::string& pasta_dados) {
    const std::string arq = pasta_arquivos() + "Config.ini";
    if (fs::exists(arq)) {
        if (lancamento_direto_alcanca(pasta_dados)) return;
        if (le_arquivo_se_existe(arq).value_or("").find(kMarcaConfigIni) == std::string::npos) {
            registro::aviso(arq + " não é deste programa e leva os lançamentos diretos (?tela=) a " +
                            CaminhoSistema("B"));
            return;
        }
    }
    fs::create_directories(pasta_arquivos());
    {
        std::ofstream out(arq, std::ios::binary | std::ios::trunc);
        out << kMarcaConfigIni
            << "\n[Conexao]\nDataBase=localhost/3050:" << fs::absolute(pasta_dados).lexically_normal().string()
            << "/ORVO.FDB\nSO_Servidor=LINUX\n";
    }
    std::cout << "Config.ini: " << arq << " -> " << CaminhoSistema("B") << "\n";
}

std::string registro_usuario(const std::string& pasta, const std::string& codigo, const std::string& nome,
                             const std::string& login = {}) {
    std::string base = fs::absolute(pasta).string();
    nlohmann::json j = nlohmann::json::array();
    j.push_back({{"CODIGO", codigo},
                 {"NOME", nome},
                 {"NOMECOMPLETO", nome},
                 {"CAMINHODB", base + "/ORVO.FDB"},
                 {"CAMINHOLOG", base + "/SYSTEM.DAT"},
                 {"CAMINHOFOTOS", base + "/ORVO_FOTOS.FDB"}});
    // The operator's login at the document-flow service, when the main system names one.
    if (!login.empty()) j[0]["LOGIN"] = login;
    return j.dump();
}

std::string url_lancamento(const std::string& endereco, int porta, const std::string& json) {
    TEvCriptografa c = criptoMarvento();
    c.SetText(json);
    return "http://" + endereco + ":" + std::to_string(porta) + "/?user=" + c.CriptoHex();
}

}  // namespace

int ondaria_main(int argc, char** argv) {
    // The settings: read once here, completed by the arguments, then fixed for the process.
    Ajustes ajustes_lidos;
    try {
        ajustes_lidos = Ajustes::de(Configuracao::carrega());
    } catch (const std::exception& e) {
        registro::erro(e.what());
        return 1;
    }
    // Design mode: the first argument is "design" in any case. It is the mode, not a command:
    // the arguments after it are read as usual, and with none it serves.
    ajustes_lidos.design = argc > 1 && eh_argumento_design(argv[1]);
    std::vector<char*> argumentos(argv, argv + argc);
    static std::string servir_padrao = "serve";
    if (ajustes_lidos.design) {
        argumentos.erase(argumentos.begin() + 1);
        if (argumentos.size() == 1) argumentos.push_back(servir_padrao.data());
    }
    std::string pasta = ajustes_lidos.pasta_dados;
    std::string endereco = ajustes_lidos.servidor.endereco;
    int porta = ajustes_lidos.servidor.porta;

    CLI::App app{"Ondaria — portal do cidadão"};
    app.require_subcommand(1);
    auto* criar =
        app.add_subcommand("create-databases", "cria os três bancos, com os dados de demonstração, quando ausentes");
    criar->add_option("--dir", pasta, "pasta dos bancos");
    auto* semear = app.add_subcommand("seed", "acrescenta cidadãos ao banco principal (para medições)");
    int64_t pacientes = 200000;
    semear->add_option("--dir", pasta, "pasta dos bancos");
    auto* op_pacientes = semear->add_option("--patients", pacientes, "quantos cidadãos acrescentar");
    int64_t produtos = 0;
    semear->add_option("--products", produtos, "quantos produtos com saldo acrescentar (só eles, sem --patients)");
    auto* link = app.add_subcommand("launch-url", "mostra um endereço de lançamento com o registro do usuário cifrado");
    std::string codigo = "1", nome = "ADMINISTRADOR", login;
    link->add_option("--dir", pasta, "pasta dos bancos");
    link->add_option("--login", login, "login do usuário no Dossiva");
    link->add_option("--codigo", codigo, "código do usuário");
    link->add_option("--nome", nome, "nome do usuário");
    auto* servir = app.add_subcommand("serve", "serve o portal");
    servir->add_option("--dir", pasta, "pasta dos bancos");
    servir->add_option("--port", porta, "porta");
    bool design_opcao = false;
    servir->add_flag("--design", design_opcao, "modo de desenvolvimento (como o primeiro argumento \"design\")");
    CLI11_PARSE(app, static_cast<int>(argumentos.size()), argumentos.data());
    if (design_opcao) ajustes_lidos.design = true;
    ajustes_lidos.pasta_dados = pasta;
    registro::define_nivel(ajustes_lidos.nivel_log);
    instala_ajustes(std::move(ajustes_lidos));
    // The embedded engine shares the database files with the installation's other programs.
    const Ajustes& aj = ajustes();
    try {
        fb::prepara_motor_embutido(aj.raiz_motor, aj.modo_motor);
    } catch (const std::exception& e) {
        registro::erro(e.what());
        return 1;
    }
    // Process-wide state the settings feed: the guessing limit, the built-in guide's header, the
    // public consultations (stored PDFs, shared dashboard results, trusted certificates).
    LimiteTentativas::global().configura(aj.tentativas);
    define_textos_guia(aj.guia);
    define_pasta_pdf(aj.consultas.pasta_pdf);
    painel::define_config(aj.consultas.compartilhamento, aj.consultas.consultas_simultaneas);
    define_certificados_confiaveis(aj.consultas.certificados_confiaveis);

    try {
        if (criar->parsed()) {
            int rc = cria_bancos(pasta);
            if (rc == 0) escreve_config_ini(pasta);
            return rc;
        }
        if (semear->parsed()) {
            std::string caminho = fs::absolute(fs::path(pasta) / "ORVO.FDB").string();
            fb::Attachment att(caminho, credenciais_banco());
            fb::Transaction tr(att, true);
            auto& st = att.prepare("SELECT COALESCE(MAX(NMATRICULA), 0) FROM CADSOCIAL");
            st.execute(tr);
            st.fetch();
            int64_t primeiro = st.value(0).as_int() + 1;
            st.close_cursor();
            tr.commit();
            if (produtos > 0) {
                fb::Transaction tp(att, true);
                auto& sp = att.prepare("SELECT COALESCE(MAX(ID), 0) FROM CADEST");
                sp.execute(tp);
                sp.fetch();
                const int64_t primeiro_produto = sp.value(0).as_int() + 1;
                sp.close_cursor();
                tp.commit();
                semeia_produtos(att, primeiro_produto, produtos);
                std::cout << produtos << " produtos acrescentados\n";
                if (op_pacientes->count() == 0) return 0;
            }
            semeia_pacientes(att, primeiro, pacientes);
            std::cout << pacientes << " cidadãos acrescentados a partir da matrícula " << primeiro << "\n";
            return 0;
        }
        if (link->parsed()) {
            std::cout << url_lancamento(endereco, porta, registro_usuario(pasta, codigo, nome, login)) << "\n";
            return 0;
        }
        if (servir->parsed()) {
            UniServerModule().UniGUIServerModuleCreate(DateTime::now());
            TDossivaConfig::GetInstance().define(aj.dossiva);
            if (const auto aviso = aviso_chaves_de_fabrica(aj.cifra)) registro::aviso(*aviso);
            if (!lancamento_direto_alcanca(pasta))
                registro::aviso("os lançamentos diretos (?tela=) usam " + CaminhoSistema("B") + " (Config.ini de " +
                                pasta_arquivos() + "), não " + pasta);
            ConfigServidor config = config_servidor(aj.servidor);
            // Read transactions of attachments nobody has used lately are ended.
            config.ao_varrer = [] { fb::termina_leituras_ociosas(); };
            config.porta = static_cast<uint16_t>(porta);
            // Each handler thread may hold an attachment of each database: the pools keep as many.
            fb::define_max_ociosas(Servidor::threads_trabalho(config));
            // Health and metrics on a listener of their own, when the installation names one.
            if (aj.operacao.escuta_propria) {
                config.escuta_operacao = true;
                config.endereco_operacao = aj.operacao.endereco;
                config.porta_operacao = aj.operacao.porta;
            }
            // The address printed in the QR codes of receipts and guides: the installation's
            // public one, or the one served here when a phone can reach it. An address only this
            // machine knows (loopback, or every interface with no name) prints no code at all: a
            // phone would open nothing, or someone else's server on its own network.
            const std::string& publico = aj.servidor.endereco_publico;
            const bool so_local = endereco_sem_alcance(config.endereco);
            if (!publico.empty())
                define_endereco_publico(publico);
            else if (so_local) {
                define_endereco_publico("");
                registro::aviso("[servidor] endereco_publico vazio e o servidor escuta em " + config.endereco +
                                ": comprovantes e guias saem sem QR code");
            } else
                define_endereco_publico("http://" + config.endereco + ":" + std::to_string(porta) + "/");
            // Everything process-wide is in place before the first request: routes and services
            // are only read from here on.
            TMainForm::registra_servicos();
            {
                Servidor servidor(config);
                ui::registra_rotas(servidor, &TMainForm::AbrePagina, &TMainForm::kRepouso);
                registra_saude(servidor, aj.bancos_permitidos(), aj.operacao);
                registra_metricas(servidor, aj.operacao);
                servidor.inicia();
                if (publico.empty() && !so_local && porta == 0)
                    define_endereco_publico("http://" + config.endereco + ":" + std::to_string(servidor.porta()) + "/");
                std::cout << "Ondaria em http://" << config.endereco << ":" << servidor.porta() << "/\n"
                          << url_lancamento(config.endereco, servidor.porta(), registro_usuario(pasta, codigo, nome))
                          << "\n"
                          << std::flush;
                if (config.escuta_operacao)
                    std::cout << "operação (/health, /metrics) em " << config.endereco_operacao << ":"
                              << servidor.porta_operacao() << "\n"
                              << std::flush;
                // Stops accepting and lets the requests in progress finish; the sessions end with
                // the server, at the end of this block.
                servidor.espera_sinal();
            }
            registro::info("parada: sessões encerradas");
            // Then the database, in this order: the dashboard's queries still running, the
            // attachments waiting in the pools, and the engine itself. The engine's threads must be
            // gone before the process exits: left to the exit, the engine and the pools are torn
            // down in no fixed order, and a detach after the engine's own cleanup crashes inside
            // the client library.
            painel::EncerraConsultas();
            const size_t anexos = fb::fecha_pools();
            registro::info("parada: " + std::to_string(anexos) + " anexos ao banco liberados");
            fb::encerra_motor();
            registro::info("parada: motor Firebird encerrado; fim");
            return 0;
        }
    } catch (const std::exception& e) {
        registro::erro(std::string("erro: ") + e.what());
        return 1;
    }
    return 0;
}
