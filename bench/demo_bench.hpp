#pragma once
// What the page benchmarks share: the demo databases in a folder of their own, and a session whose
// main module works on them and hands rendered PDFs to the print preview.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "data/fb.hpp"
#include "data/u_dm.hpp"
#include "db/criacao.hpp"
#include "http/sessoes.hpp"
#include "services/f_impressao.hpp"
#include "sessao/MainModule.hpp"

namespace ondaria::bench {

/// Creates the three demo databases in `pasta`; `extra` runs on each right after its demo rows.
inline void cria_bancos_demo(const std::filesystem::path& pasta,
                             const std::function<void(fb::Attachment&, QualBanco)>& extra = {}) {
    std::filesystem::create_directories(pasta);
    const std::pair<const char*, QualBanco> bancos[] = {
        {"ORVO.FDB", QualBanco::Principal}, {"SYSTEM.DAT", QualBanco::Log}, {"ORVO_FOTOS.FDB", QualBanco::Fotos}};
    for (const auto& [nome, qual] : bancos) {
        const std::string caminho = (pasta / nome).string();
        cria_banco(caminho, qual, credenciais_banco());
        fb::Attachment att(caminho, credenciais_banco());
        carrega_demo(att, qual);
        if (extra) extra(att, qual);
    }
}

/// Points the session's main module at the databases of `pasta` and gives it the report object,
/// whose documents go to the print preview as in a served session.
inline TuMM& liga_sessao(Sessao& s, const std::filesystem::path& pasta) {
    TuMM& mm = modulo_principal(s);
    mm.CAM_BANCO = (pasta / "ORVO.FDB").string();
    mm.CAM_LOG = (pasta / "SYSTEM.DAT").string();
    mm.CAM_FOTOS = (pasta / "ORVO_FOTOS.FDB").string();
    mm._REL = std::make_unique<TReportClass>(s.pasta_cache().string(), mm.dm());
    mm._REL->EntregaDocumento = [&s](const std::filesystem::path& pdf, TppReport& r) {
        TfrmImpressao::Entrega(s, pdf, r);
    };
    return mm;
}

}  // namespace ondaria::bench
