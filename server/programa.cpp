/*
 * Command-line entry point with one required subcommand, create-databases. It creates the folder
 * given by --dir (var/dados by default), then creates each of the three database files that is
 * missing there, using the credentials from credenciais_banco, and prints each path it creates.
 */
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "data/u_dm.hpp"
#include "db/criacao.hpp"

namespace fs = std::filesystem;

int ondaria_main(int argc, char** argv) {
    CLI::App app{"Ondaria — portal do cidadão"};
    app.require_subcommand(1);
    std::string pasta = "var/dados";
    auto* criar = app.add_subcommand("create-databases", "cria os três bancos (com dados de demonstração) quando ausentes");
    criar->add_option("--dir", pasta, "pasta dos bancos");
    CLI11_PARSE(app, argc, argv);
    if (criar->parsed()) {
        fs::create_directories(pasta);
        struct B { const char* nome; ondaria::QualBanco q; };
        for (B b : {B{"ORVO.FDB", ondaria::QualBanco::Principal}, B{"SYSTEM.DAT", ondaria::QualBanco::Log},
                    B{"ORVO_FOTOS.FDB", ondaria::QualBanco::Fotos}}) {
            std::string caminho = fs::absolute(fs::path(pasta) / b.nome).string();
            // An existing file is skipped, so running the command again creates only what is
            // missing.
            if (fs::exists(caminho)) continue;
            ondaria::cria_banco(caminho, b.q, ondaria::credenciais_banco());
            std::cout << "criado " << caminho << "\n";
        }
    }
    return 0;
}
