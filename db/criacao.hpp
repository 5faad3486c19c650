#pragma once
// Creating the three databases from the schema scripts, and loading demo data.

#include <string>

#include "data/fb.hpp"

namespace ondaria {

/// Folder of the schema and demo scripts.
std::string pasta_scripts_banco();

enum class QualBanco { Principal, Log, Fotos };

/// The schema script of a database.
std::string script_schema(QualBanco qual);

/// Creates a database at that connection text and runs its schema script.
void cria_banco(const std::string& texto_conexao, QualBanco qual, const fb::Credenciais& cred,
                const std::string& charset_padrao = "UTF8");

/// Loads the demonstration data of a database (db/demo_<main|log|fotos>.sql) when the script exists.
void carrega_demo(fb::Attachment& att, QualBanco qual);

}  // namespace ondaria
