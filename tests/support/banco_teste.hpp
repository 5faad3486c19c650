#pragma once
// Real embedded databases for the tests: created once per test process from the schema
// scripts, then copied for each test so that every test starts from the same clean state.

#include <memory>
#include <string>

#include "data/fb.hpp"
#include "data/u_dm.hpp"
#include "data/u_globais.hpp"

namespace ondaria::teste {

/// A folder of its own with fresh copies of the three databases.
struct BancosTeste {
    explicit BancosTeste(const std::string& charset = "UTF8");
    ~BancosTeste();
    std::string pasta;
    std::string principal, log, fotos;
    /// Session globals pointing at these databases.
    TGlobaisSessao globais() const;
    /// A direct attachment to the main database, for checks made beside the code under test.
    std::unique_ptr<fb::Attachment> abre_principal() const;
    std::unique_ptr<fb::Attachment> abre_log() const;
};

/// A session's principal data module over fresh test databases.
struct SessaoTeste {
    explicit SessaoTeste(const std::string& charset = "UTF8");
    BancosTeste bancos;
    TGlobaisSessao globais;
    std::unique_ptr<Tdm> dm;
};

/// Runs a statement in its own transaction on an attachment (test set-up).
using fb::executa;
/// First column of the first row of a query (test checks).
Value escalar(fb::Attachment& att, const std::string& sql, const Params& p = {});

}  // namespace ondaria::teste
